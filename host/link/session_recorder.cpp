#include "host/link/session_recorder.h"

#include <algorithm>

#include "host/system/cp437.h"

namespace host {

namespace {
// Bytes the UTF-8 encoder changes, or that stand inside an escape sequence,
// go through it this many at a time.
constexpr size_t kEncoderChunk = 16;
// The most a staged byte becomes: the encoder's longest form, each of its
// bytes escaped.
constexpr size_t kMaxEncodedSize = Utf8Encoder::kMaxExpansion * asciicast::kMaxEscapedSize;
// What may be added between two looks at the bound: a stage encoded, an
// event's end and the next one's start, and the header.
constexpr size_t kBurst = SessionRecorder::kStageSize * kMaxEncodedSize + 4096;
}  // namespace

SessionRecorder::SessionRecorder(UniqueFd file, Settings settings, const Clock& clock, Log log,
                                 TerminalType terminal_type)
    : settings_(std::move(settings)),
      clock_(clock),
      terminal_type_(std::move(terminal_type)),
      start_ns_(clock.now_ns()),
      buffer_(std::move(file), settings_.path, kBufferLimit, kBurst, std::move(log)) {}

void SessionRecorder::output_slowly(const uint8_t* bytes, size_t count) {
  if (!recording()) return;
  if (open_kind_ != 'o') open_event('o');
  while (count > 0 && recording()) {
    if (staged_ == kStageSize) encode_stage();
    const size_t n = std::min(count, kStageSize - staged_);
    std::memcpy(stage_.data() + staged_, bytes, n);
    staged_ += n;
    bytes += n;
    count -= n;
  }
}

void SessionRecorder::input(uint8_t key) {
  if (!settings_.record_input || !recording()) return;
  if (open_kind_ != 'i') open_event('i');
  if (staged_ == kStageSize) encode_stage();
  stage_[staged_++] = key;
}

void SessionRecorder::pause() {
  close_event();
  buffer_.write_ready();
}

// A session that showed nothing still leaves a recording that plays.
void SessionRecorder::finish() {
  if (!recording()) return;
  close_event();
  add_header();
  buffer_.close();
}

// The caller's terminal type is asked for as late as can be: a telnet
// client tells it during the first moments of the session.
void SessionRecorder::add_header() {
  if (header_done_) return;
  const std::string term = terminal_type_ ? terminal_type_() : std::string();
  if (!term.empty()) settings_.header.term = term;
  buffer_.append(asciicast::header_line(settings_.header));
  header_done_ = true;
}

// An event is timed by its first byte.
void SessionRecorder::open_event(char kind) {
  close_event();
  add_header();
  char start[asciicast::kMaxEventStartSize];
  buffer_.append({start, asciicast::write_event_start(start, clock_.now_ns() - start_ns_, kind)});
  open_kind_ = kind;
}

void SessionRecorder::close_event() {
  if (open_kind_ == 0) return;
  encode_stage();
  buffer_.append(asciicast::kEventEnd);
  open_kind_ = 0;
}

// A recording that has stopped takes nothing more, down to the staging.
void SessionRecorder::encode_stage() {
  if (recording()) {
    if (open_kind_ == 'o') {
      encode_output(stage_.data(), staged_);
    } else {
      encode_input(stage_.data(), staged_);
    }
    if (buffer_.ready() >= kWriteThreshold) buffer_.write_ready();
    buffer_.check_bound();
  }
  staged_ = 0;
  if (!recording()) open_kind_ = 0;
}

// Plain text goes into the buffer as it is; everything else through the
// UTF-8 encoder, so the recording shows what a UTF-8 terminal shows, then
// escaped for JSON.
void SessionRecorder::encode_output(const uint8_t* bytes, size_t count) {
  char* out = buffer_.end();
  size_t i = 0;
  while (i < count) {
    if (encoder_.between_sequences()) {
      const size_t plain = asciicast::plain_prefix(bytes + i, count - i);
      std::memcpy(out, bytes + i, plain);
      out += plain;
      i += plain;
      if (i == count) break;
    }
    uint8_t utf8[kEncoderChunk + Utf8Encoder::kMaxExpansion];
    size_t written = 0;
    i += encoder_.encode(bytes + i, std::min(count - i, kEncoderChunk), utf8, kEncoderChunk,
                         written);
    out += asciicast::write_escaped(utf8, written, out);
  }
  buffer_.commit(static_cast<size_t>(out - buffer_.end()));
}

// Keys are code page 437, as the door reads them: an extended key is NUL and
// its scan code.
void SessionRecorder::encode_input(const uint8_t* keys, size_t count) {
  std::string utf8;
  for (size_t i = 0; i < count; ++i) {
    if (keys[i] < 0x80) {
      utf8.push_back(static_cast<char>(keys[i]));
    } else {
      append_utf8(utf8, cp437_glyph(keys[i]));
    }
  }
  buffer_.commit(asciicast::write_escaped(reinterpret_cast<const uint8_t*>(utf8.data()),
                                          utf8.size(), buffer_.end()));
}

}  // namespace host
