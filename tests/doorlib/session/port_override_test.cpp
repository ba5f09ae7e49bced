// Tests of the PORT:hhhh:n argument: the UART's base address and IRQ it
// names, the arguments that are no PORT argument, and the malformed ones.
#include <gtest/gtest.h>

#include <cstdint>

#include "doorlib/door.h"
#include "tests/support/case_names.h"

namespace {

// One argument and what the parser must make of it. Result 1 means an accepted PORT argument, 0
// means no PORT argument (empty and null included), and -1 means a malformed one. base, vector and
// mask are checked only when the result is 1.
struct PortCase {
  const char* argument;
  int result;
  uint16_t base;
  uint8_t vector, mask;
};

class PortOverride : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortOverride, Parse) {
  const PortCase& c = GetParam();
  EXPECT_EQ(parse_port_override(c.argument), c.result);
  if (c.result == 1) {
    EXPECT_EQ(com_base, c.base);
    EXPECT_EQ(com_vector, c.vector);
    EXPECT_EQ(com_irq_mask, c.mask);
    EXPECT_EQ(port_override, 1);
  } else {
    EXPECT_EQ(port_override, 0);
  }
}

// IRQ n sets vector 8 + n and mask 1 << n, so IRQ 4 gives 12 and 0x10. An empty IRQ counts as 0,
// text after the digit is ignored, and the prefix matches in either case. IRQs of 8 and up are
// refused, as are bases over four hex digits.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PortOverride,
    ::testing::Values(
        PortCase{"PORT:03F8:4", 1, 0x3F8, 12, 0x10}, PortCase{"port:02e8:5", 1, 0x2E8, 13, 0x20},
        PortCase{"PORT:3e8:7", 1, 0x3E8, 15, 0x80}, PortCase{"PORT:2F8:", 1, 0x2F8, 8, 0x01},
        PortCase{"PORT:2F8:3xyz", 1, 0x2F8, 11, 0x08}, PortCase{"C:\\USERS", 0, 0, 0, 0},
        PortCase{"", 0, 0, 0, 0}, PortCase{nullptr, 0, 0, 0, 0}, PortCase{"PORT:3F8", -1, 0, 0, 0},
        PortCase{"PORT:03F8:4:1", -1, 0, 0, 0}, PortCase{"/PORT:3F8:4", -1, 0, 0, 0},
        PortCase{"PORT::4", -1, 0, 0, 0}, PortCase{"PORT:3G8:4", -1, 0, 0, 0},
        PortCase{"PORT:12345:4", -1, 0, 0, 0}, PortCase{"PORT:3F8:8", -1, 0, 0, 0},
        PortCase{"PORT:3F8:15", -1, 0, 0, 0}),
    [](const auto& info) { return testing_support::readable_name(info.param.argument); });

}  // namespace
