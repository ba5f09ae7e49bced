// The asciicast v2 format of a session recording, as asciinema plays it: a
// header line of JSON, then one line per event, [seconds, "o" or "i", text],
// the text UTF-8 inside a JSON string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::asciicast {

struct Header {
  int width = 80, height = 25;
  int64_t timestamp = 0;  // the start, in seconds since the Unix epoch
  std::string title;      // UTF-8
  std::string term;       // the TERM the text is meant for
};

// The header's line, its line end included.
std::string header_line(const Header& header);

// The most one byte of text becomes inside a JSON string: \u00XX.
inline constexpr size_t kMaxEscapedSize = 6;
// Writes UTF-8 `text` at `out` as the inside of a JSON string (the quote,
// the backslash and the control codes escaped, everything else as it is);
// `out` has room for count * kMaxEscapedSize bytes. Gives the bytes written.
size_t write_escaped(const uint8_t* text, size_t count, char* out);
// The same, appended to a string.
void append_escaped(std::string& out, std::string_view text);

// How many bytes at the start of `text` stand for themselves in a JSON
// string and on a terminal alike: printable ASCII but for the quote and the
// backslash.
size_t plain_prefix(const uint8_t* text, size_t count);

// The most an event's start takes.
inline constexpr size_t kMaxEventStartSize = 40;
// Writes the start of an event's line at `out`, up to its text's opening
// quote: [1.250000, "o", "
size_t write_event_start(char* out, uint64_t elapsed_ns, char kind);
// What closes an event's line after its text.
inline constexpr std::string_view kEventEnd = "\"]\n";

}  // namespace host::asciicast
