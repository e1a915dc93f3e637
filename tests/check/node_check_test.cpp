// The node check over the fake platform: a sound node has nothing to report, and each kind of fault of a
// broken node is found once, named by its file and its line or chooser letter.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "door_node.h"
#include "gallery_files.h"
#include "platform/failure.h"
#include "platform/text_file.h"
#include "check/node_check.h"

namespace tavolen {
namespace {

using fake::MemoryFileSystem;

// A node of twenty sound entries over files in memory: NODE.CFG names C:\BBS\NODE1, where DOOR.SYS
// says a remote caller is on COM1.
struct CheckNode {
  // Fills entries A to T with SCREEN01.RIP to SCREEN20.RIP. Each 12-character name is padded to 14
  // columns, so its description begins in column 15. Every screen holds sound commands, a line of
  // plain text and an escaped bang, so a finding in a test comes from what that test changed.
  CheckNode() {
    drop_lines = fake::remote_caller_drop_lines();
    for (int k = 1; k <= 20; ++k) {
      std::string name = "SCREEN" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".RIP";
      list_lines.push_back(name + std::string(14 - name.size(), ' ') + "Screen number " + std::to_string(k));
      screens[name] = "!|*|c0F|L00001010\r\nSome text for the text window\r\n\r\n!|@0000Hi\\!|#|#|#\r\n";
    }
  }

  fake::FakePlatform fake;
  // Given in lower case while write() stores NODE.CFG, so a run gets past its first file only if
  // the lookup disregards case.
  std::string config = "node.cfg";
  std::string config_text = "c:\\bbs\\node1\r\nunused\r\n";
  std::array<std::string, 36> drop_lines{};
  // Counted from 0, unlike drop_lines: entry C, the third, is list_lines[2].
  std::vector<std::string> list_lines;
  std::map<std::string, std::string> screens;
  // Ends the lines of FILELIST.DAT alone; the configuration text and the screens carry their own
  // line ends, and DOOR.SYS is written with CR LF.
  std::string list_end = "\r\n";
  // The environment and the settings files that check() hands to the node check. A test that calls
  // run_node_check has to pass it on itself.
  CheckContext context;

  // Lays the members out as files. A second call replaces files of the same names but removes
  // none, so a screen erased from the map after a first write() is still there; erase it before
  // writing.
  void write() {
    fake.files.add("NODE.CFG", config_text);
    std::string door_sys;
    for (int i = 1; i <= 35; ++i) door_sys += drop_lines[i] + "\r\n";
    fake.files.add("C:\\BBS\\NODE1\\DOOR.SYS", door_sys);
    std::string list;
    for (const std::string& line : list_lines) list += line + list_end;
    fake.files.add("FILELIST.DAT", list);
    for (const auto& [name, content] : screens) fake.files.add(name, content);
  }

