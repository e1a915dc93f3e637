/*
 * Feeds each print to two places: the screen model, which the display then shows, and a transcript
 * line held back until its line end comes. Text printed while the view is a single row at the top
 * or bottom of the screen reaches the model alone. Changing colours or the view redraws nothing by
 * itself.
 */
#include "platform/local_console.h"

#include <cmath>
#include <cstdio>

namespace tavolen {

std::string format_number(long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  return (value < 0 ? "-" : " ") + digits + " ";
}

std::string format_real(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", std::fabs(value));
  std::string digits = text;
  // The zero before the point goes: 0.5 ends as " .5 ". A plain "0" has no point and stays.
  if (digits.rfind("0.", 0) == 0) digits.erase(0, 1);
  return (value < 0 ? "-" : " ") + digits + " ";
}

std::string format_template(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string shown = text;
  // Four characters fit: 9.99 stays as it is, 10 becomes "%10.00". A minus sign takes a place too,
  // so -1.5 becomes "%-1.50".
  return shown.size() > 4 ? "%" + shown : shown;
}

// The status lines are redrawn often; only the scrolling region's lines make the transcript.
bool LocalConsole::in_status_line() const {
  return model_.view_top() == model_.view_bottom() &&
         (model_.view_top() == 1 || model_.view_top() == console_rows);
}

void LocalConsole::print(std::string_view bytes, bool line_end) {
  model_.print(bytes);
  if (line_end) model_.new_line();
  if (!in_status_line()) {
    // Pieces gather across calls: "AB", then "C" with a line end, make one transcript line "ABC".
    pending_line_.append(bytes);
    if (line_end) {
      display_.transcript_line(pending_line_);
      pending_line_.clear();
    }
  }
  changed();
}

void LocalConsole::tab_to(int column) {
  model_.tab_to(column);
  changed();
}

void LocalConsole::set_colours(int foreground, int background) {
  model_.set_colours(foreground, background);
}

void LocalConsole::set_view_port(int top, int bottom) { model_.set_view_port(top, bottom); }

void LocalConsole::clear_view_port() {
  model_.clear_view_port();
  changed();
}

void LocalConsole::move_cursor(int row, int column, bool visible) {
  model_.move_cursor(row, column, visible);
  changed();
}

void LocalConsole::flush() {
  if (!pending_line_.empty()) display_.transcript_line(pending_line_);
  pending_line_.clear();
}

void LocalConsole::open_session(std::string_view line) {
  if (session_opened_) return;
  session_opened_ = true;
  display_.open_session(line);
}

void LocalConsole::close_session(std::string_view line) {
  flush();
  display_.close_session(line);
}

}  // namespace tavolen
