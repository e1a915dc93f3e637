/*
 * Runs a session on a simulated clock that moves forward by readings and waits, not by real time.
 * What the caller and the sysop do sits in a schedule by due time; run_due() turns due items into
 * received bytes, keys, signals or a lost carrier, and the calls that send, receive or take keys
 * and signals run it first. Sent bytes are searched for triggers, and a match schedules that
 * reaction's reply. The waiter jumps the clock to the next due time. Files live in maps keyed by
 * normalised name, so a DOS name is normalised before any lookup, and links are then followed or
 * refused as the operation demands.
 */
#include "platform/memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/failure.h"

namespace tavolen::memory {

namespace {

constexpr double seconds_per_day = 86400.0;

// A simulated line handed to the serial link; the caller's state stays in the world.
class SimulatedLine : public Line {
 public:
  explicit SimulatedLine(SimulatedWorld& world) : world_(world) {}
  // Any value but -1 says that there is a descriptor to poll; the simulated waiter ignores the
  // number itself.
  int poll_fd() const override { return 99; }
  int write_fd() const override { return 99; }
  LineOptions options() const override { return world_.line_options; }
  // Takes what the world's room allows; a hang-up ends the line.
  long write_some(std::string_view wire) override {
    std::size_t take = wire.size();
    // A negative room means no limit, so it must not reach the cast, which would turn it into a
    // huge count.
    if (world_.room >= 0) take = std::min(take, static_cast<std::size_t>(world_.room));
    if (take == 0) {
      // Due items run before the carrier is judged, so a hang-up whose time has come gives -1 here
      // rather than one more 0.
      world_.run_due();
      ++world_.held_writes;
      return world_.carrier ? 0 : -1;
    }
    if (!world_.send(wire.substr(0, take))) return -1;
    // Room shrinks only after a full send: with room 10, a write of 25 takes 10, and the next one
    // is held back. Nothing here refills it; whoever runs the world sets `room` again.
    if (world_.room >= 0) world_.room -= static_cast<long>(take);
    return static_cast<long>(take);
  }
  // Takes everything without regard to `room`, which limits write_some() alone.
  bool send(std::string_view bytes) override { return world_.send(bytes); }
  void receive(std::string& buffer, std::size_t most) override { world_.receive(buffer, most); }
  bool carrier() override {
    world_.run_due();
    return world_.carrier;
  }
  void set_dtr(bool raised) override {
    // Only the drop is counted; the simulated carrier stays up until a hang-up is scheduled or the
    // byte limit is reached.
    if (!raised) ++world_.dtr_drops;
  }
  void close_within(double /*drain_seconds*/) override {
    ++world_.closes;
    world_.open_now = false;
  }

