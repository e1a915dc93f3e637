/*
 * Loads the lines of DOOR.SYS into the door and words the date for the session's date line.
 * Reading runs a door step before each line, and the door's table is replaced only once all 35
 * lines are in, so a short file leaves it as it was. The date part is independent and works from
 * the door's date text alone.
 */
#include "startup/drop_file.h"

#include <array>

#include "session/text_rules.h"

namespace tavolen {

namespace {

constexpr std::array<const char*, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

struct Ordinal {
  const char* day;
  const char* suffix;
};

// Whole day texts are compared, so the 11th to 13th fall through to "th, ".
constexpr std::array<Ordinal, 7> ordinals = {{{"1", "st, "}, {"21", "st, "}, {"31", "st, "},
                                              {"2", "nd, "}, {"22", "nd, "},
                                              {"3", "rd, "}, {"23", "rd, "}}};

// Expects the day without a leading zero: "1" gives "st, ", but "01" would match no entry and get
// "th, ".
const char* suffix_for(const Text& day) {
  for (const Ordinal& ordinal : ordinals) {
    if (day == ordinal.day) return ordinal.suffix;
  }
  return "th, ";
}

}  // namespace

DropFileLines drop_file_lines_from(TextFileReader& file, const std::function<void()>& before_each_line) {
  DropFileLines lines;
  for (int index = 1; index <= DropFileLines::count; ++index) {
    if (before_each_line) before_each_line();
    lines[index] = file.read_line();
  }
  return lines;
}

void read_drop_file(Door& door, const Text& drop_file_dir) {
  TextFileReader file = door.open_text_file(drop_file_dir + "DOOR.SYS", LineEnds::first_line_end);
  door.drop_file_lines = drop_file_lines_from(file, [&door] { door.step(); });
  door.close_file(file);
}

Text date_line_for(const Text& date_text) {
  // The number ends at the first dash, so "12-25-1995" gives 12; the range test keeps the table
  // index valid.
  int month = static_cast<int>(read_number(date_text));
  Text month_name = month >= 1 && month <= 12 ? month_names[month - 1] : "";
  Text day = date_text.substr(3, 2);
  // "03" becomes "3", which suffix_for needs to find "rd, ".
  if (!day.empty() && day[0] == '0') day.erase(0, 1);
  Text year = date_text.size() >= 4 ? date_text.substr(date_text.size() - 4) : date_text;
  return month_name + " " + day + suffix_for(day) + year;
}

void make_date_line(Door& door) { door.state.date_line = date_line_for(door.date_text()); }

}  // namespace tavolen
