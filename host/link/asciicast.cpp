#include "host/link/asciicast.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace host::asciicast {

namespace {

// A byte's form inside a JSON string.
struct Escaped {
  char bytes[kMaxEscapedSize];
  uint8_t size;
};

constexpr Escaped escaped_form(uint8_t byte) {
  constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '"':
      return {{'\\', '"'}, 2};
    case '\\':
      return {{'\\', '\\'}, 2};
    case '\b':
      return {{'\\', 'b'}, 2};
    case '\f':
      return {{'\\', 'f'}, 2};
    case '\n':
      return {{'\\', 'n'}, 2};
    case '\r':
      return {{'\\', 'r'}, 2};
    case '\t':
      return {{'\\', 't'}, 2};
    default:
      if (byte < 0x20) return {{'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]}, 6};
      return {{static_cast<char>(byte)}, 1};
  }
}

constexpr std::array<Escaped, 256> escaped_forms() {
  std::array<Escaped, 256> forms{};
  for (int b = 0; b < 256; ++b)
    forms[static_cast<size_t>(b)] = escaped_form(static_cast<uint8_t>(b));
  return forms;
}
constexpr std::array<Escaped, 256> kEscaped = escaped_forms();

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

bool plain(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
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
  while (n < count && plain(text[n])) ++n;
  return n;
}

// Every form is copied whole, a fixed size the compiler moves in two
// instructions; only its size counts.
size_t write_escaped(const uint8_t* text, size_t count, char* out) {
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    const Escaped& form = kEscaped[text[i]];
    std::memcpy(out + written, form.bytes, kMaxEscapedSize);
    written += form.size;
  }
  return written;
}

void append_escaped(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.resize(at + text.size() * kMaxEscapedSize);
  out.resize(at + write_escaped(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                out.data() + at));
}

// Seconds with six decimals, as asciinema writes them.
size_t write_event_start(char* out, uint64_t elapsed_ns, char kind) {
  const uint64_t micros = elapsed_ns / 1000;
  char* end = out;
  *end++ = '[';
  end = std::to_chars(end, end + 20, micros / 1000000).ptr;
  *end++ = '.';
  char fraction[8];
  const char* digits = std::to_chars(fraction, fraction + sizeof fraction, micros % 1000000).ptr;
  for (auto pad = 6 - (digits - fraction); pad > 0; --pad) *end++ = '0';
  end = std::copy(static_cast<const char*>(fraction), digits, end);
  const char tail[] = {',', ' ', '"', kind, '"', ',', ' ', '"'};
  std::memcpy(end, tail, sizeof tail);
  return static_cast<size_t>(end + sizeof tail - out);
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
