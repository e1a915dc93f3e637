// The curses console: key codes decoded to PC keys, and a painter that never passes a byte raw.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#undef OK  // curses' names that collide with nothing here, but keep gtest's macros clean

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/ncurses_console.h"

namespace tavolen {
namespace {

struct KeyCase {
  int code;
  bool function;
  std::optional<KeyPress> key;
};

KeyPress text(std::string t) { return KeyPress{0, std::move(t)}; }
KeyPress scan(int code) { return KeyPress{0, extended_key(code)}; }
KeyPress f(int number) { return KeyPress{number, {}}; }

TEST(PlatformCursesKeys, DecodesToPcCharactersScanCodesAndFunctionKeys) {
  const KeyCase cases[] = {
      {'a', false, text("a")},          {'\r', false, text("\r")},        {'\n', false, text("\r")},
      {127, false, text("\b")},         {8, false, text("\b")},           {27, false, text("\x1b")},
      {0xE9, false, text("\x82")},      {0x2591, false, text("\xb0")},    {0x4E00, false, std::nullopt},
      {KEY_ENTER, true, text("\r")},    {KEY_BACKSPACE, true, text("\b")},
      {KEY_UP, true, scan(72)},         {KEY_DOWN, true, scan(80)},       {KEY_LEFT, true, scan(75)},
      {KEY_RIGHT, true, scan(77)},      {KEY_HOME, true, scan(71)},       {KEY_END, true, scan(79)},
      {KEY_PPAGE, true, scan(73)},      {KEY_NPAGE, true, scan(81)},      {KEY_IC, true, scan(82)},
      {KEY_DC, true, scan(83)},         {KEY_F(1), true, f(1)},           {KEY_F(4), true, f(4)},
      {KEY_F(14), true, f(2)},          {KEY_F(27), true, f(3)},          {KEY_F(40), true, f(4)},
      {KEY_F(49), true, f(1)},          {KEY_F(5), true, scan(63)},       {KEY_F(10), true, scan(68)},
      {KEY_F(11), true, scan(133)},     {KEY_F(12), true, scan(134)},     {KEY_F(17), true, scan(88)},
      {KEY_F(29), true, scan(98)},      {KEY_F(24), true, scan(136)},     {KEY_MOUSE, true, std::nullopt},
      {KEY_RESIZE, true, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    std::optional<KeyPress> key = decode_curses_key(c.code, c.function);
    ASSERT_EQ(key.has_value(), c.key.has_value()) << c.code;
    if (!key) continue;
    EXPECT_EQ(key->function_key, c.key->function_key) << c.code;
    EXPECT_EQ(key->text, c.key->text) << c.code;
  }
}

// Collects what the terminal shows, from the master side of a pseudo-terminal, on its own thread so
// that curses never waits for room.
class TerminalOutput {
 public:
  explicit TerminalOutput(int master) : master_(master), reader_([this] { collect(); }) {}
  // Everything received until the terminal went quiet after `stop`.
  std::string stop() {
    stopping_ = true;
    reader_.join();
    return bytes_;
  }

 private:
  void collect() {
    pollfd watch{master_, POLLIN, 0};
    char buffer[4096];
    for (;;) {
      int ready = ::poll(&watch, 1, stopping_ ? 200 : 50);
      if (ready == 0 && !stopping_) continue;
      if (ready <= 0) return;
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;  // EIO once the terminal side is closed and drained
      bytes_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int master_;
  std::atomic<bool> stopping_{false};
  std::string bytes_;
  std::thread reader_;
};

TEST(PlatformCursesPainter, ConsoleBytesReachTheTerminalOnlyAsGlyphs) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const char* old_term = std::getenv("TERM");
  std::string saved_term = old_term ? old_term : "";
  ::setenv("TERM", "xterm", 1);
  TerminalOutput output(master);
  {
    std::string reason;
    std::FILE* terminal = ::fdopen(slave, "r+");
    std::unique_ptr<NcursesConsole> console = NcursesConsole::start(terminal, terminal, true, reason);
    ASSERT_NE(console, nullptr) << reason;
    ConsoleModel model;
    model.set_colours(15, 3);
    model.print("\x1b]0;pwned\x07 \xc9\xcd\xbb");
    console->show(model);
    EXPECT_FALSE(console->next_key().has_value());
  }
  std::string shown = output.stop();
  if (old_term) ::setenv("TERM", saved_term.c_str(), 1);
  else ::unsetenv("TERM");
  ::close(master);
  EXPECT_EQ(shown.find("\x1b]0;pwned"), std::string::npos);
  EXPECT_NE(shown.find("←]0;pwned•"), std::string::npos) << shown;
  EXPECT_NE(shown.find("╔═╗"), std::string::npos);
}

// A model as the door leaves it: the status lines drawn, `lines` printed in the scrolling region.
ConsoleModel console_with(int lines) {
  ConsoleModel model;
  model.set_view_port(1, 1);
  model.print(" Tavolen v1.20");
  model.set_view_port(25, 25);
  model.print(" Caller: Ada Quill");
  model.set_view_port(2, 24);
  for (int line = 1; line <= lines; ++line) {
    model.print("line " + std::to_string(line));
    model.new_line();
  }
  return model;
}

TEST(PlatformCursesRows, TwentyFourRowsKeepBothStatusLinesAndTheNewestLines) {
  std::vector<int> all(25);
  for (int row = 1; row <= 25; ++row) all[row - 1] = row;
  std::vector<int> without_24 = all, without_2 = all;
  without_24.erase(without_24.begin() + 23);
  without_2.erase(without_2.begin() + 1);
  struct Case {
    int lines;  // printed in the scrolling region
    int terminal_rows;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {3, 25, all},         {40, 25, all},        {40, 60, all},
      {3, 24, without_24},  // the region is filling: its blank bottom row is left out
      {22, 24, without_2},  // the cursor stands on row 24: the oldest line goes
      {40, 24, without_2},  // scrolled: the oldest line goes, the newest stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines on " + std::to_string(c.terminal_rows) + " rows");
    ConsoleModel model = console_with(c.lines);
    EXPECT_EQ(rows_shown(model, c.terminal_rows), c.rows);
  }
  ConsoleModel full = console_with(40);
  std::vector<int> shown = rows_shown(full, 24);
  EXPECT_EQ(std::string(full.row_bytes(shown[21]).data(), 7), "line 40");  // the newest, above the cursor's row
}

TEST(PlatformCursesRows, TheLastPageIsPlainTextWithoutTrailingBlanks) {
  ConsoleModel model;
  model.print(" \xc9\xcd\xbb Error");
  model.new_line();
  model.new_line();
  model.print("\x1b[2J");
  EXPECT_EQ(page_text(model, rows_shown(model, 25)), " ╔═╗ Error\r\n\r\n←[2J\r\n");
  ConsoleModel session = console_with(1);
  std::string page = page_text(session, rows_shown(session, 24));
  EXPECT_TRUE(page.starts_with(" Tavolen v1.20\r\nline 1\r\n\r\n")) << page;
  EXPECT_TRUE(page.ends_with("\r\n Caller: Ada Quill\r\n")) << page;
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 24);
}

TEST(PlatformCursesRows, ATerminalTooSmallIsToldItsSize) {
  EXPECT_EQ(size_notice(20, 60), "Tavolen needs an 80x24 terminal for its console; this one is 60x20.");
}

}  // namespace
}  // namespace tavolen
