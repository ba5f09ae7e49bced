// Tests of the signal trap: the signals that end a process reported as a
// mask, once each, and a host call that waits interrupted by one rather than
// made again.
#include "host/system/signal_trap.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

constexpr int kHangGuardSeconds = 10;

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

// A read that would wait for ever (as an open of a FIFO with no writer did)
// returns with EINTR when a signal comes, so the program can go and end.
// The signal is sent until the read returns, so it cannot come too early;
// an alarm ends the child if the read is made again and again.
TEST(SignalTrap, InterruptsAHostCallThatWaits) {
  EXPECT_EXIT(
      {
        ::alarm(kHangGuardSeconds);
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
