// Tests of the signal trap: the signals that end a process, job control and
// resizes reported as a mask, once each; the signals it ignores; a host call
// that waits interrupted by one rather than made again; and a stop as
// SIGTSTP's own, which an orphaned process group never takes.
#include "host/system/signal_trap.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/hang_guard.h"

namespace {

TEST(SignalTrap, ReportsEachSignalOnceAsAMask) {
  host::SignalTrap trap;
  ::raise(SIGTERM);
  ::raise(SIGHUP);
  ::raise(SIGHUP);
  pollfd ready{trap.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&ready, 1, 0), 1);
  EXPECT_EQ(trap.take(), host::SignalTrap::kTerminate | host::SignalTrap::kHangUp);
  EXPECT_EQ(trap.take(), 0);
  ::raise(SIGINT);
  EXPECT_EQ(trap.take(), host::SignalTrap::kInterrupt);
}

struct Caught {
  int signal_number;
  int bit;
};

// SIGQUIT ends the door as SIGTERM does (its default would dump a core,
// leaving the caller's terminal raw); a stop, a continue and a resize are
// the console's to act on.
TEST(SignalTrap, ReportsEveryTrappedSignalByItsBit) {
  using host::SignalTrap;
  host::SignalTrap trap;
  for (const Caught c :
       {Caught{SIGTERM, SignalTrap::kTerminate}, Caught{SIGHUP, SignalTrap::kHangUp},
        Caught{SIGINT, SignalTrap::kInterrupt}, Caught{SIGQUIT, SignalTrap::kQuit},
        Caught{SIGTSTP, SignalTrap::kStop}, Caught{SIGCONT, SignalTrap::kContinue},
        Caught{SIGWINCH, SignalTrap::kResize}}) {
    ::raise(c.signal_number);
    EXPECT_EQ(trap.take(), c.bit) << ::strsignal(c.signal_number);
  }
  EXPECT_EQ(SignalTrap::kEndRequests, SignalTrap::kTerminate | SignalTrap::kHangUp |
                                          SignalTrap::kInterrupt | SignalTrap::kQuit);
}

// A stop and a continue that arrive together (kill -TSTP, kill -CONT while
// the door is busy): the process must not stop after the continue, which
// nobody would send again. A continue before a stop leaves the stop.
TEST(SignalTrap, AContinueAfterAStopAnswersIt) {
  using host::SignalTrap;
  host::SignalTrap trap;
  ::raise(SIGTSTP);
  ::raise(SIGCONT);
  EXPECT_EQ(trap.take(), SignalTrap::kContinue);
  ::raise(SIGCONT);
  ::raise(SIGTSTP);
  EXPECT_EQ(trap.take(), SignalTrap::kContinue | SignalTrap::kStop);
}

// A program started with stops ignored (by a daemon without job control)
// keeps them ignored: nobody would continue it.
TEST(SignalTrap, LeavesAStopThatWasIgnoredIgnored) {
  EXPECT_EXIT(
      {
        ::signal(SIGTSTP, SIG_IGN);
        int bits = 0;
        {
          host::SignalTrap trap;
          ::raise(SIGTSTP);
          bits = trap.take();
        }
        struct sigaction after {};
        ::sigaction(SIGTSTP, nullptr, &after);
        std::_Exit(bits == 0 && after.sa_handler == SIG_IGN ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Each of these used to end the process on the spot, with the caller's
// terminal raw and the node's socket and lock left behind.
TEST(SignalTrap, IgnoresTheSignalsThatWouldEndTheProcessWithoutItsEnd) {
  EXPECT_EXIT(
      {
        host::SignalTrap trap;
        for (int signal_number : {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ}) {
          ::raise(signal_number);
        }
        std::_Exit(trap.take() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A process whose group has a parent elsewhere in its session stops, and
// goes on when continued, its trap in place again.
TEST(SignalTrap, StopsTheProcessUntilItIsContinued) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    host::SignalTrap trap;
    trap.stop_process();
    ::raise(SIGTSTP);  // trapped again: reported, not a stop
    std::_Exit((trap.take() & host::SignalTrap::kStop) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  ::kill(child, SIGCONT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// In an orphaned process group nobody could continue a stopped process: the
// kernel drops SIGTSTP there, and the process goes on at once.
TEST(SignalTrap, AStopInAnOrphanedProcessGroupDoesNotStop) {
  EXPECT_EXIT(
      {
        testing_support::HangGuard guard;
        ::setsid();
        host::SignalTrap trap;
        trap.stop_process();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A read that would wait for ever (as an open of a FIFO with no writer did)
// returns with EINTR when a signal comes, so the program can go and end.
// The signal is sent until the read returns, so it cannot come too early;
// a guard ends the child if the read is made again and again.
TEST(SignalTrap, InterruptsAHostCallThatWaits) {
  EXPECT_EXIT(
      {
        testing_support::HangGuard guard;
        host::SignalTrap trap;
        int never[2];
        if (::pipe(never) != 0) std::_Exit(2);
        std::atomic<bool> returned{false};
        const pthread_t reader = ::pthread_self();
        std::thread sender([&] {
          while (!returned) {
            ::pthread_kill(reader, SIGTERM);
            ::usleep(10'000);
          }
        });
        char byte;
        const ssize_t n = ::read(never[0], &byte, 1);
        const bool interrupted = n < 0 && errno == EINTR;
        returned = true;
        sender.join();
        std::_Exit(interrupted && trap.take() == host::SignalTrap::kTerminate ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
