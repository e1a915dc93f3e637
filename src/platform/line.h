// A connection to the caller: a serial port, the door's standard input and output, or a descriptor
// handed over by the BBS host.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tavolen {

// How the serial link uses a line, as the sysop set it up.
struct LineOptions {
  std::size_t gather_bytes = 0;  // bytes of consecutive sends written together; 0 writes each send at once
  bool lf_line_ends = false;     // every CR LF goes out as LF alone, for a host that adds the CR itself
  double stall_seconds = 0;      // a line that takes no byte this long counts as lost; 0 never
};

class Line {
 public:
  virtual ~Line() = default;
  // The descriptor to poll for received bytes and hang-up; -1 when there is none.
  virtual int poll_fd() const = 0;
  // The descriptor to poll for room to write; -1 when there is none.
  virtual int write_fd() const = 0;
  // How the serial link gathers, ends lines and watches for a stall on this line.
  virtual LineOptions options() const = 0;
  // Appends `bytes` to `wire` in the form they take on this line (a telnet connection doubles 0xFF).
  virtual void encode(std::string_view bytes, std::string& wire) { wire.append(bytes); }
  // Writes as much of `wire` as the line takes now, without waiting: the count taken, 0 while the line
  // holds the bytes back, -1 once it has ended (carrier gone, a write error).
  virtual long write_some(std::string_view wire) = 0;
  // Sends every byte of `wire` in order, waiting without spinning while flow control holds the line;
  // returns false, with the rest dropped, when the carrier goes (or a stop signal arrives) meanwhile.
  virtual bool send(std::string_view wire) = 0;
  // Appends the bytes received so far to `buffer`, without waiting: at most `most` bytes as they come
  // off the line (what is left waits for the next call).
  virtual void receive(std::string& buffer, std::size_t most) = 0;
  // True while the carrier is present: DCD where the device reports it, else the other side connected.
  virtual bool carrier() = 0;
  // Raises (true) or drops (false) DTR; where the line has no DTR, dropping it hangs up the other side.
  virtual void set_dtr(bool raised) = 0;
  // Waits at most `drain_seconds` until the other side has taken what was sent, as far as the line can
  // tell; then puts the line's settings and modem lines back as found at open, but a DTR change, and
  // releases it.
  virtual void close_within(double drain_seconds) = 0;
  // close_within() with the usual few seconds.
  void close() { close_within(usual_drain_seconds); }

  static constexpr double usual_drain_seconds = 3;
};

class LineFactory {
 public:
  virtual ~LineFactory() = default;
  // Opens COM`port` (1 to 4) without waiting for a carrier, raw, with RTS/CTS when `rts_cts`, DTR and
  // RTS raised. On failure returns null and sets, for the sysop, `where` (the port as looked for: "COM1
  // at /dev/ttyUSB0", or the setting that cannot be read: "TAVOLEN_COM1=stdio-typo"), `reason` (the
  // system's words) and `error_number` (the system's error code of the cause, 0 when it had none).
  virtual std::unique_ptr<Line> open(int port, bool rts_cts, std::string& where, std::string& reason,
                                     int& error_number) = 0;
  // Whether open() could find COM`port` usable, judged without opening it, so that no modem line or
  // setting changes; on false sets `where` and `reason` as open() does.
  virtual bool can_open(int port, std::string& where, std::string& reason) = 0;
};

}  // namespace tavolen
