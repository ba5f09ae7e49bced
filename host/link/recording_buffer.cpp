/*
 * Holds the recording's bytes in one array of limit plus burst bytes. The recorder writes at end()
 * and commits, or appends. write_ready hands the file what it takes without waiting, and
 * check_bound stops the recording once more than the limit waits. The count of bytes written, and
 * the size up to the last newline, let stop cut the file back to whole lines. After stop the array
 * is freed and open() is false, so each entry point checks open() first.
 */
#include "host/link/recording_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/system/fd.h"

namespace host {

RecordingBuffer::RecordingBuffer(UniqueFd file, std::string path, size_t limit, size_t burst,
                                 Log log)
    : file_(std::move(file)),
      path_(std::move(path)),
      limit_(limit),
      capacity_(limit + burst),
      log_(std::move(log)),
      data_(new char[capacity_]) {}

RecordingBuffer::~RecordingBuffer() {
  close();
}

void RecordingBuffer::append(std::string_view text) {
  if (!open()) return;
  // capacity_ - size_ is the room left. For example, a 64 KiB limit reports "64 KiB" when a text
  // does not fit.
  if (text.size() > capacity_ - size_) {
    stop("the file fell behind by more than " + std::to_string(limit_ / 1024) + " KiB");
    return;
  }
  std::memcpy(end(), text.data(), text.size());
  size_ += text.size();
}

// A file that takes nothing now keeps the rest waiting; one that fails
// ends the recording.
void RecordingBuffer::write_ready() {
  while (open() && ready() > 0) {
    const char* from = data_.get() + written_from_;
    const ssize_t n = retry_on_eintr([&] { return ::write(file_.get(), from, ready()); });
    // Nothing taken, or EAGAIN: the bytes stay for the next call.
    if (n == 0 || (n < 0 && errno == EAGAIN)) break;
    if (n < 0) {
      stop(std::strerror(errno));
      return;
    }
    note_written(from, static_cast<size_t>(n));
  }
  // For example, with size 100 and 60 written, 40 bytes move to the front, so end() again has
  // capacity minus 40 bytes free.
  if (written_from_ == size_) {
    size_ = written_from_ = 0;
  } else if (written_from_ > 0) {  // the file fell behind: what waits moves to the front
    std::memmove(data_.get(), data_.get() + written_from_, ready());
    size_ -= written_from_;
    written_from_ = 0;
  }
}

void RecordingBuffer::check_bound() {
  if (open() && ready() > limit_) {
    stop("the file fell behind by more than " + std::to_string(limit_ / 1024) + " KiB");
  }
}

void RecordingBuffer::close() {
  if (!open()) return;
  write_ready();
  // The file is non-blocking, so it may still refuse the rest; stop then trims the file to its
  // whole lines.
  if (open() && ready() > 0) stop("the file did not take the last events");
  file_.reset();
}

void RecordingBuffer::note_written(const char* bytes, size_t count) {
  written_from_ += count;
  file_size_ += count;
  // For example, with 100 bytes already in the file and 20 written whose last newline is at offset
  // 14: 120 - 20 + 14 + 1 = 115.
  if (const auto* end = static_cast<const char*>(::memrchr(bytes, '\n', count))) {
    whole_lines_size_ = file_size_ - count + static_cast<uint64_t>(end - bytes) + 1;
  }
}

// The file keeps the lines it took whole; a cut one is taken off.
void RecordingBuffer::stop(const std::string& reason) {
  std::string line = "recording " + path_ + " stopped: " + reason;
  // The file is truncated only when a line is cut, and the log says so if the truncation fails.
  if (whole_lines_size_ < file_size_ &&
      ::ftruncate(file_.get(), static_cast<off_t>(whole_lines_size_)) != 0) {
    line += " (its last line is cut short)";
  }
  log_(line + "; the session goes on");
  file_.reset();
  // Freeing the array and zeroing the counts makes ready() 0.
  data_.reset();
  size_ = written_from_ = 0;
}

}  // namespace host
