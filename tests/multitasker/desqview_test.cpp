/*
 * Checks how DESQview's version is worked out from two register values and how the status line
 * shows it.
 */
#include "multitasker/desqview.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "supervision/time_limit.h"

namespace tavolen {
namespace {

TEST(Desqview, VersionFromTheAnswerRegisters) {
  struct Case {
    std::uint16_t ax;
    std::uint16_t bx;
    float version;
  };
  // FF in the low byte of AX gives 0 whatever BX holds. Otherwise BX is major version and
  // hundredths: 0x022A is 2 and 42, so 2.42, and 0x0164 is 1 and 100, which carries to 2.00.
  const Case cases[] = {{0x2BFF, 0x022A, 0}, {0x00FF, 0xFFFF, 0}, {0x2B00, 0x022A, 2.42f},
                        {0x2B00, 0x0200, 2.00f}, {0x2B00, 0x0105, 1.05f}, {0x2B00, 0x0164, 2.00f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(desqview_version_from(c.ax, c.bx), c.version) << c.bx;
}

TEST(Desqview, LinuxHasNoDesqviewAndTheStatusLineShowsAFoundOne) {
  EXPECT_EQ(detect_desqview(), 0);
  fake::FakePlatform fake;
  Door door(fake.platform);
  door.state.minutes_allowed = 60;
  door.state.start_time = door.clock();
  door.state.dv_version = desqview_version_from(0x2B00, 0x022A);
  door.state.program_title = "Tavolen ";
  door.state.version_text = "v1.20 ";
  check_time_and_status(door);
  auto top = fake.display.last.row_bytes(1);
  EXPECT_EQ(std::string(top.begin() + 56, top.begin() + 65), "  DV 2.42");
}

}  // namespace
}  // namespace tavolen
