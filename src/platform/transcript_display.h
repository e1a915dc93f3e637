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
class TranscriptDisplay : public ConsoleDisplay {
 public:
  // Writes to `fd`; closes it at destruction when `owned`.
  TranscriptDisplay(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~TranscriptDisplay() override;
  TranscriptDisplay(const TranscriptDisplay&) = delete;
  TranscriptDisplay& operator=(const TranscriptDisplay&) = delete;

  void show(const ConsoleModel&) override {}
  void transcript_line(std::string_view bytes) override;
  void beep() override {}
  void open_session(std::string_view line) override;
  void close_session(std::string_view line) override;

 private:
  void write_line(std::string_view bytes);
  void write_held();

  int fd_;
  bool owned_;
  bool opened_ = false;
  std::vector<std::string> held_;  // lines given before the opening line
};

}  // namespace tavolen
