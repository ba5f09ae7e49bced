// A remote session on a test machine for the caller I/O tests: what the
// caller receives is read from the scripted link.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "doorlib/door.h"
#include "pc/pc.h"
#include "tests/support/test_machine.h"

namespace testing_support {

class CallerIo : public ::testing::Test {
 protected:
  CallerIo() {
    local = 0;
    display = 1;
    graphics = 1;
    min_left = 60;
    tm.link().set_obeys_xoff(true);
    open_comm(1);
    set_clock_texts(system_time_HHMMSS, todays_date_MMDDYY);
    tm.link().take_output();
    // A caller who types at a human pace: a few keys a tick.
    pc::InterruptHandler tick = get_vector(0x08);
    set_vector(0x08, [this, tick](pc::Registers& regs) {
      tm.link().send(slow_keys_.substr(0, 4));
      slow_keys_.erase(0, std::min<size_t>(4, slow_keys_.size()));
      tick(regs);
    });
  }

  // Everything sent to the caller since the last call.
  std::string caller() {
    tm.run_until(
        [] {
          return tqueue_len() == 0 && tx_busy == 0 && pc::machine().uart().transmitter_empty();
        },
        30);
    return tm.link().take_output();
  }

  // Types as the caller, then runs `action` (which reads the input).
  void type(const std::string& keys) { tm.link().send(keys); }
  void type_slowly(const std::string& keys) { slow_keys_ += keys; }

  std::string screen_row(int row) { return tm.row_text(row); }

  TestMachine tm;
  std::string slow_keys_;
};

}  // namespace testing_support