  // Writes the files afresh on every call, so a test can change a member and check again. Content
  // put straight into fake.files under one of these names is overwritten here, while marks kept
  // beside the content, such as hidden or read_failures, stay in force.
  std::vector<NodeFinding> check() {
    write();
    return check_node(fake.platform, config, context);
  }
};

// One broken node: what is changed, and the findings expected, each by its file, its place, its entry
// and a piece of its text.
struct BrokenCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  std::string name;
  std::function<void(CheckNode&)> breaks;
  // In the order the check reports them, for the test compares the two lists position by position.
  // An empty list would mean a node without findings.
  std::vector<NodeFinding> expected;  // `text` holds a piece of the finding's text
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages in
// place of the raw bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// Sets entry k's line of the screen list.
std::function<void(CheckNode&)> list_line(int k, std::string line) {
  // Captures by copy, because the function runs long after these arguments are gone. Entries are
  // counted from 1 and the vector from 0, hence k - 1.
  return [k, line](CheckNode& node) { node.list_lines[static_cast<std::size_t>(k - 1)] = line; };
}

// Sets entry 3's description.
std::function<void(CheckNode&)> description_of_c(std::string description) {
  // The name and its two blanks fill columns 1 to 14, so the description begins in column 15,
  // where the door starts to read it.
  return list_line(3, "SCREEN03.RIP  " + description);
}

// Sets line `index` of DOOR.SYS.
std::function<void(CheckNode&)> drop_line(int index, std::string value) {
  // No shift of the index here: slot 0 of drop_lines is spare.
  return [index, value](CheckNode& node) { node.drop_lines[static_cast<std::size_t>(index)] = value; };
}

const std::string drop = "/bbs/node1/DOOR.SYS";  // as the configuration file names it, with "/" for Linux
const std::string list = "FILELIST.DAT";

// Each case breaks the sound node in one way, though one change may bring several findings: a name
// cut at column 13 is reported in the list and again as a screen that is not there. A case that
// marks a file as hidden or unreadable calls write() first and relies on the mark outlasting the
// second write() in check(). The label cases turn on the 28 columns of a button: "Twenty-nine
// characters long!!" is one too wide.
std::vector<BrokenCase> broken_cases() {
  return {
      // Files of the node.
      {"ConfigMissing", [](CheckNode& n) { n.config = "other.cfg"; }, {{"other.cfg", "", 0, "is missing: the door would stop with error 53"}}},
      {"ConfigOfOneLine", [](CheckNode& n) { n.config_text = "c:\\bbs\\node1\r\n"; }, {{"node.cfg", "", 0, "has fewer than 2 lines: the door would stop with error 62"}}},
      {"NoConfigNamed", [](CheckNode& n) { n.config = "   "; }, {{"", "", 0, "usage error 201"}}},
      {"DropDirectoryMissing", [](CheckNode& n) { n.config_text = "c:\\bbs\\node9\r\nx\r\n"; }, {{"/bbs/node9/DOOR.SYS", "", 0, "error 76"}}},
      {"DropFileMissing", [](CheckNode& n) { n.config_text = "c:\\bbs\r\nx\r\n"; },  // C:\BBS is there, its DOOR.SYS not
       {{"/bbs/DOOR.SYS", "", 0, "is missing: the door would stop with error 53 (File Not Found.), No such file or directory; the "
         "directory \"/bbs\" is line 1 of the configuration file \"node.cfg\", where the BBS writes DOOR.SYS for "
         "this node"}}},
      {"DropFileOf34Lines", [](CheckNode& n) { n.write(); n.fake.files.files.clear(); n.drop_lines[35] = ""; n.config_text = "c:\\short\r\nx\r\n";
         // The files are cleared and a DOOR.SYS of 34 lines is put in C:\SHORT, which the changed
         // configuration names. check() then writes the other files back; the DOOR.SYS of 35 lines
         // lands in C:\BBS\NODE1, where this configuration does not look.
         std::string door_sys; for (int i = 1; i <= 34; ++i) door_sys += n.drop_lines[i] + "\r\n"; n.fake.files.add("C:\\SHORT\\DOOR.SYS", door_sys); },
       {{"/short/DOOR.SYS", "", 0, "has fewer than 35 lines: the door would stop with error 62"}}},
      {"ScreenListOf19Lines", [](CheckNode& n) { n.list_lines.pop_back(); }, {{list, "", 0, "has only 19 lines"}}},
      {"ScreenListOf1Line", [](CheckNode& n) { n.list_lines.resize(1); }, {{list, "", 0, "has only 1 line of the 20"}}},
      {"ScreenListLineOver64K", list_line(3, std::string(70000, 'x')),
       {{list, "line 3", 0, "is longer than 65536 bytes: the door would stop with error 75"}}},
      {"ScreenListUnreadable", [](CheckNode& n) { n.write(); n.fake.files.read_failures["./FILELIST.DAT"] = 70; },
       {{list, "", 0, "cannot be read: the door would stop with error 70"}}},
      {"ScreenListMixedLineEnds", [](CheckNode& n) { n.list_lines[5] = "SCREEN06.RIP  Six\nSCREEN07.RIP  7"; n.list_lines.erase(n.list_lines.begin() + 6); n.list_lines.push_back(n.list_lines.back()); },
       {{list, "line 6", 0, "mixed line ends"}}},
      // Screen files.
      {"ScreenMissing", [](CheckNode& n) { n.screens.erase("SCREEN03.RIP"); }, {{"SCREEN03.RIP", "", 'C', "is missing: choosing entry C only brings the chooser back"}}},
      {"ScreenHidden", [](CheckNode& n) { n.write(); n.fake.files.hidden.insert("./SCREEN03.RIP"); }, {{"SCREEN03.RIP", "", 'C', "is hidden"}}},
      {"ScreenIsADirectory", [](CheckNode& n) { n.screens.erase("SCREEN03.RIP"); n.fake.files.directories.insert("./SCREEN03.RIP"); },
       {{"SCREEN03.RIP", "", 'C', "is a directory"}}},
      {"ScreenUnreadable", [](CheckNode& n) { n.write(); n.fake.files.read_failures["./SCREEN03.RIP"] = 70; },
       {{"SCREEN03.RIP", "", 'C', "cannot be read: choosing entry C would end the session with error 70"}}},
      {"ScreenLineAfterAnLfInsideALine", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|c0F\r\n!|c01\n!|L00\r\n"; },
       {{"SCREEN03.RIP", "line 3", 'C', "cannot parse"},
        {"SCREEN03.RIP", "", 'C', "mixes line ends: line 2 ends in LF alone, the others in CR LF", Severity::note}}},
      {"ScreenLineAterminalCannotParse", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|c0F\r\nplain text\r\n!|L0000\r\n!|#|#|#\r\n"; },
       {{"SCREEN03.RIP", "line 3", 'C', "a RIPscrip 1.54 terminal cannot parse this line"}}},
      {"ScreenContinuedLineFaultAtItsFirstLine", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|c0F|@0000a\\\r\nb\\q\r\n!|#|#|#\r\n"; },
       {{"SCREEN03.RIP", "line 1", 'C', "escapes nothing"}}},
      {"ScreenSharedByTwoEntriesIsReadOnce", [](CheckNode& n) { n.list_lines[3] = "SCREEN03.RIP  Again"; n.screens["SCREEN03.RIP"] = "!|Q\r\n"; },
       {{"SCREEN03.RIP", "line 1", 'C', "cannot parse"}}},
      {"ScreenLineOver64K", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|c0F\r\n!|" + std::string(70000, 'x') + "\r\n!|c0\r\n"; },
       {{"SCREEN03.RIP", "line 2", 'C', "is longer than 65536 bytes"}, {"SCREEN03.RIP", "line 3", 'C', "cannot parse"}}},
      // SyncTERM ends a command only at CR: the backslash before a lone LF is drawn, the rest is lost.
      {"ScreenOfLfLinesWithAContinuedCommand", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|c0F\n!|@0000Hello \\\nworld\n!|#|#|#\n"; },
       {{"SCREEN03.RIP", "", 'C', "has lines that end in LF alone; a RIPscrip terminal such as SyncTERM ends a command "
         "only at CR, so it draws 1 line continued with \"\\\" wrong (the first is line 2): convert it with unix2dos"}}},
      {"ScreenMixingLineEndsUnderAContinuedCommand", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|c0F\r\n!|@0000Hello \\\nworld\r\n!|#|#|#\r\n"; },
       {{"SCREEN03.RIP", "", 'C', "mixes line ends: line 2 ends in LF alone, the others in CR LF; a RIPscrip terminal"}}},
      // What terminals draw right is a note and leaves the exit status alone; a line may hold both.
      {"ScreenNotesApartFromFaults", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|W0|R0000HS00\r\n!|c0|R0000HS00\r\n"; },
       {{"SCREEN03.RIP", "line 1", 'C', "outside the RIPscrip 1.54 letter, though SyncTERM and RIPtermJS draw it right: "
         "|W at column 2: argument mode wants 2 digits, found 1 (terminals read \"0\" as 0); |R at column 5: argument x1 "
         "is 640, outside 0..639", Severity::note},
        {"SCREEN03.RIP", "line 2", 'C', "cannot parse this line: |c at column 2: argument color wants 2 digits, found 1"},
        {"SCREEN03.RIP", "line 2", 'C', "|R at column 5: argument x1 is 640", Severity::note}}},
      // The screen list's columns and labels.
      {"NameCutAtColumn13", list_line(3, "SCREEN03LONGER.RIP Long one"),
       {{list, "entry C", 'C', "runs past column 13: the door reads \"SCREEN03LONGE\" and takes \".RIP\""},
        {"SCREEN03LONGE", "", 'C', "is missing"}}},
      {"CharacterInColumn14", list_line(3, "SCREEN03.RIP X Screen"), {{list, "entry C", 'C', "column 14 holds \"X\""}}},
      {"NoScreenNamed", list_line(3, "              Coming soon"),
       {{list, "entry C", 'C', "no screen file is named", Severity::note, FindingKind::blank_entry}}},
      {"LabelTooWide", description_of_c("Twenty-nine characters long!!"),  // with the unescaped "!" too
       {{list, "entry C", 'C', "unescaped", Severity::note}, {list, "entry C", 'C', "spills out of its 260-pixel button"}}},
      {"LabelTooWideAndCutAt50", description_of_c(std::string(55, 'w')), {{list, "entry C", 'C', "reads only the first 50 characters"}}},
      {"LabelWithFieldSeparatorSendsAnotherKey", description_of_c("Sail<>S"), {{list, "entry C", 'C', "button C shows \"(C) Sail\" and sends \"S\""}}},
      {"LabelWithBar", description_of_c("Red|Blue"), {{list, "entry C", 'C', "break the chooser's button line"}}},
      {"LabelEndingInBackslash", description_of_c("Back\\"), {{list, "entry C", 'C', "break the chooser's button line"}}},
      // Terminals draw a bare "!" as it stands: a note, outside the letter.
      {"LabelWithBang", description_of_c("Wow!"),
       {{list, "entry C", 'C', "the label \"Wow!\" is outside the RIPscrip 1.54 letter, though SyncTERM and RIPtermJS "
         "draw it right: text has an unescaped \"!\"", Severity::note}}},
      // The column is FILELIST.DAT's, not one of the button line the door builds from it.
      {"LabelFaultInFileListColumns", description_of_c("Who\\me"),
       {{list, "entry C", 'C', "break the chooser's button line (the first, \"\\\", in column 18 of its FILELIST.DAT "
         "line): text has a backslash that escapes nothing"}}},
      // The drop file's values and the port.
      {"PortInLowerCase", drop_line(1, "com1:"), {{drop, "line 1", 0, "none of \"COM0:\" to \"COM4:\""}}},
      {"LocalLogOn", drop_line(1, "COM0:"), {{drop, "line 1", 0, "COM0: is a local log-on"}}},
      {"SpeedZero", drop_line(2, "0"), {{drop, "line 2", 0, "is 0: the door takes the call as a local log-on"}}},
      {"SpeedNotANumber", drop_line(2, "Fast"), {{drop, "line 2", 0, "is not a number"}}},
      {"SpeedOutOfRange", drop_line(2, "99999999999"), {{drop, "line 2", 0, "out of range: the door would stop with error 6"}}},
      {"SecurityLevelOverflows", drop_line(15, "40000"), {{drop, "line 15", 0, "outside -32768 to 32767"}}},
      {"SecurityLevelNotANumber", drop_line(15, "high"), {{drop, "line 15", 0, "is not a number"}}},
      {"OneMinuteLeft", drop_line(19, "1"), {{drop, "line 19", 0, "one minute or less"}}},
      // The LF stays inside line 4 of a CR LF file: no line after it moves.
      {"DropFileMixedLineEnds", drop_line(4, "1\n2"), {{drop, "line 4", 0, "mixed line ends"}}},
      // The serial device the door takes when no setting names the line: under a host the line is most
      // often standard input or a socket, so a note; the line the sysop named is a fault.
      {"PortCannotBeOpened", [](CheckNode& n) { n.fake.world.fail_open = true; },
       {{"COM1", "", 0, "(/dev/ttyS0) cannot be opened: No such file or directory; TAVOLEN_COM1 is not set",
         Severity::note}}},
      {"PortNamedCannotBeOpened", [](CheckNode& n) { n.fake.world.fail_open = true; n.context.environment["TAVOLEN_COM1"] = "/dev/ttyS0"; },
       {{"COM1", "", 0, "(/dev/ttyS0) cannot be opened: No such file or directory", Severity::fault, FindingKind::port}}},
  };
}

class BrokenNode : public testing::TestWithParam<BrokenCase> {};

// Runs once for each case: break a fresh node, check it, and compare every finding with the
// expected one at the same position. Since the number of findings has to match too, a fault
// reported twice or an extra finding fails the case as surely as one that is not found.
TEST_P(BrokenNode, ReportsEachFaultOnceByFileAndPlace) {
  CheckNode node;
  GetParam().breaks(node);
  const std::vector<NodeFinding> found = node.check();
  // Built before the comparisons, so that a failure at any of them shows the whole report.
  std::string report;
  for (const NodeFinding& finding : found) report += format_finding(finding) + "\n";
  // An ASSERT and not an EXPECT: the loop below indexes the expected list by the position in the
  // found one, and would run past its end if the sizes differed.
  ASSERT_EQ(found.size(), GetParam().expected.size()) << report;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const NodeFinding& expected = GetParam().expected[i];
    EXPECT_EQ(found[i].file, expected.file) << report;
    EXPECT_EQ(found[i].where, expected.where) << report;
    EXPECT_EQ(found[i].entry, expected.entry) << report;
    EXPECT_NE(found[i].text.find(expected.text), std::string::npos) << report;
    EXPECT_EQ(found[i].severity, expected.severity) << report;
    // A case that leaves the kind at other does not test it; the blank entry and the named port
    // do.
    if (expected.kind != FindingKind::other) {
      EXPECT_EQ(found[i].kind, expected.kind) << report;
    }
  }
  EXPECT_EQ(node.fake.world.opens, 0) << "the port is looked at, never opened";
  // Even where the door would stop with an error and log it, the check leaves no log file behind:
  // it reports what would happen without doing it.
  EXPECT_EQ(node.fake.files.find("KORVENDA.ERR"), nullptr);
  EXPECT_EQ(node.fake.files.find("TAVOLEN.ERR"), nullptr);
}

// The lambda names each test after its case, so a single one can be picked with a filter, for
// instance one that ends in /ConfigMissing.
INSTANTIATE_TEST_SUITE_P(Faults, BrokenNode, testing::ValuesIn(broken_cases()),
                         [](const auto& test) { return test.param.name; });

// What the check says of a screen whose lines end in LF alone with no command continued over them.
const std::string lf_note_end =
    "; no command is continued over them, so terminals draw it right, but a RIPscrip terminal such as SyncTERM "
    "draws continued lines over a lone LF wrong: convert it with unix2dos (Debian's dos2unix package) or with "
    "tavolen --check --fix, which writes a copy with CR LF line ends beside it\n";
const std::string notes_heading =
    "Notes (outside the RIPscrip 1.54 letter, but drawn right by terminals such as SyncTERM and RIPtermJS):\n";

// Covers nodes at the edge of what is accepted, where a check that is too strict would raise a
// false alarm. Two of the cases do give a note; they belong here because notes leave the exit
// status at 0, as the faults of the next test do not.
TEST(NodeCheck, ASoundNodeHasNothingToReport) {
  struct Sound {
    std::string name;
    std::function<void(CheckNode&)> change;
    // A case without its own text expects this single line; the two with line-end notes give the
    // full report.
    std::string report = "Node check: nothing wrong found.\n";
  };
  // Some cases sit right on a limit. The description "Exactly twenty-eight chars.." fills the 28
  // columns of a button. With one blank in front, SCREEN03.RIP ends in column 13 and leaves column
  // 14 blank, so nothing is cut. The broken command after the 0x1A byte and the faulty 21st line
  // of the list go unreported because neither is read as part of the screen or the list.
  const std::vector<Sound> sound = {
      {"as it is", [](CheckNode&) {}},
      {"a label of 28 characters", description_of_c("Exactly twenty-eight chars..")},
      {"an escaped bang, one character wide", description_of_c("Twenty-eight with a bang\\!..")},
      {"a name in another case", list_line(3, "screen03.rip  Found as the door finds it")},
      {"blanks around the name", list_line(3, " SCREEN03.RIP Screen")},
      // Terminals draw these right, but the sysop learns of their line ends, apart from the faults.
      {"a screen of LF lines", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|c0F\n!|L00001010\n!|#|#|#\n"; },
       notes_heading + "  SCREEN03.RIP (entry C): has lines that end in LF alone" + lf_note_end +
           "Node check: no faults; 1 note in 1 file.\n"},
      {"a screen of mixed lines", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|c0F\r\n!|L00001010\n\r\n"; },
       notes_heading + "  SCREEN03.RIP (entry C): mixes line ends: line 2 ends in LF alone, the others in CR LF" +
           lf_note_end + "Node check: no faults; 1 note in 1 file.\n"},
      {"a screen with a trailer", [](CheckNode& n) { n.screens["SCREEN03.RIP"] = "!|c0F\r\n\x1a!|broken\n"; }},
      {"an LF-only screen list", [](CheckNode& n) { n.list_end = "\n"; }},
      {"lines past the 20th", [](CheckNode& n) { n.list_lines.push_back("NOT READ.RIP  |<>!\\"); }},
  };
  for (const Sound& c : sound) {
    SCOPED_TRACE(c.name);
    CheckNode node;
    c.change(node);
    // run_node_check is given the platform and knows nothing of CheckNode, so the files have to be
    // laid out first; check() does this by itself.
    node.write();
    std::string report;
    EXPECT_EQ(run_node_check(node.fake.platform, node.config, report), 0);
    EXPECT_EQ(report, c.report);
  }
}

TEST(NodeCheck, TheReportIsOneLinePerFindingAndASummary) {
  CheckNode node;
  node.screens.erase("SCREEN03.RIP");
  // The sound second line shows that the numbers reported are those of the file's lines, 1 and 3,
  // and not a count of the bad ones.
  node.screens["SCREEN05.RIP"] = "!|Q\r\n!|c0F\r\n!|L00\r\n";
  node.drop_lines[19] = "0";
  node.write();
  std::string report;
  EXPECT_EQ(run_node_check(node.fake.platform, node.config, report), 1);
  EXPECT_EQ(report,
            "/bbs/node1/DOOR.SYS line 19: \"0\" minutes left: with one minute or less the door ends the session "
            "at once with its time notice\n"
            "SCREEN03.RIP (entry C): is missing: choosing entry C only brings the chooser back\n"
            "SCREEN05.RIP line 1 (entry E): a RIPscrip 1.54 terminal cannot parse this line: |Q at column 2: "
            "argument c wants 2 digits, found 0\n"
            "SCREEN05.RIP line 3 (entry E): a RIPscrip 1.54 terminal cannot parse this line: |L at column 2: "
            "argument y0 wants 2 digits, found 0; |L at column 2: argument x1 wants 2 digits, found 0; |L at "
            "column 2: argument y1 wants 2 digits, found 0\n"
            "Node check: 4 faults in 3 files.\n");
}

TEST(NodeCheck, AScreenFileOfManyBadLinesIsSummedUpAfterTen) {
  CheckNode node;
  std::string screen;
  for (int i = 0; i < 15; ++i) screen += "!|Q\r\n";
  node.screens["SCREEN01.RIP"] = screen;
  const std::vector<NodeFinding> found = node.check();
  ASSERT_EQ(found.size(), 11u);
  EXPECT_EQ(found[9].where, "line 10");
  EXPECT_EQ(found[10].where, "");
  EXPECT_EQ(found[10].text, "5 more RIPscrip lines that a 1.54 terminal cannot parse");
}

// check_screen_list takes just the files, without a configuration or drop file. The letter is the
// entry's place in the list counted from A: list_lines[6] is G and the twentieth entry is T.
TEST(NodeCheck, TheScreenListAloneGivesEveryEntrysFindingsItsLetter) {
  CheckNode node;
  node.list_lines[6] = "SCREEN07.RIP  A label that is much too long for its button";
  node.screens.erase("SCREEN20.RIP");
  node.write();
  const std::vector<NodeFinding> found = check_screen_list(node.fake.files);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].entry, 'G');
  EXPECT_EQ(found[1].entry, 'T');
  EXPECT_EQ(format_finding(found[1]), "SCREEN20.RIP (entry T): is missing: choosing entry T only brings the chooser back");
}

