// The text drop files, one value to a line: DOOR.SYS (52 lines, or the
// 31-line short form), CALLINFO.BBS (38 lines) and DOOR32.SYS (11 lines).
// They are only read.
//
// Lines end with CR LF, or with LF alone as Linux BBS packages write them.
// A file whose lines run out leaves the remaining fields at their defaults,
// and the sysop's log says so; a line of the wrong shape for its rule leaves
// its field at the default and reading goes on with the next line.
#include "doorlib/session/line_dropfile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "doorlib/internal.h"

namespace line_fields {

int Lines::count() const {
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

std::string_view Lines::next() {
  if (pos_ >= length_) return {};
  const char* start = data_ + pos_;
  const void* end = std::memchr(start, '\0', length_ - pos_);
  size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - start) : length_ - pos_;
  pos_ += n + 1;
  if (!end && n > 0 && static_cast<uint8_t>(start[n - 1]) == kEndOfFile) --n;
  return {start, n};
}

void text(char* out, std::string_view line, size_t n) {
  if (missing(line)) return;
  const size_t length = std::min(line.size(), n);
  std::memcpy(out, line.data(), length);
  out[length] = '\0';
}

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

void flag(int16_t& out, std::string_view line) {
  if (line.size() == 1) out = line[0] & 1;
}

void character(int16_t& out, std::string_view line) {
  if (line.size() == 1) out = static_cast<uint8_t>(line[0]);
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

}  // namespace line_fields

namespace {

using line_fields::kCallinfoLines;
using line_fields::kDoor32Lines;
using line_fields::kEndOfFile;
using line_fields::kLongDoorSys;
using line_fields::kShortDoorSys;

constexpr int kBufferSize = 4095;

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

// The file's bytes, with an end-of-file mark added, in a block of their own
// for the rest of the run; nullptr (the failure reported) when it cannot be
// read.
char* read_whole_file(const char* path, size_t& length) {
  dropfile_buffer = static_cast<uint8_t*>(pc::mem_alloc(kBufferSize));
  if (!dropfile_buffer) {
    dropfile_error(0, path);
    return nullptr;
  }
  const int handle = dos_open(path, kOpenReadDenyNone);
  if (handle < 0) {
    dropfile_error(1, path);
    return nullptr;
  }
  dropfile_handle = static_cast<int16_t>(handle);
  const int count = read_block(handle, dropfile_buffer, kBufferSize);
  if (count == 0) {
    dropfile_error(2, path);
    return nullptr;
  }
  char* bytes = static_cast<char*>(pc::mem_alloc(static_cast<size_t>(count) + 1));
  if (!bytes) {
    dropfile_error(0, path);
    return nullptr;
  }
  dos_seek(handle, 0);
  std::memcpy(bytes, dropfile_buffer, static_cast<size_t>(count));
  bytes[count] = static_cast<char>(kEndOfFile);
  length = static_cast<size_t>(count) + 1;
  return bytes;
}

}  // namespace

int read_line_dropfile(const char* path) {
  size_t length = 0;
  char* bytes = read_whole_file(path, length);
  if (!bytes) return 1;
  const int line_ends = split_lines(bytes, length);

  line_fields::Lines lines(bytes, length);
  check_length(path, lines.count());
  bool ok;
  if (WILDCAT == 1) {
    ok = line_fields::read_callinfo_bbs(lines);
  } else if (DOOR32 == 1) {
    ok = line_fields::read_door32_sys(lines);
  } else {
    GAP = 1;
    ok = line_fields::read_door_sys(lines, line_ends);
  }
  if (!ok) {
    dropfile_error(0, path);
    return 1;
  }
  time_text(start_time);
  line_fields::text(time_logged, start_time, 5);
  line_dropfile = 1;
  return 0;
}
