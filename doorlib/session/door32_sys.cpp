// DOOR32.SYS, the text drop file of socket doors: comm type, comm handle,
// speed, the BBS's name, user record, real name, alias, security level,
// minutes left, emulation (0 plain text, 1 and up ANSI), node. Its numbers
// must be whole numbers; anything else keeps the field's default.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "doorlib/internal.h"
#include "doorlib/session/line_dropfile.h"

namespace line_fields {

namespace {

constexpr long kLargestWord = 32767;

struct WholeNumber {
  std::string_view digits;
  long value;
};

// A whole number and nothing else but blanks and tabs around it: its digits
// and its value. Anything more (a sign, a letter, a fraction, more than nine
// digits) makes the line malformed.
std::optional<WholeNumber> whole_number(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view digits = line.substr(first, line.find_last_not_of(" \t") - first + 1);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return WholeNumber{digits, std::strtol(std::string(digits).c_str(), nullptr, 10)};
}

// Comm type 0 is a local session, 1 a serial device and 2 a telnet socket,
// both open and inherited under the handle of line 2. A remote session runs
// on the first COM port, which the program attaches to that handle.
void door32_connection(std::string_view type_line, std::string_view handle_line,
                       std::string_view speed_line) {
  if (const auto handle = whole_number(handle_line)) {
    comm_handle = static_cast<int32_t>(handle->value);
  }
  if (const auto speed = whole_number(speed_line)) text(baud_rate, speed->digits, 5);
  const auto type = whole_number(type_line);
  if (!type || type->value > 2) return;
  comm_type = static_cast<int16_t>(type->value);
  aport[0] = comm_type == 0 ? '0' : '1';
  aport[1] = '\0';
  port = static_cast<int16_t>(aport[0] - '0');
  if (comm_type == 0) std::strcpy(baud_rate, "Local");
}

}  // namespace

// The fields are those DOOR.SYS fills, cut to the same widths; a count of
// minutes past what the record holds is held at its top. The file has no
// line for the local display, which is on, as for CALLINFO.BBS: the sysop
// and nodeseek-watch see the session.
bool read_door32_sys(Lines& lines) {
  display = 1;
  const std::string_view type_line = lines.next();
  const std::string_view handle_line = lines.next();
  door32_connection(type_line, handle_line, lines.next());
  lines.next();  // the BBS's name
  if (const auto record = whole_number(lines.next())) {
    user_record = static_cast<int16_t>(std::min(record->value, kLargestWord));
  }
  name_rule(lines.next());
  lines.next();  // the caller's alias
  if (const auto level = whole_number(lines.next())) {
    text(security_level, level->digits, 5);
    user.security = static_cast<uint8_t>(level->value);
  }
  if (const auto minutes = whole_number(lines.next())) {
    text(min_remaining, minutes->digits, 5);
    min_left = static_cast<int16_t>(std::min(minutes->value, kLargestWord));
  }
  if (const auto emulation = whole_number(lines.next())) graphics = emulation->value >= 1 ? 1 : 0;
  if (const auto node_number = whole_number(lines.next())) text(node, node_number->digits, 2);
  return true;
}

}  // namespace line_fields
