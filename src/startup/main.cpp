// The door's entry point: a flag that needs no session, else one session over the real platform.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "platform/real_platform.h"
#include "check/check_command.h"
#include "startup/start_up.h"

namespace {

constexpr std::string_view usage_text = R"(Usage: tavolen CONFIG-FILE
       tavolen --check [--fix] CONFIG-FILE
       tavolen --make-list [--force] DIR [SCREEN...]
       tavolen --help | -h | --version

Runs the Tavolen RIPscrip gallery door for one caller, as a BBS starts it.
CONFIG-FILE is the door's configuration file; its first line names the
directory in which the BBS writes DOOR.SYS. FILELIST.DAT, the screens and the
logs KORVENDA.ERR and TAVOLEN.ERR are in the current directory.
--check reads the node and its settings as the door would, without a caller or
a log, and prints one finding a line: first the faults (what breaks a session,
what a terminal draws wrong, a setting the door refuses, a gallery or log the
doors' user cannot write), then the notes apart (things to know, and RIPscrip
outside the 1.54 letter that SyncTERM and RIPtermJS draw right). Exit status 0
when there is no fault, 1 otherwise. With --fix, each screen whose lines end in LF alone gets a
copy with CR LF line ends beside it (NAME.RIP -> NAME.CRLF.RIP); the screen
itself is left as it is.
--make-list writes DIR/FILELIST.DAT for up to twenty screens of DIR, the
gallery directory: its files NAME.RIP sorted by name, or the SCREENs named in
that order. Each button's label is the screen's SAUCE title (with its author
where both fit), else its file name, cut to the 28 characters a button holds.
Entries after the last screen stay blank. An existing FILELIST.DAT is left as
it is unless --force is given. Exit status 0 when written, 1 otherwise.

Environment:
  TAVOLEN_COM1 ... TAVOLEN_COM4
        where COM1 to COM4 of DOOR.SYS line 1 lead: a device's full path
        (default /dev/ttyS0 to /dev/ttyS3), "stdio" (the door's standard input
        and output), "fd:N" (open descriptor N, such as a socket),
        "telnet:N" (descriptor N as a telnet connection) or "telnet:stdio"
        (standard input and output as a telnet connection)
  TAVOLEN_CONSOLE
        the sysop console: a terminal to paint it on (its keyboard gives F1 to
        F4), or a file to append its transcript to. Unset: this terminal, or
        the transcript on standard output when that is no terminal; nowhere
        when the caller is on "stdio" or "telnet:stdio"
  TAVOLEN_LINE_ENDS=lf|crlf
        lf for a host that turns every LF into CR LF (default crlf)
  TAVOLEN_STALL_SECONDS
        seconds a caller's line may take no byte before that counts as a lost
        carrier (default 60; 0 turns this off)
  TAVOLEN_WITHOUT_RIP=refuse|pictures
        a caller whose terminal gives no RIPscrip answer: refused (the
        default), or shown the gallery as text screens, each chosen screen
        drawn by the door and sent as a picture
  TAVOLEN_PICTURES=auto|sixel|kitty|blocks
        those pictures as sixel graphics, kitty's graphics or ANSI block art;
        auto (the default) asks the terminal (kitty's query, its window's
        sizes, ESC [ c) and takes what it offers
  TAVOLEN_CHARSET=auto|cp437|utf8
        the character set of those text screens and block art; auto (the
        default) takes UTF-8 for a terminal answering as a DEC one, else CP437
  TAVOLEN_WINDOW=COLUMNSxROWS[,WIDTHxHEIGHT]
        the window taken for a terminal that does not tell its size, in cells
        and a cell's pixels (default 80x24,6x13); the pictures are sized to it

Exit status:
  0      every end of a session: the caller's or the sysop's, a refusal, a
         lost carrier, a failure logged in KORVENDA.ERR (a CONFIG-FILE that
         is not there is error 53), no CONFIG-FILE given (logged in
         TAVOLEN.ERR); and --help and --version
  128+N  stopped by signal N (SIGTERM, SIGINT, or SIGHUP while no caller's
         line is watched)
  255    a failure while writing the error log itself

The sysop guide: docs/sysop-guide.md in the source, installed as
/usr/share/doc/tavolen/sysop-guide.md; see also man tavolen.
)";

// Prints the usage text on standard output; the arguments after the flag are not needed.
int show_usage(std::span<char*> /*rest*/) {
  std::fwrite(usage_text.data(), 1, usage_text.size(), stdout);
  return 0;
}

// Prints the program's name and version on standard output.
int show_version(std::span<char*> /*rest*/) {
  std::fputs("Tavolen 1.20\n", stdout);
  return 0;
}

// Checks the node that the configuration file after the flag describes, without a caller.
int check_node_flag(std::span<char*> rest) {
  return tavolen::run_check_command(static_cast<int>(rest.size()), rest.data());
}

// Writes the gallery's screen list from the screens in the directory after the flag.
int make_list_flag(std::span<char*> rest) {
  return tavolen::run_make_list_command(static_cast<int>(rest.size()), rest.data());
}

// A flag that does its own work instead of a session, before any console, line or log is touched:
// its names and its routine, which gets the arguments after the flag and returns the exit status.
struct Flag {
  std::string_view names[2];
  int (*run)(std::span<char*> rest);
};

constexpr Flag flags[] = {
    {{"--help", "-h"}, show_usage},
    {{"--version", {}}, show_version},
    {{"--check", {}}, check_node_flag},
    {{"--make-list", {}}, make_list_flag},
};

// The flag that `argument` names, or null: every other argument is read as the configuration file's.
const Flag* flag_named(std::string_view argument) {
  for (const Flag& flag : flags) {
    for (std::string_view name : flag.names) {
      if (!name.empty() && name == argument) return &flag;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (const Flag* flag = flag_named(argv[1])) {
      return flag->run(std::span<char*>(argv + 2, static_cast<std::size_t>(argc - 2)));
    }
  }
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  tavolen::RealPlatform real;
  int status = tavolen::run_door(real.platform(), tail);
  real.restore_terminals();
  return status;
}
