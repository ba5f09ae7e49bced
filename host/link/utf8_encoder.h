// The door's output for a UTF-8 terminal: each code page 437 glyph in its
// UTF-8 form, the control codes a terminal acts on kept, and the screen
// clears made to behave as on an ANSI-BBS terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

class Utf8Encoder {
 public:
  // The most one input byte can become: a form feed is ESC[H ESC[2J.
  static constexpr size_t kMaxExpansion = 7;

  Utf8Encoder();

  // Encodes bytes of `in` as long as fewer than `limit` bytes have been
  // written to `out`, which must have room for limit + kMaxExpansion.
  // Gives how many input bytes were taken; `written` says how many bytes of
  // output they made.
  size_t encode(const uint8_t* in, size_t count, uint8_t* out, size_t limit, size_t& written);
  // How many bytes at the start of `in` encode to themselves (ASCII text
  // and the controls that keep their meaning), which a caller can then send
  // as they are.
  size_t unchanged_prefix(const uint8_t* in, size_t count) const;
  // Whether the next byte comes outside an escape sequence.
  bool between_sequences() const { return state_ == State::kText; }

 private:
  // A byte's UTF-8 form, padded to four bytes so it is copied in one move;
  // size 0 marks a byte that needs more than a table (ESC, form feed).
  struct Form {
    std::array<uint8_t, 3> bytes;
    uint8_t size;
  };
  static_assert(sizeof(Form) == 4);
  enum class State : uint8_t { kText, kEscape, kControlSequence };
  // What the parameters of a control sequence are so far.
  enum class Parameters : uint8_t { kNone, kTwo, kOther };

  // Bytes with no plain table entry, or any byte inside an escape sequence.
  size_t special(uint8_t byte, uint8_t* out);
  size_t text(uint8_t byte, uint8_t* out);

  std::array<Form, 256> forms_{};
  std::array<bool, 256> unchanged_{};
  State state_ = State::kText;
  Parameters parameters_ = Parameters::kNone;
};

}  // namespace host