// The limit of ten counts lines, not faults: eleven lines of one fault and one of four make twelve
// bad lines, so two are left over. Within a single line the limit is three faults, so four give
// three spelt out and "and 1 more fault". The last check leaves exactly one line over and has to
// use the singular.
TEST(NodeCheck, CountsInGoodEnglish) {
  CheckNode node;
  std::string screen;
  for (int i = 0; i < 11; ++i) screen += "!|Q\r\n";
  node.screens["SCREEN01.RIP"] = screen + "!|c|c|c|c\r\n";  // a twelfth line of four faults
  const std::vector<NodeFinding> found = node.check();
  ASSERT_EQ(found.size(), 11u);
  EXPECT_EQ(found[10].text, "2 more RIPscrip lines that a 1.54 terminal cannot parse");
  node.screens["SCREEN01.RIP"] = "!|c|c|c|c\r\n";
  const std::vector<NodeFinding> one = node.check();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0].text.ends_with("; and 1 more fault")) << one[0].text;
  node.screens["SCREEN01.RIP"] = screen;
  EXPECT_EQ(node.check().back().text, "1 more RIPscrip line that a 1.54 terminal cannot parse");
}

// Tries three ways out of the gallery: an absolute path in entry B, a step up in D and a link in
// G. All three targets exist in the fake files, so a report that a file is not there would be
// wrong; the reason has to be where the name leads.
TEST(NodeCheck, NamesEachScreenOutsideTheGalleryByItsLetterAndNeverOpensIt) {
  CheckNode node;
  // Both outside names respect the list's columns: the first is padded to 14 and the second fills
  // all 13 before its blank, so no finding about columns mixes with those expected.
  node.list_lines[1] = "/etc/passwd   Absolute";
  node.list_lines[3] = "..\\SECRET.RIP A step up";
  node.write();
  fake::GalleryWithOutsideNames files;
  // The sound node's files are copied into another kind of fake gallery, one that can be told
  // which names lead outside.
  files.files = node.fake.files.files;
  files.directories = node.fake.files.directories;
  files.add("/ETC/PASSWD", "root:x:0:0\r\n");
  files.add("../SECRET.RIP", "!|c0F\r\n");
  files.outside = {"/ETC/PASSWD", "./../SECRET.RIP", "./SCREEN07.RIP"};  // G: a link that points out
  std::string report;
  for (const NodeFinding& finding : check_screen_list(files)) report += format_finding(finding) + "\n";
  EXPECT_EQ(report,
            "/etc/passwd (entry B): leads outside the gallery directory: the door never opens it, and choosing entry B "
            "only brings the chooser back\n"
            "../SECRET.RIP (entry D): leads outside the gallery directory: the door never opens it, and choosing entry D "
            "only brings the chooser back\n"
            "SCREEN07.RIP (entry G): leads outside the gallery directory: the door never opens it, and choosing entry G "
            "only brings the chooser back\n");
}

