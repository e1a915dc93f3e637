// `tavolen --make-list DIR` run as a sysop runs it, on a gallery of real screens: the list byte for byte,
// the check passing on it, an existing list kept unless --force, the sysop's own order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sauce_bytes.h"
#include "temp_dir.h"

namespace tavolen::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::sauce_bytes;

// What a finished command left: its exit status and its two output streams.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A word for the shell, in single quotes.
std::string quoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A gallery of the real screens whose lines end in CR LF (the two LF-only ones would fail the check by
// themselves), and one more with a SAUCE title that needs escaping: 22 screens.
class MadeList : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path rips = fs::path(TAVOLEN_SHARED_DIR) / "rips";
    if (!fs::is_directory(rips)) GTEST_SKIP() << "no real screens in " << rips;
    fs::create_directories(gallery_);
    fs::create_directories(dir_.path() / "node1");
    for (const auto& entry : fs::directory_iterator(rips)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".RIP" || name == "BD-GHETO.RIP" || name == "PZ-RAZOR.RIP") continue;
      std::ofstream(gallery_ / name, std::ios::binary) << bytes_of(entry.path());
    }
    std::ofstream(gallery_ / "BANG.RIP", std::ios::binary)
        << bytes_of(rips / "11FV.RIP") << '\x1a' << sauce_bytes("Bang! Crash|Boom", "Tester");
    fs::copy_file(fs::path(TAVOLEN_SOURCE_DIR) / "examples" / "node" / "DOOR.SYS", dir_.path() / "node1" / "DOOR.SYS");
    std::string dos = "C:" + (dir_.path() / "node1").string();
    for (char& c : dos) c = c == '/' ? '\\' : c;
    std::ofstream(gallery_ / "TAVOLEN.CFG", std::ios::binary) << dos << "\r\nReal screens\r\n";
  }

  // Runs the built door with `arguments` in the gallery, the caller's line on standard input.
  Ran run(const std::vector<std::string>& arguments) const {
    const fs::path out = dir_.path() / "out";
    const fs::path err = dir_.path() / "err";
    std::string command = "cd ";  // built by appending: GCC 12 warns falsely of "lit" + temporary (-Wrestrict)
    command += quoted(gallery_.string());
    command += " && TAVOLEN_COM1=stdio ";
    command += quoted(TAVOLEN_BINARY);
    for (const std::string& argument : arguments) (command += ' ') += quoted(argument);
    (command += " >") += quoted(out.string());
    (command += " 2>") += quoted(err.string());
    command += " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytes_of(out), bytes_of(err)};
  }

  // The check's fault lines: neither notes (indented), nor their heading, nor the summary.
  static std::vector<std::string> fault_lines(const std::string& report) {
    std::vector<std::string> faults;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("  ") && !line.starts_with("Notes (") && !line.starts_with("Node check:")) faults.push_back(line);
    }
    return faults;
  }

  testing_support::TempDir dir_{"tavolen-make-list"};
  fs::path gallery_ = dir_.path() / "gallery";
};

// The list of the whole gallery: twenty screens sorted by name, WC-PRE1.RIP the one left out (one of
// its lines has a fault of its own, which the check would find).
const std::string whole_list =
    "11FV.RIP      11FV\r\n"
    "AN-ACID1.RIP  \"Burning Up The Competition\"\r\n"
    "BAKER.RIP     BAKER\r\n"
    "BANG.RIP      Bang\\! Crash\\|Boom by Tester\r\n"
    "BUTTONS.RIP   BUTTONS\r\n"
    "CAPITOL.RIP   CAPITOL\r\n"
    "CITY.RIP      CITY\r\n"
    "DOORS.RIP     DOORS\r\n"
    "DRAGON01.RIP  DRAGON01\r\n"
    "FIERO.RIP     FIERO\r\n"
    "FINISHLN.RIP  FINISHLN\r\n"
    "FRACTMTN.RIP  FRACTMTN\r\n"
    "GOODBYE.RIP   GOODBYE\r\n"
    "K!LIGHT.RIP   K\\!LIGHT\r\n"
    "MAIN5.RIP     MAIN5\r\n"
    "MAINMENU.RIP  MAINMENU\r\n"
    "POSADA.RIP    POSADA\r\n"
    "PX-INF.RIP    PX-INF\r\n"
    "QUESTION.RIP  QUESTION\r\n"
    "SA-STATC.RIP  Static Chronicles\r\n";

