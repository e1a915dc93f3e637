// The console transcript: PC bytes written as UTF-8 text, never as control bytes.
#include "platform/transcript_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"

namespace tavolen {
namespace {

// The UTF-8 text of one code point.
std::string utf8(char32_t c) {
  std::string text;
  append_utf8(text, c);
  return text;
}

// What a transcript display writes for `lines`, read back through a pipe.
std::string transcript_of(std::initializer_list<std::string> lines) {
  int fds[2];
  // The helper returns a string, so it can't use ASSERT_EQ, which needs a void function; a failed
  // pipe() is reported here but doesn't stop the helper.
  EXPECT_EQ(::pipe(fds), 0);
  {
    // With true the display closes the write end itself when the block ends. The read loop below
    // needs that, because read() reports the end of a pipe only once no write end is open.
    TranscriptDisplay display(fds[1], true);
    for (const std::string& line : lines) display.transcript_line(line);
  }
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return text;
}

TEST(TranscriptCp437, ShowsEachByteAsItsPcGlyph) {
  // The byte is an int so that a failure prints its number rather than a raw character.
  const std::pair<int, std::string> cases[] = {
      {0, " "},      {1, "☺"},  {2, "☻"},  {3, "♥"},  {9, "○"},  {10, "◙"}, {13, "♪"},
      {27, "←"},     {31, "▼"}, {'A', "A"}, {127, "⌂"}, {0x80, "Ç"}, {0xB3, "│"}, {0xC9, "╔"},
      {0xDB, "█"},   {0xE1, "ß"}, {0xFB, "√"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const auto& [byte, glyph] : cases) {
    EXPECT_EQ(utf8(cp437_code_point(static_cast<unsigned char>(byte))), glyph) << byte;
  }
}

TEST(TranscriptCp437, TypedCharactersMapBackToTheirPcBytes) {
  // The round trip also proves that no two bytes of the upper half share a code point, since one
  // of them would come back as the other.
  for (int byte = 128; byte < 256; ++byte) {
    EXPECT_EQ(cp437_byte_for(cp437_code_point(static_cast<unsigned char>(byte))), byte);
  }
  EXPECT_EQ(cp437_byte_for(U'q'), 'q');
  EXPECT_EQ(cp437_byte_for(U'\x1b'), 27);
  // A character with no PC byte gives -1, which no byte value can be mistaken for.
  EXPECT_EQ(cp437_byte_for(U'\u4E00'), -1);
}

TEST(TranscriptDisplay, WritesEachLineAsTextAndANewline) {
  EXPECT_EQ(transcript_of({"Carrier Lost", std::string("\x01\xB3\x1b[2J\xFB", 7), ""}),
            "Carrier Lost\n☺│←[2J√\n\n");
}

TEST(TranscriptDisplay, EachSessionStartsWithItsOpeningLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    // With false the descriptor outlives each display, so three sessions in turn write to one pipe
    // and the test closes it before reading.
    TranscriptDisplay display(fds[1], false);
    // An empty line is held back like any other: it comes out as a bare newline after the opening
    // line and before "early".
    display.transcript_line("");
    display.transcript_line("early");
    display.open_session("=== opened");
    display.transcript_line("Carrier Lost");
    display.close_session("=== closed");
  }
  {
    TranscriptDisplay display(fds[1], false);
    display.transcript_line("before DOOR.SYS");
    display.close_session("=== closed without an opening");
  }
  {
    TranscriptDisplay display(fds[1], false);
    // With neither an opening nor a closing line, the held line is still written by the time the
    // display is destroyed.
    display.transcript_line("held to the end");
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(text, "=== opened\n\nearly\nCarrier Lost\n=== closed\n"
                  "before DOOR.SYS\n=== closed without an opening\nheld to the end\n");
}

// A marked transcript starts every line with the door's process id until DOOR.SYS line 4 gives the
// node number; lines held back for the opening line take the mark they are written with. A line 4
// that is no number leaves the process id; an unmarked transcript ignores the node.
TEST(TranscriptDisplay, AMarkedTranscriptNamesTheNodeOnEveryLine) {
  const std::string pid = "[pid " + std::to_string(::getpid()) + "] ";
  struct Case {
    bool marked;
    std::string node_line;
    std::string expected;
  };
  // Spaces around the number are dropped, so " 3 " gives [node 3]. Five digits are taken, but the
  // six of "123456" leave the process id. The literal is split before its last 3 because \x1b
  // would otherwise take that digit into the escape.
  const Case cases[] = {
      {true, " 3 ", pid + "before\n[node 3] === opened\n[node 3] early\n[node 3] Carrier Lost\n[node 3] === closed\n"},
      {true, "12345", pid + "before\n[node 12345] === opened\n[node 12345] early\n[node 12345] Carrier Lost\n[node 12345] === closed\n"},
      {true, "Node\x1b""3", pid + "before\n" + pid + "=== opened\n" + pid + "early\n" + pid + "Carrier Lost\n" + pid + "=== closed\n"},
      {true, "123456", pid + "before\n" + pid + "=== opened\n" + pid + "early\n" + pid + "Carrier Lost\n" + pid + "=== closed\n"},
      {false, "3", "before\n=== opened\nearly\nCarrier Lost\n=== closed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node_line);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    {
      // This display leaves the pipe open for the next one, which closes it.
      TranscriptDisplay ended_early(out[1], false, c.marked);
      ended_early.close_session("before");  // a door that ended before DOOR.SYS was read
    }
    {
      TranscriptDisplay display(out[1], true, c.marked);
      display.transcript_line("early");
      // The node is set while "early" is still held back, so that line is marked [node 3], not
      // with the process id.
      display.mark_node(c.node_line);
      display.open_session("=== opened");
      display.transcript_line("Carrier Lost");
      display.close_session("=== closed");
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(TranscriptDisplay, NoControlByteButTheNewlineReachesTheOutput) {
  std::string every_byte;
  // The newline byte is among these 256, yet it must come out as its glyph and not split the line.
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  std::string text = transcript_of({every_byte});
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // The line's own newline is the one control byte allowed, so it is taken off before the rest is
  // checked.
  text.pop_back();
  // Without the cast, UTF-8 bytes from 128 up would be negative where char is signed and fail the
  // check.
  for (char c : text) EXPECT_GE(static_cast<unsigned char>(c), 32) << "control byte in the transcript";
  // DEL is 127 and passes the check for 32 and above, so it is looked for separately.
  EXPECT_EQ(text.find('\x7f'), std::string::npos);
}

}  // namespace
}  // namespace tavolen
