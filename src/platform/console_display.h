// Where the local console goes: painted on a terminal, written as a plain-text transcript, or nowhere.
#pragma once

#include <string_view>

#include "platform/console_model.h"

namespace tavolen {

class ConsoleDisplay {
 public:
  virtual ~ConsoleDisplay() = default;
  // Shows the model as it now stands.
  virtual void show(const ConsoleModel& model) = 0;
  // Takes one finished line of console text (bytes of the PC character set) for a transcript.
  virtual void transcript_line(std::string_view bytes) = 0;
  // One beep of the speaker.
  virtual void beep() = 0;
  // The line that opens one session in a transcript; lines given before it are written after it.
  virtual void open_session(std::string_view /*line*/) {}
  // The line that closes the session in a transcript.
  virtual void close_session(std::string_view /*line*/) {}
  // The node number of DOOR.SYS line 4 as read, for a transcript that marks its lines with their node.
  virtual void mark_node(std::string_view /*node_number*/) {}
};

// A console that shows nothing anywhere.
class SilentDisplay : public ConsoleDisplay {
 public:
  void show(const ConsoleModel&) override {}
  void transcript_line(std::string_view) override {}
  void beep() override {}
};

}  // namespace tavolen
