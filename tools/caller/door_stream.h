// What the door sends, as a RIPscrip caller sees it: the byte sequences that end each of its screens,
// and a reading of a whole received stream into the screens and notices it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "caller_session.h"

namespace tavolen::caller {

// Byte sequences of the door's line protocol.
namespace marks {
// The RIPscrip query that opens every remote session.
inline constexpr std::string_view rip_query = "\033[!\r\n";
// What a RIPscrip 1.54 terminal answers.
inline constexpr std::string_view rip_answer = "RIPSCRIP015400";
// The form feed line and window reset in front of every screen.
inline constexpr std::string_view screen_reset = "\f\r\n!|*\r\n";
// The end of the main menu: its last RIPscrip line and two empty lines.
inline constexpr std::string_view menu_end = "RIP By Vorn\\!<>|#|#|#\r\n\r\n\r\n";
// The chooser's title label.
inline constexpr std::string_view chooser_title = "<>Choose A    Screen To View\\!<>";
// The end of the chooser: the X button and the closing line.
inline constexpr std::string_view chooser_end = "<>(X) Exit Back To The BBS<>X\r\n!|w0000000000|#|#|#\r\n";
// The credits screen's title label.
inline constexpr std::string_view credits_title = "|1U280GG40W0000<>RIP By Vorn\\!<>|Y02000400";
// The whole Enter prompt behind a shown screen and behind the credits.
inline constexpr std::string_view enter_prompt =
    "!|1K\r\n!|1K|1B00000207QA020F000C080400020D04000000|w0000000000|Y00000100\r\n"
    "!|1U058X3C970020<>-=< Enter >=-<>^M|#|#|#\r\n";
// The closing lines of every orderly return to the BBS.
inline constexpr std::string_view closing_lines =
    "\f\r\n!|*\r\n\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m\r\n\r\n";
// The refusal lines for a terminal that gave no RIPscrip answer.
inline constexpr std::string_view refusal =
    "Your communications program does not respond to the RIP Graphics\r\nCapability Query.\r\n"
    "Your system must be capable of displaying and interpreting\r\n"
    "RIP Graphics Codes Before you can use this door.\r\nReturning you to the BBS.\r\n";
// The notice of a trapped failure.
inline constexpr std::string_view error_notice = "An Error Has Occured! Please Notify Sysop!\r\n";
// The notice of a used-up time limit.
inline constexpr std::string_view time_expired = "Sorry, Your Time Has Expired\r\n";
// The notice of the sysop's F1.
inline constexpr std::string_view sysop_notice = " The Sysop is returning you to the BBS\r\n";
// The line noise of the sysop's F4, sent just before the line drops.
inline constexpr std::string_view line_noise =
    "\xFB\xA8\x65\xED\x50\x15\x09\x8D\x90\xA8\x8D\x50\xAD\xA8\x50\x15\x90\xA8";
// The second line of the inactivity warning.
inline constexpr std::string_view idle_warning = "  you will be returned to the BBS!\r\n";

// For a terminal without RIPscrip, once the RIPscrip query has gone unanswered: the primary device
// attributes query, the last of the door's questions (kitty's graphics query and the window's sizes
// come before it).
inline constexpr std::string_view attributes_query = "\033[c";
// What starts every text screen and every picture: the screen cleared to black, the cursor home.
inline constexpr std::string_view text_opening = "\033[0;40m\033[2J\033[H";
// The end of the text main menu: its prompt line.
inline constexpr std::string_view text_menu_end = "\033[0;1;33;40mR\033[0;1;37;40m): \033[0m";
// The end of the text chooser: its prompt line.
inline constexpr std::string_view text_chooser_end = "\033[0;1;33;40mX\033[0;1;37;40m): \033[0m";
// The end of the text credits: the cursor put on the row above the Enter prompt's.
inline constexpr std::string_view text_credits_end = "\033[0m\033[23;1H";
// The text Enter prompt behind a picture and behind the credits.
inline constexpr std::string_view text_enter_prompt = "\r\033[0;1;33;41m -=< Enter >=- \033[0m";
// The closing lines of a text session: the screen cleared to black with light grey in force, no
// RIPscrip window reset.
inline constexpr std::string_view text_closing_lines =
    "\033[0;37;40m\033[2J\033[H\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m\r\n\r\n";
// Where a sixel picture begins and ends (DCS, ST).
inline constexpr std::string_view sixel_start = "\033P";
inline constexpr std::string_view sixel_end = "\033\\";
// Where a command of kitty's graphics begins (APC G).
inline constexpr std::string_view kitty_start = "\033_G";
}  // namespace marks

// The answers a caller without RIPscrip gives to the door's questions, by terminal name.
struct AttributesAnswer {
  std::string_view name;
  std::string_view bytes;  // empty: no answer at all
};
inline constexpr AttributesAnswer attributes_answers[] = {
    {"vt340", "\033[?64;1;2;4;6;9;15;16;17;18;21;22;28c"},  // xterm -ti vt340: sixel
    {"xterm", "\033[?64;1;2;6;9;15;16;17;18;21;22;28c"},    // xterm without sixel
    {"foot", "\033[?62;4;22c"},
    {"syncterm", "\033[=67;84;101;114;109;1;324c"},
    {"vt100", "\033[?1;0c"},
    {"none", ""},
    // kitty: its graphics, its window of 80 by 24 cells of 10 by 20 pixels, no sixel.
    {"kitty", "\033_Gi=31;OK\033\\\033[4;480;800t\033[6;20;10t\033[8;24;80t\033[?62;c"},
    // xterm -ti vt340 in its default window of 80 by 24 cells of 6 by 13 pixels.
    {"vt340-small", "\033[4;312;480t\033[6;13;6t\033[8;24;80t\033[?2;0;1000;1000S\033[?64;1;2;4;6;9;15;16;17;18;21;22;28c"},
};

// The kinds of thing found in a received stream.
enum class SeenKind {
  main_menu,
  chooser,
  credits,
  screen_file,
  refusal,
  closing,
  error_notice,
  time_expired,
  sysop_notice,
  idle_warning,
  line_noise,
  picture  // a picture the door drew of a screen, for a terminal without RIPscrip
};

// One screen or notice found in the stream.
struct Seen {
  SeenKind kind;                    // what it is
  std::size_t begin = 0;            // first byte: a screen starts behind the previous thing found (a screen
                                    // file where its content starts), a notice where its text starts
  std::size_t end = 0;              // one past its last byte (a screen file: where the Enter prompt starts)
  std::string key;                  // screen file, or chooser shown again for a letter without a file: the
                                    // key the caller sent last before it, escaped
  std::vector<std::string> labels;  // chooser: the 21 button labels, "(A) ..." to "(T) ...", "(X) ..."
};

// The screens and notices in `received`, in order. `traffic` (may be empty) names the keys behind screens.
std::vector<Seen> find_screens(std::string_view received, const std::vector<TrafficEvent>& traffic);
// The button labels of one chooser screen, in the order A to T, then X; empty when it has none. A text
// chooser's entries read the same, "(A) " and the description as shown, without its padding.
std::vector<std::string> chooser_labels(std::string_view chooser);
// The bytes the door sends for a screen file's content: lines cut at CR (an LF right after it belongs to
// the line end), NUL bytes dropped, everything from the first Ctrl-Z on left out, CR LF after every line.
std::string screen_as_sent(std::string_view file_bytes);
// A short name for a kind: "main menu", "chooser", "screen file" and so on.
std::string_view kind_name(SeenKind kind);

}  // namespace tavolen::caller
