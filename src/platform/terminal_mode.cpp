/*
 * Derives raw terminal settings and keeps the process-wide list of restores. A caller registers a
 * restore and can drop it again by its ticket; what is still listed runs at exit. The list has no
 * lock, so calls from two threads must not overlap.
 */
#include "platform/terminal_mode.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace tavolen {

namespace {

// The restores still to run, oldest first.
struct Restore {
  int ticket;
  std::function<void()> run;
};

std::vector<Restore>& pending_restores() {
  static std::vector<Restore> restores;
  return restores;
}

}  // namespace

termios raw_termios(const termios& found, bool rts_cts) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP);
  raw.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF);
  raw.c_iflag &= ~static_cast<tcflag_t>(IMAXBEL | IUTF8);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_lflag &= ~static_cast<tcflag_t>(NOFLSH | TOSTOP | ECHOCTL | ECHOKE);
  raw.c_cflag |= CREAD;
  if (rts_cts) raw.c_cflag |= CRTSCTS;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

int remember_restore(std::function<void()> restore) {
  static int next_ticket = 0;
  static bool registered = false;
  pending_restores();  // made before atexit() so that it outlives the safety net
  // A failed atexit() leaves this false, so the next call tries again.
  if (!registered) registered = std::atexit(restore_all_terminals) == 0;
  // Tickets start at 1, so 0 never names a restore.
  pending_restores().push_back({++next_ticket, std::move(restore)});
  return next_ticket;
}

void forget_restore(int ticket) {
  std::erase_if(pending_restores(), [ticket](const Restore& r) { return r.ticket == ticket; });
}

void restore_all_terminals() {
  std::vector<Restore>& restores = pending_restores();
  while (!restores.empty()) {
    // Taken off the list before it runs, so a restore that itself calls forget_restore() or
    // remember_restore() cannot upset the loop or run twice.
    std::function<void()> run = std::move(restores.back().run);
    restores.pop_back();
    run();
  }
}

}  // namespace tavolen
