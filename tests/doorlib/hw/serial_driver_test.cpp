// Tests of the serial driver: queues, flow control both ways, Ctrl-S and
// Ctrl-K, CTS, the carrier at open and close, modem commands.
#include <gtest/gtest.h>

#include <string>

#include "tests/doorlib/hw/hw_fixture.h"

namespace {

using testing_support::RemoteSession;

std::string text_of(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('!' + (i * 7) % 90));
  return s;
}

std::string take_rqueue() {
  std::string s;
  while (r_count() != -1) s.push_back(static_cast<char>(rx_get()));
  return s;
}

TEST_F(RemoteSession, OpenProgramsTheUartAndCloseRestoresIt) {
  pc::outportb(0x3F8 + kUartLcr, 0x1B);
  pc::outportb(0x3F8 + kUartMcr, 0x03);
  pc::outportb(kPicMask, 0xB8);
  open();
  EXPECT_EQ(port_active, 1);
  EXPECT_EQ(fifo_present, 1);
  EXPECT_EQ(pc::inportb(0x3F8 + kUartMcr), kMcrOnLine);
  EXPECT_EQ(pc::inportb(0x3F8 + kUartIer), kIerIdle);
  EXPECT_EQ(pc::inportb(kPicMask), 0xA8);
  pc::outportb(kPicMask, 0x01);  // someone else's bit changes meanwhile
  close_comm();
  EXPECT_EQ(pc::inportb(0x3F8 + kUartLcr), 0x1B);
  EXPECT_EQ(pc::inportb(0x3F8 + kUartMcr), kMcrOnLine);  // saved after DTR was raised
  EXPECT_EQ(pc::inportb(kPicMask), 0x11);                // only the COM bit is put back
  EXPECT_FALSE(tm.machine().uart().fifo_enabled());
}

TEST_F(RemoteSession, OutputReachesTheCallerInOrder) {
  open();
  queue_string("Hello, caller\r\n");
  queue_char('!');
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "Hello, caller\r\n!");
}

TEST_F(RemoteSession, LongOutputOnASlowLineLosesAndDoublesNothing) {
  open();
  tm.link().set_bytes_per_pump(24);  // about 4800 bps at one pump a tick
  const std::string text = text_of(10'000);
  queue_string(text.c_str());
  ASSERT_TRUE(drain(120));
  EXPECT_EQ(tm.link().output(), text);
}

TEST_F(RemoteSession, LongOutputWithoutFifo) {
  open(/*with_fifo=*/false);
  EXPECT_EQ(fifo_present, 0);
  const std::string text = text_of(5000);
  queue_string(text.c_str());
  ASSERT_TRUE(drain(120));
  EXPECT_EQ(tm.link().output(), text);
}

TEST_F(RemoteSession, CallerBytesReachRqueueAndRCountIsMinusOneWhenEmpty) {
  open();
  EXPECT_EQ(r_count(), -1);
  ASSERT_TRUE(receive("abc"));
  EXPECT_EQ(r_count(), 3);
  EXPECT_EQ(take_rqueue(), "abc");
  EXPECT_EQ(r_count(), -1);
  EXPECT_EQ(rx_get(), 0);
}

TEST_F(RemoteSession, XoffAtTheFortyEighthByteAheadOfQueuedOutputAndXonAtThirtyTwo) {
  open();
  tm.link().set_cts(false);  // output stays queued
  queue_string("queued");
  ASSERT_TRUE(receive(std::string(60, 'x')));
  EXPECT_EQ(rx_xoff_sent, 1);
  EXPECT_EQ(r_count(), 48);  // bytes 49 on were thrown away
  tm.link().set_cts(true);
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().take_output(), "\x13queued");
  for (int i = 0; i < 15; ++i) rx_get();
  EXPECT_EQ(rx_xoff_sent, 1);
  rx_get();  // 32 left
  EXPECT_EQ(rx_xoff_sent, 0);
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "\x11");
}

TEST_F(RemoteSession, FlushingRqueueEndsTheXoff) {
  open();
  ASSERT_TRUE(receive(std::string(50, 'x')));
  ASSERT_EQ(rx_xoff_sent, 1);
  flush_RQUEUE();
  EXPECT_EQ(rx_xoff_sent, 0);
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "\x13\x11");
  ASSERT_TRUE(receive("y"));
  EXPECT_EQ(take_rqueue(), "y");
}

class CtrlS : public RemoteSession, public ::testing::WithParamInterface<std::string> {};

TEST_P(CtrlS, HoldsOutputUntilTheNextByteWhichIsLost) {
  open();
  ASSERT_TRUE(receive("\x13"));
  queue_string("held");
  tm.run_for(1);
  EXPECT_EQ(tm.link().output(), "");
  ASSERT_TRUE(receive(GetParam()));
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "held");
  EXPECT_EQ(r_count(), -1);  // neither byte reached RQUEUE
}

INSTANTIATE_TEST_SUITE_P(ReleasedBy, CtrlS, ::testing::Values("\x11", "A"));

TEST_F(RemoteSession, CtrlKThrowsQueuedOutputAwayAndSetsOutputAbort) {
  open();
  tm.link().set_cts(false);
  queue_string(text_of(3000).c_str());
  EXPECT_EQ(tqueue_len(), 3000);
  ASSERT_TRUE(receive("\x0B"));
  EXPECT_EQ(tqueue_len(), 0);
  EXPECT_EQ(output_abort, 1);
  EXPECT_EQ(r_count(), -1);
}

