// The platform in memory: a clock that jumps, a scripted caller that reacts to what the door sends, a
// scripted keyboard, files in memory and a console display that records. A whole session runs over it in
// microseconds of real time: the viewer runs the door's screens over it, and the tests run whole sessions.
#pragma once

#include <cerrno>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavolen::memory {

// Time in the simulated world: seconds since the simulated session began, and the time of day it began at.
class SimulatedClock : public Clock {
 public:
  double elapsed = 0;
  double start_of_day = 12 * 3600;  // noon
  std::string date = "12-25-1995";
  // Time that passes with every reading, as the work between two readings of a real clock takes.
  double per_reading = 0;

  double seconds_since_midnight() override;
  std::string time_text() override;
  std::string date_text() override { return date; }
  // Sets the time of day the session begins at, keeping `elapsed` at 0.
  void set_time_of_day(int hours, int minutes, double seconds = 0);
};

// Something the caller or the sysop does once the door has sent `trigger` (searched after the previous
// reaction's match), `delay` seconds later: bytes sent back, a local key, a hang-up or a signal.
struct Reaction {
  std::string trigger;
  std::string reply;
  double delay = 0;
  std::optional<KeyPress> key;
  bool hang_up = false;
  int signal = 0;
};

// The caller's side of the line and everything scheduled in the simulated world.
class SimulatedWorld {
 public:
  explicit SimulatedWorld(SimulatedClock& clock) : clock_(clock) {}

  std::string sent;              // every byte the door sent the caller
  std::vector<double> sent_at;   // the simulated time of each send call
  bool carrier = true;
  long hang_up_after_bytes = -1; // the carrier drops once this many bytes have been sent
  int opens = 0;
  int opened_port = 0;
  bool opened_rts_cts = false;
  bool fail_open = false;
  int fail_open_errno = ENOENT;  // the cause of a failed open; 0 for a setting that cannot be read
  int dtr_drops = 0;
  int closes = 0;
  bool open_now = false;
  LineOptions line_options;     // gather nothing by default: every send reaches the caller at once
  long room = -1;               // bytes the line takes before it holds every write back; -1 no limit
  long held_writes = 0;         // writes the line held back

  std::vector<Reaction> reactions;
  // Schedules bytes from the caller, a key or a signal at `delay` seconds from now.
  void caller_sends(std::string bytes, double delay = 0);
  void sysop_presses(KeyPress key, double delay = 0);
  void signal_arrives(int signal_number, double delay = 0);
  void hang_up(double delay = 0);

  // Line side.
  bool send(std::string_view bytes);
  void receive(std::string& buffer, std::size_t most);
  // Keyboard and signal side.
  std::optional<KeyPress> next_key();
  std::vector<int> take_signals();
  // The earliest scheduled happening after now, if any.
  std::optional<double> next_happening() const;
  void run_due();

 private:
  struct Scheduled {
    double at;
    std::string bytes;
    std::optional<KeyPress> key;
    bool hang_up = false;
    int signal = 0;
  };
  void react();
  void schedule(Scheduled item) {
    double at = item.at;
    schedule_.emplace(at, std::move(item));
  }

  SimulatedClock& clock_;
  std::multimap<double, Scheduled> schedule_;  // by time; equal times keep their order
  std::string received_;
  std::deque<KeyPress> keys_;
  std::vector<int> signals_;
  std::size_t next_reaction_ = 0;
  std::size_t search_from_ = 0;
  std::size_t absent_before_ = 0;  // the waiting trigger starts nowhere before this offset
};

class SimulatedLineFactory : public LineFactory {
 public:
  explicit SimulatedLineFactory(SimulatedWorld& world) : world_(world) {}
  std::unique_ptr<Line> open(int port, bool rts_cts, std::string& where, std::string& reason,
                             int& error_number) override;
  // As open() would go, without opening: false when the world's `fail_open` is set.
  bool can_open(int port, std::string& where, std::string& reason) override;

 private:
  SimulatedWorld& world_;
};

class SimulatedWaiter : public Waiter {
 public:
  SimulatedWaiter(SimulatedClock& clock, SimulatedWorld& world) : clock_(clock), world_(world) {}
  void wait_for_input(double seconds, int line_fd) override;
  void wait_for_room(double seconds, int write_fd) override { wait_for_input(seconds, write_fd); }
  long waits = 0;
  long empty_waits = 0;  // waits that could not move the clock: the sign of a spinning loop

 private:
  SimulatedClock& clock_;
  SimulatedWorld& world_;
};

class SimulatedKeyboard : public Keyboard {
 public:
  explicit SimulatedKeyboard(SimulatedWorld& world) : world_(world) {}
  std::optional<KeyPress> next_key() override { return world_.next_key(); }

