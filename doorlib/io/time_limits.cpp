// The caller's time: minutes used and left from the DOS clock, the end of
// the session when they run out, the minutes written back for the BBS, and
// the cut before a scheduled event that may not wait.
#include <cstdio>
#include <cstring>

#include "doorlib/internal.h"

namespace {

constexpr int kColonSearch = 6;

bool pcboard_14_layout() {
  return PCB == 1 && PCB12 == 0 && line_dropfile == 0;
}

int wrap_day(int minutes) {
  return minutes < 0 ? minutes + kMinutesPerDay : minutes;
}

// A decimal number: leading blanks, then digits up to the first other
// character, at most `limit` characters in all.
int leading_number(const char* text, int limit) {
  int i = 0;
  while (i < limit && text[i] == ' ') ++i;
  int value = 0;
  while (i < limit && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  return value;
}

pc::Registers dos_call(uint16_t ax) {
  pc::Registers regs;
  regs.ax = ax;
  pc::int86(0x21, regs);
  return regs;
}

}  // namespace

// Hours before the first colon, two digits of minutes after it; seconds are
// ignored. A text with no colon among its first six characters (a damaged
// time in a drop file) counts as midnight.
int parse_hhmm(const char* text) {
  const size_t length = strnlen(text, kColonSearch);
  const char* colon = static_cast<const char*>(std::memchr(text, ':', length));
  if (!colon) return 0;
  const int hours = leading_number(text, static_cast<int>(colon - text));
  const int minutes = leading_number(colon + 1, static_cast<int>(strnlen(colon + 1, 2)));
  return hours * 60 + minutes;
}

char* time_text(char* buffer) {
  const pc::Registers t = dos_call(0x2C00);
  std::snprintf(buffer, 9, "%02u:%02u:%02u", t.ch() % 100u, t.cl() % 100u, t.dh() % 100u);
  return buffer;
}

char* date_text(char* buffer) {
  const pc::Registers d = dos_call(0x2A00);
  const int year = d.cx >= 2000 ? d.cx - 2000 : d.cx - 1900;
  std::snprintf(buffer, 9, "%02u/%02u/%02u", d.dh() % 100u, d.dl() % 100u,
                static_cast<unsigned>(year) % 100u);
  return buffer;
}

long get_time() {
  const pc::Registers t = dos_call(0x2C00);
  return static_cast<long>(t.ch()) * 3600 + t.cl() * 60L + t.dh();
}

void set_clock_texts(char* time_buffer, char* date_buffer) {
  date_text(date_buffer);
  time_text(time_buffer);
  time_text(start_time);
}

int minutes_since_start() {
  time_text(system_time_HHMMSS);
  return wrap_day(parse_hhmm(system_time_HHMMSS) - parse_hhmm(start_time));
}

int minutes_left() {
  return min_left - minutes_since_start();
}

int minutes_to_event() {
  return wrap_day(parse_hhmm(event_time) - parse_hhmm(system_time_HHMMSS));
}

int event_after_logon() {
  const int minutes = parse_hhmm(event_time) - parse_hhmm(time_logged);
  return minutes > 0 ? minutes : 0;
}

int event_minutes() {
  return parse_hhmm(event_time);
}

void event_warning() {
  newline();
  color(12);
  s_puts("Warning, Time adjusted due to upcoming event!");
}

// The time check of every waiting loop.
void check_time_left() {
  const int left = minutes_left();
  if (pcboard_14_layout() && dropfile_buffer) dropfile_put_word(left, kPcboardMinutesLeft14);
  if (time_credit + left < 0) {
    time_expired = 1;
    DUMP_USER = 1;
  }
}

// Grants (or takes away) minutes; in the 14 layout never past the next event.
void adjust_time_allowed(int minutes) {
  if (line_dropfile) return;
  time_credit = static_cast<int16_t>(time_credit + minutes);
  const int total = minutes_left() + time_credit;
  if (PCB12 == 0) {
    const int to_event = minutes_to_event();
    if (total > to_event) {
      time_credit = static_cast<int16_t>(time_credit - (total - to_event));
      event_warning();
    }
  }
  put_time_credit(time_credit);
}

void event_check_at_open() {
  if (event_active == 1 && event_slide != 1 && pcboard_14_layout()) {
    const int minutes = event_after_logon();
    if (minutes != 0) {
      min_left = static_cast<int16_t>(minutes);
      event_warning();
    }
  }
  time_credit_old = time_credit;
  time_credit = 0;
}

// The 12 layout carries no minutes left: the limit less the minutes since
// the caller logged on.
void pcb12_time_at_open() {
  time_text(system_time_HHMMSS);
  const int used = wrap_day(parse_hhmm(system_time_HHMMSS) - parse_hhmm(time_logged));
  min_left = static_cast<int16_t>(time_limit - used);
}

void display_time() {
  char left[8], used[8];
  std::snprintf(left, sizeof left, "%d", minutes_left() + time_credit);
  std::snprintf(used, sizeof used, "%d", minutes_since_start() + prev_used);
  color(14);
  char text[128];
  if (graphics) {
    std::snprintf(text, sizeof text, "%s(%s%s used, %s%s left%s) ", color_sequence(14),
                  color_sequence(10), used, color_sequence(12), left, color_sequence(14));
  } else {
    std::snprintf(text, sizeof text, "(%s used, %s left) ", used, left);
  }
  s_putstd(text);
}
