// Tests of the 16550A UART: registers, interrupt sources and the line side.
#include "pc/uart.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_link.h"

namespace {

using namespace pc::uart;
using testing_support::ScriptedLink;

struct UartFixture : ::testing::Test {
  // The UART's interrupt callback gets the fixture as its context pointer and records the output
  // line level in irq_level.
  UartFixture()
      : uart([](void* self, bool level) { static_cast<UartFixture*>(self)->irq_level = level; },
             this) {
    uart.attach(&link);
  }

  // The FIFO control register shares the IIR's address. Its top two bits, 0xC0, pick the trigger
  // level.
  void enable_fifo() { uart.write(kIir, kFcrEnable | 0xC0); }  // trigger level 14

  ScriptedLink link;
  pc::Uart uart;
  bool irq_level = false;
};

// With every source enabled and pending at once, each IIR read reports only the highest one. Each
// source is cleared by its own action: an LSR read, a data read, the IIR read itself or an MSR
// read. The line drops once none remain.
TEST_F(UartFixture, IirReportsSourcesByPriorityWithoutFifo) {
  uart.write(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  uart.write(kIer, kIerReceived | kIerTransmitEmpty | kIerLineStatus | kIerModemStatus);
  link.send("x");
  // CTS starts high, so dropping it sets delta-CTS at the next service.
  link.set_cts(false);
  uart.service();
  uart.line_error(kLsrFraming);

  // Line status, received data, transmitter empty, modem status, none.
  EXPECT_EQ(uart.read(kIir), kIirLineStatus);
  EXPECT_EQ(uart.read(kLsr) & kLsrErrors, kLsrFraming);
  EXPECT_EQ(uart.read(kIir), kIirReceived);
  EXPECT_EQ(uart.read(kData), 'x');
  EXPECT_EQ(uart.read(kIir), kIirTransmitEmpty);  // reading it clears it
  EXPECT_EQ(uart.read(kIir), kIirModemStatus);
  EXPECT_EQ(uart.read(kMsr) & kMsrDeltaCts, kMsrDeltaCts);
  EXPECT_EQ(uart.read(kIir), kIirNone);
  EXPECT_FALSE(irq_level);
}

// Enabling the THR-empty source while the holding register is already empty raises the line at
// once. The IIR read that reports it then clears it.
TEST_F(UartFixture, ThreInterruptWhenEnabledWhileAlreadyEmpty) {
  uart.write(kMcr, kMcrOut2);
  uart.write(kIer, kIerReceived);
  EXPECT_EQ(uart.read(kIir), kIirNone);
  uart.write(kIer, kIerReceived | kIerTransmitEmpty);
  EXPECT_TRUE(irq_level);
  EXPECT_EQ(uart.read(kIir), kIirTransmitEmpty);
  EXPECT_FALSE(irq_level);
}

// Writing a byte fills the THR and withdraws the interrupt. Service hands the byte to the link,
// which empties the THR and raises the interrupt again.
TEST_F(UartFixture, ThreInterruptWhenTheLinkTakesTheByte) {
  uart.write(kMcr, kMcrOut2);
  uart.write(kIer, kIerTransmitEmpty);
  EXPECT_EQ(uart.read(kIir), kIirTransmitEmpty);
  uart.write(kData, 'A');
  EXPECT_EQ(uart.read(kLsr) & kLsrThrEmpty, 0);
  EXPECT_EQ(uart.read(kIir), kIirNone);
  uart.service();
  EXPECT_EQ(link.output(), "A");
  EXPECT_NE(uart.read(kLsr) & (kLsrThrEmpty | kLsrTransmitterEmpty), 0);
  EXPECT_EQ(uart.read(kIir), kIirTransmitEmpty);
}

// The THR-empty source is pending throughout, but the line follows MCR OUT2. An MCR write without
// OUT2 lowers it again.
TEST_F(UartFixture, Out2GatesTheInterruptLine) {
  uart.write(kIer, kIerTransmitEmpty);
  EXPECT_FALSE(irq_level);
  uart.write(kMcr, kMcrOut2);
  EXPECT_TRUE(irq_level);
  uart.write(kMcr, kMcrDtr);
  EXPECT_FALSE(irq_level);
}

TEST_F(UartFixture, ModemControlReachesTheLink) {
  uart.write(kMcr, 0);
  EXPECT_FALSE(link.dtr());
  EXPECT_FALSE(link.rts());
  uart.write(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_TRUE(link.dtr());
  EXPECT_TRUE(link.rts());
  EXPECT_EQ(uart.read(kMcr), kMcrDtr | kMcrRts | kMcrOut2);
}

// Reading clears the LSR error bits and the MSR delta bits. RI rising and then falling gives the
// trailing-edge bit, and DCD falling gives delta-DCD. CTS keeps its default high.
TEST_F(UartFixture, ReadSideEffectsOfLsrAndMsr) {
  uart.line_error(kLsrOverrun | kLsrBreak);
  EXPECT_EQ(uart.read(kLsr) & kLsrErrors, kLsrOverrun | kLsrBreak);
  EXPECT_EQ(uart.read(kLsr) & kLsrErrors, 0);

  link.set_dcd(false);
  link.set_ri(true);
  uart.service();
  link.set_ri(false);
  uart.service();
  const uint8_t msr = uart.read(kMsr);
  EXPECT_EQ(msr & kMsrDeltas, kMsrDeltaDcd | kMsrTrailingRi);
  EXPECT_EQ(msr & kMsrDcd, 0);
  EXPECT_EQ(msr & kMsrCts, kMsrCts);
  EXPECT_EQ(uart.read(kMsr) & kMsrDeltas, 0);
}

TEST_F(UartFixture, WithoutFifoTheReceiverHoldsOneByte) {
  link.send("abc");
  uart.service();
  EXPECT_EQ(link.readable(), 2u);  // the link keeps what the UART cannot hold
  EXPECT_EQ(uart.read(kData), 'a');
  uart.service();
  EXPECT_EQ(uart.read(kData), 'b');
  EXPECT_EQ(uart.read(kLsr) & kLsrDataReady, 0);
}

// Trace: of 20 bytes, 16 fill the FIFO, which reaches the trigger of 14. After three reads, 13 are
// left and nothing is raised. A refill to 16 leaves one byte on the link, three more reads leave
// 13, and service adds the last byte to make 14. With the link empty, 13 bytes waiting raise the
// time-out instead.
TEST_F(UartFixture, FifoTriggerLevelAndCharacterTimeout) {
  enable_fifo();
  uart.write(kMcr, kMcrOut2);
  uart.write(kIer, kIerReceived);
  EXPECT_EQ(uart.read(kIir) & kIirFifoEnabled, kIirFifoEnabled);

  link.send(std::string(20, 'z'));
  uart.service();
  EXPECT_EQ(link.readable(), 4u);  // 16 in the FIFO
  EXPECT_EQ(uart.read(kIir) & 0x0F, kIirReceived);
  for (int i = 0; i < 3; ++i) uart.read(kData);  // 13 left: below the trigger
  EXPECT_EQ(uart.read(kIir) & 0x0F, kIirNone);
  uart.service();  // 16 again; the link still has a byte, so no time-out
  for (int i = 0; i < 3; ++i) uart.read(kData);
  uart.service();  // 14, the link is empty
  EXPECT_EQ(uart.read(kIir) & 0x0F, kIirReceived);
  uart.read(kData);
  EXPECT_EQ(uart.read(kIir) & 0x0F, kIirNone);
  uart.service();  // 13 and nothing more to come: the character time-out
  EXPECT_EQ(uart.read(kIir) & 0x0F, kIirTimeout);
  uart.read(kData);
  EXPECT_EQ(uart.read(kIir) & 0x0F, kIirNone);  // reading ends the time-out
}

// All 20 writes come before any service, so the FIFO fills first. One service then drains it all
// to the link.
TEST_F(UartFixture, FifoTransmitsUpToSixteenBytesPerService) {
  enable_fifo();
  for (int i = 0; i < 20; ++i) uart.write(kData, static_cast<uint8_t>('a' + i));
  uart.service();
  EXPECT_EQ(link.output(), "abcdefghijklmnop");  // 16: the rest overran the FIFO
}

// With DLAB set, the data and IER addresses reach the divisor latch's low and high bytes: 0x30 and
// 0x00 give divisor 0x30. Clearing DLAB restores the data register.
TEST_F(UartFixture, DlabSelectsTheDivisorAndLcrIsKept) {
  uart.write(kLcr, kLcrDlab | 0x03);
  uart.write(kData, 0x30);
  uart.write(kIer, 0x00);
  EXPECT_EQ(uart.divisor(), 0x30);
  EXPECT_EQ(uart.read(kData), 0x30);
  uart.write(kLcr, 0x03);
  EXPECT_EQ(uart.read(kLcr), 0x03);
  uart.write(kScratch, 0x5A);
  EXPECT_EQ(uart.read(kScratch), 0x5A);
}

TEST_F(UartFixture, SlowLinkHoldsTheTransmitter) {
  // A link that takes zero bytes per pump leaves the byte in the THR with THR-empty clear until it
  // takes bytes again.
  link.set_bytes_per_pump(0);
  uart.write(kData, 'q');
  uart.service();
  EXPECT_EQ(link.output(), "");
  EXPECT_EQ(uart.read(kLsr) & kLsrThrEmpty, 0);
  link.set_bytes_per_pump(1);
  uart.service();
  EXPECT_EQ(link.output(), "q");
}

}  // namespace