 private:
  SimulatedWorld& world_;
};

class SimulatedSignals : public SignalSource {
 public:
  explicit SimulatedSignals(SimulatedWorld& world) : world_(world) {}
  std::vector<int> take_signals() override { return world_.take_signals(); }

 private:
  SimulatedWorld& world_;
};

// Files in memory, named the DOS way; names are matched without regard to case.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;       // by normalised name
  std::set<std::string> directories{"/", "."};
  std::map<std::string, int> read_failures;        // normalised name -> failure number
  std::map<std::string, int> append_failures;
  std::map<std::string, int> write_failures;      // normalised name -> failure of write_gallery_file
  std::set<std::string> hidden;                    // normalised names of files a directory search skips
  // Files that go on after their content: this byte for ever, as a device or an endless file would.
  std::map<std::string, char> endless;
  // Pipes whose writer sent the content and holds them open: a read past the content would block the
  // door for ever, so it throws std::logic_error instead.
  std::set<std::string> held_open;
  std::size_t largest_read = 4096;                 // the most bytes one read of a file gives
  std::map<std::string, std::size_t> bytes_read;   // normalised name -> bytes the door has read
  int open_now = 0;                                // files open for reading at this moment
  int most_open = 0;                               // the most that were open at once
  // Symbolic links: normalised name -> target as written ("/ETC/PASSWD", "SCREENS\\A.RIP"); a link
  // stands for a file or a directory, and a target without a drive or root is taken from the
  // working directory. Plain opens follow them anywhere; gallery opens only below ".".
  std::map<std::string, std::string> links;
  // Names of things that are no regular file: normalised name -> what it is ("a FIFO (named pipe)").
  std::map<std::string, std::string> not_regular;
  // Called with a file's normalised name when it is opened (true) and when it is closed (false).
  std::function<void(const std::string&, bool)> watch;

  // "C:\Bbs\door.sys" -> "/BBS/DOOR.SYS"; "filelist.dat" -> "./FILELIST.DAT".
  static std::string normalise(std::string_view dos_name);
  void add(std::string_view dos_name, std::string content);
  const std::string* find(std::string_view dos_name) const;

  std::unique_ptr<ReadableFile> open_for_reading(std::string_view dos_name) override;
  void append_file(std::string_view dos_name, std::string_view bytes) override;
  // As the disk's: refuses a name that leads out or has a link on its way (75), an existing file
  // without `replace` (75); an injected failure leaves nothing.
  void write_gallery_file(std::string_view dos_name, std::string_view bytes, bool replace) override;
  bool normal_file_exists(std::string_view dos_name) override;
  FileKind file_kind(std::string_view dos_name) override;
  std::unique_ptr<ReadableFile> open_gallery_file(std::string_view dos_name) override;
  FileKind gallery_file_kind(std::string_view dos_name) override;
  // The names of the files, links, directories and other things right in ".", sorted.
  std::vector<std::string> gallery_entries() override;

  // `name` (normalised) with every link on its way replaced by its target; `outside` set when the name
  // or a link on the way leads out of the working directory.
  std::string resolve(const std::string& name, bool& outside) const;

 private:
  void check_directory(const std::string& name) const;
  std::unique_ptr<ReadableFile> open_resolved(const std::string& name, const std::string& as_named);
};

class RecordingDisplay : public ConsoleDisplay {
 public:
  std::vector<std::string> lines;
  int beeps = 0;
  long shows = 0;
  ConsoleModel last;  // the model as last shown
  void show(const ConsoleModel& model) override {
    ++shows;
    last = model;
  }
  void transcript_line(std::string_view bytes) override { lines.emplace_back(bytes); }
  void beep() override;
  std::string opening;                // the session's opening line, empty until given
  std::size_t lines_before_opening = 0;
  std::string closing;                // the closing line, empty until given
  void open_session(std::string_view line) override {
    opening = line;
    lines_before_opening = lines.size();
  }
  void close_session(std::string_view line) override { closing = line; }
};

class SimulatedPlatform {
 public:
  SimulatedPlatform();
  SimulatedClock clock;
  SimulatedWorld world{clock};
  SimulatedLineFactory lines{world};
  SimulatedWaiter waiter{clock, world};
  SimulatedKeyboard keyboard{world};
  SimulatedSignals signals{world};
  MemoryFileSystem files;
  RecordingDisplay display;
  MemoryFontFiles fonts;  // none unless a test gives some: text is drawn as blocks
  Platform platform{clock, waiter, lines, keyboard, display, files, signals, fonts};
};

}  // namespace tavolen::memory
