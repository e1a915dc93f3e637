// The command `tavolen --check CONFIG`: the node check over the real disk and ports.
#pragma once

namespace tavolen {

// Runs the node check for the arguments after "--check" (the configuration file, after "--fix" when the
// screens whose lines end in LF alone should get converted copies), in the working directory like the
// door, and prints its report on standard output. Returns 0 when no fault is found (notes aside), 1 when
// one is, 2 (with a usage line on standard error) for other arguments.
int run_check_command(int argc, const char* const* argv);

}  // namespace tavolen
