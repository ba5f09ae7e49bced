#include "host/link/input_decoder.h"

#include <string_view>
#include <utility>

#include "host/system/cp437.h"

namespace host {

namespace {

// PC scan codes of the extended keys.
constexpr uint8_t kUp = 0x48, kDown = 0x50, kRight = 0x4D, kLeft = 0x4B, kHome = 0x47, kEnd = 0x4F,
                  kPageUp = 0x49, kPageDown = 0x51, kInsert = 0x52, kDelete = 0x53, kF1 = 0x3B;

// Up to two numbers separated by a semicolon ("", "5", "1;5"); empty
// numbers count as 1. nullopt for anything else (private markers, more
// fields, numbers too long to be keys).
struct Numbers {
  int count = 0;
  int first = 1, second = 1;
};
std::optional<Numbers> parse_numbers(std::string_view text) {
  Numbers numbers;
  if (text.empty()) return numbers;
  int value = 0, digits = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';') {
      if (numbers.count == 2) return std::nullopt;
      (numbers.count == 0 ? numbers.first : numbers.second) = digits ? value : 1;
      ++numbers.count;
      value = digits = 0;
    } else if (text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// The key of ESC [ n ~ (VT220 and xterm).
std::optional<uint8_t> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(kF1 + n - 11);  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(kF1 + 5 + n - 17);  // F6-F10
    default:
      return std::nullopt;
  }
}

// The key of a final letter: the cursor keys and Home and End in both forms;
// F1-F4 in the ESC O form (xterm sends ESC [ 1 ; m P with a modifier); and
// End, PgUp, PgDn and Ins as ANSI-BBS terminals send them.
std::optional<uint8_t> letter_key(uint8_t letter, bool ss3, bool has_numbers) {
  switch (letter) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
    case 'Q':
    case 'S':
      if (ss3 || has_numbers) return static_cast<uint8_t>(kF1 + letter - 'P');
      return std::nullopt;
    case 'R':  // ESC [ ... R is a cursor report, never a key
      if (ss3) return static_cast<uint8_t>(kF1 + 2);
      return std::nullopt;
    default:
      break;
  }
  if (ss3) return std::nullopt;
  switch (letter) {
    case 'K':
      return kEnd;
    case 'V':
      return kPageUp;
    case 'U':
      return kPageDown;
    case '@':
      return kInsert;
    default:
      return std::nullopt;
  }
}

void extended_key(uint8_t scan, std::string& out) {
  out.push_back('\0');
  out.push_back(static_cast<char>(scan));
}

}  // namespace

void InputDecoder::feed(uint8_t byte, uint64_t now_ns, std::string& out) {
  decode(byte, now_ns, out);
  after_cr_ = byte == kCarriageReturn;
}

void InputDecoder::decode(uint8_t byte, uint64_t now_ns, std::string& out) {
  switch (state_) {
    case State::kGround:
      ground(byte, now_ns, out);
      return;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        start_sequence(byte == 'O');
        return;
      }
      // The ESC was a key of its own; what follows is read afresh.
      state_ = State::kGround;
      out.push_back(static_cast<char>(kEsc));
      ground(byte, now_ns, out);
      return;
    case State::kSequence:
      sequence(byte, now_ns, out);
      return;
    case State::kLinuxFunctionKey:  // ESC [ [ A-E: F1-F5 of the Linux console
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        extended_key(static_cast<uint8_t>(kF1 + byte - 'A'), out);
      } else if (byte < 0x40 || byte > 0x7E) {
        ground(byte, now_ns, out);
      }
      return;
  }
}

