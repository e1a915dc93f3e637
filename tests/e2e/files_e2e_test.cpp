// The built door's files on a real disk: input files that never end or are held open, names with two
// spellings, a screen of 16 MiB, and the inactivity warning under a clock that runs fast.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door_node.h"
#include "node_dir.h"

namespace tavolen::e2e {
namespace {

using caller::CallerSession;
using fake::closing_lines;
using fake::menu_end;
using fake::query;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // the sanitizer's quarantine keeps freed memory resident
#else
constexpr bool sanitized = false;
#endif

const std::string menu_start = "\f\r\n!|*\r\n";

// Runs a caller who answers the query (when it comes), waits for the main menu and quits; returns the
// door's peak memory in KiB, 0 when the session did not go so.
long menu_and_quit(CallerSession& session, const NodeDir& node) {
  session.start(node.launch());
  if (node.drop_lines[20] != "RIP") {
    if (!session.wait_for(query, seconds(5))) return 0;
    session.send("RIPSCRIP015400");
  }
  if (!session.wait_for(menu_end, seconds(5))) return 0;
  session.pump_for(caller::Millis(150));
  session.send("Q");
  auto status = session.wait_exit(seconds(10));
  if (!status || !status->is(0) || !session.received().ends_with(closing_lines)) return 0;
  return status->peak_memory_kib;
}

// A descriptor closed when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// A configuration in a pipe whose writer sent its two lines and holds it open, and a DOOR.SYS of 35
// good lines and then 1 GiB of NUL bytes: the session starts at once, and the door's memory is what
// it is with ordinary files.
TEST(FilesEndToEnd, APipeHeldOpenAndAnEndlessDropFileStartAtOnceWithFlatMemory) {
  NodeDir usual_node;
  usual_node.write_files();
  CallerSession usual;
  long usual_peak = menu_and_quit(usual, usual_node);
  ASSERT_GT(usual_peak, 0);

  for (int setup = 0; setup < 3; ++setup) {
    SCOPED_TRACE(setup == 0 ? "pipe" : setup == 1 ? "huge tail" : "both");
    NodeDir node;
    node.write_files();
    Descriptor writer;
    if (setup != 1) {
      std::filesystem::path pipe = node.root / "NODE.CFG";
      std::filesystem::remove(pipe);
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
      writer.fd = ::open(pipe.c_str(), O_RDWR);  // a writer that never closes, without waiting for a reader
      ASSERT_GE(writer.fd, 0);
      ASSERT_EQ(::write(writer.fd, node.config.data(), node.config.size()), static_cast<ssize_t>(node.config.size()));
    }
    if (setup != 0) {
      std::filesystem::path door_sys = node.root / "drop" / "door.sys";
      std::uintmax_t lines = std::filesystem::file_size(door_sys);
      std::filesystem::resize_file(door_sys, lines + (std::uintmax_t{1} << 30));  // sparse: NUL bytes
    }
    CallerSession session;
    long peak = menu_and_quit(session, node);
    ASSERT_GT(peak, 0) << session.received();
    EXPECT_EQ(session.received(), usual.received());
    if (!sanitized) {
      EXPECT_LT(peak, usual_peak + 1024) << "KiB";
    }
    EXPECT_FALSE(node.exists("KORVENDA.ERR"));
  }
}

// A screen of 16 MiB costs the door less than 1 MiB more than one of 1 KiB. (The peak includes what
// this test process held when it started the door, so nothing large is held then.)
TEST(FilesEndToEnd, A16MiBScreenCostsNoMoreMemoryThanA1KiBScreen) {
  if (sanitized) GTEST_SKIP() << "the sanitizer's quarantine keeps freed memory resident";
  const std::string line = "!|c0F|L00001010" + std::string(1000, 'x') + "|#\r\n";
  long peaks[2] = {};
  for (std::size_t lines : {1, 16 * 1024}) {
    NodeDir node;
    node.drop_lines[20] = "RIP";
    node.write_files();
    {
      std::ofstream screen(node.root / "harbour.rip", std::ios::binary);
      for (std::size_t i = 0; i < lines; ++i) screen << line;
    }
    CallerSession session;
    session.start(node.launch());
    ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
    for (const char* key : {"S", "A"}) {
      session.settle(caller::Millis(150), seconds(5));
      session.send(key);
    }
    std::optional<std::size_t> prompt = session.wait_for(fake::enter_prompt, seconds(60));
    ASSERT_TRUE(prompt.has_value());
    session.settle(caller::Millis(150), seconds(5));
    session.send("\r");
    ASSERT_TRUE(session.wait_for(fake::chooser_end, seconds(5)));
    caller::ExitStatus status = session.terminate();
    std::size_t start = *prompt - lines * line.size();
    EXPECT_EQ(session.received().compare(start - menu_start.size(), menu_start.size(), menu_start), 0);
    for (std::size_t i = 0; i < lines; ++i) {
      ASSERT_EQ(session.received().compare(start + i * line.size(), line.size(), line), 0) << i;
    }
    peaks[lines > 1] = status.peak_memory_kib;
  }
  ASSERT_GT(peaks[0], 0);
  EXPECT_LT(peaks[1], peaks[0] + 1024) << "KiB";
}

// A name that exists as the sysop wrote it is used as written, though the door upper-cases it; else its
// upper-case spelling, else the first spelling in byte order. node1 holds the drop file of a RIPscrip
// caller (the menu comes first), Node1 that of a caller who is asked (the query comes first).
TEST(FilesEndToEnd, ANameThatExistsAsWrittenIsUsedAsWritten) {
  struct Case {
    const char* config_on_disk;
    const char* argument;
    const char* directory;  // as line 1 of the configuration names it
    bool queried;
  };
  const Case cases[] = {
      {"NODE.CFG", "node.cfg", "node1", false},
      {"NODE.CFG", "NODE.CFG", "Node1", true},
      {"NODE.CFG", "NODE.CFG", "NODE1", true},
      {"Node.cfg", "NODE.CFG", "nODE1", true},
      {"node.cfg", "node.cfg", "node1/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + " " + c.directory);
    NodeDir node;
    node.write_files();
    std::string door_sys = node.read("drop/door.sys");
    std::filesystem::remove(node.root / "NODE.CFG");
    for (const char* directory : {"node1", "Node1"}) {
      std::filesystem::create_directory(node.root / directory);
      std::string lines = door_sys;
      if (std::string(directory) == "node1") lines.replace(lines.find("\r\nGR\r\n"), 6, "\r\nRIP\r\n");
      node.write(std::string(directory) + "/DOOR.SYS", lines);
    }
    node.write(c.config_on_disk, node.root.string() + "/" + c.directory + "\r\nunused\r\n");
    CallerSession session;
    session.start(node.launch({c.argument}));
    std::optional<std::size_t> first = session.wait_for_any({query, menu_start}, seconds(5));
    ASSERT_TRUE(first.has_value()) << session.console_output();
    EXPECT_EQ(*first, c.queried ? 0u : 1u);
    session.terminate();
  }
}

// The warning comes at 120 idle seconds in every run, however fast the clock goes: several idle callers
// at once under faketime at four times the speed are each warned, then timed out.
TEST(FilesEndToEnd, EveryIdleCallerIsWarnedUnderAFastClock) {
  if (!std::filesystem::exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";
  constexpr int callers = 8;
  std::vector<std::unique_ptr<NodeDir>> nodes;
  std::vector<std::unique_ptr<CallerSession>> sessions;
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  for (int i = 0; i < callers; ++i) {
    nodes.push_back(std::make_unique<NodeDir>());
    nodes.back()->drop_lines[20] = "RIP";
    nodes.back()->write_files();
    caller::DoorLaunch launch = nodes.back()->launch();
    launch.argv.insert(launch.argv.begin(), {"/usr/bin/faketime", "-f", "+0 x4"});
    launch.environment.push_back(
        {"ASAN_OPTIONS", std::string(sanitizer_options ? sanitizer_options : "") + ":verify_asan_link_order=0"});
    sessions.push_back(std::make_unique<CallerSession>());
    sessions.back()->start(launch);
  }
  const std::string warning =
      "\r\n  \033[1;37mYou have another minute to execute a command, or\r\n  you will be returned to the BBS!\r\n";
  for (int i = 0; i < callers; ++i) {
    SCOPED_TRACE(i);
    auto status = sessions[i]->wait_exit(seconds(90));
    ASSERT_TRUE(status && status->is(0));
    EXPECT_TRUE(sessions[i]->received().ends_with(menu_end + warning + closing_lines));
  }
}

}  // namespace
}  // namespace tavolen::e2e
