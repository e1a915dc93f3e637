#!/bin/sh
# The files the package gives the system's own tools, checked by those tools:
#   package_files_test.sh systemd BUILD SOURCE    the example units pass systemd-analyze verify, with
#                                                 nothing to say (exit 77, a skip, without it)
#   package_files_test.sh logrotate BUILD SOURCE  the logrotate entry passes logrotate -d, and a rotation
#                                                 by it leaves a log that a door holds open appending at
#                                                 its start, the old lines in the copy (77 without it)
set -eu
mode=$1 build=$2 source=$3
scratch=$(mktemp -d "$build/package-files.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case $mode in
  systemd)
    command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
    # The units as the sysop installs them, the wrapper's path that of this build (verify wants it there).
    cp "$source/examples/systemd/tavolen.socket" "$scratch/"
    sed "s|/usr/bin/tavolen-node|$build/tavolen-node|" "$source/examples/systemd/tavolen@.service" \
      >"$scratch/tavolen@.service"
    grep -q '^Accept=yes$' "$scratch/tavolen.socket" || fail "tavolen.socket does not start one service per connection"
    (cd "$scratch" && systemd-analyze verify --man=no tavolen.socket tavolen@.service) >"$scratch/verify.log" 2>&1 ||
      { cat "$scratch/verify.log" >&2; fail "systemd-analyze verify"; }
    [ ! -s "$scratch/verify.log" ] || { cat "$scratch/verify.log" >&2; fail "systemd-analyze verify has something to say"; }
    # The service as systemd runs it per connection (the socket on standard input and output), played by
    # systemd-socket-activate on a copy of the examples: a caller connects, answers the RIPscrip query and
    # hangs up at the main menu, and the door ends as after a lost carrier.
    if command -v systemd-socket-activate >/dev/null && command -v python3 >/dev/null; then
      cp -r "$source/examples" "$scratch/gallery"
      port=$((20000 + $$ % 20000))
      TAVOLEN_HOME=$scratch/gallery TAVOLEN_CONSOLE=$scratch/console.log TAVOLEN_DOOR="$build/tavolen" \
        systemd-socket-activate -l "127.0.0.1:$port" -a --inetd -E TAVOLEN_HOME -E TAVOLEN_CONSOLE -E TAVOLEN_DOOR \
        "$build/tavolen-node" "$scratch/gallery/node/DOOR.SYS" >"$scratch/activate.log" 2>&1 &
      activator=$!
      python3 - "$port" <<'CALLER' || { kill "$activator"; cat "$scratch/activate.log" >&2; fail "a caller on the socket"; }
import socket, sys, time
for attempt in range(50):
    try:
        line = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
        break
    except OSError:
        time.sleep(0.1)
line.settimeout(5)
got = b""
while b"\x1b[!" not in got:
    got += line.recv(4096)
line.sendall(b"RIPSCRIP015400")
while b"|#|#|#" not in got:
    got += line.recv(4096)
line.close()
CALLER
      for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        grep -q 'session ended' "$scratch/console.log" 2>/dev/null && break
        sleep 0.25
      done
      kill "$activator"
      grep -q 'session ended .*: carrier lost, exit status 0$' "$scratch/console.log" ||
        { cat "$scratch/console.log" "$scratch/activate.log" >&2; fail "the hang-up did not end the door as a lost carrier"; }
    fi
    ;;
  logrotate)
    command -v logrotate >/dev/null || [ -x /usr/sbin/logrotate ] || { echo "logrotate is not installed"; exit 77; }
    PATH=$PATH:/usr/sbin
    entry=$source/packaging/logrotate/tavolen
    logrotate -d -s "$scratch/state" "$entry" >"$scratch/debug.log" 2>&1 ||
      { cat "$scratch/debug.log" >&2; fail "logrotate -d"; }
    if grep -q '^error' "$scratch/debug.log"; then cat "$scratch/debug.log" >&2; fail "logrotate -d finds errors"; fi
    # The same entry over a gallery directory of this test's own, rotated now while a door holds the
    # transcript open for appending.
    mkdir "$scratch/gallery"
    chmod 755 "$scratch/gallery"
    sed "s|/srv/tavolen|$scratch/gallery|g" "$entry" >"$scratch/entry"
    printf 'before the rotation\n' >"$scratch/gallery/KORVENDA.ERR"
    exec 3>>"$scratch/gallery/console.log"
    printf 'line one\n' >&3
    logrotate -f -s "$scratch/state" "$scratch/entry" >"$scratch/rotate.log" 2>&1 ||
      { cat "$scratch/rotate.log" >&2; fail "logrotate -f"; }
    printf 'line two\n' >&3
    exec 3>&-
    [ "$(cat "$scratch/gallery/console.log")" = "line two" ] ||
      fail "the transcript after the rotation holds: $(od -c "$scratch/gallery/console.log" | head -3)"
    [ "$(cat "$scratch/gallery/console.log.1")" = "line one" ] || fail "the rotated transcript"
    [ "$(cat "$scratch/gallery/KORVENDA.ERR.1")" = "before the rotation" ] || fail "the rotated failure log"
    [ -f "$scratch/gallery/KORVENDA.ERR" ] && [ ! -s "$scratch/gallery/KORVENDA.ERR" ] ||
      fail "KORVENDA.ERR stays in place, empty"
    [ ! -e "$scratch/gallery/TAVOLEN.ERR" ] || fail "a missing log is not made"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
