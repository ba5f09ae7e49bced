// Shows a text file to the caller and on the local screen, byte for byte,
// in chunks, with the More question after every page; Ctrl-K from either
// side and the end of the session stop it. A line feed without its carriage
// return gets one.
#include <cstring>

#include "doorlib/internal.h"

char error_msg11[41];

namespace {

constexpr int kBlockSize = 2000;
constexpr int kChunkSize = 254;
constexpr int kWrapColumns = 81;  // a line of 82 bytes or more, its CR included, wraps

class Display {
 public:
  Display(int handle, bool paging) : handle_(handle), paging_(paging) {}

  void run() {
    int count = read_block(handle_, display_buffer, kBlockSize);
    int i = 0;
    while (count > 0) {
      if (check_abort()) output_abort = 1;
      if (DUMP_USER == 1 || output_abort == 1) return;
      take(display_buffer[i]);
      const bool last_of_block = i == count - 1;
      if (page_full()) {
        send_chunk();
        const int next = last_of_block ? read_block(handle_, display_buffer, kBlockSize) : count;
        if (next > 0) {
          lines_ = 0;
          const int answer = nomore();
          if (answer == 0) paging_ = false;
          if (answer == 2) return;
        }
        if (last_of_block) {
          count = next;
          i = 0;
          continue;
        }
      } else if (last_of_block || length_ >= kChunkSize) {
        send_chunk();
      }
      if (last_of_block) {
        count = read_block(handle_, display_buffer, kBlockSize);
        i = 0;
      } else {
        ++i;
      }
    }
  }

 private:
  // A line feed with no carriage return before it (a file written on Linux)
  // goes out as CR LF, and counts as it would in a DOS file.
  void take(uint8_t byte) {
    if (byte == '\t') byte = ' ';
    if (byte == '\n' && last_ != '\r') append('\r');
    append(byte);
  }

  void append(uint8_t byte) {
    chunk_[length_++] = static_cast<char>(byte);
    last_ = byte;
    ++columns_;
    if (byte == '\n') {
      ++lines_;
      columns_ = 0;
    }
    if (columns_ > kWrapColumns) {
      ++lines_;
      columns_ = 0;
    }
  }

  bool page_full() const { return paging_ && page_length != 0 && lines_ >= page_length; }

  // A NUL in the file ends the chunk that holds it: text stops there.
  void send_chunk() {
    chunk_[length_] = '\0';
    s_putstd(chunk_);
    length_ = 0;
    reset_idle();  // showing a file is activity
    status_refresh = 0;
    check_time_left();
  }

  int handle_;
  bool paging_;
  int lines_ = 0;
  int columns_ = 0;
  char chunk_[kChunkSize + 2] = {};  // a byte may bring its CR: one over, and the NUL
  int length_ = 0;
  uint8_t last_ = 0;
};

}  // namespace

// The file is opened for reading only, sharing allowed, so that a file
// marked read-only can be shown too.
int display_file(const char* name) {
  newline();
  const bool paging = !(get_nextpar() && std::strncmp(par, "NS", 2) == 0);
  int result = 0;
  const int handle = dos_open(name, kOpenReadDenyNone);
  if (handle < 0) {
    if (error_msg11[0] == '\0') {
      s_putv("\a\r\n", "ERROR: Unable to open: ", name, nullptr);
    } else {
      s_putv(error_msg11, nullptr);
      result = 1;
    }
  } else {
    Display(handle, paging).run();
    dos_close(handle);
  }
  cmdline[0] = '\0';
  output_abort = 0;
  return result;
}
