/*
 * Reads the host's monotonic and wall clocks, and runs a virtual clock whose local time is a start
 * time plus the nanoseconds elapsed since it was set. The virtual clock's events are kept in time
 * order, and skip_to stops at the earliest one due and runs it.
 */
#include "host/system/clock.h"

#include <ctime>

namespace host {

namespace {
constexpr uint64_t kNsPerSecond = 1'000'000'000ULL;

LocalTime from_tm(const std::tm& tm, int hundredths) {
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.weekday = tm.tm_wday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = hundredths;
  return t;
}
}  // namespace

std::tm to_tm(const LocalTime& time) {
  std::tm tm{};
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month - 1;
  tm.tm_mday = time.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  tm.tm_isdst = -1;
  return tm;
}

uint64_t HostClock::now_ns() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kNsPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}

LocalTime HostClock::local_time() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return from_tm(tm, static_cast<int>(ts.tv_nsec / 10'000'000));
}

// Time zones differ from UTC by whole minutes, so the local minute begins
// with the UTC one.
uint64_t HostClock::next_minute_ns() const {
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  // tv_sec % 60 counts the time past the UTC minute: at 12:00:45.5 that is 45.5 s, so the next
  // minute begins 14.5 s after now_ns.
  const uint64_t into_minute =
      static_cast<uint64_t>(real.tv_sec % 60) * kNsPerSecond + static_cast<uint64_t>(real.tv_nsec);
  return now_ns() + 60 * kNsPerSecond - into_minute;
}

uint64_t VirtualClock::next_minute_ns() const {
  const LocalTime now = local_time();
  // The elapsed nanoseconds below a hundredth, which local_time drops, are added back so that the
  // boundary falls exactly on the minute.
  const uint64_t into_minute = static_cast<uint64_t>(now.second) * kNsPerSecond +
                               static_cast<uint64_t>(now.hundredths) * 10'000'000 +
                               (now_ns_ - start_offset_ns_) % 10'000'000;
  return now_ns_ + 60 * kNsPerSecond - into_minute;
}

LocalTime VirtualClock::local_time() const {
  // Calendar arithmetic in UTC, so that no time zone shifts the result.
  std::tm tm = to_tm(start_);
  const uint64_t elapsed_ns = now_ns_ - start_offset_ns_;
  const uint64_t centis = elapsed_ns / 10'000'000 + static_cast<uint64_t>(start_.hundredths);
  // Whole seconds go to the calendar, the rest stays as hundredths: a start of 10:00:59.90 plus 15
  // hundredths elapsed gives centis 105, so 10:01:00.05.
  time_t t = timegm(&tm) + static_cast<time_t>(centis / 100);
  std::tm out{};
  gmtime_r(&t, &out);
  return from_tm(out, static_cast<int>(centis % 100));
}

void VirtualClock::skip_to(uint64_t ns) {
  if (events_.empty() || events_.begin()->first > ns) {
    advance_to_ns(ns);
    return;
  }
  const auto first = events_.begin();
  advance_to_ns(first->first);
  // The action is taken out and its entry erased before it runs, so that an action that moves the
  // clock again does not meet its own event still queued.
  const std::function<void()> action = std::move(first->second);
  events_.erase(first);
  action();
}

void VirtualClock::set_local_time(LocalTime at) {
  start_ = at;
  start_offset_ns_ = now_ns_;
}

}  // namespace host
