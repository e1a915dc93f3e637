#include "screens/screen_picture.h"

#include "screens/picture_sending.h"

namespace tavolen {

namespace {

constexpr std::size_t file_piece = 65536;

}  // namespace

// Each LF inside the bytes ends a line as a terminal takes it; the rest waits for the line's end.
void CanvasFeeder::take(std::string_view bytes, bool line_ended) {
  for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n')) {
    std::string_view part = bytes.substr(0, lf);
    line_.append(part.substr(0, longest_picture_line - std::min(line_.size(), longest_picture_line)));
    end_line();
    bytes.remove_prefix(lf + 1);
  }
  line_.append(bytes.substr(0, longest_picture_line - std::min(line_.size(), longest_picture_line)));
  if (line_ended) end_line();
}

// A last line without its line end still draws.
void CanvasFeeder::finish() {
  if (!line_.empty() || continuing_) {
    continuing_ = false;
    end_line();
  }
}

// A line that ends in an odd number of backslashes goes on in the next; the others run.
void CanvasFeeder::end_line() {
  std::size_t kept = line_.find_last_not_of('\\');
  std::size_t slashes = line_.size() - (kept == std::string::npos ? 0 : kept + 1);
  if (slashes % 2 == 1 && line_.size() < longest_picture_line) {
    line_.pop_back();
    continuing_ = true;
    return;
  }
  continuing_ = false;
  canvas_.run(line_);
  line_.clear();
}

// The file is read in pieces and drawn as it is read; only the picture is held whole.
void send_screen_picture(Door& door, const Text& file_name) {
  rip::Canvas canvas;
  CanvasFeeder feeder(canvas);
  TextFileReader file = door.open_gallery_text_file(file_name, LineEnds::cr);
  while (!file.at_end()) {
    bool line_ended = false;
    Text piece = file.read_piece(file_piece, line_ended);
    feeder.take(piece, line_ended);
  }
  door.close_file(file);
  feeder.finish();
  send_drawn_picture(door, canvas);
}

}  // namespace tavolen
