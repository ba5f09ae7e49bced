#include "host/link/asciicast.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace host::asciicast {

namespace {

constexpr std::array<bool, 256> plain_bytes() {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x7F; ++b) plain[static_cast<size_t>(b)] = b != '"' && b != '\\';
  return plain;
}
constexpr std::array<bool, 256> kPlain = plain_bytes();

// Sixteen bytes at a time, as the compiler's vector extension has them.
using Unsigned16 = uint8_t __attribute__((vector_size(16)));
using Signed16 = int8_t __attribute__((vector_size(16)));

// All ones in the lanes of bytes that are not plain. Plus one, the
// printable bytes 0x20-0x7E are the only ones that come out as a signed
// value above 0x20: the controls stay at or below it, and DEL and the upper
// half wrap round to zero or below.
Signed16 special16(const uint8_t* text) {
  Unsigned16 bytes;
  std::memcpy(&bytes, text, sizeof bytes);
  const auto shifted = reinterpret_cast<Signed16>(bytes + 1);
  return (shifted <= 0x20) | reinterpret_cast<Signed16>(bytes == '"') |
         reinterpret_cast<Signed16>(bytes == '\\');
}

bool none(Signed16 lanes) {
  uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// The short escapes JSON has; empty for a byte that takes \u00XX.
std::string_view short_escape(uint8_t byte) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}

void append_escape(std::string& out, uint8_t byte) {
  if (const std::string_view escape = short_escape(byte); !escape.empty()) {
    out.append(escape);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
  out.append(escape, sizeof escape);
}

bool needs_escape(uint8_t byte) {
  return byte < 0x20 || byte == '"' || byte == '\\';
}

}  // namespace

// Sixty-four bytes are looked at before one test of the result.
size_t plain_prefix(const uint8_t* text, size_t count) {
  size_t n = 0;
  while (n + 64 <= count && none(special16(text + n) | special16(text + n + 16) |
                                 special16(text + n + 32) | special16(text + n + 48))) {
    n += 64;
  }
  while (n + 16 <= count && none(special16(text + n))) n += 16;
  while (n < count && kPlain[text[n]]) ++n;
  return n;
}

void append_escaped(std::string& out, const uint8_t* text, size_t count) {
  size_t i = 0;
  while (i < count) {
    size_t run = 0;
    while (i + run < count && !needs_escape(text[i + run])) ++run;
    out.append(reinterpret_cast<const char*>(text + i), run);
    i += run;
    if (i == count) break;
    append_escape(out, text[i++]);
  }
}

// Seconds with six decimals, as asciinema writes them.
void append_event_start(std::string& out, uint64_t elapsed_ns, char kind) {
  const uint64_t micros = elapsed_ns / 1000;
  char text[48];
  char* end = std::to_chars(text, text + 24, micros / 1000000).ptr;
  char fraction[8];
  const auto digits = std::to_chars(fraction, fraction + sizeof fraction, micros % 1000000).ptr;
  const size_t width = static_cast<size_t>(digits - fraction);
  *end++ = '.';
  end = std::fill_n(end, 6 - width, '0');
  end = std::copy(fraction, digits, end);
  out.push_back('[');
  out.append(text, end);
  out.append(", \"");
  out.push_back(kind);
  out.append("\", \"");
}

std::string header_line(const Header& header) {
  std::string line = "{\"version\": 2, \"width\": " + std::to_string(header.width) +
                     ", \"height\": " + std::to_string(header.height) +
                     ", \"timestamp\": " + std::to_string(header.timestamp) + ", \"title\": \"";
  append_escaped(line, header.title);
  line += "\", \"env\": {\"TERM\": \"";
  append_escaped(line, header.term);
  line += "\"}}\n";
  return line;
}

}  // namespace host::asciicast
