#!/usr/bin/env bash
# A guided run of the door. Installs what is missing, builds in build/, lays out a node directory in
# build/demo-node/ (laid anew each run, so nothing is left in /tmp), and lets the simulated RIPscrip
# caller visit the door: it answers the RIPscrip query,
# opens the screen chooser, views three screens, goes back to the main menu, reads the credits and quits,
# pausing between the steps so that a person can follow on the sysop console. Then it tells what happened,
# draws every screen the caller saw and the node's gallery page into build/demo-pictures/, and prints
# their paths. Then two callers without RIPscrip visit the same screens with the door's pictures offered
# (TAVOLEN_WITHOUT_RIP=pictures): a terminal that answers as xterm -ti vt340 (sixel) and one that does not
# answer at all (ANSI block art in CP437); what they were shown is kept beside the RIPscrip pictures, the
# sixel pictures decoded and the block art drawn with the PC font as PNG.
#
#   scripts/demo.sh           one second between steps
#   scripts/demo.sh --fast    no pauses
#   TAVOLEN_DEMO_PACE=2500 scripts/demo.sh
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build"
pace="${TAVOLEN_DEMO_PACE:-1000}"
if [ "${1:-}" = "--fast" ]; then pace=0; fi

step() { printf '\n== %s\n' "$*"; }

step "Packages"
"$repo/scripts/install-deps.sh"

step "Build (in $build)"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$(nproc)" --target tavolen tavolen-caller tavolen-ripview

step "Node directory"
node="$build/demo-node"
rm -rf "$node"
mkdir -p "$node/door" "$node/node1"
cp "$repo"/examples/*.RIP "$repo/examples/FILELIST.DAT" "$node/door/"
# The BBS's drop file: Ada Quill on COM1 at 38400, security 30, an hour left, graphics mode GR.
cp "$repo/examples/node/DOOR.SYS" "$node/node1/DOOR.SYS"
# The configuration file names the drop-file directory the DOS way: drive C: is the root.
printf 'C:%s\r\nTavolen demo node\r\n' "$(printf '%s' "$node/node1" | tr '/' '\\')" >"$node/door/TAVOLEN.CFG"
echo "  $node/door   the door's working directory: TAVOLEN.CFG, FILELIST.DAT, $(ls "$node/door" | grep -c '\.RIP$') screens"
echo "  $node/node1  DOOR.SYS: $(sed -n 10p "$node/node1/DOOR.SYS" | tr -d '\r') on $(sed -n 1p "$node/node1/DOOR.SYS" | tr -d '\r')" \
     "at $(sed -n 2p "$node/node1/DOOR.SYS" | tr -d '\r'), $(sed -n 19p "$node/node1/DOOR.SYS" | tr -d '\r') minutes left"

script="answer;wait-menu"                       # the RIPscrip query is answered, the main menu arrives
script+=";key S;wait-chooser"                   # Show Me Some RIP!: the screen chooser
script+=";view A;view C;view F"                 # three screens, Enter after each
script+=";key X;wait-menu"                      # back to the main menu
script+=";key R;wait-enter;key CR;wait-menu"    # the credits, then Enter
script+=";key Q;wait-closing;exit 0"            # quit back to the BBS

step "The call"
if [ -t 1 ]; then
  echo "  The sysop console takes over this terminal now (F1-F4 are the sysop keys); the caller pauses"
  echo "  ${pace} ms between its steps. Its report follows when the door has ended."
  sleep 3
fi
status=0
"$build/tavolen-caller" --cwd "$node/door" --pace "$pace" --timeout 10000 \
  --record "$node/caller-stream.bin" --marks "$node/caller-marks.txt" --timeline "$node/caller-timeline.txt" --report "$node/caller-report.txt" \
  --quiet --script "$script" -- "$build/tavolen" TAVOLEN.CFG || status=$?

step "What happened"
echo "  The caller's script: ${script//;/; }"
echo
sed 's/^/  /' "$node/caller-report.txt"
echo
echo "  Door's logs: $(cd "$node/door" && ls TAVOLEN.ERR KORVENDA.ERR 2>/dev/null || echo none)"
echo "  Everything is left in $node"

step "Pictures (in $build/demo-pictures)"
pictures="$build/demo-pictures"
rm -rf "$pictures"
echo "  What the caller saw each time it pressed a key:"
"$build/tavolen-ripview" --seen "$node/caller-stream.bin" "$node/caller-marks.txt" "$pictures/seen" | sed 's/^/    /'
echo "  The node's gallery, every screen as the door sends it (open it in a browser):"
"$build/tavolen-ripview" --gallery "$node/door" "$pictures/gallery" | sed 's/^/    /'

step "Callers without RIPscrip"
# The same tour as text screens, with pictures: no RIPscrip answer, then the device attributes answered.
plain_script=";wait-text-menu;key S;wait-text-chooser;view A;view C;view F;key X;wait-text-menu"
plain_script+=";key R;wait-text-enter;key CR;wait-text-menu;key Q;wait-text-closing;exit 0"
"$build/tavolen-ripview" --help 2>/dev/null | grep -q -- '--block-art' && can_draw=1 || can_draw=0
for terminal in vt340 none; do
  seen="$pictures/without-rip-$terminal"
  "$build/tavolen-caller" --cwd "$node/door" --pace 0 --timeout 10000 --env TAVOLEN_WITHOUT_RIP=pictures \
    --record "$node/plain-$terminal-stream.bin" --report "$node/plain-$terminal-report.txt" --pictures "$seen" \
    --console null --quiet --script "plain $terminal$plain_script" -- "$build/tavolen" TAVOLEN.CFG || status=$?
  echo "  A terminal answering as $terminal: $(grep -c '^ *[0-9]*\. picture' "$node/plain-$terminal-report.txt") pictures, kept in $seen"
  for shown in "$seen"/*.sixel "$seen"/*.ans; do
    [ -e "$shown" ] || continue
    if [ "$can_draw" = 1 ]; then
      option=--block-art
      case "$shown" in *.sixel) option=--sixel ;; esac
      "$build/tavolen-ripview" "$option" "$shown" "${shown%.*}.png" >/dev/null && echo "    ${shown%.*}.png"
    else
      echo "    $shown (this viewer cannot draw it as PNG yet)"
    fi
  done
done
exit "$status"