TEST_F(MadeList, TwentyScreensByNameLabelledFromSauceOrNameAndTheCheckPasses) {
  const Ran made = run({"--make-list", "."});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "Wrote ./FILELIST.DAT: 20 screens in entries A to T. Read it through, then check the node: "
                      "tavolen --check CONFIG-FILE\n");
  EXPECT_EQ(made.err, "tavolen: passed over WC-PRE1.RIP: the chooser holds twenty screens\n");
  EXPECT_EQ(bytes_of(gallery_ / "FILELIST.DAT"), whole_list);
  const Ran checked = run({"--check", "TAVOLEN.CFG"});
  EXPECT_EQ(fault_lines(checked.out), std::vector<std::string>{}) << checked.out;
  EXPECT_EQ(checked.status, 0) << checked.out;
}

TEST_F(MadeList, AnExistingListIsKeptUnlessForced) {
  std::ofstream(gallery_ / "FILELIST.DAT", std::ios::binary) << "HAND.RIP      Typed by hand\r\n";
  const Ran refused = run({"--make-list", gallery_.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "tavolen: " + gallery_.string() + "/FILELIST.DAT is there already and is left as it is. "
                         "To replace it with a new list, run again with --force (the old list is lost; copy it first "
                         "to keep it).\n");
  EXPECT_EQ(bytes_of(gallery_ / "FILELIST.DAT"), "HAND.RIP      Typed by hand\r\n");
  const Ran forced = run({"--make-list", "--force", gallery_.string()});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(bytes_of(gallery_ / "FILELIST.DAT"), whole_list);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(gallery_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with('.'); }), 0)
      << "no temporary file is left behind";
}

TEST_F(MadeList, TheSysopsOrderWithBlankEntriesAfterIt) {
  const Ran made = run({"--make-list", ".", "SA-STATC.RIP", "BANG.RIP", "11FV.RIP"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(made.out, "Wrote ./FILELIST.DAT: 3 screens in entries A to C, 17 blank entries after them. Read it "
                      "through, then check the node: tavolen --check CONFIG-FILE\n");
  std::string expected = "SA-STATC.RIP  Static Chronicles\r\nBANG.RIP      Bang\\! Crash\\|Boom by Tester\r\n"
                         "11FV.RIP      11FV\r\n";
  for (int i = 0; i < 17; ++i) expected += "\r\n";
  EXPECT_EQ(bytes_of(gallery_ / "FILELIST.DAT"), expected);
  // Blank entries are all the check may find fault with in the list.
  const Ran checked = run({"--check", "TAVOLEN.CFG"});
  for (const std::string& fault : fault_lines(checked.out)) {
    EXPECT_NE(fault.find("no screen file is named in columns 1 to 13"), std::string::npos) << fault;
  }
}

TEST_F(MadeList, NamesTheDoorCannotReadFromTheColumnsArePassedOver) {
  for (const auto& entry : fs::directory_iterator(gallery_)) {
    if (entry.path().extension() == ".RIP") fs::remove(entry.path());
  }
  for (const char* name : {"A\\B.RIP", "LONGER-THAN-13.RIP", "TWO WORDS.RIP", "OK.rip"}) {
    std::ofstream(gallery_ / name, std::ios::binary) << "!|#|#|#\r\n";
  }
  const Ran made = run({"--make-list", "."});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err,
            "tavolen: passed over A\\B.RIP: its name holds a backslash, which the door reads as a folder's end; rename it "
            "to offer it\n"
            "tavolen: passed over LONGER-THAN-13.RIP: its name is longer than the 13 columns FILELIST.DAT gives a name; "
            "rename it (8.3, such as NAME.RIP) to offer it\n"
            "tavolen: passed over TWO WORDS.RIP: its name holds a blank or a control character, which FILELIST.DAT "
            "cannot hold\n");
  std::string expected = "OK.rip        OK\r\n";
  for (int i = 0; i < 19; ++i) expected += "\r\n";
  EXPECT_EQ(bytes_of(gallery_ / "FILELIST.DAT"), expected);
}

TEST_F(MadeList, NothingIsWrittenForAScreenThatIsNotThereOrAMissingDirectory) {
  const Ran missing = run({"--make-list", ".", "BANG.RIP", "NOSUCH.RIP"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "tavolen: NOSUCH.RIP: it is not in the gallery directory; no FILELIST.DAT written.\n");
  EXPECT_FALSE(fs::exists(gallery_ / "FILELIST.DAT"));
  const Ran no_dir = run({"--make-list", "nowhere"});
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_EQ(no_dir.err, "tavolen: nowhere: No such file or directory; no FILELIST.DAT written.\n");
  const Ran usage = run({"--make-list"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "Usage: tavolen --make-list [--force] DIR [SCREEN...]\n");
}

}  // namespace
}  // namespace tavolen::e2e
