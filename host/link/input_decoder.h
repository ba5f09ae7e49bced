// What today's terminals send, turned into what the door understands: DEL as
// Backspace, a lone LF (one not after a CR) as Enter, the VT sequences of the cursor, editing and
// function keys as the caller's extended keys (NUL and the PC scan code), UTF-8 as code page 437,
// and a lone ESC as ESC once the rest of a sequence has had time to come.
// Malformed and overlong sequences are dropped. Bytes in, bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

class InputDecoder {
 public:
  // How long an ESC waits for the rest of its sequence.
  static constexpr uint64_t kSequenceWaitNs = 200'000'000;
  // Parameter bytes a key sequence may carry; a longer one is dropped.
  static constexpr size_t kMaxParameters = 12;

  struct CursorReport {
    int row = 0, column = 0;
  };

  // In the utf8 profile the caller's bytes above 0x7F are UTF-8; otherwise
  // they are code page 437 already and pass unchanged.
  void set_utf8(bool on) { utf8_ = on; }

  // Decodes bytes that the host had by `now_ns`; what the door gets is
  // appended to `out`.
  void feed(uint8_t byte, uint64_t now_ns, std::string& out);
  // A sequence whose wait is over by `now_ns`: a lone ESC goes to the door,
  // an unfinished sequence is dropped.
  void expire(uint64_t now_ns, std::string& out);
  // When expire has work to do; UINT64_MAX when nothing is held.
  uint64_t due_ns() const;

  // The terminal's latest answer to a cursor-position request (ESC [ row ;
  // column R), taken once. Such answers never reach the door.
  std::optional<CursorReport> take_cursor_report();

 private:
  enum class State : uint8_t { kGround, kEscape, kSequence, kLinuxFunctionKey };

  void decode(uint8_t byte, uint64_t now_ns, std::string& out);
  void ground(uint8_t byte, uint64_t now_ns, std::string& out);
  void sequence(uint8_t byte, uint64_t now_ns, std::string& out);
  void utf8(uint8_t byte, std::string& out);
  void finish(uint8_t final_byte, std::string& out);
  void start_sequence(bool ss3);

  State state_ = State::kGround;
  bool after_cr_ = false;  // the byte before this one was a CR
  uint64_t deadline_ns_ = 0;
  bool ss3_ = false;  // ESC O rather than ESC [
  std::array<char, kMaxParameters> parameters_{};
  size_t parameter_count_ = 0;
  bool overlong_ = false;

  bool utf8_ = false;
  char32_t code_point_ = 0;
  char32_t smallest_ = 0;  // below this the sequence was overlong
  int continuation_left_ = 0;

  std::optional<CursorReport> report_;
};

}  // namespace host
