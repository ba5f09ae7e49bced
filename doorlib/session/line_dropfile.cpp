// The text drop files, one value to a line: DOOR.SYS (52 lines, or the
// 31-line short form), CALLINFO.BBS (38 lines) and DOOR32.SYS (11 lines).
// They are only read.
//
// Lines end with CR LF, or with LF alone as Linux BBS packages write them.
// A file whose lines run out leaves the remaining fields at their defaults,
// and the sysop's log says so; a line of the wrong shape for its rule leaves
// its field at the default and reading goes on with the next line.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "doorlib/internal.h"

namespace {

constexpr int kBufferSize = 4095;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr int kShortDoorSys = 31;
constexpr int kLongDoorSys = 52;
constexpr int kCallinfoLines = 38;
constexpr int kDoor32Lines = 11;

// The lines, kept for the whole run as the raw image is.
char* dropfile_lines;

// The lines of the compacted buffer, in order; never past the data.
class Lines {
 public:
  Lines(const char* data, size_t length) : data_(data), length_(length) {}

  // How many lines there are, a last one without a line end included. The
  // end-of-file marks at the end (the one added here, and one a DOS program
  // wrote) are no text.
  int count() const {
    size_t end = length_;
    while (end > 0 && static_cast<uint8_t>(data_[end - 1]) == kEndOfFile) --end;
    int lines = 0;
    bool text = false;
    for (size_t i = 0; i < end; ++i) {
      text = data_[i] != '\0';
      if (!text) ++lines;
    }
    return lines + (text ? 1 : 0);
  }

  // The next line; a view with no data once the lines have run out.
  std::string_view next() {
    if (pos_ >= length_) return {};
    const char* start = data_ + pos_;
    const void* end = std::memchr(start, '\0', length_ - pos_);
    size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - start) : length_ - pos_;
    pos_ += n + 1;
    if (!end && n > 0 && static_cast<uint8_t>(start[n - 1]) == kEndOfFile) --n;
    return {start, n};
  }

 private:
  const char* data_;
  size_t length_;
  size_t pos_ = 0;
};

bool missing(std::string_view line) {
  return line.data() == nullptr;
}

void text(char* out, std::string_view line, size_t n) {
  if (missing(line)) return;
  const size_t length = std::min(line.size(), n);
  std::memcpy(out, line.data(), length);
  out[length] = '\0';
}

// Leading blanks and tabs, an optional sign, digits; 0 without any.
int16_t parse_number(std::string_view line, size_t n) {
  line = line.substr(0, std::min(line.size(), n));
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  long value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9')
    value = value * 10 + (line[i++] - '0');
  return static_cast<int16_t>(negative ? -value : value);
}

template <typename T>
void number(T& out, std::string_view line, size_t n) {
  if (!missing(line)) out = static_cast<T>(parse_number(line, n));
}

void flag(int16_t& out, std::string_view line) {
  if (line.size() == 1) out = line[0] & 1;
}

void character(int16_t& out, std::string_view line) {
  if (line.size() == 1) out = static_cast<uint8_t>(line[0]);
}

// MM?DD?YY at the line's end, stored as YYMMDD.
void date(char* out, std::string_view line) {
  if (line.size() < 8) return;
  const std::string_view d = line.substr(line.size() - 8);
  const char yymmdd[6] = {d[6], d[7], d[0], d[1], d[3], d[4]};
  std::memcpy(out, yymmdd, 6);
  out[6] = '\0';
}

bool heap_copy(char*& out, std::string_view line) {
  if (missing(line)) return true;
  auto* copy = static_cast<char*>(pc::mem_alloc(line.size() + 1));
  if (!copy) return false;
  std::memcpy(copy, line.data(), line.size());
  copy[line.size()] = '\0';
  out = copy;
  return true;
}

// The full name, and the first name as its first word, at most 14 letters.
void name_rule(std::string_view line) {
  if (missing(line)) return;
  text(fullname, line, 25);
  const std::string_view full(fullname);
  text(firstname, full.substr(0, full.find(' ')), 14);
}

void comn(std::string_view line, size_t length) {
  if (line.size() != length || line.substr(0, 3) != "COM" || line[3] < '0' || line[3] > '9') return;
  if (length == 5 && line[4] != ':') return;
  aport[0] = line[3];
  aport[1] = '\0';
  port = static_cast<int16_t>(line[3] - '0');
}

bool read_door_sys(Lines& lines, int line_ends) {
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
  if (line_ends == kShortDoorSys) return true;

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
  return true;
}

constexpr const char* kCallinfoSpeeds[6] = {"2400", "300", "1200", "9600", "19200", "Local"};

bool read_callinfo_bbs(Lines& lines) {
  display = 1;
  USERSFILE = 0;
  PCB = 0;
  PCB12 = 0;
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
  if (!heap_copy(conferences, lines.next())) return false;
  text(daily_files, lines.next(), 5);
  text(max_sec, lines.next(), 5);
  text(daily_bytes, lines.next(), 5);
  number(dload_limit, lines.next(), 5);
  text(user.phone, lines.next(), 13);
  lines.next();
  line = lines.next();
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
  return true;
}

