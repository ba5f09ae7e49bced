// Tests of the machine: timer ticks, interrupt delivery, break, keyboard,
// heap, and the host's signals.
#include "pc/machine.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <vector>

#include "host/system/signal_trap.h"
#include "pc/pc.h"
#include "tests/support/drop_files.h"
#include "tests/support/test_machine.h"

namespace {

using namespace pc::uart;
using testing_support::ProgramExit;
using testing_support::TestMachine;

uint32_t bios_ticks() {
  uint32_t ticks = 0;
  for (int i = 0; i < 4; ++i) ticks |= static_cast<uint32_t>(pc::peekb(0x40, 0x6C + i)) << (8 * i);
  return ticks;
}

// Counts the timer's interrupts in `ticks`, chaining to the BIOS.
void count_ticks(int& ticks) {
  pc::InterruptHandler bios = pc::getvect(0x08);
  pc::setvect(0x08, [&ticks, bios](pc::Registers& regs) {
    ++ticks;
    bios(regs);
  });
}

TEST(Machine, TimerTicksAt18Point2HertzOverTenMinutes) {
  TestMachine tm;
  const uint32_t start = bios_ticks();
  tm.clock().advance_ns(600'000'000'000);
  pc::enable();
  // 600 s × 1193182 / 65536 = 10923.9
  EXPECT_EQ(bios_ticks() - start, 10923u);
}

TEST(Machine, BiosTickCountStartsAtTimeOfDayAndRollsOverAtMidnight) {
  TestMachine tm(host::LocalTime{1994, 3, 1, 2, 23, 59, 59, 0});
  EXPECT_EQ(bios_ticks(), 86399ULL * 1193182 / 65536);
  EXPECT_EQ(pc::peekb(0x40, 0x70), 0);
  tm.run_for(2);
  EXPECT_LT(bios_ticks(), 40u);
  EXPECT_EQ(pc::peekb(0x40, 0x70), 1);
}

TEST(Machine, HookedTimerChainsToTheBios) {
  TestMachine tm;
  int hooked = 0;
  pc::InterruptHandler bios = pc::getvect(0x08);
  pc::setvect(0x08, [&](pc::Registers& regs) {
    ++hooked;
    EXPECT_FALSE(tm.machine().cpu().interrupts_enabled());  // handlers start with IF clear
    bios(regs);
  });
  const uint32_t start = bios_ticks();
  tm.clock().advance_ns(1'000'000'000);
  pc::enable();
  EXPECT_EQ(hooked, 18);
  EXPECT_EQ(bios_ticks() - start, 18u);
}

TEST(Machine, MissedTicksAreDeliveredInOrderAtTheNextDeliveryPoint) {
  TestMachine tm;
  std::vector<uint32_t> seen;
  pc::InterruptHandler bios = pc::getvect(0x08);
  pc::setvect(0x08, [&](pc::Registers& regs) {
    bios(regs);
    seen.push_back(bios_ticks());
  });
  pc::disable();
  tm.clock().advance_ns(1'000'000'000);  // busy for a second with interrupts off
  pc::inportb(0x21);
  EXPECT_TRUE(seen.empty());
  pc::enable();
  ASSERT_EQ(seen.size(), 18u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] + 1);
}

TEST(Machine, MaskedIrqWaitsForTheMaskToOpen) {
  TestMachine tm;
  int ticks = 0;
  count_ticks(ticks);
  pc::outportb(0x21, 0x01);
  tm.clock().advance_ns(500'000'000);
  pc::enable();
  EXPECT_EQ(ticks, 0);
  pc::outportb(0x21, 0x00);
  EXPECT_EQ(ticks, 9);  // none of the half second's ticks is lost
}

TEST(Machine, UartInterruptReachesItsVectorThroughThe8259) {
  TestMachine tm;
  int received = 0;
  std::string bytes;
  pc::setvect(0x0C, [&](pc::Registers&) {
    ++received;
    while (pc::inportb(0x3F8 + kLsr) & kLsrDataReady)
      bytes.push_back(static_cast<char>(pc::inportb(0x3F8)));
    pc::outportb(0x20, 0x20);
  });
  pc::outportb(0x3F8 + kIer, kIerReceived);
  pc::outportb(0x3F8 + kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  pc::outportb(0x21, 0xEF);  // IRQ 4 only
  tm.link().send("hi");
  tm.run_until([&] { return bytes == "hi"; }, 1);
  EXPECT_EQ(bytes, "hi");
  EXPECT_GE(received, 1);
}

TEST(Machine, ComRequestStaysLatchedWhenTheLineFallsBeforeItIsTaken) {
  TestMachine tm;
  int calls = 0;
  uint8_t iir = 0;
  pc::setvect(0x0C, [&](pc::Registers&) {
    ++calls;
    iir = pc::inportb(0x3F8 + kIir);
    pc::outportb(0x20, 0x20);
  });
  pc::outportb(0x3F8 + kMcr, kMcrOut2);
  pc::outportb(0x3F8 + kIer, kIerModemStatus);
  pc::disable();
  tm.link().set_cts(false);
  pc::inportb(0x21);          // the UART sees CTS drop: a modem-status interrupt
  pc::inportb(0x3F8 + kMsr);  // read away before the processor takes it
  pc::enable();
  EXPECT_EQ(calls, 1);              // the 8259 kept the edge
  EXPECT_EQ(iir & 0x0F, kIirNone);  // and the handler finds nothing pending
}

TEST(Machine, UartAtAnotherAddressUsesItsOwnIrq) {
  TestMachine tm;
  tm.machine().add_uart_address(0x2E8, 5);
  int irq5 = 0;
  pc::setvect(0x0D, [&](pc::Registers&) {
    ++irq5;
    pc::inportb(0x2E8 + kIir);
    pc::outportb(0x20, 0x20);
  });
  pc::outportb(0x2E8 + kMcr, kMcrOut2);
  pc::outportb(0x2E8 + kIer, kIerTransmitEmpty);
  EXPECT_EQ(irq5, 1);
}

TEST(Machine, SoftwareInterruptRunsWithInterruptsOffAndRestoresThem) {
  TestMachine tm;
  bool inside = true;
  pc::setvect(0x60, [&](pc::Registers& regs) {
    inside = tm.machine().cpu().interrupts_enabled();
    regs.ax = 0x1234;
  });
  pc::Registers regs;
  pc::int86(0x60, regs);
  EXPECT_FALSE(inside);
  EXPECT_TRUE(tm.machine().cpu().interrupts_enabled());
  EXPECT_EQ(regs.ax, 0x1234);
}

TEST(Machine, ControlBreakRunsInt23AndByDefaultEndsTheProgram) {
  TestMachine tm;
  tm.console().press_ctrl_break();
  EXPECT_THROW(tm.run_for(0.2), ProgramExit);
}

TEST(Machine, HookedBreakHandlerKeepsTheProgramRunning) {
  TestMachine tm;
  int breaks = 0;
  pc::setvect(0x23, [&](pc::Registers&) { ++breaks; });
  tm.console().press_ctrl_break();
  tm.run_for(0.2);
  EXPECT_EQ(breaks, 1);
}

// A caller who closes a line without a modem has gone for good: the program
// hears of it at once, once, as of a hang-up signal, and the log says why.
TEST(Machine, ACallerWhoClosesTheLineIsACtrlBreakAtOnce) {
  testing_support::Scratch dir;
  TestMachine tm;
  tm.log_to_file("machine.log");
  int breaks = 0;
  pc::setvect(0x23, [&](pc::Registers&) { ++breaks; });
  tm.run_for(0.5);
  EXPECT_EQ(breaks, 0);
  tm.link().close_line();
  const double closed = tm.seconds();
  EXPECT_TRUE(tm.run_until([&] { return breaks > 0; }, 5));
  EXPECT_LT(tm.seconds() - closed, 0.1);
  tm.run_for(1);
  EXPECT_EQ(breaks, 1);
  EXPECT_NE(tm.log_text().find("the caller closed the line"), std::string::npos);
}

TEST(Machine, ACarrierDroppedByAModemIsNoBreak) {
  TestMachine tm;
  int breaks = 0;
  pc::setvect(0x23, [&](pc::Registers&) { ++breaks; });
  tm.link().hang_up();
  tm.run_for(6);
  EXPECT_EQ(breaks, 0);
}

TEST(Machine, KeyboardWaitsForKeysAndReportsStatus) {
  TestMachine tm;
  pc::Registers regs;
  regs.ax = 0x0100;
  pc::int86(0x16, regs);
  EXPECT_TRUE(regs.zero);
  tm.console().type(host::Key{0, 0x3F});  // F5
  tm.console().type(host::Key{'a', 0x1E});
  regs.ax = 0x0000;
  pc::int86(0x16, regs);
  EXPECT_EQ(regs.ax, 0x3F00);
  regs.ax = 0x0100;
  pc::int86(0x16, regs);
  EXPECT_FALSE(regs.zero);
  EXPECT_EQ(regs.al(), 'a');
}

TEST(Machine, HeapFailsOnRequest) {
  TestMachine tm;
  tm.machine().fail_allocations_after(1);
  void* first = pc::mem_alloc(16);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(pc::mem_alloc(16), nullptr);
  pc::mem_free(first);
}

// A block the program keeps for the whole run, however it keeps (or an
// optimiser drops) its pointer, is the machine's, and goes back at the end:
// the leak checker found one on every session of a text drop file.
TEST(Machine, BlocksTheProgramKeepsGoBackAtItsEnd) {
  TestMachine tm;
  for (size_t bytes : {59u, 128u, 4095u}) {
    EXPECT_NE(pc::mem_alloc(bytes), nullptr);
  }
  void* released = pc::mem_alloc(16);
  pc::mem_free(released);
}

TEST(Machine, ExitProgramReachesTheTerminator) {
  TestMachine tm;
  EXPECT_EQ(testing_support::exit_code_of([] { pc::exit_program(3); }), 3);
}

TEST(Machine, IdleWithNothingToDoWaitsForTheNextTick) {
  TestMachine tm;
  const double before = tm.seconds();
  pc::idle();
  EXPECT_NEAR(tm.seconds() - before, 0.0549, 0.001);
}

TEST(Machine, BiosWaitTakesExactlyTheRequestedTimeWithTicksGoingOn) {
  TestMachine tm;
  tm.machine().set_sleeps_through_ticks(true);
  const uint32_t ticks_before = bios_ticks();
  const double before = tm.seconds();
  pc::Registers regs;
  regs.ax = 0x8600;
  regs.cx = 0x001E;  // 2,000,000 microseconds
  regs.dx = 0x8480;
  pc::int86(0x15, regs);
  EXPECT_FALSE(regs.carry);
  EXPECT_NEAR(tm.seconds() - before, 2.0, 1e-6);
  EXPECT_NEAR(bios_ticks() - ticks_before, 36, 1);
}

// A loop waiting for input whose timer has nothing to do for a while sleeps
// through those ticks, where the machine sleeps through ticks at all, but
// wakes for the DOS clock's next minute; a shorter sleep is kept to as well.
TEST(Machine, IdleForTicksSleepsThroughThemUpToTheNextMinute) {
  TestMachine tm(host::LocalTime{1994, 3, 1, 2, 12, 0, 30, 0});
  int ticks = 0;
  count_ticks(ticks);
  pc::idle_for_ticks(100);  // tick by tick: one tick, as idle
  EXPECT_EQ(ticks, 1);
  tm.machine().set_sleeps_through_ticks(true);
  pc::idle_for_ticks(100);
  EXPECT_EQ(ticks, 101);
  pc::idle_for_ticks(5);
  EXPECT_EQ(ticks, 106);
  const double before = tm.seconds();
  pc::idle_for_ticks(10'000);
  EXPECT_NEAR(tm.seconds() - before, 60 - 30 - 106 * 65536.0 / 1193182, 0.056);
}

// Only a loop that knows its timer has nothing to do sleeps through ticks;
// any other halt wakes for the next one.
TEST(Machine, IdleNeverSleepsPastTheNextTick) {
  TestMachine tm;
  tm.machine().set_sleeps_through_ticks(true);
  int ticks = 0;
  count_ticks(ticks);
  pc::idle();
  EXPECT_EQ(ticks, 1);
}

TEST(Machine, TicksSleptThroughAreDeliveredTogetherAndACallersByteDoesNotWait) {
  TestMachine tm;
  tm.machine().set_sleeps_through_ticks(true);
  int ticks = 0;
  count_ticks(ticks);
  pc::idle_for_ticks(5);
  EXPECT_EQ(ticks, 5);
  std::string received;
  pc::setvect(0x0C, [&](pc::Registers&) {
    received.push_back(static_cast<char>(pc::inportb(0x3F8)));
    pc::outportb(0x20, 0x20);
  });
  pc::outportb(0x3F8 + kIer, kIerReceived);
  pc::outportb(0x3F8 + kMcr, kMcrOut2);
  tm.link().send("x");
  const double before = tm.seconds();
  pc::idle_for_ticks(100);
  EXPECT_EQ(received, "x");
  EXPECT_EQ(tm.seconds(), before);
}

// A loop that polls the UART (no interrupts enabled) sees its progress at
// once: the byte that went out, the byte that came in, a modem line that
// changed, each ends the halt without a tick passing.
TEST(Machine, TheUartMovingOnEndsAHaltAtOnce) {
  TestMachine tm;
  tm.machine().set_sleeps_through_ticks(true);
  tm.machine().set_poll_interval(64);  // the byte waits in THR for the halt
  pc::idle();
  pc::outportb(0x3F8, 'a');
  EXPECT_EQ(tm.link().output(), "");
  double before = tm.seconds();
  pc::idle_for_ticks(100);
  EXPECT_EQ(tm.seconds(), before);
  EXPECT_EQ(tm.link().output(), "a");
  EXPECT_TRUE(pc::inportb(0x3F8 + kLsr) & kLsrThrEmpty);
  tm.clock().at(tm.clock().now_ns() + 30'000'000, [&] { tm.link().set_cts(false); });
  before = tm.seconds();
  pc::idle_for_ticks(100);
  EXPECT_NEAR(tm.seconds() - before, 0.030, 1e-6);
  tm.clock().at(tm.clock().now_ns() + 20'000'000, [&] { tm.link().send("b"); });
  before = tm.seconds();
  pc::idle_for_ticks(100);
  EXPECT_NEAR(tm.seconds() - before, 0.020, 1e-6);
  EXPECT_EQ(pc::inportb(0x3F8), 'b');
}

// While the console runs the sysop's shell, the timer goes on ticking.
TEST(Machine, TheShellRunsOnTheConsoleWhileTheMachineGoesOn) {
  TestMachine tm;
  int ticks = 0;
  pc::setvect(0x08, [&ticks](pc::Registers&) {
    ++ticks;
    pc::outportb(0x20, 0x20);
  });
  tm.console().set_shell_status(3);
  tm.console().set_during_shell([&tm] { tm.clock().skip_to(tm.clock().now_ns() + 1'000'000'000); });
  EXPECT_EQ(pc::dos_system(nullptr), 3);
  EXPECT_EQ(tm.console().shells(), 1);
  EXPECT_GE(ticks, 18);
  tm.console().set_shell_status(-1);
  EXPECT_EQ(pc::dos_system("true"), -1);
}

// A signal that asks the door to end tells a console that need not wait for
// its shell to stop waiting, and is taken as a Ctrl-Break afterwards; a
// Ctrl-C typed in the shell is the shell's.
TEST(Machine, ASignalToEndWhileAShellRunsStopsTheWaitAndBreaksAfterIt) {
  struct Case {
    int signal;
    int status;
    int breaks;
  };
  for (const Case& c : {Case{SIGTERM, -1, 1}, Case{SIGHUP, -1, 1}, Case{SIGQUIT, -1, 1},
                        Case{SIGINT, 3, 0}, Case{SIGWINCH, 3, 0}}) {
    TestMachine tm;
    tm.machine().attach_signals(std::make_unique<host::SignalTrap>());
    int breaks = 0;
    pc::setvect(0x23, [&](pc::Registers&) { ++breaks; });
    tm.console().set_shell_status(3);
    // A tick passes before the machine's turn: its look at the host must
    // leave the signal to the shell's wait, and draw nothing over the shell.
    tm.console().set_during_shell([&] {
      ::raise(c.signal);
      tm.clock().advance_ns(100'000'000);
    });
    EXPECT_EQ(pc::dos_system(nullptr), c.status) << c.signal;
    tm.run_for(0.2);
    EXPECT_EQ(breaks, c.breaks) << c.signal;
    EXPECT_EQ(tm.console().redraws(), 0) << c.signal;
  }
}

// Every signal that asks a process to end is a Ctrl-Break, the door's own
// way out; the signals the door ignores do nothing, and a resize redraws the
// console whole.
TEST(Machine, SignalsEndTheSessionIgnoreOrRedrawAsTheyMean) {
  struct Case {
    int signal;
    int breaks;
    int redraws;
  };
  for (const Case& c : {Case{SIGTERM, 1, 0}, Case{SIGHUP, 1, 0}, Case{SIGINT, 1, 0},
                        Case{SIGQUIT, 1, 0}, Case{SIGUSR1, 0, 0}, Case{SIGUSR2, 0, 0},
                        Case{SIGALRM, 0, 0}, Case{SIGPIPE, 0, 0}, Case{SIGWINCH, 0, 1}}) {
    TestMachine tm;
    tm.machine().attach_signals(std::make_unique<host::SignalTrap>());
    int breaks = 0;
    pc::setvect(0x23, [&](pc::Registers&) { ++breaks; });
    ::raise(c.signal);
    tm.run_for(0.2);
    EXPECT_EQ(breaks, c.breaks) << ::strsignal(c.signal);
    EXPECT_EQ(tm.console().redraws(), c.redraws) << ::strsignal(c.signal);
  }
}

// A continue that no stop of the door's own came before (SIGSTOP, then
// SIGCONT) still finds the terminals' modes reset by the shell: the console
// takes its terminal again.
TEST(Machine, AContinueTakesTheTerminalsBack) {
  TestMachine tm;
  tm.machine().attach_signals(std::make_unique<host::SignalTrap>());
  tm.run_for(0.1);
  ::raise(SIGCONT);
  tm.run_for(0.2);
  EXPECT_EQ(tm.console().resumes(), 1);
  EXPECT_EQ(tm.console().suspends(), 0);
}

// A door asked to end does not stop on the way: it ends first. Without a
// group of its own the stop itself would be dropped, so the test looks at
// whether the terminals were given back for one.
TEST(Machine, AStopWithAnEndRequestEndsWithoutStopping) {
  EXPECT_EXIT(
      {
        ::setsid();
        TestMachine tm;
        tm.machine().attach_signals(std::make_unique<host::SignalTrap>());
        int breaks = 0;
        pc::setvect(0x23, [&](pc::Registers&) { ++breaks; });
        ::raise(SIGTERM);
        ::raise(SIGTSTP);
        tm.run_for(0.2);
        std::_Exit(breaks == 1 && tm.console().suspends() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Stopped and continued while the sysop's shell ran: once the shell is
// done the terminals are taken again, their modes set as the door wants.
TEST(Machine, AContinueDuringTheShellTakesTheTerminalsBackAfterIt) {
  TestMachine tm;
  tm.machine().attach_signals(std::make_unique<host::SignalTrap>());
  tm.console().set_shell_status(0);
  tm.console().set_during_shell([] { ::raise(SIGCONT); });
  EXPECT_EQ(pc::dos_system(nullptr), 0);
  EXPECT_EQ(tm.console().resumes(), 1);
}

}  // namespace
