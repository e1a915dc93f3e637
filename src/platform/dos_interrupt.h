// The DOS software interrupt 21h, as far as the door uses it.
#pragma once

#include <cstdint>

namespace tavolen {

// The register record of an interrupt call.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0;
};

// Issues interrupt 21h. Linux has no DOS underneath, so the answer is what plain DOS gives for a
// function it rejects: AL = FFh, every other register as it went in.
Registers call_dos_interrupt(const Registers& in);

}  // namespace tavolen
