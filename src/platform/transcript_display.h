// The console as a plain-text transcript: what a BBS that logs a door's output keeps.
#pragma once

#include <string>
#include <vector>

#include "platform/console_display.h"

namespace tavolen {

// Writes each finished console line to a descriptor as UTF-8 text (PC glyphs, control bytes shown as
// glyphs too, never an escape code) and "\n", with one write. A failed write is dropped: the transcript
// must never stop the door. Lines that come before the session's opening line are held back and
// written after it, so that every session in an appended transcript starts with its opening line;
// lines still held at destruction are written then. show() and beep() do nothing.
// A marked transcript (one in a file that several doors may append to) starts every line with the
// door's mark: "[node 3] " once DOOR.SYS line 4 has given the node number, "[pid 4242] " before that
// (and for good when line 4 holds no number). Held lines take the mark of the moment they are written.
class TranscriptDisplay : public ConsoleDisplay {
 public:
  // Writes to `fd`; closes it at destruction when `owned`; marks every line when `marked`.
  TranscriptDisplay(int fd, bool owned, bool marked = false);
  ~TranscriptDisplay() override;
  TranscriptDisplay(const TranscriptDisplay&) = delete;
  TranscriptDisplay& operator=(const TranscriptDisplay&) = delete;

  void show(const ConsoleModel&) override {}
  void transcript_line(std::string_view bytes) override;
  void beep() override {}
  void open_session(std::string_view line) override;
  void close_session(std::string_view line) override;
  void mark_node(std::string_view node_number) override;

 private:
  void write_line(std::string_view bytes);
  void write_held();

  int fd_;
  bool owned_;
  bool opened_ = false;
  std::string mark_;               // put before every line; empty when the transcript is not marked
  std::vector<std::string> held_;  // lines given before the opening line
};

}  // namespace tavolen
