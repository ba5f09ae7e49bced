// The machine's sense of time: a monotonic clock for the timer and the local
// date and time for DOS.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>

namespace host {

struct LocalTime {
  int year = 1990, month = 1, day = 1, weekday = 1;  // weekday 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The calendar fields of `time` for the C library's time functions (the
// weekday and the hundredths left out; daylight saving time unknown).
std::tm to_tm(const LocalTime& time);

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds since an arbitrary origin; never goes back.
  virtual uint64_t now_ns() const = 0;
  virtual LocalTime local_time() const = 0;
  // A virtual clock only moves when told to, so waiting means moving it.
  virtual bool is_virtual() const = 0;
  // Moves a virtual clock on to `ns`; the host's clock moves by itself.
  virtual void skip_to(uint64_t ns) { (void)ns; }
  // When (in now_ns's time) the local time next begins a minute.
  virtual uint64_t next_minute_ns() const = 0;
};

// The host's clocks: CLOCK_MONOTONIC and the local time zone.
class HostClock final : public Clock {
 public:
  uint64_t now_ns() const override;
  LocalTime local_time() const override;
  bool is_virtual() const override { return false; }
  uint64_t next_minute_ns() const override;
};

// A clock that tests set and advance by hand.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(LocalTime start = {}) : start_(start) {}
  uint64_t now_ns() const override { return now_ns_; }
  LocalTime local_time() const override;
  bool is_virtual() const override { return true; }
  // Moves on to `ns`, or to the first moment before it at which the world
  // acts, and lets it act.
  void skip_to(uint64_t ns) override;
  // Something the world does at a moment of virtual time (a key typed, a
  // line hung up): a wait that would pass that moment stops there.
  void at(uint64_t ns, std::function<void()> action) { events_.emplace(ns, std::move(action)); }
  uint64_t next_minute_ns() const override;

  void advance_ns(uint64_t ns) { now_ns_ += ns; }
  void advance_to_ns(uint64_t ns) {
    if (ns > now_ns_) now_ns_ = ns;
  }
  // Sets the wall-clock time that corresponds to now.
  void set_local_time(LocalTime at);

 private:
  LocalTime start_;
  uint64_t start_offset_ns_ = 0;  // value of now_ns_ when start_ was true
  uint64_t now_ns_ = 0;
  std::multimap<uint64_t, std::function<void()>> events_;
};

}  // namespace host
