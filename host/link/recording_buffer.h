// A recording's file behind a bounded buffer: what the recorder makes waits
// in memory and is handed to the file without waiting for it. A file that
// fails, or falls behind by more than the bound, ends the recording with
// one line in the log, and keeps its whole lines so that it still plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/system/fd.h"

namespace host {

class RecordingBuffer {
 public:
  using Log = std::function<void(const std::string& line)>;

  // At most `limit` bytes wait for the file; `burst` more may be added
  // between two calls of check_bound.
  RecordingBuffer(UniqueFd file, std::string path, size_t limit, size_t burst, Log log);
  ~RecordingBuffer();
  RecordingBuffer(const RecordingBuffer&) = delete;
  RecordingBuffer& operator=(const RecordingBuffer&) = delete;

  // Whether the recording goes on.
  bool open() const { return file_.valid(); }
  size_t ready() const { return size_ - written_from_; }

  // Where the next bytes go, with room for a burst; commit says how many
  // were put there.
  char* end() { return data_.get() + size_; }
  void commit(size_t count) { size_ += count; }
  // Adds a short text, such as a line's start or end.
  void append(std::string_view text);

  // Hands what is ready to the file, as much as it takes now.
  void write_ready();
  // Ends the recording when more than the limit waits.
  void check_bound();
  // Hands the file the rest and closes it.
  void close();

 private:
  void note_written(const char* bytes, size_t count);
  void stop(const std::string& reason);

  UniqueFd file_;
  std::string path_;
  size_t limit_;
  size_t capacity_;
  Log log_;
  std::unique_ptr<char[]> data_;  // ready for the file from written_from_ to size_
  size_t size_ = 0;
  size_t written_from_ = 0;
  uint64_t file_size_ = 0;
  uint64_t whole_lines_size_ = 0;  // the file's size up to its last line end
};

}  // namespace host