// The name is 12 characters long, three of them outside 0x20 to 0x7E. With a single blank after it
// the "T" of the title falls in column 14, which gives the first finding; the second shows the
// name with those three bytes as \x1B, \x07 and \x9B, so nothing in the report can steer a
// terminal.
TEST(NodeCheck, ShowsEveryControlByteAndEveryByteOver7EEscaped) {
  CheckNode node;
  node.list_lines[2] = "E\x1b]0;x\x07\x9b.RIP Title";  // sets the title of the sysop's terminal if sent raw
  node.write();
  std::string report;
  EXPECT_EQ(run_node_check(node.fake.platform, node.config, report), 1);
  EXPECT_EQ(report,
            "FILELIST.DAT entry C: column 14 holds \"T\", which the door does not read: descriptions begin in column 15\n"
            "E\\x1B]0;x\\x07\\x9B.RIP (entry C): is missing: choosing entry C only brings the chooser back\n"
            "Node check: 2 faults in 2 files.\n");
}

// The file gives the same byte for ever and never a line end, so a check that read a whole line
// before measuring it would not finish. It has to give up at the length limit, with the error the
// door itself would stop with.
TEST(NodeCheck, ReadsAnEndlessScreenListOnlyAsFarAsTheDoorDoes) {
  CheckNode node;
  node.write();
  // Set after write(), and checked with check_screen_list: check() would write the ordinary list
  // over this empty one.
  node.fake.files.add("FILELIST.DAT", "");
  node.fake.files.endless["./FILELIST.DAT"] = 'x';
  const std::vector<NodeFinding> found = check_screen_list(node.fake.files);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(format_finding(found[0]),
            "FILELIST.DAT line 1: is longer than 65536 bytes: the door would stop with error 75 (Path/File Access "
            "error.), line 1 is longer than 65536 bytes");
  // The bound allows 21 lines of the greatest length, each with two bytes of line end, and two of
  // the largest reads on top; it limits the bytes read without tying the check to one buffer size.
  EXPECT_LE(node.fake.files.bytes_read["./FILELIST.DAT"], 21 * (longest_line + 2) + 2 * node.fake.files.largest_read);
}

