// The caller's line as a telnet connection: the BBS host hands over the caller's raw telnet socket.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/line.h"

namespace tavolen {

// Takes telnet commands out of what the caller's client sends: IAC IAC is one 0xFF, IAC with a
// command byte is dropped, an option command (WILL, WONT, DO, DONT) takes its option byte with it,
// a subnegotiation is dropped up to its IAC SE, and CR NUL becomes CR. Keeps its place between reads.
class TelnetDecoder {
 public:
  // Appends the caller's data in `bytes` to `data`.
  void decode(std::string_view bytes, std::string& data);

 private:
  enum class State { data, command, option, subnegotiation, subnegotiation_command, after_cr };
  State state_ = State::data;
};

// Appends `bytes` to `wire` with every 0xFF doubled, as telnet sends a data byte 255.
void double_iac(std::string_view bytes, std::string& wire);

// Runs a line as a telnet connection. Starts no negotiation and answers none, so that what the host
// agreed with the caller's client stays as it was.
class TelnetLine : public Line {
 public:
  explicit TelnetLine(std::unique_ptr<Line> inner) : inner_(std::move(inner)) {}

  int poll_fd() const override { return inner_->poll_fd(); }
  int write_fd() const override { return inner_->write_fd(); }
  LineOptions options() const override { return inner_->options(); }
  void encode(std::string_view bytes, std::string& wire) override { double_iac(bytes, wire); }
  long write_some(std::string_view wire) override { return inner_->write_some(wire); }
  bool send(std::string_view wire) override { return inner_->send(wire); }
  // The caller's data, telnet commands taken out, from at most `most` bytes off the connection.
  void receive(std::string& buffer, std::size_t most) override;
  bool carrier() override { return inner_->carrier(); }
  void set_dtr(bool raised) override { inner_->set_dtr(raised); }
  void close_within(double drain_seconds) override { inner_->close_within(drain_seconds); }

 private:
  std::unique_ptr<Line> inner_;
  TelnetDecoder decoder_;
  std::string raw_;
};

}  // namespace tavolen
