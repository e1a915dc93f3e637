// A whole visit without RIPscrip in real terminals (xterm as a VT340, mlterm, kitty) on a virtual X
// display at their default window size: the built door on a pseudo-terminal, every byte it sends
// shown by the terminal and every answer of the terminal given back to it, screenshots taken of the
// picture and of the closing lines. The picture stands whole inside the window where the door placed
// it, the Enter prompt on the row below it, and the closing banner bright on black. Skipped where Xvfb,
// xwd or the terminal is missing or the terminal cannot start (kitty needs OpenGL). Set
// TAVOLEN_SCREENSHOTS to a folder to keep the screenshots as PNG files.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <cstdio>

#include "door_stream.h"
#include "node_dir.h"
#include "pictures/picture_layout.h"
#include "pictures/picture_scaling.h"
#include "temp_dir.h"
#include "x_display.h"
#include "fake_fonts.h"

namespace tavolen::e2e {
namespace {

namespace fs = std::filesystem;
namespace marks = caller::marks;

// Lines, circles, bars and text over a field: what shows whether a picture is whole and in shape.
const std::string visit_screen =
    "!|*|S0101|B0000HR9P|c0F|L0000HR9P|L009PHR00|c0E|C8C4V3C|c0C|R1010GG9A|S0904|B5050A0A0|c0A|@2020Tavolen\r\n";

// A terminal program and how it runs a command in a window of its default size at the top left.
struct TerminalProgram {
  const char* name;
  std::vector<std::string> (*argv)(const std::string& program, const std::string& command);
  std::vector<std::pair<std::string, std::string>> environment;
};

const TerminalProgram terminal_programs[] = {
    {"xterm",
     [](const std::string& program, const std::string& command) {
       return std::vector<std::string>{program, "-ti", "vt340", "-geometry", "+0+0", "-b", "0", "-e", "/bin/sh", "-c", command};
     },
     {}},
    {"mlterm",
     [](const std::string& program, const std::string& command) {
       return std::vector<std::string>{program, "--geometry=+0+0", "-e", "/bin/sh", "-c", command};
     },
     {}},
    {"kitty",
     [](const std::string& program, const std::string& command) {
       return std::vector<std::string>{program, "-o", "remember_window_size=no", "-o", "window_padding_width=0",
                                       "/bin/sh", "-c", command};
     },
     {{"LIBGL_ALWAYS_SOFTWARE", "1"}}},
};

// The bytes of a file, empty when it cannot be read.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The door's line and the terminal joined: what the door sends goes to the terminal's screen, what the
// terminal answers goes back to the door.
class Relay {
 public:
  Relay(caller::CallerSession& session, int to_terminal, int from_terminal)
      : session_(session), to_(to_terminal), from_(from_terminal) {}

  // Relays until `pattern` has come from the door after what was waited for before; false at the deadline.
  bool until(std::string_view pattern, int seconds) {
    for (int step = 0; step < seconds * 50; ++step) {
      pass(20);
      const std::size_t found = session_.received().find(pattern, searched_);
      if (found != std::string::npos) {
        searched_ = found + pattern.size();
        return true;
      }
    }
    return false;
  }
  // Relays for `milliseconds`.
  void pass(int milliseconds) {
    session_.pump_for(caller::Millis(milliseconds));
    const std::string& received = session_.received();
    while (sent_ < received.size()) {
      const ssize_t wrote = ::write(to_, received.data() + sent_, received.size() - sent_);
      if (wrote <= 0) break;
      sent_ += static_cast<std::size_t>(wrote);
    }
    char buffer[4096];
    for (ssize_t got; (got = ::read(from_, buffer, sizeof buffer)) > 0;) {
      answered_.append(buffer, static_cast<std::size_t>(got));
      session_.send(std::string(buffer, static_cast<std::size_t>(got)));
    }
  }
  // Everything the terminal sent.
  const std::string& answered() const { return answered_; }

