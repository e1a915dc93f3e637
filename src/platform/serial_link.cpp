#include "platform/serial_link.h"

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"

namespace tavolen {

namespace {

// The failure number of a port that cannot be opened, by the system's error code.
struct PortFailure {
  int error_number;
  int failure_number;
};
constexpr PortFailure port_failures[] = {
    {ENOENT, failure::file_not_found},
    {EACCES, failure::permission_denied},
    {EPERM, failure::permission_denied},
};

int port_failure_number(int error_number) {
  for (const PortFailure& row : port_failures) {
    if (row.error_number == error_number) return row.failure_number;
  }
  return failure::device_unavailable;
}

}  // namespace

void SerialLink::open_caller_port(const PortRequest& request) {
  const int port = request.port;
  if (port < 1 || port > 4 || line_) return;
  std::string where;
  std::string reason;
  int error_number = 0;
  line_ = lines_.open(port, request.handshake == Handshake::rts_cts, where, reason, error_number);
  if (!line_) raise_failure(port_failure_number(error_number), reason, where);
  options_ = line_->options();
  out_.reserve(options_.gather_bytes);
}

// Once the carrier is gone it stays gone: the line is not asked again.
bool SerialLink::carrier_gone() {
  if (!line_) return false;
  if (!carrier_lost_ && !line_->carrier()) carrier_lost_ = true;
  return carrier_lost_;
}

void SerialLink::send_to_caller(std::string_view text) {
  if (!line_) return;
  if (reports_carrier_loss() && carrier_gone()) {
    if (raise_) raise_();
    return;
  }
  if (carrier_lost_) return;
  end_gather();
  encode(text);
  end_gather();
  std::string wire;
  wire.swap(out_);
  if (!line_->send(wire)) {
    carrier_lost_ = !line_->carrier() || carrier_lost_;
    if (reports_carrier_loss() && carrier_lost_ && raise_) raise_();
  }
}

// Appends `text` to the gather in its wire form: with LF line ends every CR LF as LF alone.
void SerialLink::encode(std::string_view text) {
  if (!options_.lf_line_ends) return line_->encode(text, out_);
  std::string plain;
  plain.reserve(text.size() + 1);
  for (char byte : text) {
    if (cr_held_ && byte != '\n') plain.push_back('\r');
    cr_held_ = byte == '\r';
    if (!cr_held_) plain.push_back(byte);
  }
  line_->encode(plain, out_);
}

std::size_t SerialLink::gather(std::string_view text) {
  if (!line_) return text.size();
  // A new gather looks at the carrier, so that a lost one is noticed at the next send.
  if (out_.empty() && !carrier_lost_ && reports_carrier_loss() && carrier_gone()) lose_carrier();
  std::size_t dealt = 0;
  while (dealt < text.size() && !carrier_lost_) {
    if (held()) push();
    if (held()) return dealt;
    std::size_t gather_bytes = options_.gather_bytes;
    std::size_t take = text.size() - dealt;
    if (gather_bytes > out_.size()) take = std::min(take, gather_bytes - out_.size());
    encode(text.substr(dealt, take));
    dealt += take;
    if (out_.size() >= gather_bytes || after_wait_) push();
    after_wait_ = false;
  }
  if (carrier_lost_ && reports_carrier_loss() && raise_) raise_();
  return text.size();
}

void SerialLink::end_gather() {
  if (!line_) return;
  after_wait_ = true;
  if (cr_held_) line_->encode("\r", out_);
  cr_held_ = false;
  push();
}

void SerialLink::push() {
  held_ = false;
  if (out_.empty()) return;
  if (carrier_lost_ || (reports_carrier_loss() && carrier_gone())) return lose_carrier();
  long taken = line_->write_some(out_);
  if (taken < 0) return lose_carrier();
  out_.erase(0, static_cast<std::size_t>(taken));
  bytes_taken_ += static_cast<std::uint64_t>(taken);
  held_ = !out_.empty();
}

void SerialLink::cut_short() {
  if (!line_) return;
  cr_held_ = false;
  push();
  out_.clear();
  held_ = false;
}

void SerialLink::give_up_stalled() { lose_carrier(); }

// The carrier is gone: what is gathered goes nowhere, and watch mode 2 raises the event.
void SerialLink::lose_carrier() {
  carrier_lost_ = true;
  out_.clear();
  held_ = false;
  cr_held_ = false;
  if (reports_carrier_loss() && raise_) raise_();
}

// Reads what the line has into the empty received bytes, keeping the bound and counting the rest.
void SerialLink::look_at_line() {
  if (carrier_lost_) return;
  received_.clear();
  read_position_ = 0;
  line_->receive(received_, caller_read_bound);
  if (received_.size() <= caller_input_bound) return;
  const bool first = input_dropped_ == 0;
  input_dropped_ += received_.size() - caller_input_bound;
  received_.resize(caller_input_bound);
  if (first && note_dropped_) note_dropped_();
}

bool SerialLink::caller_input_waiting() {
  if (!line_) return false;
  if (read_position_ < received_.size()) return true;
  look_at_line();
  if (reports_carrier_loss() && carrier_gone()) {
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
  if (!carrier_lost_) line_->receive(received_, caller_read_bound);
  received_.clear();
  read_position_ = 0;
}

void SerialLink::set_dtr(bool raised) {
  if (line_) line_->set_dtr(raised);
}

void SerialLink::close_caller_port(double drain_seconds) {
  if (!line_) return;
  out_.clear();
  held_ = cr_held_ = false;
  line_->close_within(carrier_lost_ ? 0 : drain_seconds);
  line_.reset();
  received_.clear();
  read_position_ = 0;
}

int SerialLink::poll_fd() const { return line_ && !carrier_lost_ ? line_->poll_fd() : -1; }

}  // namespace tavolen
