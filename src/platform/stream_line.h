// The caller's line over operating-system descriptors: a serial device (or a pseudo-terminal), the
// door's standard input and output, or a descriptor handed over by the BBS.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.h"

namespace tavolen {

// What the door found on one descriptor at open, to put back at close.
struct DescriptorState {
  int fd = -1;
  int status_flags = 0;  // F_GETFL
  bool terminal = false;
  bool socket = false;
  termios settings{};  // when `terminal`
};

// A line over one descriptor (the same for both directions) or a pair (standard input and output).
// Every descriptor is made non-blocking and, when a terminal, raw; both are put back at close and,
// as a safety net, by restore_all_terminals() at any exit.
class StreamLine : public Line {
 public:
  // How the descriptors are given up: closed at close() when `owned`; a hang-up without modem lines
  // puts /dev/null in their place when `keep_numbers` (so that 0 and 1 stay taken), else closes them.
  struct Ownership {
    bool owned = true;
    bool keep_numbers = false;
  };

  // What kind of thing the bytes go out on, which decides how close() waits for them to be taken.
  enum class Sink { other, serial, pseudo_terminal, pipe, socket };

  // Takes over `in_fd` and `out_fd`; null with `reason` (the system's words) when a descriptor is not
  // open or a terminal refuses raw mode, with every change already undone.
  static std::unique_ptr<StreamLine> take_over(int in_fd, int out_fd, Ownership ownership, bool rts_cts,
                                               std::string& reason, LineOptions options = {});
  ~StreamLine() override;
  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  int poll_fd() const override { return in_fd_; }
  int write_fd() const override { return out_fd_; }
  LineOptions options() const override { return options_; }
  // One non-blocking write; a write error or a hang-up ends the line.
  long write_some(std::string_view wire) override;
  // Waits in poll(POLLOUT), a quarter of a second at a time, while the line holds the bytes back; gives
  // up when the carrier goes, a write fails or a stop signal is pending.
  bool send(std::string_view wire) override;
  // Reads what is there, `most` bytes at the most; the end of the stream or a read error is a lost
  // carrier.
  void receive(std::string& buffer, std::size_t most) override;
  // DCD where the device reports it and was up at open; else the other side has not hung up.
  bool carrier() override;
  // With modem lines, drops or raises DTR. Without, dropping hangs up: a socket is shut down, any
  // other descriptor given up (settings put back first); raising it again does nothing.
  void set_dtr(bool raised) override;
  // Waits up to `drain_seconds` for what was sent to be taken: a serial port's output queue to drain, a
  // pipe to be read empty, a socket's send queue to empty; a pseudo-terminal shows no queue, so there
  // the line stays a quarter of a second after its last byte. Then puts back the settings, the
  // non-blocking flag and the modem lines (but a DTR change by set_dtr), and gives up the descriptors.
  // Idempotent.
  void close_within(double drain_seconds) override;
  Sink sink() const { return sink_; }

 private:
  StreamLine(int in_fd, int out_fd, Ownership ownership, LineOptions options)
      : in_fd_(in_fd), out_fd_(out_fd), ownership_(ownership), options_(options) {}
  bool take_descriptors(bool rts_cts, std::string& reason);
  void take_modem_lines();
  bool stream_ended();
  bool wait_writable();
  void drain_output(double seconds);
  bool output_queued();
  void restore_modem_lines();
  void put_back_descriptors();
  void release_descriptors();
  void hang_up();

  int in_fd_;
  int out_fd_;
  Ownership ownership_;
  LineOptions options_;
  Sink sink_ = Sink::other;
  std::chrono::steady_clock::time_point last_byte_{};
  std::vector<DescriptorState> found_;
  int restore_ticket_ = 0;
  bool has_modem_lines_ = false;
  bool watch_dcd_ = false;
  int modem_bits_at_open_ = 0;
  bool dtr_changed_ = false;
  bool ended_ = false;  // end of stream, a read or write error, or our own hang-up
  bool closed_ = false;
};

// Puts `state` back on its descriptor: terminal settings and status flags. Safe to repeat.
void put_back(const DescriptorState& state);

// Opens a device (serial port, USB adapter, pseudo-terminal) without waiting for a carrier; on failure
// `error_number` is the system's error code of the cause (ENOTTY for a file that is no terminal).
std::unique_ptr<Line> open_device_line(const std::string& path, bool rts_cts, std::string& reason,
                                       int& error_number, LineOptions options = {});
// Uses the door's standard input (from the caller) and output (to the caller).
std::unique_ptr<Line> open_stdio_line(bool rts_cts, std::string& reason, LineOptions options = {});
// Uses descriptor `fd`, already open (a connected socket or a terminal); "descriptor 7 is not open".
std::unique_ptr<Line> open_descriptor_line(int fd, bool rts_cts, std::string& reason, LineOptions options = {});

// What `fd` is, for the wait at close.
StreamLine::Sink sink_of(int fd);

}  // namespace tavolen