 private:
  caller::CallerSession& session_;
  int to_;
  int from_;
  std::size_t sent_ = 0;
  std::size_t searched_ = 0;
  std::string answered_;
};

// A screenshot of the whole display; nothing when xwd fails.
std::optional<Shot> screenshot(const std::string& xwd, const std::string& display, const fs::path& file) {
  Child camera({xwd, "-root", "-silent", "-display", display}, file.string());
  if (!camera.finish(30)) return std::nullopt;
  return read_xwd(read_all(file));
}

// Keeps a screenshot where the developer asked for them.
void keep(const Shot& shot, const std::string& name) {
  const char* folder = std::getenv("TAVOLEN_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  std::ofstream(fs::path(folder) / name, std::ios::binary) << png_of_shot(shot);
}

// The pixel at x, y of a screenshot.
std::array<int, 3> pixel(const Shot& shot, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)) * 3;
  return {shot.rgb[at], shot.rgb[at + 1], shot.rgb[at + 2]};
}

// How many of every fourth pixel of `picture` the screenshot shows in another colour with the
// picture's top left at x, y.
int differing(const Shot& shot, const rip::PaletteImage& picture, int x0, int y0, int step) {
  int count = 0;
  for (int y = 0; y < picture.height; y += step) {
    for (int x = 0; x < picture.width; x += step) {
      if (x0 + x >= shot.width || y0 + y >= shot.height) {
        ++count;
        continue;
      }
      const auto seen = pixel(shot, x0 + x, y0 + y);
      const auto& want = picture.colours[picture.pixels[static_cast<std::size_t>(y) * picture.width + x]];
      for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(seen[c] - want[c]) > 12) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

// The window the door took the terminal's to be, from its console line.
std::optional<rip::TerminalWindow> window_from_console(const std::string& console) {
  const std::size_t line = console.find("The caller's window: ");
  if (line == std::string::npos) return std::nullopt;
  rip::TerminalWindow window;
  if (std::sscanf(console.c_str() + line, "The caller's window: %dx%d cells of %dx%d pixels.", &window.columns,
                  &window.rows, &window.cell_width, &window.cell_height) != 4) {
    return std::nullopt;
  }
  return window;
}

TEST(TerminalVisit, AWholeVisitInEachRealTerminal) {
  const auto xvfb = find_program("Xvfb");
  const auto xwd = find_program("xwd");
  if (!xvfb || !xwd) GTEST_SKIP() << "Xvfb or xwd is not installed";
  int visited = 0;
  for (const TerminalProgram& terminal : terminal_programs) {
    SCOPED_TRACE(terminal.name);
    const auto program = find_program(terminal.name);
    if (!program) {
      std::printf("%s is not installed: skipped\n", terminal.name);
      continue;
    }
    testing_support::TempDir dir(std::string("tavolen-visit-") + terminal.name);
    const fs::path to_terminal = dir.path() / "to-terminal";
    const fs::path from_terminal = dir.path() / "from-terminal";
    const fs::path ready = dir.path() / "ready";
    ASSERT_EQ(::mkfifo(to_terminal.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(from_terminal.c_str(), 0600), 0);
    const int to_fd = ::open(to_terminal.c_str(), O_RDWR);
    const int from_fd = ::open(from_terminal.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(to_fd, 0);
    ASSERT_GE(from_fd, 0);

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    Child server({*xvfb, "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                 "", pipe_fds[1]);
    ::close(pipe_fds[1]);
    const auto display = read_display(pipe_fds[0], 30);
    ::close(pipe_fds[0]);
    ASSERT_TRUE(display) << "Xvfb did not start";

    // The terminal's own line raw, so that its answers reach the door byte for byte and nothing echoes.
    const std::string command = "stty raw -echo; touch '" + ready.string() + "'; cat < '" + to_terminal.string() +
                                "' & exec cat > '" + from_terminal.string() + "'";
    std::vector<std::pair<std::string, std::string>> environment = terminal.environment;
    environment.push_back({"DISPLAY", *display});
    Child shown(terminal.argv(*program, command), "", -1, environment);
    bool started = false;
    for (int wait = 0; wait < 100 && !started; ++wait) {
      ::poll(nullptr, 0, 100);
      started = fs::exists(ready);
      if (shown.ended()) break;
    }
    if (!started) {
      std::printf("%s could not start on the virtual display: skipped\n", terminal.name);
      ::close(to_fd);
      ::close(from_fd);
      continue;
    }
    ::poll(nullptr, 0, 500);  // the window mapped and painted

    NodeDir node;
    node.write_files();
    node.write("harbour.rip", visit_screen);
    caller::DoorLaunch launch = node.launch();
    launch.console = caller::ConsoleMode::capture;
    launch.environment.push_back({"TAVOLEN_WITHOUT_RIP", "pictures"});
    caller::CallerSession session;
    session.start(launch);
    Relay relay(session, to_fd, from_fd);
    ASSERT_TRUE(relay.until(marks::text_menu_end, 15)) << session.console_output();
    std::printf("%s answered: %s\n", terminal.name, caller::escape_bytes(relay.answered()).c_str());
    // Each key once the screen before it is up; a screenshot where one is named.
    struct Step {
      const char* key;
      std::string_view wait;
      const char* shot;
    };
    const Step steps[] = {{"S", marks::text_chooser_end, nullptr},
                          {"A", marks::text_enter_prompt, "picture"},
                          {"\r", marks::text_chooser_end, nullptr},
                          {"X", marks::text_menu_end, nullptr},
                          {"Q", marks::text_closing_lines, "closing"}};
    std::map<std::string, Shot> shots;
    for (const Step& step : steps) {
      relay.pass(300);
      session.send(step.key);
      ASSERT_TRUE(relay.until(step.wait, 10)) << caller::escape_bytes(step.key);
      if (step.shot == nullptr) continue;
      relay.pass(2000);  // the terminal has painted
      const auto shot = screenshot(*xwd, *display, dir.path() / "screen.xwd");
      ASSERT_TRUE(shot) << "xwd wrote no true-colour screenshot";
      keep(*shot, std::string(terminal.name) + "-" + step.shot + ".png");
      shots[step.shot] = *shot;
    }
    const Shot* picture_shot = &shots["picture"];
    const Shot* closing_shot = &shots["closing"];
    auto status = session.wait_exit(caller::Millis(10000));
    EXPECT_TRUE(status && status->is(0));
    ::close(to_fd);
    ::close(from_fd);
    ++visited;

    const std::string& console = session.console_output();
    const auto window = window_from_console(console);
    ASSERT_TRUE(window) << console;
    std::printf("%s: %s", terminal.name, console.substr(console.find("No RIPscrip")).substr(0, 160).c_str());
    const bool graphics = console.find("pictures as ANSI block art") == std::string::npos;
    const bool sixel = console.find("pictures as sixel") != std::string::npos;
    const rip::PicturePlace place = graphics ? rip::graphics_place(*window, sixel) : rip::block_art_place(*window);
    const int cell_width = window->cell_width;
    const int cell_height = window->cell_height;
    // Where the window's text area begins: found by the picture (a graphics one) within a margin.
    int best = 1 << 30;
    int best_x = 0;
    int best_y = 0;
    if (graphics) {
      rip::Canvas canvas(test_fonts());
      canvas.run_lines(rip::screen_lines(visit_screen));
      const rip::PaletteImage picture = rip::scaled_picture(rip::picture_of(canvas), place.width, place.height);
      const int left = (place.column - 1) * cell_width;
      for (int dy = 0; dy <= 24; ++dy) {
        for (int dx = 0; dx <= 24; ++dx) {
          const int d = differing(*picture_shot, picture, left + dx, dy, 8);
          if (d < best) {
            best = d;
            best_x = dx;
            best_y = dy;
          }
        }
      }
      best = differing(*picture_shot, picture, left + best_x, best_y, 1);
      EXPECT_LE(best, place.width * place.height / 50) << "the picture whole where the door placed it";
    }
    // The Enter prompt on its row: the red of the door's face behind it.
    int red = 0;
    const int prompt_top = best_y + (place.prompt_row - 1) * cell_height;
    for (int y = prompt_top + 1; y < prompt_top + cell_height - 1; ++y) {
      for (int x = best_x; x < best_x + 15 * cell_width; ++x) {
        const auto p = pixel(*picture_shot, x, y);
        red += p[0] > 120 && p[1] < 80 && p[2] < 80;
      }
    }
    EXPECT_GE(red, 15 * cell_width * (cell_height - 2) / 3) << "the prompt's red on row " << place.prompt_row;
    // The closing banner: bright white letters on black on the first row.
    int dark = 0;
    int white = 0;
    const int banner_cells = 31;
    for (int y = best_y; y < best_y + cell_height; ++y) {
      for (int x = best_x; x < best_x + banner_cells * cell_width; ++x) {
        const auto p = pixel(*closing_shot, x, y);
        dark += p[0] < 60 && p[1] < 60 && p[2] < 60;
        white += p[0] > 200 && p[1] > 200 && p[2] > 200;
      }
    }
    const int area = banner_cells * cell_width * cell_height;
    EXPECT_GE(dark, area / 2) << "the banner on black";
    EXPECT_GE(white, area / 30) << "the banner's letters bright";
  }
  if (visited == 0) GTEST_SKIP() << "no terminal could be run";
}

}  // namespace
}  // namespace tavolen::e2e
