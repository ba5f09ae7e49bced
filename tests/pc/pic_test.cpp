// Tests of the 8259: priorities, mask and end of interrupt.
#include "pc/pic.h"

#include <gtest/gtest.h>

namespace {

// Lower IRQ numbers win, so IRQ 0 goes first. Once it is acknowledged it stays in service, which
// blocks both the waiting IRQ 4 and a fresh IRQ 0 until the non-specific EOI.
TEST(Pic, HighestPriorityFirstAndHeldUntilEndOfInterrupt) {
  pc::Pic pic;
  pic.raise(4);
  pic.raise(0);
  ASSERT_EQ(pic.deliverable(), 0);
  pic.acknowledge(0);
  EXPECT_EQ(pic.deliverable(), std::nullopt);  // IRQ 4 waits behind IRQ 0
  pic.raise(0);
  EXPECT_EQ(pic.deliverable(), std::nullopt);  // not again before its EOI
  pic.write(pc::Pic::kCommandPort, pc::Pic::kNonSpecificEoi);
  EXPECT_EQ(pic.deliverable(), 0);
  pic.acknowledge(0);
  pic.write(pc::Pic::kCommandPort, pc::Pic::kNonSpecificEoi);
  EXPECT_EQ(pic.deliverable(), 4);
}

// Mask bit 4 (0x10) holds IRQ 4 pending rather than dropping it, while withdraw removes the
// request itself.
TEST(Pic, MaskedRequestsWaitAndWithdrawnOnesVanish) {
  pc::Pic pic;
  pic.write(pc::Pic::kMaskPort, 0x10);
  EXPECT_EQ(pic.read(pc::Pic::kMaskPort), 0x10);
  pic.raise(4);
  EXPECT_EQ(pic.deliverable(), std::nullopt);
  pic.write(pc::Pic::kMaskPort, 0x00);
  EXPECT_EQ(pic.deliverable(), 4);
  pic.withdraw(4);
  EXPECT_EQ(pic.deliverable(), std::nullopt);
}

// IRQ 0 and IRQ 3 both outrank the in-service IRQ 4, so each gets through. The EOI ends only the
// highest in service, IRQ 0.
TEST(Pic, HigherPriorityNestsInsideLower) {
  pc::Pic pic;
  pic.raise(4);
  pic.acknowledge(4);
  pic.raise(0);
  EXPECT_EQ(pic.deliverable(), 0);
  pic.raise(3);
  pic.acknowledge(0);
  pic.write(pc::Pic::kCommandPort, pc::Pic::kNonSpecificEoi);  // ends IRQ 0
  EXPECT_EQ(pic.deliverable(), 3);
  EXPECT_TRUE(pic.in_service(4));
}

}  // namespace
