#include "host/link/utf8_encoder.h"

#include <cstring>
#include <string>

#include "host/system/cp437.h"

namespace host {

namespace {

// Control codes that keep their meaning: NUL (nothing, on every terminal),
// BEL, BS, TAB, LF, CR, and XON and XOFF, which the driver sends for flow
// control and which must not show as glyphs.
bool kept_control(uint8_t byte) {
  return byte == 0x00 || byte == 0x07 || byte == 0x08 || byte == 0x09 || byte == 0x0A ||
         byte == 0x0D || byte == 0x11 || byte == 0x13;
}

size_t put(uint8_t* out, const char* bytes) {
  const size_t n = std::strlen(bytes);
  std::memcpy(out, bytes, n);
  return n;
}
}  // namespace

Utf8Encoder::Utf8Encoder() {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    Form& form = forms_[byte];
    if (byte == kEsc || byte == kFormFeed) continue;  // size 0: handled apart
    std::string utf8;
    if (kept_control(byte)) {
      utf8.push_back(static_cast<char>(byte));
    } else {
      append_utf8(utf8, cp437_glyph(byte));
    }
    std::memcpy(form.bytes.data(), utf8.data(), utf8.size());
    form.size = static_cast<uint8_t>(utf8.size());
    unchanged_[byte] = form.size == 1 && form.bytes[0] == byte;
  }
}

size_t Utf8Encoder::unchanged_prefix(const uint8_t* in, size_t count) const {
  if (state_ != State::kText) return 0;
  size_t n = 0;
  while (n < count && unchanged_[in[n]]) ++n;
  return n;
}

size_t Utf8Encoder::encode(const uint8_t* in, size_t count, uint8_t* out, size_t limit,
                           size_t& written) {
  size_t taken = 0, w = 0;
  while (taken < count && w < limit) {
    const uint8_t byte = in[taken++];
    const Form& form = forms_[byte];
    if (form.size != 0 && state_ == State::kText) {
      std::memcpy(out + w, &form, sizeof form);  // the padding lands beyond w and is overwritten
      w += form.size;
    } else {
      w += special(byte, out + w);
    }
  }
  written = w;
  return taken;
}

size_t Utf8Encoder::text(uint8_t byte, uint8_t* out) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    out[0] = byte;
    return 1;
  }
  // Plain mode clears the screen with a form feed; a VT terminal wants the
  // cursor homed and the screen cleared.
  if (byte == kFormFeed) return put(out, "\x1b[H\x1b[2J");
  const Form& form = forms_[byte];
  std::memcpy(out, form.bytes.data(), form.size);
  return form.size;
}

size_t Utf8Encoder::special(uint8_t byte, uint8_t* out) {
  switch (state_) {
    case State::kText:
      return text(byte, out);
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kControlSequence;
        parameters_ = Parameters::kNone;
        out[0] = byte;
        return 1;
      }
      state_ = State::kText;
      return text(byte, out);
    case State::kControlSequence:
      if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
        parameters_ =
            parameters_ == Parameters::kNone && byte == '2' ? Parameters::kTwo : Parameters::kOther;
        out[0] = byte;
        return 1;
      }
      state_ = State::kText;
      if (byte >= 0x40 && byte <= 0x7E) {
        out[0] = byte;
        // An ANSI-BBS terminal homes the cursor when it clears the screen;
        // a VT terminal leaves it where it was.
        if (byte == 'J' && parameters_ == Parameters::kTwo) return 1 + put(out + 1, "\x1b[H");
        return 1;
      }
      return text(byte, out);  // not a control sequence after all
  }
  return 0;
}

}  // namespace host
