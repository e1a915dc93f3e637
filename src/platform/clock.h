// The clock and the one blocking wait of the door.
#pragma once

#include <string>

namespace tavolen {

// The local time of day and date.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight, with the fraction; restarts at 0 each midnight.
  virtual double seconds_since_midnight() = 0;
  // The local time of day as "HH:MM:SS", 24-hour, two digits each.
  virtual std::string time_text() = 0;
  // The local date as "MM-DD-YYYY".
  virtual std::string date_text() = 0;
};

// Blocks the door until something may have happened, without using the processor meanwhile.
class Waiter {
 public:
  virtual ~Waiter() = default;
  // Returns once the caller's line (`line_fd`, -1 for none) or the local keyboard has input or news,
  // a signal has arrived, or `seconds` have passed; at once when `seconds` is 0 or less.
  virtual void wait_for_input(double seconds, int line_fd) = 0;
  // Returns once the caller's line (`write_fd`) has room to write or has hung up, the local keyboard has
  // input, a signal has arrived, or `seconds` have passed: a send that the line holds back.
  virtual void wait_for_room(double seconds, int write_fd) = 0;
};

}  // namespace tavolen
