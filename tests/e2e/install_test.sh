#!/bin/sh
# The installation as a sysop gets it, in a temporary folder inside the build folder.
#   install_test.sh install BUILD SOURCE   cmake --install into a prefix: every file in place, the
#                                          wrapper runs the installed door on the installed examples
#   install_test.sh version BUILD SOURCE   the installed door tells its version
#   install_test.sh package BUILD SOURCE   cpack -G DEB: the package holds the same under /usr, with
#                                          its library dependencies (exit 77, a skip, without dpkg-deb)
#   install_test.sh lintian BUILD SOURCE   Debian's own checker finds no error and no warning in the
#                                          package (exit 77, a skip, without lintian)
#   install_test.sh manuals BUILD SOURCE   every option a program's --help names is in its manual page
set -eu
mode=$1 build=$2 source=$3

scratch=$(mktemp -d "$build/install-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

programs="tavolen tavolen-node tavolen-ripview tavolen-caller"

# The files an installation must hold, relative to the prefix: every program with its compressed
# manual page, the guide, the news, the licence as Debian's copyright file, the changelog.
expected_files() {
  for program in $programs; do
    printf 'bin/%s\nshare/man/man1/%s.1.gz\n' "$program" "$program"
  done
  printf 'share/doc/tavolen/%s\n' sysop-guide.md NEWS.md copyright changelog.gz
  echo share/lintian/overrides/tavolen
  (cd "$source/examples" && printf 'share/doc/tavolen/examples/%s\n' ./*.RIP FILELIST.DAT README.md node/DOOR.SYS \
    node/TAVOLEN.CFG hosts/* systemd/* | sed 's|/\./|/|')
}

# The configuration files, relative to the configuration folder: PREFIX/etc in an installation into
# a prefix, /etc in the package.
expected_etc_files() {
  echo logrotate.d/tavolen
}

# Checks that the tree under $1 holds every expected file, executables where they belong, and nothing
# outside bin/, the manual pages, the documentation folder and the checker's overrides; and that the
# configuration folder $2 holds the logrotate entry, the source's file.
check_tree() {
  for file in $(expected_files); do
    [ -f "$1/$file" ] || fail "missing $file"
  done
  for file in $(expected_etc_files); do
    [ -f "$2/$file" ] || fail "missing $2/$file"
  done
  cmp -s "$2/logrotate.d/tavolen" "$source/packaging/logrotate/tavolen" || fail "logrotate.d/tavolen differs from its source"
  for program in $programs; do
    [ -x "$1/bin/$program" ] || fail "bin/$program is not executable"
    # Each page is the plain source page, compressed.
    gzip -dc "$1/share/man/man1/$program.1.gz" | cmp -s - "$source/docs/man/$program.1" ||
      fail "share/man/man1/$program.1.gz is not docs/man/$program.1 compressed"
  done
  stray=$(cd "$1" && find . -type f | sed 's|^\./||' |
    grep -Ev '^(bin/[^/]+|share/man/man1/[^/]+\.1\.gz|share/doc/tavolen/.+|share/lintian/overrides/tavolen|etc/logrotate\.d/tavolen)$') || true
  [ -z "$stray" ] || fail "files outside the installation's folders: $stray"
  # The copyright file carries the licence's terms word for word.
  licence_terms "$source/LICENSE" >"$scratch/licence.terms"
  sed -n '/^License: BSD-2-Clause$/,$p' "$1/share/doc/tavolen/copyright" | sed '1,/^License: /d' |
    sed -e 's/^ //' -e 's/^\.$//' >"$scratch/copyright.terms"
  cmp -s "$scratch/licence.terms" "$scratch/copyright.terms" ||
    fail "the copyright file's licence differs from LICENSE: $(diff "$scratch/licence.terms" "$scratch/copyright.terms")"
}

# The terms of the licence in the file $1: the lines after its copyright line, without the empty
# lines that follow that line.
licence_terms() {
  sed '1,/^Copyright (c) /d' "$1" | sed '/./,$!d'
}

# Makes the Debian package in $scratch/package and prints its path.
make_package() {
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
  deb=$(find "$scratch/package" -maxdepth 1 -name 'tavolen_*.deb')
  [ -n "$deb" ] || fail "cpack made no tavolen_*.deb"
  echo "$deb"
}

install_into() {
  cmake --install "$build" --prefix "$1" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install"; }
}

case $mode in
  install)
    install_into "$prefix"
    check_tree "$prefix" "$prefix/etc"
    "$prefix/bin/tavolen-node" --help | grep -q '^Usage: tavolen-node' || fail "tavolen-node --help"
    # The installed wrapper finds the installed door beside it and runs a session on the examples as
    # they stand (the gallery is the examples folder, the host's drop file is examples/node/DOOR.SYS).
    examples=$prefix/share/doc/tavolen/examples
    cp "$examples/node/DOOR.SYS" "$scratch/DOOR.SYS.before"
    TAVOLEN_HOME=$examples TAVOLEN_CONSOLE=$scratch/console.log TAVOLEN_DOOR='' DOOR_SOCKET_FD='' \
      TAVOLEN_RUNTIME_DIR=$scratch/run TAVOLEN_SYSTEM_SETTINGS=$scratch/no-settings \
      "$prefix/bin/tavolen-caller" --line stdio --console null --quiet --expect-status 0 \
      --script 'answer;wait-menu;key S;wait-chooser;view A;key X;wait-menu;key Q;wait-closing;exit 0' \
      -- "$prefix/bin/tavolen-node" "$examples/node/DOOR.SYS" || fail "a session through the installed wrapper"
    cmp -s "$examples/node/DOOR.SYS" "$scratch/DOOR.SYS.before" || fail "the wrapper changed the host's drop file"
    grep -q 'Displaying Main Menu' "$scratch/console.log" || fail "no console transcript of the session"
    # The session's copy, in the private folder outside the gallery, goes a moment after the door has
    # ended; nothing of the wrapper's is ever in the gallery.
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
      [ -n "$(ls -A "$scratch/run")" ] || break
      sleep 0.1
    done
    [ -z "$(ls -A "$scratch/run")" ] || fail "the session's copy was left in $scratch/run"
    [ ! -e "$examples/nodes" ] || fail "the wrapper wrote $examples/nodes into the gallery"
    ;;
  version)
    install_into "$prefix"
    version=$(cd "$scratch" && "$prefix/bin/tavolen" --version) || fail "tavolen --version ended with status $?"
    [ "$version" = "Tavolen 1.20" ] || fail "tavolen --version printed '$version'"
    ;;
  package)
    command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed"; exit 77; }
    deb=$(make_package)
    dpkg-deb -c "$deb" >"$scratch/listing" || fail "dpkg-deb -c"
    for file in $(expected_files); do
      grep -q " \./usr/$file\$" "$scratch/listing" || fail "the package lacks /usr/$file"
    done
    for file in $(expected_etc_files); do
      grep -q " \./etc/$file\$" "$scratch/listing" || fail "the package lacks /etc/$file"
    done
    # What the sysop may edit stays the sysop's across upgrades.
    dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$scratch/conffiles" || fail "the package has no conffiles"
    [ "$(cat "$scratch/conffiles")" = /etc/logrotate.d/tavolen ] || fail "conffiles: $(cat "$scratch/conffiles")"
    mkdir "$scratch/root"
    dpkg-deb -x "$deb" "$scratch/root"
    check_tree "$scratch/root/usr" "$scratch/root/etc"
    [ "$(dpkg-deb -f "$deb" Package)" = tavolen ] || fail "package name"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libc6 libncursesw6 libstdc++6 libpng16-16 zlib1g; do
      echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
    done
    # The viewer's fonts are recommended, so that apt brings them along.
    recommends=$(dpkg-deb -f "$deb" Recommends)
    for font in console-setup-linux hershey-fonts-data; do
      echo "$recommends" | grep -q "$font" || fail "Recommends lacks $font: $recommends"
    done
    "$scratch/root/usr/bin/tavolen-node" --help | grep -q '^Usage: tavolen-node' || fail "the packaged tavolen-node --help"
    ;;
  lintian)
    command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }
    deb=$(make_package)
    # Every error and warning is shown and fails the test; notes for information do not.
    lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$scratch/lintian.log" 2>&1 ||
      { cat "$scratch/lintian.log" >&2; fail "lintian finds errors or warnings in $(basename "$deb")"; }
    ;;
  manuals)
    # An option that --help offers but the manual page does not know is a page that fell behind.
    missing=""
    for program in $programs; do
      "$build/$program" --help >"$scratch/help" 2>&1 || fail "$program --help ended with status $?"
      sed 's/\\-/-/g' "$source/docs/man/$program.1" >"$scratch/page"
      for option in $(grep -o -- '--[a-z][a-z0-9-]*' "$scratch/help" | sort -u); do
        grep -qE -- "$option([^a-z0-9-]|\$)" "$scratch/page" || missing="$missing $program:$option"
      done
    done
    [ -z "$missing" ] || fail "options of --help missing from docs/man/:$missing"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