TEST_F(RemoteSession, CtrlKWhileQueueStringWaitsEndsTheString) {
  open();
  tm.link().set_bytes_per_pump(0);  // nothing leaves: the queue fills
  bool sent_k = false;
  pc::InterruptHandler tick = get_vector(0x08);
  set_vector(0x08, [&](pc::Registers& regs) {
    if (!sent_k && tqueue_len() >= 4095) {
      tm.link().send("\x0B");  // the caller gives up on the listing
      sent_k = true;
    }
    tick(regs);
  });
  queue_string(text_of(6000).c_str());
  EXPECT_TRUE(sent_k);
  EXPECT_LT(tqueue_len(), 2000);  // only what followed the Ctrl-K
  EXPECT_EQ(output_abort, 1);     // kept for the file display
}

class Cts : public RemoteSession, public ::testing::WithParamInterface<bool> {};

TEST_P(Cts, DroppedAndRaisedStopsAndResumesOutput) {
  open(/*with_fifo=*/GetParam());
  tm.link().set_cts(false);
  queue_string("waiting for CTS");
  tm.run_for(2);
  EXPECT_EQ(tm.link().output(), "");
  EXPECT_EQ(ier_shadow, kIerWaiting);
  tm.link().set_cts(true);
  ASSERT_TRUE(drain(5));
  EXPECT_EQ(tm.link().output(), "waiting for CTS");
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutFifo, Cts, ::testing::Bool());

TEST_F(RemoteSession, NoCarrierAtOpenEndsTheSessionWithoutAPort) {
  tm.link().set_dcd(false);
  open();
  EXPECT_EQ(port_active, 0);
  EXPECT_EQ(carrier_lost, 1);
  EXPECT_EQ(DUMP_USER, 1);
  EXPECT_FALSE(tm.link().dtr());
  queue_string("nobody");
  EXPECT_EQ(tqueue_len(), 0);
}

TEST_F(RemoteSession, NoStandardPortSelectsNothing) {
  local = 0;
  open_comm(5);
  EXPECT_EQ(port_active, 0);
  EXPECT_EQ(DUMP_USER, 0);
  EXPECT_EQ(carrier_lost, 0);
}

TEST_F(RemoteSession, PortOverrideUsesItsAddressAndIrq) {
  tm.machine().add_uart_address(0x2E8, 5);
  port_override = 1;
  com_base = 0x2E8;
  com_vector = 13;
  com_irq_mask = 0x20;
  open();
  EXPECT_EQ(port_active, 1);
  queue_string("via IRQ 5");
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "via IRQ 5");
}

TEST_F(RemoteSession, LocalSessionTouchesNoUart) {
  local = 1;
  open_comm(1);
  EXPECT_EQ(port_active, 0);
  queue_string("x");
  queue_char('y');
  EXPECT_EQ(tqueue_len(), 0);
  close_comm();
  EXPECT_EQ(tm.link().output(), "");
}

TEST_F(RemoteSession, CloseAfterCarrierLossDoesNotWaitAndKeepsOnlyDtrAndOut2) {
  pc::outportb(0x3F8 + kUartMcr, 0x0F);
  open();
  tm.link().set_cts(false);
  queue_string("never sent");
  carrier_lost = 1;
  const double before = tm.seconds();
  close_comm();
  EXPECT_LT(tm.seconds() - before, 0.1);
  EXPECT_EQ(pc::inportb(0x3F8 + kUartMcr), 0x09);
}

TEST_F(RemoteSession, CloseDrainsButGivesUpOnAStuckCaller) {
  open();
  tm.link().set_cts(false);
  queue_string("stuck behind CTS");
  const double before = tm.seconds();
  close_comm();
  const double waited = tm.seconds() - before;
  EXPECT_GT(waited, 9);
  EXPECT_LT(waited, 12);
}

TEST_F(RemoteSession, TransmitModemAndKeyboardTimeout) {
  open();
  EXPECT_EQ(transmit_modem("AT\r"), 0);
  tm.run_for(0.5);
  EXPECT_EQ(tm.link().take_output(), "AT\r");
  keyboard_timeout = 1;
  EXPECT_EQ(transmit_modem("ATH1\r"), 0);
  tm.run_for(0.5);
  EXPECT_EQ(tm.link().output(), "");
}

TEST_F(RemoteSession, TransmitModemTimesOutWhenTheTransmitterNeverEmpties) {
  open();
  tm.link().set_bytes_per_pump(0);
  uart_out('x');
  const double before = tm.seconds();
  EXPECT_EQ(transmit_modem("AT\r"), 1);
  EXPECT_NEAR(tm.seconds() - before, 2.2, 0.3);
}

TEST_F(RemoteSession, ForceOffhookDropsDtrForTwoSecondsThenSendsAth1) {
  open();
  double dropped_at = -1, raised_at = -1;
  pc::InterruptHandler tick = get_vector(0x08);
  set_vector(0x08, [&](pc::Registers& regs) {
    if (!tm.link().dtr() && dropped_at < 0) dropped_at = tm.seconds();
    if (tm.link().dtr() && dropped_at >= 0 && raised_at < 0) raised_at = tm.seconds();
    tick(regs);
  });
  force_offhook();
  EXPECT_EQ(tm.link().dtr_drops(), 1);
  EXPECT_NEAR(raised_at - dropped_at, 2.0, 0.1);
  tm.run_for(0.5);
  EXPECT_EQ(tm.link().output(), "ATH1\r");
}

}  // namespace
