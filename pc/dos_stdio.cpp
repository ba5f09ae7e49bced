#include "pc/dos_stdio.h"

#include <cstring>
#include <string>

#include "pc/dos_names.h"
#include "pc/pc.h"

namespace pc {

namespace {

struct TextReader {
  FILE* file;
  FILE* stream = nullptr;   // the text stream over it
  bool cr_pending = false;  // a CR ended the last block read
  bool ended = false;       // Ctrl-Z seen
};

// Text-mode reading: CR LF becomes LF, and Ctrl-Z ends the file. Reads in
// blocks and compacts them in place.
ssize_t text_read(void* cookie, char* buffer, size_t size) {
  auto* reader = static_cast<TextReader*>(cookie);
  size_t out = 0;
  while (out == 0 && !reader->ended) {
    size_t in = 0;
    if (reader->cr_pending) {
      buffer[in++] = '\r';
      reader->cr_pending = false;
    }
    const size_t got = std::fread(buffer + in, 1, size - in, reader->file);
    const size_t length = in + got;
    if (length == 0) break;
    for (size_t i = 0; i < length; ++i) {
      const char c = buffer[i];
      if (c == 0x1A) {
        reader->ended = true;
        break;
      }
      if (c == '\r') {
        if (i + 1 == length && got > 0) {  // its LF may be in the next block
          reader->cr_pending = true;
          break;
        }
        if (i + 1 < length && buffer[i + 1] == '\n') continue;  // CR LF: the LF stays
      }
      buffer[out++] = c;
    }
    if (got == 0 && !reader->cr_pending) break;
  }
  return static_cast<ssize_t>(out);
}

int text_close(void* cookie) {
  auto* reader = static_cast<TextReader*>(cookie);
  if (reader->stream) machine().forget_stream(reader->stream);
  const int result = std::fclose(reader->file);
  delete reader;
  return result;
}

ssize_t console_write(void*, const char* data, size_t size) {
  const std::string text(data, size);
  sysop_message(text.c_str());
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

}  // namespace

FILE* dos_fopen(const char* dos_name, const char* mode) {
  const ResolvedName name = resolve_dos_name(dos_name ? dos_name : "");
  std::string host_mode;
  for (const char* m = mode; *m; ++m) {
    if (*m != 't' && *m != 'b') host_mode.push_back(*m);
  }
  const bool reads_text = mode[0] == 'r' && !std::strchr(mode, '+') && !std::strchr(mode, 'b');
  if (mode[0] == 'r' && !name.found) return nullptr;
  FILE* file = std::fopen(name.path.c_str(), (host_mode + "e").c_str());
  if (!file || !reads_text) return file;
  auto* reader = new TextReader{file};
  FILE* text =
      fopencookie(reader, "r", cookie_io_functions_t{text_read, nullptr, nullptr, text_close});
  if (!text) {
    text_close(reader);
    return nullptr;
  }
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