// Follows one screen through three runs with the last argument true: a copy is written, the copy
// is moved into place and nothing is left to do, and at last a copy that is already there is left
// as it is.
TEST(NodeCheck, FixWritesACrLfCopyBesideEachLfScreenAndNeverOverAFile) {
  CheckNode node;
  const std::string lf_screen = "!|c0F\n!|@0000Hello \\\nworld\r\n!|#|#|#\n\x1a" "SAUCE\n";
  node.screens["SCREEN03.RIP"] = lf_screen;
  node.write();
  std::string report;
  // Still 1, although the copy was written: the list names the unchanged screen, whose continued
  // command over a lone LF remains a fault.
  EXPECT_EQ(run_node_check(node.fake.platform, node.config, report, true), 1);
  EXPECT_NE(report.find("Fixed: wrote SCREEN03.CRLF.RIP, a copy of SCREEN03.RIP with CR LF line ends; SCREEN03.RIP is "
                        "unchanged. To use the copy, move it over the screen: mv SCREEN03.CRLF.RIP SCREEN03.RIP\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(*node.fake.files.find("SCREEN03.RIP"), lf_screen);
  ASSERT_NE(node.fake.files.find("SCREEN03.CRLF.RIP"), nullptr);
  // Lone LFs become CR LF, the CR LF after "world" does not get a second CR, and the bytes from
  // 0x1A on are copied unchanged.
  EXPECT_EQ(*node.fake.files.find("SCREEN03.CRLF.RIP"), "!|c0F\r\n!|@0000Hello \\\r\nworld\r\n!|#|#|#\r\n\x1a" "SAUCE\n");

  // Put straight into the fake files without another write(), which would bring the LF screen back
  // from the map.
  node.fake.files.add("SCREEN03.RIP", *node.fake.files.find("SCREEN03.CRLF.RIP"));  // moved into place
  report.clear();
  EXPECT_EQ(run_node_check(node.fake.platform, node.config, report, true), 0);
  EXPECT_EQ(report, "Nothing to fix: no screen has lines that end in LF alone.\nNode check: nothing wrong found.\n");

  node.fake.files.add("SCREEN03.RIP", lf_screen);
  // The content "kept" differs from any copy the run could make, so the last line of the test
  // would show an overwrite.
  node.fake.files.add("SCREEN03.CRLF.RIP", "kept");
  report.clear();
  run_node_check(node.fake.platform, node.config, report, true);
  EXPECT_NE(report.find("Not fixed: SCREEN03.CRLF.RIP is there already"), std::string::npos) << report;
  EXPECT_EQ(*node.fake.files.find("SCREEN03.CRLF.RIP"), "kept");
}

// The mark goes before the last extension, and a backslash comes out as "/". The dot in the folder
// "A.B" is no extension of the file, so a name without one gets .CRLF at its end.
TEST(CrlfCopyName, GoesBesideTheScreenBeforeItsExtension) {
  EXPECT_EQ(crlf_copy_name("BD-GHETO.RIP"), "BD-GHETO.CRLF.RIP");
  EXPECT_EQ(crlf_copy_name("ART\\PZ-RAZOR.RIP"), "ART/PZ-RAZOR.CRLF.RIP");
  EXPECT_EQ(crlf_copy_name("A.B\\SCREEN"), "A.B/SCREEN.CRLF");
}

// A setting the door refuses or ignores, given in the environment or in a settings file: the check names
// it where it was given, as the door's own reader words it.
struct BadSetting {
  std::string name;
  std::string value;
  std::string finding;  // a piece of the finding
};

// Each case runs twice on a fresh node, with the value given first in the environment and then in
// a settings file. The finding's wording has to be the same both times; just the place it names
// differs. The node is sound otherwise, so exactly one finding may come.
TEST(NodeCheck, FailsOnEverySettingTheDoorRefusesAndNamesWhereItWasGiven) {
  const std::vector<BadSetting> cases = {
      {"TAVOLEN_LINE_ENDS", "LF", "TAVOLEN_LINE_ENDS=LF is not \"crlf\" or \"lf\": the door would stop with error 68"},
      {"TAVOLEN_LINE_ENDS", "cr", "TAVOLEN_LINE_ENDS=cr is not \"crlf\" or \"lf\""},
      {"TAVOLEN_STALL_SECONDS", "ten", "TAVOLEN_STALL_SECONDS=ten is not a whole number of seconds: the door would stop"},
      {"TAVOLEN_WITHOUT_RIP", "yes", "TAVOLEN_WITHOUT_RIP=yes is not \"refuse\" or \"pictures\": callers without RIPscrip are refused"},
      {"TAVOLEN_PICTURES", "png", "TAVOLEN_PICTURES=png is not \"auto\", \"sixel\", \"blocks\" or \"kitty\""},
      {"TAVOLEN_CHARSET", "latin1", "TAVOLEN_CHARSET=latin1 is not \"auto\", \"cp437\" or \"utf8\""},
      {"TAVOLEN_COM2", "stdio-typo", "TAVOLEN_COM2=stdio-typo is not a device path, \"stdio\", \"fd:N\" or \"telnet:N\""},
      {"TAVOLEN_CONSOLE_FONT", "/nonexistent/font.psf", "TAVOLEN_CONSOLE_FONT=/nonexistent/font.psf: font 0 drawn as blocks"},
  };
  for (const BadSetting& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    {
      CheckNode node;
      node.context.environment[c.name] = c.value;
      const std::vector<NodeFinding> found = node.check();
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].file, "environment");
      EXPECT_EQ(found[0].kind, FindingKind::setting);
      EXPECT_EQ(found[0].severity, Severity::fault);
      EXPECT_NE(found[0].text.find(c.finding), std::string::npos) << found[0].text;
    }
    {  // the same in the gallery's settings file, on its third line
      CheckNode node;
      // A comment and a sound setting come first, so the bad line is the third and the test shows
      // that both are counted.
      node.fake.files.add("tavolen.conf", "# the node's settings\nTAVOLEN_PICTURES=auto\n" + c.name + "=" + c.value + "\n");
      // The first of the two files is not in this node; that by itself gives no finding.
      node.context.settings_files = {"/etc/tavolen/tavolen.conf", "tavolen.conf"};
      const std::vector<NodeFinding> found = node.check();
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(format_finding(found[0]).substr(0, 20), "tavolen.conf line 3:");
      EXPECT_NE(found[0].text.find(c.finding), std::string::npos) << found[0].text;
      // With TAVOLEN_STALL_SECONDS=10 in the environment the "ten" in the file is no longer used,
      // and its finding goes too.
      node.context.environment[c.name] = c.name == "TAVOLEN_STALL_SECONDS" ? "10" : "";  // the environment wins
      if (c.name == "TAVOLEN_STALL_SECONDS") {
        EXPECT_EQ(node.check(), std::vector<NodeFinding>{});
      }
    }
  }
}

