// The local time of day and date from the system clock.
#pragma once

#include <ctime>
#include <string>

#include "platform/clock.h"

namespace tavolen {

// Reads the real-time clock through the ordinary libc calls (clock_gettime, localtime_r), so that a
// test run under libfaketime sees the time it was given. Never fails: a clock that cannot be read
// reads as midnight of 1 January 1970.
class SystemClock : public Clock {
 public:
  double seconds_since_midnight() override;
  std::string time_text() override;
  std::string date_text() override;
};

// "HH:MM:SS" of a broken-down local time.
std::string format_time_of_day(const std::tm& local);
// "MM-DD-YYYY" of a broken-down local time.
std::string format_date(const std::tm& local);

}  // namespace tavolen
