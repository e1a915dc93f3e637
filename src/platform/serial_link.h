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
  // 2 being RTS/CTS. The outcome is not the door's business: a port that cannot be opened sends nowhere
  // and receives nothing, and the return value (empty when all went well) says why for the sysop.
  std::string open_caller_port(int port, std::int16_t& interrupt_line, int data_bits, int parity,
                               std::int32_t speed, int flow_control, int fossil);
  // 1: a lost carrier changes nothing; 2: it raises the carrier-lost event.
  void set_carrier_watch(int mode) { watch_mode_ = mode; }
  // Sends the bytes in order; with the carrier gone in watch mode 2 drops the rest and raises the event.
  void send_to_caller(std::string_view text);
  // True while a received byte is unread; with the carrier gone in watch mode 2 raises the event and
  // answers false.
  bool caller_input_waiting();
  // The oldest unread byte, 0 when there is none.
  int read_caller_byte();
  // Drops every received byte not yet read.
  void discard_caller_input();
  // 0 drops DTR, non-zero raises it.
  void set_dtr(int value);
  // Releases the port; nothing in the no-port state.
  void close_caller_port();
  // The descriptor to wait on, -1 when none (or once the carrier is known to be gone).
  int poll_fd() const;
  bool is_open() const { return line_ != nullptr; }

 private:
  bool carrier_gone();

  LineFactory& lines_;
  std::unique_ptr<Line> line_;
  std::function<void()> raise_;
  std::string received_;
  std::size_t read_position_ = 0;
  int watch_mode_ = 1;
  bool carrier_lost_ = false;
};

}  // namespace tavolen
