// A virtual X display for the tests that run real terminals: programs started and ended with the test,
// Xvfb's display number, and screenshots read from xwd's files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavolen::e2e {

// The full path of a program on PATH, or nothing.
std::optional<std::string> find_program(const std::string& name);

// A program started in the background with its output thrown away (or standard output into a file),
// ended and reaped when it goes out of scope.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& output, int keep_fd = -1,
        const std::vector<std::pair<std::string, std::string>>& environment = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for the program to end by itself; false when it failed or did not end by the deadline.
  bool finish(int seconds);
  // Whether the program has ended (and is reaped).
  bool ended();
  bool started() const { return pid_ > 0; }

 private:
  int pid_ = -1;
  bool finished_ = false;
};

// Reads the display number that Xvfb writes to its -displayfd pipe, waiting at most `seconds`.
std::optional<std::string> read_display(int fd, int seconds);

// A screenshot: red, green and blue of every pixel, row by row.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Reads an XWD file of a true-colour screen of 32 bits a pixel; nothing when it is something else.
std::optional<Shot> read_xwd(const std::string& bytes);

}  // namespace tavolen::e2e

namespace tavolen::e2e {

// A screenshot as a PNG file (8-bit RGB).
std::string png_of_shot(const Shot& shot);

}  // namespace tavolen::e2e
