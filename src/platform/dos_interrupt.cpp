/*
 * Copies the registers and changes only AL, so AX 3D02h returns 3DFFh.
 */
#include "platform/dos_interrupt.h"

namespace tavolen {

Registers call_dos_interrupt(const Registers& in) {
  Registers out = in;
  out.ax = static_cast<std::uint16_t>((in.ax & 0xFF00) | 0x00FF);
  return out;
}

}  // namespace tavolen
