// Tests of the serial driver: queues, flow control both ways, Ctrl-S and
// Ctrl-K, CTS, the carrier at open and close, modem commands.
#include <gtest/gtest.h>

#include <string>

#include "tests/doorlib/hw/hw_fixture.h"

namespace {

using testing_support::RemoteSession;
using testing_support::RemoteSessionWith;

// The driver's tests, at both device-poll intervals.
class SerialDriver : public RemoteSession {};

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

TEST_P(SerialDriver, OpenProgramsTheUartAndCloseRestoresIt) {
  pc::outportb(0x3F8 + uart::kLcr, 0x1B);
  pc::outportb(0x3F8 + uart::kMcr, 0x03);
  pc::outportb(pc::Pic::kMaskPort, 0xB8);
  open();
  EXPECT_EQ(port_active, 1);
  EXPECT_EQ(fifo_present, 1);
  EXPECT_EQ(pc::inportb(0x3F8 + uart::kMcr), kMcrOnLine);
  EXPECT_EQ(pc::inportb(0x3F8 + uart::kIer), kIerIdle);
  EXPECT_EQ(pc::inportb(pc::Pic::kMaskPort), 0xA8);
  pc::outportb(pc::Pic::kMaskPort, 0x01);  // someone else's bit changes meanwhile
  close_comm();
  EXPECT_EQ(pc::inportb(0x3F8 + uart::kLcr), 0x1B);
  EXPECT_EQ(pc::inportb(0x3F8 + uart::kMcr), kMcrOnLine);  // saved after DTR was raised
  EXPECT_EQ(pc::inportb(pc::Pic::kMaskPort), 0x11);        // only the COM bit is put back
  EXPECT_FALSE(tm.machine().uart().fifo_enabled());
}

TEST_P(SerialDriver, OutputReachesTheCallerInOrder) {
  open();
  queue_string("Hello, caller\r\n");
  queue_char('!');
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "Hello, caller\r\n!");
}

TEST_P(SerialDriver, LongOutputOnASlowLineLosesAndDoublesNothing) {
  open();
  tm.link().set_bytes_per_pump(24);  // about 4800 bps at one pump a tick
  const std::string text = text_of(10'000);
  queue_string(text.c_str());
  ASSERT_TRUE(drain(120));
  EXPECT_EQ(tm.link().output(), text);
}

TEST_P(SerialDriver, LongOutputWithoutFifo) {
  open(/*with_fifo=*/false);
  EXPECT_EQ(fifo_present, 0);
  const std::string text = text_of(5000);
  queue_string(text.c_str());
  ASSERT_TRUE(drain(120));
  EXPECT_EQ(tm.link().output(), text);
}

TEST_P(SerialDriver, CallerBytesReachRqueueAndRCountIsMinusOneWhenEmpty) {
  open();
  EXPECT_EQ(r_count(), -1);
  ASSERT_TRUE(receive("abc"));
  EXPECT_EQ(r_count(), 3);
  EXPECT_EQ(take_rqueue(), "abc");
  EXPECT_EQ(r_count(), -1);
  EXPECT_EQ(rx_get(), 0);
}

TEST_P(SerialDriver, XoffAtTheFortyEighthByteAheadOfQueuedOutputAndXonAtThirtyTwo) {
  open();
  set_cts(false);  // output stays queued
  queue_string("queued");
  ASSERT_TRUE(receive(std::string(60, 'x')));
  EXPECT_EQ(rx_xoff_sent, 1);
  EXPECT_EQ(r_count(), 48);  // bytes 49 on were thrown away
  set_cts(true);
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().take_output(), "\x13queued");
  for (int i = 0; i < 15; ++i) rx_get();
  EXPECT_EQ(rx_xoff_sent, 1);
  rx_get();  // 32 left
  EXPECT_EQ(rx_xoff_sent, 0);
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "\x11");
}

// What reaches the caller, with every XON and XOFF taken out, and how many
// of each there were.
struct Received {
  std::string text;
  int xon = 0, xoff = 0;
};

Received without_flow_bytes(const std::string& output) {
  Received r;
  for (char c : output) {
    if (c == '\x11') {
      ++r.xon;
    } else if (c == '\x13') {
      ++r.xoff;
    } else {
      r.text.push_back(c);
    }
  }
  return r;
}

// A run of output leaves the FIFO with the end of its burst still in it (at
// the programs' poll interval), more is queued behind it, and then the reader
// brings RQUEUE down to 32: the XON that goes out loses none of that output.
// The table walks the length of the first run, so that the FIFO is caught at
// every fill.
class XonAfterARun : public RemoteSessionWith<int> {};

std::string run_name(const int& length) {
  return "FirstRunOf" + std::to_string(length);
}

