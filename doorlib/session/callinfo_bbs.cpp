// CALLINFO.BBS: 38 lines, the speed as a digit, and whether the session is
// local in a line of its own.
#include <cstring>
#include <string_view>

#include "doorlib/internal.h"
#include "doorlib/session/line_dropfile.h"

namespace line_fields {

namespace {
// The speed line's digits 0-5.
constexpr const char* kCallinfoSpeeds[6] = {"2400", "300", "1200", "9600", "19200", "Local"};

// Lines 1 to 12: the caller, the speed, the caller's time, the conferences.
// False when there is no memory.
bool read_caller(Lines& lines) {
  name_rule(lines.next());
  std::string_view line = lines.next();
  if (line.size() == 1 && line[0] >= '0' && line[0] <= '5') {
    std::strcpy(baud_rate, kCallinfoSpeeds[line[0] - '0']);
    if (line[0] == '5') {
      local = 1;
      port = 0;
    }
  }
  text(user.city, lines.next(), 24);
  line = lines.next();
  text(security_level, line, 5);
  number(user.security, line, 5);
  line = lines.next();
  text(min_remaining, line, 5);
  number(min_left, line, 5);
  line = lines.next();
  if (!line.empty()) graphics = ((static_cast<uint8_t>(line[0]) - 77) & 0xFF & 0x02) ? 1 : 0;
  text(monitor_type, line, 5);
  text(password, lines.next(), 12);
  number(user_record, lines.next(), 5);
  number(user.total_calls, lines.next(), 5);
  text(time_logged, lines.next(), 5);
  lines.next();
  return heap_copy(conferences, lines.next());
}

// Lines 13 to 38: the caller's limits and settings, and the connection.
void read_limits_and_connection(Lines& lines) {
  text(daily_files, lines.next(), 5);
  text(max_sec, lines.next(), 5);
  text(daily_bytes, lines.next(), 5);
  number(dload_limit, lines.next(), 5);
  text(user.phone, lines.next(), 13);
  lines.next();
  std::string_view line = lines.next();
  if (!line.empty()) expert = line[0] & 1;
  text(protocol, lines.next(), 15);
  text(last_file_scan, lines.next(), 8);
  number(user.total_calls, lines.next(), 5);
  line = lines.next();
  number(page_length, line, 3);
  number(user.page_length, line, 3);
  text(high_msg, lines.next(), 10);
  text(upload_total, lines.next(), 5);
  text(dload_total, lines.next(), 5);
  character(parity, lines.next());
  lines.next();
  line = lines.next();
  if (!line.empty() && line[0] == 'L') {
    local = 1;
    std::strcpy(baud_rate, "Local");
  } else if (!line.empty()) {
    local = 0;
  }
  comn(lines.next(), 4);
  text(caller_bday, lines.next(), 8);
  text(bps_open, lines.next(), 5);
  line = lines.next();
  if (!line.empty()) name_in_use = line[0] == 'F' ? 0 : 1;
  flag(error_connection, lines.next());
  lines.next();
  lines.next();
  text(node, lines.next(), 2);
  text(door_opened, lines.next(), 5);
}

}  // namespace

bool read_callinfo_bbs(Lines& lines) {
  display = 1;
  USERSFILE = 0;
  PCB = 0;
  PCB12 = 0;
  if (!read_caller(lines)) return false;
  read_limits_and_connection(lines);
  return true;
}

}  // namespace line_fields
