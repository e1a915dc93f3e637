// Asking the caller's terminal whether it speaks RIPscrip.
#pragma once

#include <string_view>

#include "session/door.h"

namespace tavolen {

// A burst of answer bytes counts when, compared as unsigned text, it lies above the text of code 31
// and below the text of code 145: in effect when it starts with a printable character.
bool burst_accepted(std::string_view burst);

// Sends the RIPscrip query and sets rip_capable once the joined answer begins with "RIPSCRIP"; gives
// up two whole seconds after it began. A local session is not asked.
void rip_capability_test(Door& door);

}  // namespace tavolen
