// The text of `tavolen-node --help`.
#pragma once

namespace tavolen::node {

// Holds the whole usage text as one raw string, which Wrapper::read_options writes to standard
// output before it exits with 0. That happens before the gallery is opened and before a fault in
// the system's settings file is reported, so help works on a node that is not set up yet; a wrong
// option ahead of --help still ends the run first. The numbers here (38400, 32767, 35 lines) are
// typed by hand and repeat constants of drop_copy.h and drop_copy.cpp, so a change there needs one
// here. Line breaks and blanks are printed as they stand, and a closing parenthesis right before a
// double quote would end the string early.
inline constexpr const char* help_text = R"(Usage: tavolen-node [--fd N] [--telnet] [--host-adds-cr] [--alias] [--pictures] DROPFILE
       tavolen-node --check [options] DROPFILE

Runs the Tavolen door for one caller of a BBS host. DROPFILE is the DOOR.SYS or DOOR32.SYS that the
host wrote for the caller (told apart by what is in it, whatever its name), or the directory that
holds it (DOOR.SYS first, then DOOR32.SYS, in any case). The host's file is never changed: the
door reads a DOOR.SYS of its own made from it. Any other kind of file (a DORINFO1.DEF, a CHAIN.TXT,
an empty or binary file, a DOOR.SYS of fewer than the 35 lines the door reads) is refused as a
missing gallery is.

The caller's line:
  (no option)       the caller is on standard input and output; with a DOOR32.SYS whose line 2
                    is an open socket descriptor of this program, on that descriptor
  --fd N            the caller is on the open descriptor N, such as a socket that the host passed;
                    without --fd, the descriptor in DOOR_SOCKET_FD when that is set. Either wins
                    over a DOOR32.SYS handle
  --telnet          the caller's line (the descriptor, or standard input and output) is the raw
                    telnet connection: the door doubles every 0xFF it sends and takes the telnet
                    commands out of what the caller sends. Leave it out where the host does the
                    telnet work itself
  --host-adds-cr    the host turns every LF the door sends into CR LF: the door sends LF where it
                    would send CR LF, so the caller gets CR LF (sets TAVOLEN_LINE_ENDS=lf)
  --alias           a DOOR32.SYS gives the door the caller's alias (its line 7) instead of the
                    real name (line 6); a DOOR.SYS its line 36 instead of line 10. A blank alias
                    leaves the name
  --pictures        a caller whose terminal does not answer the RIPscrip query gets the gallery as
                    pictures instead of a refusal (sets TAVOLEN_WITHOUT_RIP=pictures)
  --check           runs no session: checks the node exactly as the door would get it from this
                    program (its DOOR.SYS, the caller's line, the gallery directory) with
                    `tavolen --check`, prints the findings and leaves nothing behind; exit status
                    0 when there is none, 1 otherwise. Give it the host's options: a descriptor
                    that only the host passes counts as open
  --help            show this text

A line of the host's file ends where its first line ends: at CR (with or without an LF after it;
then an LF alone is text) or at LF (then a CR not right before an LF is text). The door's copy
keeps that convention, so that the door and this program agree on which line is which.

The door's copy of a DOOR.SYS differs from it in these lines:
  line 1   becomes COM1:, whatever the host wrote there (COM0 to COM4, with or without the colon, in
           either case, or anything else that a host writes for a remote caller);
  line 2   becomes 38400 when the host wrote 0 or no number as the speed;
  line 10  the caller's name, becomes line 36 (the alias) with --alias;
  line 19  (the minutes left) becomes the smaller of the host's minutes and line 18 (the seconds
           left) divided by 60, rounded down, when both lines hold whole numbers (and line 18 is
           not 0, which a host that keeps no seconds writes): a host that writes a fixed 255 or
           256 minutes cannot give a caller more time than it allows. More than 32767 minutes
           become 32767, the most the door counts (and less than -32768, -32768).

A DOOR32.SYS (11 lines: the line type, the handle, the speed, the host, the user's record, the real
name, the alias, the security level, the minutes left, the terminal type, the node) becomes a
52-line DOOR.SYS: line 1 COM1: whatever the type, line 2 the speed (38400 for 0), line 4 the node,
line 10 the name, line 15 the security level, line 18 the minutes in seconds, line 19 the minutes
(at most 32767), line 20 RIP when the terminal type is 3 (the door then sends no RIPscrip query),
GR for ANSI, Avatar and MaxGfx, NG for ASCII; line 26 the record, line 36 the alias; the other lines
hold usual values. WWIV writes the time left in seconds (7080 for 118 minutes): when line 4 (the
host's name and version) names WWIV, line 9 is read as seconds.

Settings (each also from a settings file, see below):
  TAVOLEN_HOME      the gallery directory, where the door runs: FILELIST.DAT, the screens and the
                    logs (default /srv/tavolen)
  TAVOLEN_CONSOLE   the sysop console: a terminal to paint it on, or a file that gets its transcript
                    (default $TAVOLEN_HOME/console.log)
  TAVOLEN_DOOR      the door program (default: tavolen in the directory of this program)
  TAVOLEN_RUNTIME_DIR  the private folder for the sessions' copies (default: see below)

Every TAVOLEN_* setting of the door and of this program may also be written as a line NAME=value
in /etc/tavolen/tavolen.conf and in tavolen.conf in the gallery directory (# starts a comment line,
blanks around = are trimmed, a value may be in double quotes). The environment wins over both
files, the gallery's file over the system's; TAVOLEN_HOME comes from the environment or the
system's file only. A line that is no setting stops the start as a missing gallery does, named with
its file and line number. The settings that the environment lacks are given to the door.

Each session's copy (its DOOR.SYS and TAVOLEN.CFG) is written outside the gallery, to a folder of
its own in a private folder of the door's user (mode 0700, no link): $TAVOLEN_RUNTIME_DIR when set,
else /run/tavolen when the user may make or owns it, else $XDG_RUNTIME_DIR/tavolen, else a fresh
folder under $TMPDIR or /tmp. The session's folder is named after the door's process id, so that
nodes running at once never share one. The door holds a lock on that folder for the whole session
(the folder's descriptor, locked with flock, goes with it into the door); the folder is removed when
the door ends, and a folder that no door holds is removed when the next session starts, whatever
process has that number now and in whatever process namespace its door ran. Nothing of this
program's is written into the gallery but its lines in the console transcript.

The program replaces itself with the door, so the host's hang-up signal reaches the door.
Exit status: the door's own once it runs (0 for every orderly end); 1 when the door could not be
started, 2 for a bad command line. When the door cannot be started, the caller gets one line:
"The gallery is closed just now; please try again later." The reason goes to the console
transcript, and to standard error when that is not the caller's line as well (a host that hands
the door a terminal on all three); `tavolen-node --check DROPFILE` shows it too, and writes it to
the transcript as well. Run this program (and the check) as the doors' user, not as root.

See tavolen-node(1), tavolen(1) and the sysop guide (share/doc/tavolen/sysop-guide.md).
)";

}  // namespace tavolen::node
