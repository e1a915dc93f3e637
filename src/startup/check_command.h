// The command `tavolen --check CONFIG`: the node check over the real disk and ports.
#pragma once

namespace tavolen {

// Runs the node check for the arguments after "--check" (exactly one: the configuration file), in the
// working directory like the door, and prints its report on standard output. Returns 0 when nothing is
// wrong, 1 when something is, 2 (with a usage line on standard error) for other arguments.
int run_check_command(int argc, const char* const* argv);

}  // namespace tavolen
