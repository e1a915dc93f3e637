// The console model and the transcript painter alone, with no session around them (see console_run.h).
#include "console_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_console_run(tavolen::fuzz::InputReader(data, size), false);
  return 0;
}
