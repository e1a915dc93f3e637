// Faults injected into whole sessions over the fake platform: the caller hanging up after every line the
// door sends, and screen files that vanish or cannot be read between the directory search and the open.
#include <gtest/gtest.h>

#include <algorithm>

#include "door_node.h"
#include "platform/failure.h"
#include "startup/start_up.h"

namespace tavolen {
namespace {

using fake::DoorNode;

const std::string carrier_line = " Carrier Lost, Returning To BBS.";
const std::string trap_bytes = "\f\r\n!|*\r\n\r\nAn Error Has Occured! Please Notify Sysop!\r\n\r\n";

// A caller who tours every screen: the chooser, a screen file, the credits, and quits.
void tour_every_screen(DoorNode& node) {
  node.tours_every_screen();
}

// A caller whose terminal never answers the query: the refusal and the closing lines.
void stay_silent(DoorNode&) {}

using Script = void (*)(DoorNode&);

// The offsets just behind every CR LF of `sent`: where one line sent ends.
std::vector<long> line_ends(const std::string& sent) {
  std::vector<long> ends;
  for (std::size_t at = sent.find("\r\n"); at != std::string::npos; at = sent.find("\r\n", at + 2)) {
    ends.push_back(static_cast<long>(at + 2));
  }
  return ends;
}

// The fake moment of the send call during which the caller's carrier dropped: the last one that went out.
double moment_of_hang_up(const DoorNode& node) { return node.fake.world.sent_at.back(); }

TEST(HangUpAtEveryLine, EachRunEndsAtOnceWithTheCarrierLineAndNothingLogged) {
  const std::pair<const char*, Script> sessions[] = {{"tour", tour_every_screen}, {"refusal", stay_silent}};
  for (const auto& [name, script] : sessions) {
    DoorNode whole;
    script(whole);
    ASSERT_EQ(whole.run(), 0);
    const std::string recorded = whole.sent();
    std::vector<long> ends = line_ends(recorded);
    ASSERT_GT(ends.size(), 5u);
    for (long end : ends) {
      SCOPED_TRACE(std::string(name) + " hung up after byte " + std::to_string(end));
      DoorNode node;
      script(node);
      node.fake.world.hang_up_after_bytes = end;
      ASSERT_EQ(node.run(), 0);
      EXPECT_EQ(node.sent(), recorded.substr(0, static_cast<std::size_t>(end)));
      const std::vector<std::string>& console = node.console_lines();
      ASSERT_FALSE(console.empty());
      EXPECT_EQ(console.back(), carrier_line);
      EXPECT_EQ(node.error_log(), "");
      EXPECT_EQ(node.fake.world.closes, 1);
      EXPECT_LE(node.fake.clock.elapsed - moment_of_hang_up(node), 0.0) << "the door waited after the hang-up";
    }
  }
}

// A disk on which screen files turn bad between the directory search and the open.
class FaultyDisk : public fake::MemoryFileSystem {
 public:
  std::string vanishing;  // found by the search, gone when opened
  FileKind gallery_file_kind(std::string_view dos_name) override {
    FileKind kind = MemoryFileSystem::gallery_file_kind(dos_name);
    if (kind == FileKind::normal && normalise(dos_name) == normalise(vanishing)) files.erase(normalise(dos_name));
    return kind;
  }
};

struct ScreenFault {
  const char* what;
  int failure;
  const char* message;
  bool vanishes;
};

TEST(ScreenFileFaults, AFileThatVanishesOrCannotBeReadGoesToTheTrapWithItsExactBytes) {
  const ScreenFault faults[] = {
      {"vanishes", failure::file_not_found, " File Not Found.", true},
      {"access refused", failure::permission_denied, " Permission Denied.", false},
      {"locked", failure::path_file_access, " Path/File Access error.", false},
      {"drive not ready", failure::disk_not_ready, " The drive was not ready. Check the drive!", false},
  };
  for (const ScreenFault& fault : faults) {
    SCOPED_TRACE(fault.what);
    DoorNode whole;
    whole.answers_query();
    whole.on(fake::menu_end, "S");
    whole.on(fake::chooser_end, "A");
    whole.run();
    std::size_t chooser_shown = whole.sent().find(fake::chooser_end) + fake::chooser_end.size();

    DoorNode node;
    FaultyDisk disk;
    if (fault.vanishes) disk.vanishing = "HARBOUR.RIP";
    else disk.read_failures[fake::MemoryFileSystem::normalise("HARBOUR.RIP")] = fault.failure;
    node.answers_query();
    node.on(fake::menu_end, "S");
    node.on(fake::chooser_end, "A");
    node.write_files();
    disk.files = node.fake.files.files;
    disk.directories = node.fake.files.directories;
    fake::FakePlatform& f = node.fake;
    Platform platform{f.clock, f.waiter, f.lines, f.keyboard, f.display, disk, f.signals, f.fonts};
    EXPECT_EQ(run_door(platform, "node.cfg"), 0);
    EXPECT_EQ(node.sent(), whole.sent().substr(0, chooser_shown) + "\f\r\n!|*\r\n" + trap_bytes);
    const std::string* log = disk.find("KORVENDA.ERR");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(*log, "ERROR  " + std::to_string(fault.failure) + " Occured at  12:00 p.m. on December 25th, 1995\r\n" +
                        fault.message + "\r\n Please check config file and documentation for proper setup.\r\n\r\n");
    EXPECT_EQ(f.world.closes, 1);
  }
}

}  // namespace
}  // namespace tavolen
