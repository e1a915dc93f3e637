// The serial link service: the door's only channel to the caller, over whichever Line the port maps to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line.h"

namespace tavolen {

class SerialLink {
 public:
  explicit SerialLink(LineFactory& lines) : lines_(lines) {}

  // Called whenever a send or an input check finds the carrier gone in watch mode 2.
  void on_carrier_lost(std::function<void()> raise) { raise_ = std::move(raise); }

  // Port 0 keeps the no-port state; 1 to 4 open COM1 to COM4 with the line format as found, flow control
  // 2 being RTS/CTS. A port that cannot be opened is a run-time failure, numbered as a file's would be
  // (missing 53, refused 70, anything else 68), with the port as looked for and the system's reason.
  void open_caller_port(int port, std::int16_t& interrupt_line, int data_bits, int parity,
                        std::int32_t speed, int flow_control, int fossil);
  // 1: a lost carrier changes nothing; 2: it raises the carrier-lost event.
  void set_carrier_watch(int mode) { watch_mode_ = mode; }
  // True in watch mode 2, where a lost carrier raises the event.
  bool reports_carrier_loss() const { return watch_mode_ == 2; }
  // Sends the bytes in order and returns when all are out; with the carrier gone in watch mode 2 drops
  // the rest and raises the event.
  void send_to_caller(std::string_view text);

  // --- Gathered sending: the door's own way, which never blocks ---
  // Adds bytes of `text` to the gather, writing whenever it is full, and at once for the first send after
  // the gather ended (the door waited), so that the caller sees the door answer without delay; returns
  // how many it dealt with:
  // all of them, unless the line still holds back an earlier write, when nothing more is gathered and
  // the door waits for room before it hands over the rest. With the carrier gone, the rest is dropped
  // (and, in watch mode 2, the event raised).
  std::size_t gather(std::string_view text);
  // Ends the gather before the door waits: a CR held back to see whether an LF follows goes in, and
  // what the line takes now is written.
  void end_gather();
  // True while the line holds back bytes of the last write: gathered bytes wait for it to take them.
  bool held() const { return held_; }
  // Writes what the line takes of the gathered bytes now, without waiting.
  void push();
  // Writes what the line takes now and drops the rest of the gather: an event changes what comes next.
  void cut_short();
  // The line took no byte for its stall time: a lost carrier.
  void give_up_stalled();
  // Bytes the line has taken so far, to tell progress.
  std::uint64_t bytes_taken() const { return bytes_taken_; }
  // The line's stall time in seconds; 0 for none.
  double stall_seconds() const { return line_ ? options_.stall_seconds : 0; }
  // The descriptor to wait on for room to write, -1 when none.
  int write_fd() const { return line_ && !carrier_lost_ ? line_->write_fd() : -1; }
  // True while a received byte is unread; with the carrier gone in watch mode 2 raises the event and
  // answers false.
  bool caller_input_waiting();
  // The oldest unread byte, 0 when there is none.
  int read_caller_byte();
  // Drops every received byte not yet read.
  void discard_caller_input();
  // 0 drops DTR, non-zero raises it.
  void set_dtr(int value);
  // Releases the port, waiting at most `drain_seconds` for what was sent to be taken (none once the
  // carrier is known to be gone); nothing in the no-port state.
  void close_caller_port(double drain_seconds = Line::usual_drain_seconds);
  // The descriptor to wait on, -1 when none (or once the carrier is known to be gone).
  int poll_fd() const;
  bool is_open() const { return line_ != nullptr; }

 private:
  bool carrier_gone();
  void encode(std::string_view text);
  void lose_carrier();

  LineFactory& lines_;
  std::unique_ptr<Line> line_;
  std::function<void()> raise_;
  std::string received_;
  std::size_t read_position_ = 0;
  int watch_mode_ = 1;
  bool carrier_lost_ = false;
  LineOptions options_;
  std::string out_;          // gathered bytes, as they go on the wire, that the line has not taken
  bool held_ = false;        // the last write left some of the gathered bytes
  bool after_wait_ = true;   // the next send is the first since the door waited: it goes out at once
  bool cr_held_ = false;     // with LF line ends: a CR waits to see whether an LF follows
  std::uint64_t bytes_taken_ = 0;
};

}  // namespace tavolen
