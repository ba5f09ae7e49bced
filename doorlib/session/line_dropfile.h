// The text drop files read line by line: the file's lines, the rules that
// put one line into a field of the session record, and the readers of
// DOOR.SYS, CALLINFO.BBS and DOOR32.SYS that read_line_dropfile chooses
// between. A rule given a missing line (the file has run out) leaves its
// field at the default; a line of the wrong shape for its rule does too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace line_fields {

// The lines of the compacted buffer (line ends made NULs), in order; never
// past the data.
class Lines {
 public:
  Lines(const char* data, size_t length) : data_(data), length_(length) {}

  // How many lines there are, a last one without a line end included. The
  // end-of-file marks at the end (the one added here, and one a DOS program
  // wrote) are no text.
  int count() const;
  // The next line; a view with no data once the lines have run out.
  std::string_view next();

 private:
  const char* data_;
  size_t length_;
  size_t pos_ = 0;
};

constexpr uint8_t kEndOfFile = 0x1A;
// The layouts' lengths in lines; DOOR.SYS has a short form and a long one.
constexpr int kShortDoorSys = 31;
constexpr int kLongDoorSys = 52;
constexpr int kCallinfoLines = 38;
constexpr int kDoor32Lines = 11;

// Whether the file ran out before this line.
inline bool missing(std::string_view line) {
  return line.data() == nullptr;
}

// The line's first `n` characters.
void text(char* out, std::string_view line, size_t n);
// Leading blanks and tabs, an optional sign, digits, within the first `n`
// characters; 0 without any.
int16_t parse_number(std::string_view line, size_t n);
template <typename T>
void number(T& out, std::string_view line, size_t n) {
  if (!missing(line)) out = static_cast<T>(parse_number(line, n));
}
// A one-character line: its lowest bit.
void flag(int16_t& out, std::string_view line);
// A one-character line: the character.
void character(int16_t& out, std::string_view line);
// The line in a block of its own on the heap; false when there is no memory.
bool heap_copy(char*& out, std::string_view line);
// The full name, and the first name as its first word, at most 14 letters.
void name_rule(std::string_view line);
// COMn (`length` 4) or COMn: (`length` 5), n a digit: the port.
void comn(std::string_view line, size_t length);

// The three layouts, each from its first line.
bool read_door_sys(Lines& lines, int line_ends);
bool read_callinfo_bbs(Lines& lines);
bool read_door32_sys(Lines& lines);

}  // namespace line_fields