TEST(NodeCheck, NamesEachUnreadableLineOfASettingsFileByItsNumber) {
  CheckNode node;
  node.fake.files.add("C:\\ETC\\TAVOLEN\\TAVOLEN.CONF", "TAVOLEN_PICTURES=sixel\r\nno equals sign\r\nLINE_ENDS=lf\r\n");
  node.context.settings_files = {"/etc/tavolen/tavolen.conf", "tavolen.conf"};
  node.write();
  std::string report;
  // The context goes in as the fifth argument, since the settings files are named there; the
  // fourth, false, asks for no copies.
  EXPECT_EQ(run_node_check(node.fake.platform, node.config, report, false, node.context), 1);
  // Cut off before the summary line, so that the comparison covers the findings alone.
  EXPECT_EQ(report.substr(0, report.find("Node check:")),
            "/etc/tavolen/tavolen.conf line 2: no '=' in the line: a setting is written NAME=value; mend or "
            "remove the line\n"
            "/etc/tavolen/tavolen.conf line 3: \"LINE_ENDS\" is not a setting: every name begins TAVOLEN_; mend "
            "or remove the line\n");
}

// The same screen is checked twice. Its command continued over a lone LF is a fault at first; once
// the setting says that the host adds the CR, the terminal receives CR LF, and the finding drops
// to a note of the same file.
TEST(NodeCheck, CallsLfOnlyScreensNoFaultUnderAHostThatAddsTheCr) {
  CheckNode node;
  node.screens["SCREEN03.RIP"] = "!|c0F\n!|@0000Hello \\\nworld\n!|#|#|#\n";
  std::vector<NodeFinding> found = node.check();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].severity, Severity::fault);
  node.context.environment["TAVOLEN_LINE_ENDS"] = "lf";
  found = node.check();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].severity, Severity::note);
  EXPECT_EQ(found[0].kind, FindingKind::lone_lf_screen);
  EXPECT_NE(found[0].text.find("the host turns each LF the door sends into CR LF (TAVOLEN_LINE_ENDS=lf"),
            std::string::npos)
      << found[0].text;
}

