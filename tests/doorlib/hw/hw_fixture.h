// A remote session on COM1 of a test machine, for the hardware layer's tests,
// run at both device-poll intervals.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "doorlib/internal.h"
#include "tests/support/test_machine.h"

namespace testing_support {

class RemoteSessionBase : public ::testing::Test {
 protected:
  explicit RemoteSessionBase(int poll_interval) { tm.machine().set_poll_interval(poll_interval); }

  void open(bool with_fifo = true) {
    tm.machine().uart().set_fifo_available(with_fifo);
    local = 0;
    open_comm(1);
  }

  // The modem changes CTS. The UART samples its lines as the line side moves
  // on, which the machine makes it do here, before the driver's next step.
  void set_cts(bool on) {
    tm.link().set_cts(on);
    tm.machine().uart().service();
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

// A remote session at the poll interval the test is instantiated with.
class RemoteSession : public RemoteSessionBase, public ::testing::WithParamInterface<int> {
 protected:
  RemoteSession() : RemoteSessionBase(GetParam()) {}
};

inline std::string poll_interval_case(const ::testing::TestParamInfo<int>& info) {
  return poll_interval_name(info.param);
}

// A remote session at a poll interval, with one more parameter of its own.
template <class Extra>
class RemoteSessionWith : public RemoteSessionBase,
                          public ::testing::WithParamInterface<std::tuple<int, Extra>> {
 protected:
  RemoteSessionWith() : RemoteSessionBase(std::get<0>(this->GetParam())) {}
  const Extra& extra() const { return std::get<1>(this->GetParam()); }
};

// Every poll interval with every value of `extras`, named by both.
template <class Generator>
auto at_every_poll_interval(Generator extras) {
  return ::testing::Combine(::testing::ValuesIn(kPollIntervals), extras);
}

template <class Extra>
auto poll_interval_and(std::string (*extra_name)(const Extra&)) {
  return [extra_name](const ::testing::TestParamInfo<std::tuple<int, Extra>>& info) {
    return extra_name(std::get<1>(info.param)) + "_" + poll_interval_name(std::get<0>(info.param));
  };
}

}  // namespace testing_support