TEST_P(XonAfterARun, LosesNoOutput) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const auto first = static_cast<size_t>(extra()), second = size_t{14};
  open();
  ASSERT_TRUE(receive(std::string(48, 'x')));
  for (int i = 0; i < 15; ++i) rx_get();  // 33 left: no XON yet
  tm.run_for(0.1);
  tm.link().take_output();
  queue_string(text.substr(0, first).c_str());
  pc::idle();
  queue_string(text.substr(first, second).c_str());
  rx_get();  // 32 left: XON
  ASSERT_EQ(rx_xoff_sent, 0);
  ASSERT_TRUE(drain());
  const Received r = without_flow_bytes(tm.link().output());
  EXPECT_EQ(r.text, text.substr(0, first + second));
  EXPECT_EQ(r.xon, 1);
  EXPECT_EQ(r.xoff, 0);
}

INSTANTIATE_TEST_SUITE_P(Fifo, XonAfterARun,
                         testing_support::at_every_poll_interval(::testing::Range(1, 16)),
                         testing_support::poll_interval_and(run_name));

// An XOFF still waiting in the queue when XON follows (the transmitter held
// by CTS) is replaced by the XON: the caller's terminal never sees XON, then
// XOFF, and stop for good.
TEST_P(SerialDriver, XonReplacesAnXoffNotYetSent) {
  open();
  set_cts(false);
  queue_string("queued");
  ASSERT_TRUE(receive(std::string(48, 'x')));
  ASSERT_EQ(rx_xoff_sent, 1);
  for (int i = 0; i < 16; ++i) rx_get();
  ASSERT_EQ(rx_xoff_sent, 0);
  set_cts(true);
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "\x11queued");
}

// The same with the transmitter held by the caller's Ctrl-S, which arrives
// right behind the byte that made the driver queue its XOFF.
TEST_P(SerialDriver, XonReplacesAnXoffHeldBackByCtrlS) {
  open();
  tm.link().set_bytes_per_pump(24);  // busy sending while the caller types
  queue_string(text_of(400).c_str());
  ASSERT_TRUE(receive(std::string(48, 'x') + "\x13"));
  ASSERT_EQ(rx_xoff_sent, 1);
  ASSERT_EQ(tx_held, 1);
  for (int i = 0; i < 16; ++i) rx_get();
  ASSERT_TRUE(receive("A"));  // releases the hold
  ASSERT_TRUE(drain());
  const Received r = without_flow_bytes(tm.link().output());
  EXPECT_EQ(r.text, text_of(400));
  EXPECT_EQ(r.xon, 1);
  EXPECT_EQ(r.xoff, 0);
}

// An XOFF already sent stays sent: the XON goes out after it.
TEST_P(SerialDriver, XonFollowsAnXoffAlreadySent) {
  open();
  ASSERT_TRUE(receive(std::string(48, 'x')));
  ASSERT_TRUE(drain());
  set_cts(false);
  queue_string("queued");
  for (int i = 0; i < 16; ++i) rx_get();
  set_cts(true);
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "\x13\x11queued");
}

