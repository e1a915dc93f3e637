// Asking whether the door runs under the DESQview multitasker, and which version.
#pragma once

#include <cstdint>

namespace tavolen {

// The version DESQview's answer registers give (major + minor / 100), 0 when AL says it is absent.
float desqview_version_from(std::uint16_t ax, std::uint16_t bx);

// Asks DOS with the DESQview installation check and returns the version, 0 when DESQview is absent.
float detect_desqview();

}  // namespace tavolen
