// A session's recording: what the caller's screen showed (the door's bytes
// as a UTF-8 terminal shows them) and, when the sysop asks for them, the
// caller's keys, as asciicast v2 events timed on the machine's clock. The
// events go to the file through a bounded buffer at the door's waits: a
// file that falls behind or fails ends the recording, never the session.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "host/link/asciicast.h"
#include "host/link/recording_buffer.h"
#include "host/link/utf8_encoder.h"
#include "host/system/clock.h"
#include "host/system/fd.h"

namespace host {

class SessionRecorder {
 public:
  // The raw bytes of an event, kept until this many are encoded together.
  static constexpr size_t kStageSize = 4096;
  // The events go to the file at every wait of the door, and as soon as
  // this much is ready.
  static constexpr size_t kWriteThreshold = 64 * 1024;
  // More than this waiting for the file ends the recording.
  static constexpr size_t kBufferLimit = 1024 * 1024;

  struct Settings {
    std::string path;  // the file, as the log names it
    // Its term names the terminal the text is meant for, unless
    // terminal_type has a name when the first event comes.
    asciicast::Header header;
    bool record_input = false;
  };
  using Log = RecordingBuffer::Log;
  // The caller's terminal type, when the caller's client has told it.
  using TerminalType = std::function<std::string()>;

  SessionRecorder(UniqueFd file, Settings settings, const Clock& clock, Log log,
                  TerminalType terminal_type);
  ~SessionRecorder() { finish(); }
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // Bytes of the door's (code page 437 and ANSI) that the caller was sent.
  // A batch is copied as it comes; the encoding waits for a stage full.
  void output(const uint8_t* bytes, size_t count) {
    if (open_kind_ == 'o' && count <= kSmallBatch && staged_ + kSmallBatch <= kStageSize) {
      copy_small(stage_.data() + staged_, bytes, count);
      staged_ += count;
    } else {
      output_slowly(bytes, count);
    }
  }
  // A key as the door read it; recorded only with record_input.
  void input(uint8_t key);
  // The door is about to wait: the event so far is complete, and what is
  // ready goes to the file.
  void pause();
  // The last event, and whatever is ready, go to the file, which closes.
  void finish();
  // Whether the recording goes on.
  bool recording() const { return buffer_.open(); }

 private:
  // A UART hands over at most a FIFO's sixteen bytes at a time.
  static constexpr size_t kSmallBatch = 16;

  // Copies up to sixteen bytes in two overlapping moves of a fixed size,
  // rather than calling memcpy for a handful of bytes.
  static void copy_small(uint8_t* to, const uint8_t* from, size_t count) {
    if (count >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + count - 4, from + count - 4, 4);
    } else {
      for (size_t i = 0; i < count; ++i) to[i] = from[i];
    }
  }
  // Every batch but a small one in an output event with room for it; kept
  // out of line so that a small one costs little more than its copy.
  [[gnu::noinline]] void output_slowly(const uint8_t* bytes, size_t count);
  void add_header();
  void open_event(char kind);
  void close_event();
  // The staged bytes, encoded into the buffer.
  void encode_stage();
  void encode_output(const uint8_t* bytes, size_t count);
  void encode_input(const uint8_t* keys, size_t count);

  Settings settings_;
  const Clock& clock_;
  TerminalType terminal_type_;
  uint64_t start_ns_;
  Utf8Encoder encoder_;
  char open_kind_ = 0;  // 'o', 'i', or 0 between events
  std::array<uint8_t, kStageSize> stage_{};
  size_t staged_ = 0;
  bool header_done_ = false;
  RecordingBuffer buffer_;
};

}  // namespace host