// The line without blanks or tabs at either end.
std::string_view trimmed(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// A whole number and nothing else but blanks: anything more (a sign, a
// letter, a fraction, more than nine digits) makes the line malformed.
bool whole_number(std::string_view line, long& value) {
  line = trimmed(line);
  if (line.empty() || line.size() > 9 ||
      line.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  value = std::strtol(std::string(line).c_str(), nullptr, 10);
  return true;
}

// Comm type 0 is a local session, 1 a serial device and 2 a telnet socket,
// both open and inherited under the handle of line 2. A remote session runs
// on the first COM port, which the program attaches to that handle.
void door32_connection(std::string_view type_line, std::string_view handle_line,
                       std::string_view speed_line) {
  long value = 0;
  if (whole_number(handle_line, value)) comm_handle = static_cast<int32_t>(value);
  if (whole_number(speed_line, value)) text(baud_rate, trimmed(speed_line), 5);
  if (!whole_number(type_line, value) || value > 2) return;
  comm_type = static_cast<int16_t>(value);
  aport[0] = comm_type == 0 ? '0' : '1';
  aport[1] = '\0';
  port = static_cast<int16_t>(aport[0] - '0');
  if (comm_type == 0) std::strcpy(baud_rate, "Local");
}

// DOOR32.SYS: comm type, comm handle, speed, the BBS's name, user record,
// real name, alias, security level, minutes left, emulation (0 plain text,
// 1 and up ANSI), node. The fields are those DOOR.SYS fills, cut to the same
// widths; a count of minutes past what the record holds is held at its top.
bool read_door32_sys(Lines& lines) {
  const std::string_view type_line = lines.next();
  const std::string_view handle_line = lines.next();
  door32_connection(type_line, handle_line, lines.next());
  lines.next();  // the BBS's name
  long value = 0;
  if (whole_number(lines.next(), value))
    user_record = static_cast<int16_t>(std::min(value, 32767L));
  name_rule(lines.next());
  lines.next();  // the caller's alias
  std::string_view line = lines.next();
  if (whole_number(line, value)) {
    text(security_level, trimmed(line), 5);
    user.security = static_cast<uint8_t>(value);
  }
  line = lines.next();
  if (whole_number(line, value)) {
    text(min_remaining, trimmed(line), 5);
    min_left = static_cast<int16_t>(std::min(value, 32767L));
  }
  if (whole_number(lines.next(), value)) graphics = value >= 1 ? 1 : 0;
  line = lines.next();
  if (whole_number(line, value)) text(node, trimmed(line), 2);
  return true;
}

// CR LF pairs and lone LFs become line ends; a lone CR stays as it is.
int split_lines(char* bytes, size_t& length) {
  int line_ends = 0;
  size_t out = 0;
  for (size_t in = 0; in < length; ++in) {
    const bool cr_lf = bytes[in] == '\r' && in + 1 < length && bytes[in + 1] == '\n';
    if (cr_lf || bytes[in] == '\n') {
      bytes[out++] = '\0';
      if (cr_lf) ++in;
      ++line_ends;
    } else {
      bytes[out++] = bytes[in];
    }
  }
  length = out;
  return line_ends;
}

// A file with fewer lines than its layout still opens, the missing fields at
// their defaults; the sysop learns it at once, not from a silent session.
void log_short_file(const char* path, const char* layout, int found, const char* expected) {
  const std::string text = std::string(path) + ": " + std::to_string(found) + " line" +
                           (found == 1 ? "" : "s") + ", where " + layout + " has " + expected +
                           "; the missing fields keep their defaults";
  pc::sysop_log(text.c_str());
}

void check_length(const char* path, int found) {
  if (WILDCAT == 1) {
    if (found < kCallinfoLines) log_short_file(path, "CALLINFO.BBS", found, "38");
  } else if (DOOR32 == 1) {
    if (found < kDoor32Lines) log_short_file(path, "DOOR32.SYS", found, "11");
  } else if (found < kShortDoorSys || (found > kShortDoorSys && found < kLongDoorSys)) {
    log_short_file(path, "DOOR.SYS", found, "31 or 52");
  }
}

}  // namespace

int read_line_dropfile(const char* path) {
  dropfile_buffer = static_cast<uint8_t*>(pc::mem_alloc(kBufferSize));
  if (!dropfile_buffer) {
    dropfile_error(0, path);
    return 1;
  }
  const int handle = dos_open(path, kOpenReadDenyNone);
  if (handle < 0) {
    dropfile_error(1, path);
    return 1;
  }
  dropfile_handle = static_cast<int16_t>(handle);
  const int count = read_block(handle, dropfile_buffer, kBufferSize);
  if (count == 0) {
    dropfile_error(2, path);
    return 1;
  }
  char* bytes = dropfile_lines = static_cast<char*>(pc::mem_alloc(static_cast<size_t>(count) + 1));
  if (!bytes) {
    dropfile_error(0, path);
    return 1;
  }
  dos_seek(handle, 0);
  std::memcpy(bytes, dropfile_buffer, static_cast<size_t>(count));
  bytes[count] = static_cast<char>(kEndOfFile);
  size_t length = static_cast<size_t>(count) + 1;
  const int line_ends = split_lines(bytes, length);

  Lines lines(bytes, length);
  check_length(path, lines.count());
  bool ok;
  if (WILDCAT == 1) {
    ok = read_callinfo_bbs(lines);
  } else if (DOOR32 == 1) {
    ok = read_door32_sys(lines);
  } else {
    GAP = 1;
    ok = read_door_sys(lines, line_ends);
  }
  if (!ok) {
    dropfile_error(0, path);
    return 1;
  }
  time_text(start_time);
  text(time_logged, start_time, 5);
  line_dropfile = 1;
  return 0;
}