void InputDecoder::ground(uint8_t byte, uint64_t now_ns, std::string& out) {
  if (continuation_left_ > 0 || (utf8_ && byte >= 0x80)) {
    utf8(byte, out);
    if (continuation_left_ > 0 || byte >= 0x80) return;
    // A byte that broke off a UTF-8 sequence is read afresh below.
  }
  if (byte == kEsc) {
    state_ = State::kEscape;
    deadline_ns_ = now_ns + kSequenceWaitNs;
    return;
  }
  // Raw clients and pipes end a line with LF alone: that is Enter. The LF of
  // a CR LF belongs to the CR's Enter (telnet gives its CR LF and CR NUL as
  // a lone CR already).
  if (byte == kLineFeed) {
    if (!after_cr_) out.push_back(static_cast<char>(kCarriageReturn));
    return;
  }
  out.push_back(static_cast<char>(byte == kDel ? kBackspace : byte));
}

void InputDecoder::start_sequence(bool ss3) {
  state_ = State::kSequence;
  ss3_ = ss3;
  parameter_count_ = 0;
  overlong_ = false;
}

void InputDecoder::sequence(uint8_t byte, uint64_t now_ns, std::string& out) {
  if (byte == '[' && !ss3_ && parameter_count_ == 0 && !overlong_) {
    state_ = State::kLinuxFunctionKey;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
    if (parameter_count_ < parameters_.size()) {
      parameters_[parameter_count_++] = static_cast<char>(byte);
    } else {
      overlong_ = true;
    }
    return;
  }
  state_ = State::kGround;
  if (byte >= 0x40 && byte <= 0x7E) {
    if (!overlong_) finish(byte, out);
    return;
  }
  ground(byte, now_ns, out);  // a malformed sequence is dropped; this byte stands
}

void InputDecoder::finish(uint8_t final_byte, std::string& out) {
  const auto numbers = parse_numbers(std::string_view(parameters_.data(), parameter_count_));
  if (!numbers) return;
  if (!ss3_ && final_byte == 'R') {
    if (numbers->count == 2) report_ = CursorReport{numbers->first, numbers->second};
    return;
  }
  std::optional<uint8_t> scan;
  if (final_byte == '~') {
    if (!ss3_ && numbers->count > 0) scan = tilde_key(numbers->first);
  } else if (numbers->count == 0 || numbers->first == 1) {
    scan = letter_key(final_byte, ss3_, numbers->count > 0);  // a modifier is ignored
  }
  if (scan) extended_key(*scan, out);
}

// UTF-8 to code page 437: a glyph the PC has becomes its byte; any other
// character, and every malformed sequence, is dropped.
void InputDecoder::utf8(uint8_t byte, std::string& out) {
  if (continuation_left_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      code_point_ = (code_point_ << 6) | (byte & 0x3F);
      if (--continuation_left_ > 0) return;
      const bool valid = code_point_ >= smallest_ && code_point_ <= 0x10FFFF &&
                         (code_point_ < 0xD800 || code_point_ > 0xDFFF);
      if (valid) {
        if (const auto cp437 = cp437_byte(code_point_)) out.push_back(static_cast<char>(*cp437));
      }
      return;
    }
    continuation_left_ = 0;  // cut short: dropped, and the byte is read afresh
    if (!utf8_ || byte < 0x80) return;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    continuation_left_ = 1;
    code_point_ = byte & 0x1F;
    smallest_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    continuation_left_ = 2;
    code_point_ = byte & 0x0F;
    smallest_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    continuation_left_ = 3;
    code_point_ = byte & 0x07;
    smallest_ = 0x10000;
  }
  // Anything else above 0x7F cannot start a character: dropped.
}

void InputDecoder::expire(uint64_t now_ns, std::string& out) {
  if (state_ == State::kGround || now_ns < deadline_ns_) return;
  if (state_ == State::kEscape) out.push_back(static_cast<char>(kEsc));
  state_ = State::kGround;
}

uint64_t InputDecoder::due_ns() const {
  return state_ == State::kGround ? UINT64_MAX : deadline_ns_;
}

std::optional<InputDecoder::CursorReport> InputDecoder::take_cursor_report() {
  return std::exchange(report_, std::nullopt);
}

}  // namespace host
