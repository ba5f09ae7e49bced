#include "pc/dos_stdio.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/system/fd.h"
#include "pc/dos_names.h"
#include "pc/host_file.h"
#include "pc/pc.h"

namespace pc {

namespace {

// The blocks a text stream reads the file in.
constexpr size_t kTextBlock = 64 * 1024;

struct TextReader {
  FILE* file;
  FILE* stream = nullptr;   // the text stream over it
  bool cr_pending = false;  // a CR ended the last block read
  bool ended = false;       // Ctrl-Z seen
};

// Moves the bytes from `from` up to the first CR (or `end`) down to `to`,
// where `to` is not past `from`; gives the CR's place. Sixteen bytes at a
// time where the processor can: a line has one CR in some eighty bytes.
const char* move_up_to_cr(char*& to, const char* from, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - from >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr)));
    if (found) {
      const int before = std::countr_zero(found);
      std::memmove(to, from, static_cast<size_t>(before));
      to += before;
      return from + before;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);  // the chunk is loaded already
    to += 16;
    from += 16;
  }
#endif
  const auto* found =
      static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(end - from)));
  if (!found) found = end;
  std::memmove(to, from, static_cast<size_t>(found - from));
  to += found - from;
  return found;
}

// Takes out each CR that a LF follows, in place; gives the new length.
size_t drop_cr_before_lf(char* buffer, size_t length) {
  char* to = buffer;
  const char* from = buffer;
  const char* const end = buffer + length;
  while (from < end) {
    const char* cr = move_up_to_cr(to, from, end);
    if (cr == end) break;
    if (!(cr + 1 < end && cr[1] == '\n')) *to++ = '\r';
    from = cr + 1;
  }
  return static_cast<size_t>(to - buffer);
}

// Text-mode reading: CR LF becomes LF, and Ctrl-Z ends the file. Reads the
// raw file in the stream's own large blocks and compacts them in place, so
// each byte is copied once on its way to fgets.
ssize_t text_read(void* cookie, char* buffer, size_t size) {
  auto* reader = static_cast<TextReader*>(cookie);
  while (!reader->ended) {
    size_t in = 0;
    if (reader->cr_pending) {
      buffer[in++] = '\r';
      reader->cr_pending = false;
    }
    // A block of the raw file straight into the stream's buffer.
    const ssize_t got =
        host::retry_on_eintr([&] { return ::read(fileno(reader->file), buffer + in, size - in); });
    if (got < 0 && in == 0) return -1;
    size_t length = in + static_cast<size_t>(std::max<ssize_t>(got, 0));
    if (length == 0) return 0;
    if (const void* eof = std::memchr(buffer, 0x1A, length)) {
      length = static_cast<size_t>(static_cast<const char*>(eof) - buffer);
      reader->ended = true;
    }
    // A CR at the end of a block may have its LF in the next one.
    if (got > 0 && !reader->ended && buffer[length - 1] == '\r') {
      reader->cr_pending = true;
      --length;
    }
    const size_t out = drop_cr_before_lf(buffer, length);
    if (out > 0 || got <= 0) return static_cast<ssize_t>(out);
  }
  return 0;
}

int text_close(void* cookie) {
  auto* reader = static_cast<TextReader*>(cookie);
  if (reader->stream) machine().forget_stream(reader->stream);
  const int result = std::fclose(reader->file);
  delete reader;
  return result;
}

ssize_t console_write(void*, const char* data, size_t size) {
  machine().sysop_message(std::string_view(data, size));
  size_t done = 0;
  while (done < size) {
    Registers regs;
    regs.ax = 0x4000;
    regs.bx = 1;
    regs.cx = static_cast<uint16_t>(std::min<size_t>(size - done, 0xFFFF));
    regs.ptr = const_cast<char*>(data + done);
    int86(0x21, regs);
    if (regs.carry) break;
    done += regs.cx;
  }
  return static_cast<ssize_t>(size);
}

// The open(2) flags of an fopen mode.
int open_flags(const std::string& mode) {
  const bool update = mode.find('+') != std::string::npos;
  switch (mode.empty() ? 'r' : mode[0]) {
    case 'w':
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
      return update ? O_RDWR : O_RDONLY;
  }
}

// The host file as a stream; a file refused as a DOS open refuses it, and
// the sysop's log says why.
FILE* open_stream(const std::string& path, const std::string& mode) {
  HostFile file = open_host_file(path, open_flags(mode));
  if (!file.fd.valid()) {
    if (!file.refusal.empty()) machine().log_line(file.refusal);
    errno = file.error;
    return nullptr;
  }
  FILE* stream = ::fdopen(file.fd.get(), mode.c_str());
  if (stream) file.fd.release();
  return stream;
}

}  // namespace

FILE* dos_fopen(const char* dos_name, const char* mode) {
  const ResolvedName name = resolve_dos_name(dos_name ? dos_name : "");
  std::string host_mode;
  for (const char* m = mode; *m; ++m) {
    if (*m != 't' && *m != 'b') host_mode.push_back(*m);
  }
  const bool reads_text = mode[0] == 'r' && !std::strchr(mode, '+') && !std::strchr(mode, 'b');
  if (mode[0] == 'r' && !name.found) return nullptr;
  FILE* file = open_stream(name.path, host_mode);
  if (!file || !reads_text) return file;
  auto* reader = new TextReader{file};
  FILE* text =
      fopencookie(reader, "r", cookie_io_functions_t{text_read, nullptr, nullptr, text_close});
  if (!text) {
    text_close(reader);
    return nullptr;
  }
  std::setvbuf(text, nullptr, _IOFBF, kTextBlock);
  reader->stream = text;
  machine().track_stream(text);
  return text;
}

DosStandardOutput::DosStandardOutput() : saved_(stdout) {
  std::fflush(stdout);
  console_ =
      fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, console_write, nullptr, nullptr});
  if (console_) {
    std::setvbuf(console_, nullptr, _IOLBF, 512);
    stdout = console_;
  }
}

DosStandardOutput::~DosStandardOutput() {
  if (!console_) return;
  std::fflush(console_);
  stdout = saved_;
  std::fclose(console_);
}

}  // namespace pc
