// A remote session on COM1 of a test machine, for the hardware layer's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "doorlib/hw/hw.h"
#include "tests/support/test_machine.h"

namespace testing_support {

class RemoteSession : public ::testing::Test {
 protected:
  void open(bool with_fifo = true) {
    tm.machine().uart().set_fifo_available(with_fifo);
    local = 0;
    open_comm(1);
  }

  // Runs the machine until everything queued has reached the caller.
  bool drain(double max_seconds = 60) {
    return tm.run_until(
        [] {
          return tqueue_len() == 0 && tx_busy == 0 && pc::machine().uart().transmitter_empty();
        },
        max_seconds);
  }

  // Runs the machine until the caller's bytes have reached RQUEUE.
  bool receive(const std::string& bytes, double max_seconds = 5) {
    tm.link().send(bytes);
    return tm.run_until(
        [this] { return tm.link().readable() == 0 && tm.machine().uart().receiver_empty(); },
        max_seconds);
  }

  // Keeps the inactivity clock from ending the session while time passes.
  void run_active(double seconds) {
    for (double done = 0; done < seconds; done += 30) {
      reset_idle();
      tm.run_for(std::min(30.0, seconds - done));
    }
  }

  TestMachine tm;
};

}  // namespace testing_support
