#include "platform/system_clock.h"

#include <cstdio>

namespace tavolen {

namespace {

// The current local time, broken down, and the nanoseconds of its second.
std::tm local_now(long& nanoseconds) {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) now = {};
  std::tm local{};
  if (!::localtime_r(&now.tv_sec, &local)) local = {};
  nanoseconds = now.tv_nsec;
  return local;
}

// The current local time, broken down.
std::tm local_now() {
  long nanoseconds = 0;
  return local_now(nanoseconds);
}

// Three numbers joined by `separator`, the last one `last_width` digits wide.
std::string three_numbers(int a, int b, int c, char separator, int last_width) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%0*d", a, separator, b, separator, last_width, c);
  return text;
}

}  // namespace

std::string format_time_of_day(const std::tm& local) {
  return three_numbers(local.tm_hour, local.tm_min, local.tm_sec, ':', 2);
}

std::string format_date(const std::tm& local) {
  return three_numbers(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, '-', 4);
}

double SystemClock::seconds_since_midnight() {
  long nanoseconds = 0;
  std::tm local = local_now(nanoseconds);
  int whole = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return whole + static_cast<double>(nanoseconds) / 1e9;
}

std::string SystemClock::time_text() { return format_time_of_day(local_now()); }

std::string SystemClock::date_text() { return format_date(local_now()); }

}  // namespace tavolen
