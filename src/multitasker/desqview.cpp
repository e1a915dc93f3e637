#include "multitasker/desqview.h"

#include "platform/dos_interrupt.h"

namespace tavolen {

float desqview_version_from(std::uint16_t ax, std::uint16_t bx) {
  if ((ax & 0x00FF) == 0x00FF) return 0;
  // The high part is taken as a signed 16-bit value, as the PC's integer arithmetic does.
  double major = static_cast<std::int16_t>(bx & 0xFF00) / 256.0;
  double minor = (bx & 0x00FF) / 100.0;
  return static_cast<float>(major + minor);
}

float detect_desqview() {
  Registers in;
  in.ax = 0x2B01;  // set date: DESQview answers instead of DOS
  in.cx = 0x4445;  // "DE"
  in.dx = 0x5351;  // "SQ"
  Registers out = call_dos_interrupt(in);
  return desqview_version_from(out.ax, out.bx);
}

}  // namespace tavolen
