// The serial link service: the door's only channel to the caller, over whichever Line the port maps to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line.h"

namespace tavolen {

// The caller input kept from one look at the line. A person types a few keys between two looks (the
// door looks whenever input arrives, and at least every second); a terminal's longest answer is tens of
// bytes. What comes beyond it at once is a flood, and is dropped.
constexpr std::size_t caller_input_bound = 4096;
// The bytes one look reads off the line at most, the dropped ones included: a flood costs each look
// bounded work, and what is left waits in the system's buffer.
constexpr std::size_t caller_read_bound = 16 * caller_input_bound;

// What a lost carrier means: nothing (a session without a port), or the carrier-lost event.
enum class CarrierWatch { off, report };
// How the caller's port is driven: without a handshake, or with RTS/CTS.
enum class Handshake { none, rts_cts };

// The port the door asks for: 0 keeps the no-port state of a local session, 1 to 4 are COM1 to COM4.
struct PortRequest {
  int port = 0;
  Handshake handshake = Handshake::rts_cts;
};

class SerialLink {
 public:
  explicit SerialLink(LineFactory& lines) : lines_(lines) {}

  // Called whenever a send or an input check finds the carrier gone while the watch reports it.
  void on_carrier_lost(std::function<void()> raise) { raise_ = std::move(raise); }
  // Called the first time caller input over caller_input_bound bytes at once is dropped.
  void on_input_dropped(std::function<void()> note) { note_dropped_ = std::move(note); }
  // The bytes of caller input dropped so far as over the bound.
  std::uint64_t input_dropped() const { return input_dropped_; }

  // Opens the requested port with the line format as found; port 0 keeps the no-port state. A port that
  // cannot be opened is a run-time failure, numbered as a file's would be (missing 53, refused 70,
  // anything else 68), with the port as looked for and the system's reason.
  void open_caller_port(const PortRequest& request);
  void set_carrier_watch(CarrierWatch watch) { watch_ = watch; }
  // True where a lost carrier raises the event.
  bool reports_carrier_loss() const { return watch_ == CarrierWatch::report; }
  // Sends the bytes in order and returns when all are out; with the carrier gone and reported, drops
  // the rest and raises the event.
  void send_to_caller(std::string_view text);

  // --- Gathered sending: the door's own way, which never blocks ---
  // Adds bytes of `text` to the gather, writing whenever it is full, and at once for the first send after
  // the gather ended (the door waited), so that the caller sees the door answer without delay; returns
  // how many it dealt with:
  // all of them, unless the line still holds back an earlier write, when nothing more is gathered and
  // the door waits for room before it hands over the rest. With the carrier gone, the rest is dropped
  // (and, where the watch reports it, the event raised).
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
  // True while a received byte is unread; with the carrier gone and reported raises the event and
  // answers false. A look at the line keeps caller_input_bound bytes at most and drops the rest of
  // what it read.
  bool caller_input_waiting();
  // How many received bytes are not yet read.
  std::size_t unread_input() const { return received_.size() - read_position_; }
  // The oldest unread byte, 0 when there is none.
  int read_caller_byte();
  // Drops every received byte not yet read (caller_read_bound bytes off the line at most).
  void discard_caller_input();
  // Raises or drops DTR.
  void set_dtr(bool raised);
  // Releases the port, waiting at most `drain_seconds` for what was sent to be taken (none once the
  // carrier is known to be gone); nothing in the no-port state.
  void close_caller_port(double drain_seconds = Line::usual_drain_seconds);
  // The descriptor to wait on, -1 when none (or once the carrier is known to be gone).
  int poll_fd() const;
  bool is_open() const { return line_ != nullptr; }

 private:
  bool carrier_gone();
  void look_at_line();
  void encode(std::string_view text);
  void lose_carrier();

  LineFactory& lines_;
  std::unique_ptr<Line> line_;
  std::function<void()> raise_;
  std::function<void()> note_dropped_;
  std::uint64_t input_dropped_ = 0;
  std::string received_;
  std::size_t read_position_ = 0;
  CarrierWatch watch_ = CarrierWatch::off;
  bool carrier_lost_ = false;
  LineOptions options_;
  std::string out_;          // gathered bytes, as they go on the wire, that the line has not taken
  bool held_ = false;        // the last write left some of the gathered bytes
  bool after_wait_ = true;   // the next send is the first since the door waited: it goes out at once
  bool cr_held_ = false;     // with LF line ends: a CR waits to see whether an LF follows
  std::uint64_t bytes_taken_ = 0;
};

}  // namespace tavolen