// A command continued over backslashed lines is read as one, but its findings name the line and column
// a text editor shows, not the column in the joined command.
TEST(NodeCheck, NamesTheLineAndColumnAnEditorShowsInAContinuedCommand) {
  CheckNode node;
  node.screens["SCREEN03.RIP"] = "Some text\r\n!|c0F|L0000\\\r\n1010\\\r\n|c1\r\n!|c2\r\n";
  const std::vector<NodeFinding> found = node.check();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(format_finding(found[0]),
            "SCREEN03.RIP line 4 (entry C): a RIPscrip 1.54 terminal cannot parse this line: |c at line 4, "
            "column 1: argument color wants 2 digits, found 1");
  EXPECT_EQ(format_finding(found[1]),
            "SCREEN03.RIP line 5 (entry C): a RIPscrip 1.54 terminal cannot parse this line: |c at column 2: "
            "argument color wants 2 digits, found 1");
}

TEST(NodeCheck, SaysWhatTheDoorMakesOfMixedLineEndsInAnInputFile) {
  CheckNode node;
  node.config_text = "c:\\bbs\\node1\r\nsecond\nthird\r\n";
  std::vector<NodeFinding> found = node.check();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].where, "line 2");
  EXPECT_EQ(found[0].severity, Severity::fault);
  EXPECT_NE(found[0].text.find("the first line end decides for the whole file, so the door reads this line and "
                               "the next as one line"),
            std::string::npos)
      << found[0].text;
  node.config_text = "c:\\bbs\\node1\nsecond\r\n";
  found = node.check();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].severity, Severity::note) << "read right by LF, CR and all";
}

// A write that fails with a full disk has to be reported and leave no file of that name. A partial
// copy would do harm beyond this run, because the next one refuses to write over an existing file;
// the second half shows that it succeeds once the failure is lifted.
TEST(NodeCheck, FixThatCannotWriteLeavesNothingAndTheNextRunWorks) {
  CheckNode node;
  node.screens["SCREEN03.RIP"] = "!|c0F\n!|#|#|#\n";
  node.write();
  node.fake.files.write_failures["./SCREEN03.CRLF.RIP"] = failure::disk_full;
  std::string report;
  run_node_check(node.fake.platform, node.config, report, true);
  EXPECT_NE(report.find("Not fixed: SCREEN03.RIP to SCREEN03.CRLF.RIP: error 61"), std::string::npos) << report;
  EXPECT_EQ(node.fake.files.find("SCREEN03.CRLF.RIP"), nullptr);
  node.fake.files.write_failures.clear();
  report.clear();
  run_node_check(node.fake.platform, node.config, report, true);
  EXPECT_NE(report.find("Fixed: wrote SCREEN03.CRLF.RIP"), std::string::npos) << report;
}

}  // namespace
}  // namespace tavolen
