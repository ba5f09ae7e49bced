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
using Bytes16 = int8_t __attribute__((vector_size(16)));

// Whether all sixteen bytes at `text` are plain. Bytes from 0x80 up are
// negative here, so "below a space" catches them too.
bool plain16(const uint8_t* text) {
  Bytes16 bytes;
  std::memcpy(&bytes, text, sizeof bytes);
  const Bytes16 special = (bytes < 0x20) | (bytes == 0x7F) | (bytes == '"') | (bytes == '\\');
  uint64_t halves[2];
  std::memcpy(halves, &special, sizeof halves);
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

size_t plain_prefix(const uint8_t* text, size_t count) {
  size_t n = 0;
  while (n + 16 <= count && plain16(text + n)) n += 16;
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
