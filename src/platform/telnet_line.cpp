/*
 * Strips telnet commands from received bytes with a state machine whose state outlives each call,
 * so a command split across two reads still vanishes whole, and doubles 0xFF in bytes to be sent.
 */
#include "platform/telnet_line.h"

namespace tavolen {

namespace {

constexpr char iac = '\xFF';
constexpr unsigned char subnegotiation_end = 240;  // SE
constexpr unsigned char subnegotiation_begin = 250;  // SB
constexpr unsigned char first_option_command = 251;  // WILL; WONT, DO and DONT follow

}  // namespace

void TelnetDecoder::decode(std::string_view bytes, std::string& data) {
  for (char byte : bytes) {
    unsigned char code = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::after_cr:
        state_ = State::data;
        if (byte == '\0') break;  // CR NUL is a bare CR
        // Any other byte counts as data: CR LF keeps both bytes, and CR IAC still starts a
        // command.
        [[fallthrough]];
      case State::data:
        if (byte == iac) {
          state_ = State::command;
        } else {
          data.push_back(byte);
          if (byte == '\r') state_ = State::after_cr;
        }
        break;
      case State::command:
        state_ = State::data;
        if (byte == iac) data.push_back(byte);
        else if (code == subnegotiation_begin) state_ = State::subnegotiation;
        else if (code >= first_option_command) state_ = State::option;
        break;
      case State::option:
        state_ = State::data;
        break;
      case State::subnegotiation:
        if (byte == iac) state_ = State::subnegotiation_command;
        break;
      case State::subnegotiation_command:
        // IAC IAC inside a subnegotiation lands back in it, so 255 255 240 does not end it early.
        state_ = code == subnegotiation_end ? State::data : State::subnegotiation;
        break;
    }
  }
}

void double_iac(std::string_view bytes, std::string& wire) {
  for (std::size_t at = bytes.find(iac); at != std::string_view::npos; at = bytes.find(iac)) {
    // Each pass copies through the next 0xFF and adds a second: 41 FF 42 goes out as 41 FF FF 42.
    wire.append(bytes.substr(0, at + 1));
    wire.push_back(iac);
    bytes.remove_prefix(at + 1);
  }
  wire.append(bytes);
}

void TelnetLine::receive(std::string& buffer, std::size_t most) {
  raw_.clear();
  inner_->receive(raw_, most);
  // A read of commands alone adds nothing to `buffer`.
  decoder_.decode(raw_, buffer);
}

}  // namespace tavolen
