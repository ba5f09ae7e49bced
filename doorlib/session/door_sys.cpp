// DOOR.SYS, the common text drop file: 52 lines, or the 31-line short form
// that ends after the download limit.
#include <cstring>
#include <string_view>

#include "doorlib/internal.h"
#include "doorlib/session/line_dropfile.h"

namespace line_fields {

namespace {

// MM?DD?YY at the line's end, stored as YYMMDD.
void date(char* out, std::string_view line) {
  if (line.size() < 8) return;
  const std::string_view d = line.substr(line.size() - 8);
  const char yymmdd[6] = {d[6], d[7], d[0], d[1], d[3], d[4]};
  std::memcpy(out, yymmdd, 6);
  out[6] = '\0';
}

// Lines 1 to 31, the whole of the short form: the connection, the caller,
// the caller's time and limits. False when there is no memory.
bool read_short_form(Lines& lines) {
  comn(lines.next(), 5);
  if (port == 0 && aport[0] == '0') {
    std::strcpy(baud_rate, "Local");
    lines.next();
  } else {
    text(baud_rate, lines.next(), 5);
  }
  character(parity, lines.next());
  text(node, lines.next(), 2);
  text(bps_open, lines.next(), 5);
  prev_used = 0;
  flag(display, lines.next());
  flag(printer, lines.next());
  flag(pagebell, lines.next());
  flag(callalarm, lines.next());
  name_rule(lines.next());
  text(user.city, lines.next(), 24);
  text(user.phone, lines.next(), 13);
  text(user.bphone, lines.next(), 13);
  text(password, lines.next(), 12);
  std::string_view line = lines.next();
  text(security_level, line, 5);
  number(user.security, line, 5);
  number(user.total_calls, lines.next(), 5);
  date(user.last_date, lines.next());
  text(sec_remaining, lines.next(), 5);
  line = lines.next();
  text(min_remaining, line, 5);
  number(min_left, line, 5);
  line = lines.next();
  if (line.size() == 2) graphics = (line[1] & 1) ? 0 : 1;
  line = lines.next();
  number(page_length, line, 3);
  number(user.page_length, line, 3);
  line = lines.next();
  if (!line.empty()) {
    expert = line[0] & 1;
    text(user.expert, line, 1);
  }
  if (!heap_copy(conferences, lines.next())) return false;
  line = lines.next();
  number(current_conf, line, 3);
  user.current_conf = static_cast<uint8_t>(current_conf);
  date(user.expire_date, lines.next());
  number(user_record, lines.next(), 5);
  line = lines.next();
  text(protocol, line, 15);
  text(user.protocol, line, 1);
  text(upload_total, lines.next(), 5);
  text(dload_total, lines.next(), 5);
  text(daily_bytes, lines.next(), 5);
  number(dload_limit, lines.next(), 5);
  return true;
}

// Lines 32 to 52 of the long form: the BBS's directories and sysop, the
// event, the caller's settings and counts.
void read_long_form_rest(Lines& lines) {
  text(caller_bday, lines.next(), 8);
  text(main_dir, lines.next(), 15);
  text(gen_dir, lines.next(), 15);
  text(sysop_name, lines.next(), 15);
  text(sysop_alias, lines.next(), 15);
  text(event_time, lines.next(), 5);
  flag(error_connection, lines.next());
  flag(ansi_ng, lines.next());
  flag(record_lock, lines.next());
  text(default_color, lines.next(), 2);
  number(time_credit, lines.next(), 5);
  text(last_file_scan, lines.next(), 8);
  text(time_logged, lines.next(), 5);
  text(last_called, lines.next(), 5);
  text(daily_files, lines.next(), 5);
  text(max_files, lines.next(), 4);
  text(download_Kbytes, lines.next(), 10);
  text(upload_Kbytes, lines.next(), 10);
  text(user.comment1, lines.next(), 30);
  text(total_doors, lines.next(), 5);
  text(msgs_left, lines.next(), 5);
}

}  // namespace

bool read_door_sys(Lines& lines, int line_ends) {
  if (!read_short_form(lines)) return false;
  if (line_ends != kShortDoorSys) read_long_form_rest(lines);
  return true;
}

}  // namespace line_fields
