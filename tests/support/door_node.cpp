/*
 * Sets up a default session in the fake world and runs the door over it. The constructor stores
 * two pictures and fills the drop file lines and the screen list as plain members; these reach the
 * fake file system only through write_files, which run calls first. A test therefore changes the
 * members and scripts the caller before run, and uses run_as_is when the stored files must stay as
 * they are.
 */
#include "door_node.h"

#include "startup/start_up.h"

namespace tavolen::fake {

const std::string query = "\033[!\r\n";
const std::string menu_end = "RIP By Vorn\\!<>|#|#|#\r\n\r\n\r\n";
const std::string chooser_end = "!|w0000000000|#|#|#\r\n";
// Has to stay the tail of enter_prompt, or a scripted Enter would wait for text that the prompt
// does not contain.
const std::string enter_prompt_end = "<>-=< Enter >=-<>^M|#|#|#\r\n";
const std::string closing_lines =
    "\f\r\n!|*\r\n\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m\r\n\r\n";
const std::string enter_prompt =
    "!|1K\r\n!|1K|1B00000207QA020F000C080400020D04000000|w0000000000|Y00000100\r\n"
    "!|1U058X3C970020<>-=< Enter >=-<>^M|#|#|#\r\n";

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

std::array<std::string, 36> remote_caller_drop_lines() {
  std::array<std::string, 36> lines{};
  for (int i = 1; i <= 35; ++i) lines[i] = '0';
  lines[1] = "COM1:";
  lines[2] = "38400";
  lines[10] = "Ada Quill";
  lines[15] = "30";
  lines[19] = "60";
  lines[20] = "GR";
  return lines;
}

DoorNode::DoorNode() : drop_lines(remote_caller_drop_lines()) {
  const char* names[] = {"HARBOUR.RIP", "", "CITY.RIP", "MISSING.RIP"};
  const char* descriptions[] = {"The harbour at dusk", "", "", "A screen not yet drawn"};
  for (int k = 0; k < 20; ++k) {
    std::string name = k < 4 ? names[k] : "SCREEN" + std::to_string(k + 1) + ".RIP";
    std::string description = k < 4 ? descriptions[k] : "Screen number " + std::to_string(k + 1);
    // Pads the name to 14 columns so that the description starts in column 15, where the screen
    // list is cut.
    name.resize(14, ' ');
    screen_list_lines.push_back(name + description);
  }
  // Only these two pictures exist; every other listed name, not just MISSING.RIP, has no file
  // behind it.
  fake.files.add("HARBOUR.RIP", "!|*|c0F|L00001010|#|#|#\r\n");
  fake.files.add("CITY.RIP", "!|*\r\n!|c04|R10102020\r\n|#|#|#\r\n");
}

void DoorNode::write_files() {
  fake.files.add("NODE.CFG", config);
  std::string door_sys;
  for (int i = 1; i <= 35; ++i) door_sys += drop_lines[i] + "\r\n";
  // The path is fixed and not taken from `config`, so a test that points the configuration
  // elsewhere must add its own DOOR.SYS there.
  fake.files.add("C:\\BBS\\NODE1\\DOOR.SYS", door_sys);
  fake.files.add("FILELIST.DAT", crlf_lines(screen_list_lines));
}

void DoorNode::tours_every_screen() {
  // The reactions are listed in the order in which the screens come: menu_end stands here three
  // times, for S, R and Q, and swapping entries would change the tour.
  answers_query();
  on(menu_end, "S");
  on(chooser_end, "a");
  on(enter_prompt_end, "\r");
  on(chooser_end, "X");
  on(menu_end, "R");
  on(enter_prompt_end, "\r");
  on(menu_end, "Q");
}

ScreenList DoorNode::screens_as_shown() {
  ScreenList screens;
  for (int k = 1; k <= 20; ++k) {
    screens[k] = {"SCREEN" + std::to_string(k) + ".RIP", "Screen number " + std::to_string(k)};
  }
  screens[1] = {"HARBOUR.RIP", "The harbour at dusk"};
  // A blank name gets the substitute text, and a blank description then repeats the name, so this
  // entry shows the text twice and CITY.RIP describes itself.
  screens[2] = {"No Screen Here Yet", "No Screen Here Yet"};
  screens[3] = {"CITY.RIP", "CITY.RIP"};
  screens[4] = {"MISSING.RIP", "A screen not yet drawn"};
  return screens;
}

void DoorNode::answers_query(std::string answer, double delay) { on(query, std::move(answer), delay); }

void DoorNode::on(std::string trigger, std::string reply, double delay) {
  fake.world.reactions.push_back({std::move(trigger), std::move(reply), delay, std::nullopt, false, 0});
}

int DoorNode::run(const std::string& tail) {
  write_files();
  return run_as_is(tail);
}

int DoorNode::run_as_is(const std::string& tail) { return run_door(fake.platform, tail); }

std::string DoorNode::error_log() const {
  const std::string* log = fake.files.find("KORVENDA.ERR");
  return log ? *log : std::string();
}

}  // namespace tavolen::fake