 private:
  SimulatedWorld& world_;
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

double SimulatedClock::seconds_since_midnight() {
  // The clock moves before the reading is taken, so with a nonzero `per_reading` a loop that only
  // reads the time still gets on.
  elapsed += per_reading;
  // Wraps at midnight: a start at 86390 with 20 seconds elapsed reads 10.
  return std::fmod(start_of_day + elapsed, seconds_per_day);
}

std::string SimulatedClock::time_text() {
  // This counts as a reading and moves the clock by `per_reading` too. The fraction is cut off,
  // not rounded: 3725.9 gives 3725 and so "01:02:05".
  int whole = static_cast<int>(seconds_since_midnight());
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

void SimulatedClock::set_time_of_day(int hours, int minutes, double seconds) {
  start_of_day = hours * 3600.0 + minutes * 60.0 + seconds;
  elapsed = 0;
}

void SimulatedWorld::caller_sends(std::string bytes, double delay) {
  // Due times count from the clock's present moment, not from the session's start: a delay of 2 at
  // elapsed 5 falls due at 7.
  schedule({clock_.elapsed + delay, std::move(bytes), std::nullopt, false, 0});
}

void SimulatedWorld::sysop_presses(KeyPress key, double delay) {
  schedule({clock_.elapsed + delay, {}, std::move(key), false, 0});
}

void SimulatedWorld::signal_arrives(int signal_number, double delay) {
  schedule({clock_.elapsed + delay, {}, std::nullopt, false, signal_number});
}

void SimulatedWorld::hang_up(double delay) { schedule({clock_.elapsed + delay, {}, std::nullopt, true, 0}); }

bool SimulatedWorld::send(std::string_view bytes) {
  run_due();
  if (!carrier) return false;
  // A send is timed even when the byte limit cuts it short, but not when the carrier was already
  // gone.
  sent_at.push_back(clock_.elapsed);
  bool dropped = false;
  if (hang_up_after_bytes >= 0 &&
      static_cast<long>(sent.size() + bytes.size()) >= hang_up_after_bytes) {
    // Only the part up to the limit reaches the caller: with a limit of 100 and 95 bytes sent, a
    // send of 10 stores 5. A send that lands exactly on the limit is stored whole, yet still drops
    // the carrier and returns false.
    bytes = bytes.substr(0, static_cast<std::size_t>(hang_up_after_bytes) - sent.size());
    dropped = true;
  }
  sent.append(bytes);
  if (dropped) carrier = false;
  // Triggers are searched even after the carrier fell, so the last bytes can still set off a key
  // or a signal; a reply from the caller would be discarded in run_due().
  react();
  return !dropped;
}

// Each reaction waits for its trigger after the place where the previous one matched. Bytes already
// searched for the waiting trigger are not searched again, so a long screen costs no more than its size.
void SimulatedWorld::react() {
  // One send may hold several triggers, so the loop goes on until a reaction finds no match; later
  // reactions wait behind that one.
  while (next_reaction_ < reactions.size()) {
    const Reaction& reaction = reactions[next_reaction_];
    std::size_t found = sent.find(reaction.trigger, std::max(search_from_, absent_before_));
    if (found == std::string::npos) {
      // The last trigger.size() - 1 bytes stay open to search, since a trigger may be split
      // between two sends. With 100 bytes sent and a trigger of 4, the next search starts at 97.
      absent_before_ = sent.size() - std::min(sent.size(), reaction.trigger.size() - 1);
      return;
    }
    search_from_ = found + reaction.trigger.size();
    // The mark held for the old trigger only; the next trigger may start anywhere from
    // `search_from_` on.
    absent_before_ = 0;
    ++next_reaction_;
    schedule({clock_.elapsed + reaction.delay, reaction.reply, reaction.key, reaction.hang_up,
              reaction.signal});
  }
}

void SimulatedWorld::run_due() {
  while (!schedule_.empty() && schedule_.begin()->first <= clock_.elapsed) {
    const Scheduled& item = schedule_.begin()->second;
    // Bytes that fall due after a hang-up are lost, while keys and signals still arrive. Within
    // one item the bytes come before the hang-up, so a reaction with both delivers its reply
    // first.
    if (carrier) received_ += item.bytes;
    if (item.key) keys_.push_back(*item.key);
    if (item.signal != 0) signals_.push_back(item.signal);
    if (item.hang_up) carrier = false;
    // Erased last, because `item` refers into this entry.
    schedule_.erase(schedule_.begin());
  }
}

void SimulatedWorld::receive(std::string& buffer, std::size_t most) {
  run_due();
  // Bytes that arrived before a hang-up remain readable after it, and those beyond `most` stay for
  // the next call.
  const std::size_t taken = std::min(most, received_.size());
  buffer.append(received_, 0, taken);
  received_.erase(0, taken);
}

std::optional<KeyPress> SimulatedWorld::next_key() {
  run_due();
  if (keys_.empty()) return std::nullopt;
  KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

std::vector<int> SimulatedWorld::take_signals() {
  run_due();
  std::vector<int> taken;
  // The swap empties the world's list, so each signal is handed out once.
  taken.swap(signals_);
  return taken;
}

std::optional<double> SimulatedWorld::next_happening() const {
  if (schedule_.empty()) return std::nullopt;
  // The time may already lie in the past when items are due but not yet run; the waiter allows for
  // that.
  return schedule_.begin()->first;
}

std::unique_ptr<Line> SimulatedLineFactory::open(int port, bool rts_cts, std::string& where,
                                            std::string& reason, int& error_number) {
  // Failed attempts count as well, and the port and flow control asked for are noted before the
  // outcome is decided.
  ++world_.opens;
  world_.opened_port = port;
  world_.opened_rts_cts = rts_cts;
  if (world_.fail_open) {
    error_number = world_.fail_open_errno;
    // Zero stands for a setting that cannot be read, which has no system error to put into words;
    // any other number names the device, with COM1 at /dev/ttyS0.
    if (error_number == 0) {
      where = "TAVOLEN_COM" + std::to_string(port) + "=stdio-typo";
      reason = "not a device path, \"stdio\", \"fd:N\" or \"telnet:N\"";
    } else {
      where = "COM" + std::to_string(port) + " at /dev/ttyS" + std::to_string(port - 1);
      reason = std::strerror(error_number);
    }
    return nullptr;
  }
  world_.open_now = true;
  return std::make_unique<SimulatedLine>(world_);
}

bool SimulatedLineFactory::can_open(int port, std::string& where, std::string& reason) {
  // A look leaves `opens`, `opened_port` and `open_now` untouched, and on success `where` and
  // `reason` too.
  if (!world_.fail_open) return true;
  where = "/dev/ttyS" + std::to_string(port - 1);
  reason = "No such file or directory";
  return false;
}

// The clock jumps to the next happening or to the end of the wait, whichever comes first.
void SimulatedWaiter::wait_for_input(double seconds, int /*line_fd*/) {
  ++waits;
  double target = clock_.elapsed + std::max(0.0, seconds);
  // An overdue item must not pull the clock back, so its time is raised to now: at elapsed 5, an
  // item due at 4 gives a target of 5.
  if (auto next = world_.next_happening(); next && *next < target) target = std::max(*next, clock_.elapsed);
  if (target <= clock_.elapsed) {
    // The count is never reset, so it adds up over the waiter's whole life; the exception ends a
    // loop that would otherwise run for ever.
    if (++empty_waits > 100000) throw std::runtime_error("the door spins: waits that cannot wait");
  }
  clock_.elapsed = target;
  // Delivers what the jump made due, including overdue items in a wait that did not move the
  // clock.
  world_.run_due();
}

std::string MemoryFileSystem::normalise(std::string_view dos_name) {
  std::string name;
  std::size_t start = 0;
  if (dos_name.size() >= 2 && dos_name[1] == ':') {
    // The drive letter is dropped and the name taken from the root, even without a backslash:
    // "C:A.TXT" becomes "/A.TXT".
    name = '/';
    start = 2;
  }
  for (std::size_t i = start; i < dos_name.size(); ++i) {
    char c = dos_name[i] == '\\' ? '/' : upper(dos_name[i]);
    // Runs of slashes shrink to one, which also absorbs the backslash after a drive, as "/" is
    // already there.
    if (c == '/' && !name.empty() && name.back() == '/') continue;
    name.push_back(c);
  }
  // Every result thus starts with "/" or "./", which the directory and link code relies on; an
  // empty name becomes "./".
  if (name.empty() || (name[0] != '/' && name.rfind("./", 0) != 0)) name = "./" + name;
  return name;
}

void MemoryFileSystem::add(std::string_view dos_name, std::string content) {
  std::string name = normalise(dos_name);
  files[name] = std::move(content);
  // Registers each parent so that check_directory() accepts the file: "/BBS/SYS/A.DAT" adds "/BBS"
  // and "/BBS/SYS". The search starts at 1 to pass over the root slash.
  for (std::size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    directories.insert(name.substr(0, slash));
  }
}

const std::string* MemoryFileSystem::find(std::string_view dos_name) const {
  auto it = files.find(normalise(dos_name));
  return it == files.end() ? nullptr : &it->second;
}

void MemoryFileSystem::check_directory(const std::string& name) const {
  std::size_t slash = name.rfind('/');
  // A slash at 0 means the file lies in the root, where the cut would leave an empty name.
  std::string directory = slash == 0 ? "/" : name.substr(0, slash);
  if (directories.count(directory) == 0) raise_failure(failure::path_not_found, std::strerror(ENOENT), name);
}

namespace {

// A file in memory open for reading: counts what it gives, and goes on or blocks as its file says.
class MemoryFile : public ReadableFile {
 public:
  MemoryFile(MemoryFileSystem& files, std::string name, const std::string& content)
      : files_(files), name_(std::move(name)), content_(content) {
    // The destructor undoes this count, so `open_now` tells whether a reader was left open.
    files_.most_open = std::max(files_.most_open, ++files_.open_now);
    if (files_.watch) files_.watch(name_, true);
  }
  ~MemoryFile() override {
    --files_.open_now;
    if (files_.watch) files_.watch(name_, false);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::size_t read(char* buffer, std::size_t size) override {
    size = std::min(size, files_.largest_read);
    // The position can lie past the content, as in an endless file, so it is capped before the
    // subtraction, which would otherwise wrap round.
    std::size_t count = std::min(size, content_.size() - std::min(position_, content_.size()));
    std::memcpy(buffer, content_.data() + std::min(position_, content_.size()), count);
    if (count == 0) {
      // Raised only once no content is left to give; earlier reads return what there is.
      if (files_.held_open.count(name_)) throw std::logic_error("the door blocks reading " + name_);
      if (auto tail = files_.endless.find(name_); tail != files_.endless.end()) {
        count = size;
        std::memset(buffer, tail->second, count);
      }
    }
    position_ += count;
    files_.bytes_read[name_] += count;
    return count;
  }
  const std::string& looked_for() const override { return name_; }

 private:
  MemoryFileSystem& files_;
  std::string name_;
  // Refers to the string in the file map rather than a copy, so the entry must outlive this
  // reader. Adding other files is fine, as a std::map keeps its elements in place.
  const std::string& content_;
  std::size_t position_ = 0;
};

}  // namespace

namespace {

// True when a normalised name leads out of the working directory by itself: from the root or with a
// ".." step.
bool leads_out(const std::string& name) {
  return name.front() == '/' || name.find("/../") != std::string::npos || name.ends_with("/..");
}

}  // namespace

std::string MemoryFileSystem::resolve(const std::string& name, bool& outside) const {
  std::string resolved = name;
  // Once true it stays true: a link that leads out and another that leads back in still count as
  // outside.
  outside = leads_out(resolved);
  // Each hop replaces one link and starts over, because the target may itself pass through links.
  // A loop of links uses up the 40 hops and fails with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    bool replaced = false;
    // Tries ever longer prefixes, the whole name last. With "./ART" linked to "PICS",
    // "./ART/A.RIP" matches at "./ART" and becomes "./PICS/A.RIP". Starting at 2 skips the leading
    // "./".
    for (std::size_t end = resolved.find('/', 2); !replaced; end = resolved.find('/', end + 1)) {
      std::string prefix = resolved.substr(0, end);
      if (auto link = links.find(prefix); link != links.end()) {
        std::string rest = end == std::string::npos ? "" : resolved.substr(end);
        resolved = normalise(link->second) + rest;
        outside = outside || leads_out(resolved);
        replaced = true;
      }
      if (end == std::string::npos) break;
    }
    if (!replaced) return resolved;
  }
  raise_failure(failure::path_file_access, std::strerror(ELOOP), name);
}

std::unique_ptr<ReadableFile> MemoryFileSystem::open_for_reading(std::string_view dos_name) {
  bool outside = false;
  std::string name = normalise(dos_name);
  // `outside` is set but not looked at, since a plain open may lead anywhere.
  return open_resolved(resolve(name, outside), name);
}

std::unique_ptr<ReadableFile> MemoryFileSystem::open_gallery_file(std::string_view dos_name) {
  bool outside = false;
  std::string name = normalise(dos_name);
  std::string resolved = resolve(name, outside);
  // Refused before the target is looked up, so the failure is the same whether or not a file
  // exists there.
  if (outside) raise_failure(failure::file_not_found, "leads outside the gallery directory", std::string(dos_name));
  return open_resolved(resolved, name);
}

// Opens the file `name` (links resolved) that the door asked for as `as_named`.
std::unique_ptr<ReadableFile> MemoryFileSystem::open_resolved(const std::string& name, const std::string& as_named) {
  // Injected failures go by the name asked for, before links are followed, so a failure set on a
  // link's target does not strike an open through the link.
  if (auto failing = read_failures.find(as_named); failing != read_failures.end()) {
    raise_failure(failing->second, "injected failure", as_named);
  }
  if (name.back() == '/') raise_failure(failure::bad_file_name, "not a usable file name", name);
  if (auto special = not_regular.find(name); special != not_regular.end()) {
    raise_failure(failure::path_file_access, "is " + special->second + ", not a regular file", name);
  }
  // Comes before the file lookup so that a missing directory gives path_not_found and only a
  // missing file gives file_not_found.
  check_directory(name);
  auto it = files.find(name);
  if (it == files.end()) raise_failure(failure::file_not_found, std::strerror(ENOENT), name);
  return std::make_unique<MemoryFile>(*this, name, it->second);
}

void MemoryFileSystem::append_file(std::string_view dos_name, std::string_view bytes) {
  std::string name = normalise(dos_name);
  if (auto failing = append_failures.find(name); failing != append_failures.end()) {
    raise_failure(failing->second, "injected failure", name);
  }
  if (links.count(name) != 0) {
    raise_failure(failure::path_file_access, "is a symbolic link, which the door does not write through", name);
  }
  if (auto special = not_regular.find(name); special != not_regular.end()) {
    raise_failure(failure::path_file_access, "is " + special->second + ", not a regular file", name);
  }
  check_directory(name);
  // Creates the file when it is missing, though its directory must exist.
  files[name].append(bytes);
}

void MemoryFileSystem::write_gallery_file(std::string_view dos_name, std::string_view bytes, bool replace) {
  const std::string name = normalise(dos_name);
  bool outside = false;
  // Any change by resolve() means a link was on the way, so that case fails here even when its
  // target leads out; the next check catches names that lead out by themselves.
  if (resolve(name, outside) != name) {
    raise_failure(failure::path_file_access, "is a symbolic link, which the door does not write through", name);
  }
  if (outside) raise_failure(failure::file_not_found, "leads outside the gallery directory", std::string(dos_name));
  if (auto failing = write_failures.find(name); failing != write_failures.end()) {
    raise_failure(failing->second, "injected failure", name);
  }
  // `replace` permits overwriting a regular file only; a pipe or device is refused either way.
  if (not_regular.count(name) != 0 || (!replace && files.count(name) != 0)) {
    raise_failure(failure::path_file_access, "is there already, and the door writes no file over another", name);
  }
  if (directories.count(name) != 0) raise_failure(failure::path_file_access, "is a directory, not a regular file", name);
  check_directory(name);
  // The store comes after every check, so a refused write leaves the old content whole.
  files[name] = std::string(bytes);
}

bool MemoryFileSystem::normal_file_exists(std::string_view dos_name) {
  return file_kind(dos_name) == FileKind::normal;
}

FileKind MemoryFileSystem::file_kind(std::string_view dos_name) {
  bool outside = false;
  std::string name = resolve(normalise(dos_name), outside);
  if (not_regular.count(name) != 0) return FileKind::other;
  // Links were followed first, so the target's name, not the link's, must be in `hidden`; a link
  // to nothing comes out as missing.
  if (files.count(name) != 0) return hidden.count(name) != 0 ? FileKind::hidden : FileKind::normal;
  return directories.count(name) != 0 ? FileKind::directory : FileKind::missing;
}

FileKind MemoryFileSystem::gallery_file_kind(std::string_view dos_name) {
  bool outside = false;
  // Called only for `outside`; the returned name is not needed, as file_kind() resolves again.
  resolve(normalise(dos_name), outside);
  return outside ? FileKind::outside : file_kind(dos_name);
}

std::vector<std::string> MemoryFileSystem::gallery_entries() {
  std::set<std::string> names;
  auto take = [&names](const std::string& name) {
    // Keeps names directly below ".": "./A.RIP" gives "A.RIP", while "./PICS/A.RIP" has a second
    // slash and is passed over. The set sorts them and merges a name found in several maps.
    if (name.starts_with("./") && name.size() > 2 && name.find('/', 2) == std::string::npos) names.insert(name.substr(2));
  };
  for (const auto& file : files) take(file.first);
  for (const std::string& directory : directories) take(directory);
  for (const auto& link : links) take(link.first);
  for (const auto& special : not_regular) take(special.first);
  return {names.begin(), names.end()};
}

void RecordingDisplay::beep() {
  ++beeps;
  // The bell goes among the transcript lines as an entry of its own, which keeps its place in the
  // order.
  lines.emplace_back("\a");
}

// Members are built in declaration order, and many hold references to ones declared above them, so
// the clock must stay before the world, and the world before the line, waiter, keyboard and
// signals.
SimulatedPlatform::SimulatedPlatform() = default;

}  // namespace tavolen::memory
