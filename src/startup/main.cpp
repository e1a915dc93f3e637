// The door's entry point: builds the real platform from the environment and runs one session.
#include <string>

#include "platform/real_platform.h"
#include "startup/start_up.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  tavolen::RealPlatform real;
  int status = tavolen::run_door(real.platform(), tail);
  real.restore_terminals();
  return status;
}