TEST_P(SerialDriver, FlushingRqueueEndsTheXoff) {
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

// The byte that releases the caller's hold.
class CtrlS : public RemoteSessionWith<std::string> {};

std::string release_name(const std::string& byte) {
  return byte == "\x11" ? "CtrlQ" : "Letter" + byte;
}

TEST_P(CtrlS, HoldsOutputUntilTheNextByteWhichIsLost) {
  open();
  ASSERT_TRUE(receive("\x13"));
  queue_string("held");
  tm.run_for(1);
  EXPECT_EQ(tm.link().output(), "");
  ASSERT_TRUE(receive(extra()));
  ASSERT_TRUE(drain());
  EXPECT_EQ(tm.link().output(), "held");
  EXPECT_EQ(r_count(), -1);  // neither byte reached RQUEUE
}

INSTANTIATE_TEST_SUITE_P(ReleasedBy, CtrlS,
                         testing_support::at_every_poll_interval(
                             ::testing::Values(std::string("\x11"), std::string("A"))),
                         testing_support::poll_interval_and(release_name));

TEST_P(SerialDriver, CtrlKThrowsQueuedOutputAwayAndSetsOutputAbort) {
  open();
  set_cts(false);
  queue_string(text_of(3000).c_str());
  EXPECT_EQ(tqueue_len(), 3000);
  ASSERT_TRUE(receive("\x0B"));
  EXPECT_EQ(tqueue_len(), 0);
  EXPECT_EQ(output_abort, 1);
  EXPECT_EQ(r_count(), -1);
}

TEST_P(SerialDriver, CtrlKWhileQueueStringWaitsEndsTheString) {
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

// A caller who stops reading, or holds the output with Ctrl-S, keeps the
// queue full; an end request (a host signal becomes a Ctrl-Break) must still
// get the door out of the wait, and out of every string after it, long
// before the inactivity clock would.
enum class Stall { kLineFull, kCtrlS };

std::string stall_name(const Stall& stall) {
  return stall == Stall::kLineFull ? "LineFull" : "CtrlS";
}

class StalledLine : public RemoteSessionWith<Stall> {};

TEST_P(StalledLine, AnEndRequestWhileQueueStringWaitsEndsTheString) {
  open();
  if (extra() == Stall::kLineFull) {
    tm.link().set_bytes_per_pump(0);  // nothing leaves: the queue fills
  } else {
    ASSERT_TRUE(receive("\x13"));
  }
  bool requested = false;
  pc::InterruptHandler tick = get_vector(0x08);
  set_vector(0x08, [&](pc::Registers& regs) {
    if (!requested && tqueue_len() >= 4095) {
      tm.machine().request_break();
      requested = true;
    }
    tick(regs);
  });
  queue_string(text_of(6000).c_str());
  EXPECT_TRUE(requested);
  EXPECT_EQ(DUMP_USER, 1);
  EXPECT_EQ(keyboard_timeout, 0);
  EXPECT_LT(tm.seconds(), 2);
  const double before = tm.seconds();
  queue_string(text_of(100).c_str());
  s_putstd("more");
  EXPECT_LT(tm.seconds() - before, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Devices, StalledLine,
                         testing_support::at_every_poll_interval(::testing::Values(Stall::kLineFull,
                                                                                   Stall::kCtrlS)),
                         testing_support::poll_interval_and(stall_name));

// With the 16550A's FIFO, or as an 8250 without one.
class Cts : public RemoteSessionWith<bool> {};

std::string fifo_name(const bool& with_fifo) {
  return with_fifo ? "WithFifo" : "WithoutFifo";
}

TEST_P(Cts, DroppedAndRaisedStopsAndResumesOutput) {
  open(/*with_fifo=*/extra());
  set_cts(false);
  queue_string("waiting for CTS");
  tm.run_for(2);
  EXPECT_EQ(tm.link().output(), "");
  EXPECT_EQ(ier_shadow, kIerWaiting);
  set_cts(true);
  ASSERT_TRUE(drain(5));
  EXPECT_EQ(tm.link().output(), "waiting for CTS");
}

INSTANTIATE_TEST_SUITE_P(Uart, Cts, testing_support::at_every_poll_interval(::testing::Bool()),
                         testing_support::poll_interval_and(fifo_name));

TEST_P(SerialDriver, NoCarrierAtOpenEndsTheSessionWithoutAPort) {
  tm.link().set_dcd(false);
  open();
  EXPECT_EQ(port_active, 0);
  EXPECT_EQ(carrier_lost, 1);
  EXPECT_EQ(DUMP_USER, 1);
  EXPECT_FALSE(tm.link().dtr());
  queue_string("nobody");
  EXPECT_EQ(tqueue_len(), 0);
}

TEST_P(SerialDriver, NoStandardPortSelectsNothing) {
  local = 0;
  open_comm(5);
  EXPECT_EQ(port_active, 0);
  EXPECT_EQ(DUMP_USER, 0);
  EXPECT_EQ(carrier_lost, 0);
}

TEST_P(SerialDriver, PortOverrideUsesItsAddressAndIrq) {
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

TEST_P(SerialDriver, LocalSessionTouchesNoUart) {
  local = 1;
  open_comm(1);
  EXPECT_EQ(port_active, 0);
  queue_string("x");
  queue_char('y');
  EXPECT_EQ(tqueue_len(), 0);
  close_comm();
  EXPECT_EQ(tm.link().output(), "");
}

TEST_P(SerialDriver, CloseAfterCarrierLossDoesNotWaitAndKeepsOnlyDtrAndOut2) {
  pc::outportb(0x3F8 + uart::kMcr, 0x0F);
  open();
  set_cts(false);
  queue_string("never sent");
  carrier_lost = 1;
  const double before = tm.seconds();
  close_comm();
  EXPECT_LT(tm.seconds() - before, 0.1);
  EXPECT_EQ(pc::inportb(0x3F8 + uart::kMcr), 0x09);
}

// Output that cannot reach the caller, and how long closing waits for it:
// up to the drain's ten seconds for a caller stuck behind CTS, nothing for a
// session that must end, nor without the carrier, even before the carrier
// watch has declared it lost, since nothing more is sent without it.
enum class Stuck { kBehindCts, kBehindCtsInASessionThatMustEnd, kWithoutCarrier };

struct StuckCase {
  const char* name;
  Stuck stuck;
  double at_least, less_than;  // seconds waited
};

std::string stuck_name(const StuckCase& c) {
  return c.name;
}

class CloseWithStuckOutput : public RemoteSessionWith<StuckCase> {
 protected:
  void leave_output_that_cannot_go(Stuck stuck) {
    if (stuck == Stuck::kWithoutCarrier) {
      tm.link().hang_up();
      queue_string("for a caller who has gone");
      tm.run_for(0.1);
      ASSERT_EQ(carrier_lost, 0);
      return;
    }
    set_cts(false);
    queue_string("stuck behind CTS");
    if (stuck == Stuck::kBehindCtsInASessionThatMustEnd) DUMP_USER = 1;
  }
};

TEST_P(CloseWithStuckOutput, WaitsOnlyWhileTheOutputCanStillGo) {
  open();
  ASSERT_NO_FATAL_FAILURE(leave_output_that_cannot_go(extra().stuck));
  const double before = tm.seconds();
  close_comm();
  const double waited = tm.seconds() - before;
  EXPECT_GE(waited, extra().at_least);
  EXPECT_LT(waited, extra().less_than);
}

INSTANTIATE_TEST_SUITE_P(Devices, CloseWithStuckOutput,
                         testing_support::at_every_poll_interval(::testing::Values(
                             StuckCase{"BehindCts", Stuck::kBehindCts, 9, 12},
                             StuckCase{"BehindCtsInASessionThatMustEnd",
                                       Stuck::kBehindCtsInASessionThatMustEnd, 0, 0.1},
                             StuckCase{"WithoutCarrier", Stuck::kWithoutCarrier, 0, 0.1})),
                         testing_support::poll_interval_and(stuck_name));

TEST_P(SerialDriver, OpeningThePortTakesNoTime) {
  const double before = tm.seconds();
  open();
  EXPECT_EQ(tm.seconds(), before);
  EXPECT_EQ(port_active, 1);
}

TEST_P(SerialDriver, TransmitModemAndKeyboardTimeout) {
  open();
  EXPECT_EQ(transmit_modem("AT\r"), 0);
  tm.run_for(0.5);
  EXPECT_EQ(tm.link().take_output(), "AT\r");
  keyboard_timeout = 1;
  EXPECT_EQ(transmit_modem("ATH1\r"), 0);
  tm.run_for(0.5);
  EXPECT_EQ(tm.link().output(), "");
}

TEST_P(SerialDriver, TransmitModemTimesOutWhenTheTransmitterNeverEmpties) {
  open();
  tm.link().set_bytes_per_pump(0);
  uart_out('x');
  const double before = tm.seconds();
  EXPECT_EQ(transmit_modem("AT\r"), 1);
  EXPECT_NEAR(tm.seconds() - before, 2.2, 0.3);
}

// The transmitter's time-out takes the same machine time whether or not the
// machine sleeps through ticks: the tests step tick by tick, the programs
// sleep through them.
class TransmitterTimeout : public RemoteSessionWith<bool> {};

std::string sleep_name(const bool& sleeps) {
  return sleeps ? "SleepingThroughTicks" : "TickByTick";
}

TEST_P(TransmitterTimeout, ComesAfterTheSameTimeWhetherOrNotTheMachineSleepsThroughTicks) {
  tm.machine().set_sleeps_through_ticks(extra());
  open();
  delay(0);  // the calibration, which the first delay of a session makes, is not timed here
  tm.link().set_bytes_per_pump(0);
  uart_out('x');
  const double before = tm.seconds();
  EXPECT_EQ(transmit_modem("AT\r"), 1);
  EXPECT_NEAR(tm.seconds() - before, 2.25, 0.06);
}

INSTANTIATE_TEST_SUITE_P(Machine, TransmitterTimeout,
                         testing_support::at_every_poll_interval(::testing::Bool()),
                         testing_support::poll_interval_and(sleep_name));

TEST_P(SerialDriver, ForceOffhookDropsDtrForTwoSecondsThenSendsAth1) {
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

TEST_P(SerialDriver, ForceOffhookCostsNothingWithoutAModem) {
  open();
  tm.link().set_dsr(false);
  tm.machine().uart().service();
  const double before = tm.seconds();
  force_offhook();
  EXPECT_LT(tm.seconds() - before, 0.01);
  EXPECT_EQ(tm.link().dtr_drops(), 0);
  tm.run_for(0.5);
  EXPECT_EQ(tm.link().output(), "");
}

INSTANTIATE_TEST_SUITE_P(Devices, SerialDriver,
                         ::testing::ValuesIn(testing_support::kPollIntervals),
                         testing_support::poll_interval_case);

}  // namespace
