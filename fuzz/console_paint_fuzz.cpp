// The console model with both painters, the curses one on a terminal of 80 by 25 that writes into a
// file (see console_run.h); slower than the model alone, so a target of its own.
#include "console_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_console_run(tavolen::fuzz::InputReader(data, size), true);
  return 0;
}
