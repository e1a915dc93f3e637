// Raw mode for the terminals the door takes over, and the list of what must be put back at exit.
#pragma once

#include <termios.h>

#include <functional>

namespace tavolen {

// `found` made raw for an 8-bit clean binary line, flag by flag: no input translation, stripping,
// parity marking, break signals or software flow control; no output processing; no echo, canonical
// input, signal keys or extensions; the receiver on; one byte satisfies a read at once. The speed,
// the character size, parity and stop bits stay as found; RTS/CTS handshake added when `rts_cts`, else left as found.
termios raw_termios(const termios& found, bool rts_cts);

// Registers `restore` to run once at the next restore_all_terminals(); returns its ticket.
int remember_restore(std::function<void()> restore);
// Drops the restore of `ticket` without running it (it ran already, or is no longer needed).
void forget_restore(int ticket);
// Runs every registered restore, newest first, and forgets them; running it again does nothing.
// Registered with atexit() at the first remember_restore(), as a safety net for every way out.
void restore_all_terminals();

}  // namespace tavolen
