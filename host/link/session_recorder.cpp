#include "host/link/session_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/system/cp437.h"
#include "host/system/eintr.h"

namespace host {

namespace {
// Bytes the UTF-8 encoder changes, or that stand inside an escape sequence,
// go through it this many at a time.
constexpr size_t kEncoderChunk = 16;
}  // namespace

SessionRecorder::SessionRecorder(UniqueFd file, Settings settings, const Clock& clock, Log log,
                                 TerminalType terminal_type)
    : file_(std::move(file)),
      settings_(std::move(settings)),
      clock_(clock),
      log_(std::move(log)),
      terminal_type_(std::move(terminal_type)),
      start_ns_(clock.now_ns()) {
  buffer_.reserve(2 * kWriteThreshold);
}

void SessionRecorder::output_slowly(const uint8_t* bytes, size_t count) {
  if (!file_.valid()) return;
  if (open_kind_ != 'o') open_event('o');
  while (count > 0 && file_.valid()) {
    if (staged_ == kStageSize) encode_stage();
    const size_t n = std::min(count, kStageSize - staged_);
    std::memcpy(stage_.data() + staged_, bytes, n);
    staged_ += n;
    bytes += n;
    count -= n;
  }
}

void SessionRecorder::input(uint8_t key) {
  if (!settings_.record_input || !file_.valid()) return;
  if (open_kind_ != 'i') open_event('i');
  if (staged_ == kStageSize) encode_stage();
  stage_[staged_++] = key;
}

void SessionRecorder::pause() {
  close_event();
  write_ready();
}

// A session that showed nothing still leaves a recording that plays.
void SessionRecorder::finish() {
  if (!file_.valid()) return;
  close_event();
  add_header();
  write_ready();
  if (file_.valid() && ready() > 0) stop("the file did not take the last events");
  file_.reset();
}

// The caller's terminal type is asked for as late as can be: a telnet
// client tells it during the first moments of the session.
void SessionRecorder::add_header() {
  if (header_done_) return;
  const std::string term = terminal_type_ ? terminal_type_() : std::string();
  if (!term.empty()) settings_.header.term = term;
  buffer_ += asciicast::header_line(settings_.header);
  header_done_ = true;
}

// An event is timed by its first byte.
void SessionRecorder::open_event(char kind) {
  close_event();
  add_header();
  asciicast::append_event_start(buffer_, clock_.now_ns() - start_ns_, kind);
  open_kind_ = kind;
}

void SessionRecorder::close_event() {
  if (open_kind_ == 0) return;
  encode_stage();
  if (!file_.valid()) return;
  buffer_ += asciicast::kEventEnd;
  open_kind_ = 0;
}

void SessionRecorder::encode_stage() {
  if (open_kind_ == 'o') {
    encode_output(stage_.data(), staged_);
  } else {
    encode_input(stage_.data(), staged_);
  }
  staged_ = 0;
  if (ready() >= kWriteThreshold) write_ready();
  if (file_.valid() && ready() > kBufferLimit) {
    stop("the file fell behind by more than " + std::to_string(kBufferLimit / 1024) + " KiB");
  }
}

// Plain text goes into the buffer as it is; everything else through the
// UTF-8 encoder, so the recording shows what a UTF-8 terminal shows, then
// escaped for JSON.
void SessionRecorder::encode_output(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    if (encoder_.between_sequences()) {
      const size_t plain = asciicast::plain_prefix(bytes + i, count - i);
      buffer_.append(reinterpret_cast<const char*>(bytes + i), plain);
      i += plain;
      if (i == count) break;
    }
    uint8_t utf8[kEncoderChunk + Utf8Encoder::kMaxExpansion];
    size_t written = 0;
    i += encoder_.encode(bytes + i, std::min(count - i, kEncoderChunk), utf8, kEncoderChunk,
                         written);
    asciicast::append_escaped(buffer_, utf8, written);
  }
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
  asciicast::append_escaped(buffer_, utf8);
}

// A file that takes nothing now keeps the rest waiting; one that fails
// ends the recording.
void SessionRecorder::write_ready() {
  while (file_.valid() && ready() > 0) {
    const char* from = buffer_.data() + written_from_;
    const ssize_t n = retry_on_eintr([&] { return ::write(file_.get(), from, ready()); });
    if (n == 0 || (n < 0 && errno == EAGAIN)) break;
    if (n < 0) {
      stop(std::strerror(errno));
      return;
    }
    note_written(from, static_cast<size_t>(n));
  }
  if (written_from_ == buffer_.size()) {
    buffer_.clear();
    written_from_ = 0;
  } else if (written_from_ >= kWriteThreshold) {
    buffer_.erase(0, written_from_);
    written_from_ = 0;
  }
}

void SessionRecorder::note_written(const char* bytes, size_t count) {
  written_from_ += count;
  file_size_ += count;
  if (const auto* end = static_cast<const char*>(::memrchr(bytes, '\n', count))) {
    whole_lines_size_ = file_size_ - count + static_cast<uint64_t>(end - bytes) + 1;
  }
}

// The file keeps the events it took whole, so it still plays; a cut line
// is taken off.
void SessionRecorder::stop(const std::string& reason) {
  std::string line = "recording " + settings_.path + " stopped: " + reason;
  if (whole_lines_size_ < file_size_ &&
      ::ftruncate(file_.get(), static_cast<off_t>(whole_lines_size_)) != 0) {
    line += " (its last line is cut short)";
  }
  log_(line + "; the session goes on");
  file_.reset();
  std::string().swap(buffer_);
  written_from_ = 0;
  staged_ = 0;
  open_kind_ = 0;
}

}  // namespace host
