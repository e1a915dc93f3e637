// The console as a plain-text transcript: what a BBS that logs a door's output keeps.
#pragma once

#include "platform/console_display.h"

namespace tavolen {

// Writes each finished console line to a descriptor as UTF-8 text (PC glyphs, control bytes shown as
// glyphs too, never an escape code) and "\n", with one write. A failed write is dropped: the transcript
// must never stop the door. show() and beep() do nothing.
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

 private:
  int fd_;
  bool owned_;
};

}  // namespace tavolen
