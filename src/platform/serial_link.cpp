#include "platform/serial_link.h"

namespace tavolen {

std::string SerialLink::open_caller_port(int port, std::int16_t& /*interrupt_line*/, int /*data_bits*/,
                                         int /*parity*/, std::int32_t /*speed*/, int flow_control,
                                         int /*fossil*/) {
  if (port < 1 || port > 4 || line_) return {};
  std::string where;
  std::string reason;
  line_ = lines_.open(port, flow_control == 2, where, reason);
  if (line_) return {};
  return "COM" + std::to_string(port) + " (" + where + "): " + reason;
}

// Once the carrier is gone it stays gone: the line is not asked again.
bool SerialLink::carrier_gone() {
  if (!line_) return false;
  if (!carrier_lost_ && !line_->carrier()) carrier_lost_ = true;
  return carrier_lost_;
}

void SerialLink::send_to_caller(std::string_view text) {
  if (!line_) return;
  if (watch_mode_ == 2 && carrier_gone()) {
    if (raise_) raise_();
    return;
  }
  if (carrier_lost_) return;
  if (!line_->send(text)) {
    carrier_lost_ = !line_->carrier() || carrier_lost_;
    if (watch_mode_ == 2 && carrier_lost_ && raise_) raise_();
  }
}

bool SerialLink::caller_input_waiting() {
  if (!line_) return false;
  if (!carrier_lost_) line_->receive(received_);
  if (watch_mode_ == 2 && carrier_gone()) {
    if (raise_) raise_();
    return false;
  }
  return read_position_ < received_.size();
}

int SerialLink::read_caller_byte() {
  if (read_position_ >= received_.size()) return 0;
  int byte = static_cast<unsigned char>(received_[read_position_++]);
  if (read_position_ == received_.size()) {
    received_.clear();
    read_position_ = 0;
  }
  return byte;
}

void SerialLink::discard_caller_input() {
  if (!line_) return;
  if (!carrier_lost_) line_->receive(received_);
  received_.clear();
  read_position_ = 0;
}

void SerialLink::set_dtr(int value) {
  if (line_) line_->set_dtr(value != 0);
}

void SerialLink::close_caller_port() {
  if (!line_) return;
  line_->close();
  line_.reset();
  received_.clear();
  read_position_ = 0;
}

int SerialLink::poll_fd() const { return line_ && !carrier_lost_ ? line_->poll_fd() : -1; }

}  // namespace tavolen
