// A connection to the caller: a serial port, the door's standard input and output, or a descriptor
// handed over by the BBS host.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tavolen {

class Line {
 public:
  virtual ~Line() = default;
  // The descriptor to poll for received bytes and hang-up; -1 when there is none.
  virtual int poll_fd() const = 0;
  // Sends every byte in order, waiting without spinning while flow control holds the line; returns
  // false, with the rest dropped, when the carrier goes (or a stop signal arrives) meanwhile.
  virtual bool send(std::string_view bytes) = 0;
  // Appends the bytes received so far to `buffer`, without waiting.
  virtual void receive(std::string& buffer) = 0;
  // True while the carrier is present: DCD where the device reports it, else the other side connected.
  virtual bool carrier() = 0;
  // Raises (true) or drops (false) DTR; where the line has no DTR, dropping it hangs up the other side.
  virtual void set_dtr(bool raised) = 0;
  // Puts the line's settings and modem lines back as found at open, but a DTR change, and releases it.
  virtual void close() = 0;
};

class LineFactory {
 public:
  virtual ~LineFactory() = default;
  // Opens COM`port` (1 to 4) without waiting for a carrier, raw, with RTS/CTS when `rts_cts`, DTR and
  // RTS raised. On failure returns null and sets `where` and `reason` for the sysop.
  virtual std::unique_ptr<Line> open(int port, bool rts_cts, std::string& where, std::string& reason) = 0;
};

}  // namespace tavolen
