// The door's picture of a screen file against the viewer's: the same picture for a screen cut by the
// drawing budget, the file read no further than the budget goes, and the door's events looked at while
// one piece of the file is drawn.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_fonts.h"
#include "fake_platform.h"
#include "hostile_screens.h"
#include "png_file.h"
#include "rip_commands.h"
#include "screens/screen_picture.h"
#include "temp_dir.h"

namespace tavolen {
namespace {

namespace fs = std::filesystem;
using rip::testing_rip::command;
using rip::testing_rip::rip_line;

// The contents of a file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The viewer's PNG picture of a screen file, as `tavolen-ripview SCREEN PICTURE` writes it.
std::string viewer_picture(const std::string& bytes) {
  testing_support::TempDir dir("tavolen-door-viewer");
  const fs::path screen = dir.path() / "CUT.RIP";
  const fs::path picture = dir.path() / "cut.png";
  std::ofstream(screen, std::ios::binary) << bytes;
  const pid_t child = ::fork();
  if (child == 0) {
    if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(127);  // the warning of the cut
    ::execl(TAVOLEN_RIPVIEW_BINARY, TAVOLEN_RIPVIEW_BINARY, screen.c_str(), picture.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return read_file(picture);
}

// Fills of the whole screen, each in the next colour, their lines ended in every way a file may end
// them, with NUL bytes and a text holding a bare "!" between: the colour left shows which fill the
// budget stopped in, and every byte the door and the viewer might count apart is there.
std::string fills_in_every_line_end(int count) {
  const std::string ends[] = {"\r\n", "\n", "\r", std::string("\r\n\0\0", 4)};
  std::string screen = rip_line(command("@", {10, 10})) + "Who?!?\r\n";
  for (int i = 0; i < count; ++i) {
    screen += rip_line(command("S", {1, i % 14 + 1}) + command("F", {0, 0, 15}));
    screen += ends[i % 4];
    if (i % 1000 == 0) screen += rip_line(command("L", {0, 0, 10, 10}) + "\\") + "\r\n" + command("c", {2}) + "\r\n";
  }
  return screen;
}

TEST(DoorPicture, AScreenCutByTheBudgetIsTheViewersPicture) {
  const std::string bytes = fills_in_every_line_end(12000);
  fake::FakePlatform fake;
  fake.files.add("CUT.RIP", bytes);
  fake.fonts = fake::fonts_of_this_machine();
  Door door(fake.platform);
  const rip::FontSet fonts = rip::FontSet::load(door.font_files());
  const rip::Canvas canvas = gallery_screen_picture(door, "CUT.RIP", fonts);
  ASSERT_TRUE(canvas.budget_spent()) << "the screen must be cut by the budget to show anything";
  EXPECT_EQ(rip::png_of(canvas), viewer_picture(bytes)) << "the door's picture and the viewer's differ";
  std::size_t read = 0;
  for (const auto& [name, count] : fake.files.bytes_read) read += count;
  EXPECT_LT(read, bytes.size()) << "the door read on after the budget was spent";
}

TEST(DoorPicture, AnEndlessScreenIsReadOnlyAsFarAsTheBudgetGoes) {
  fake::FakePlatform fake;
  fake.files.add("ENDLESS.RIP", rip_line(command("c", {15}) + command("X", {1, 1})) + "\r\n");
  fake.files.endless[fake::MemoryFileSystem::normalise("ENDLESS.RIP")] = '\r';
  Door door(fake.platform);
  const rip::FontSet fonts = rip::FontSet::load(door.font_files());
  const rip::Canvas canvas = gallery_screen_picture(door, "ENDLESS.RIP", fonts);
  EXPECT_TRUE(canvas.budget_spent());
  EXPECT_EQ(canvas.pixel(1, 1), 15);
  std::size_t read = 0;
  for (const auto& [name, count] : fake.files.bytes_read) read += count;
  EXPECT_LE(read, rip::kDrawingBudget / 4 + screen_file_piece) << "each byte costs at least four steps";
}

// One line that costs many budgets: the events are looked at again and again while it is drawn, each
// time after a bounded amount of work, and an event that ends the session ends the drawing there.
TEST(DoorPicture, TheEventsAreLookedAtWhileOneLineIsDrawn) {
  std::string line = "!";
  while (line.size() < 60000) line += command("S", {1, static_cast<int>(line.size() % 14 + 1)}) + command("F", {0, 0, 15});
  const std::string bytes = line + "\r\n";
  {
    rip::Canvas canvas(test_fonts());
    TextFileReader file(bytes, LineEnds::cr);
    std::vector<std::uint64_t> looked_at;
    draw_screen_file(canvas, file, screen_file_piece, [&] { looked_at.push_back(canvas.work()); });
    ASSERT_TRUE(canvas.budget_spent());
    EXPECT_GE(looked_at.size(), rip::kDrawingBudget / drawing_steps_between_events);
    std::uint64_t last = 0;
    for (const std::uint64_t work : looked_at) {
      EXPECT_LE(work - last, drawing_steps_between_events + 2'000'000) << "a look at the events came late";
      last = work;
    }
  }
  struct Ended {};
  rip::Canvas canvas(test_fonts());
  TextFileReader file(bytes, LineEnds::cr);
  int looks = 0;
  EXPECT_THROW(draw_screen_file(canvas, file, screen_file_piece, [&] { if (++looks == 2) throw Ended{}; }), Ended);
  EXPECT_LE(canvas.work(), 2 * drawing_steps_between_events + 2'000'000);
}

// The fonts of a session's picture come from its platform: no font file is read behind its back, and
// a font the platform lacks is drawn as blocks.
TEST(DoorPicture, TakesItsFontsFromThePlatform) {
  fake::FakePlatform fake;
  fake.files.add("TEXT.RIP", rip_line(command("c", {15}) + command("@", {0, 0})) + "Hello\r\n");
  Door door(fake.platform);
  send_screen_picture(door, "TEXT.RIP");
  EXPECT_EQ(fake.fonts.reads, static_cast<int>(rip::kHersheyFor.size()));  // the PC font and the ten stroke fonts
  rip::FontSet none;
  rip::Canvas blocks(none);
  blocks.draw_screen(rip_line(command("c", {15}) + command("@", {0, 0})) + "Hello\r\n");
  const rip::FontSet fonts = rip::FontSet::load(door.font_files());
  EXPECT_EQ(gallery_screen_picture(door, "TEXT.RIP", fonts).pixels(), blocks.pixels());
}

}  // namespace
}  // namespace tavolen
