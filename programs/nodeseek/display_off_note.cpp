#include "programs/nodeseek/display_off_note.h"

#include <cstring>

namespace {
constexpr uint8_t kNoteAttribute = 0x70;  // black on grey, as the status rows
}  // namespace

// The library draws nothing while its display is off, so every screen the
// watchers get then carries the note; the next screen after F9 has none.
void DisplayOffNote::render(const host::Screen& screen) {
  if (!display_off_()) {
    watchers_->render(screen);
    return;
  }
  host::Screen noted = screen;
  const int row = host::kScreenRows - 1;
  const size_t length = std::strlen(kNote);
  for (int col = 0; col < host::kScreenCols; ++col) {
    const size_t at = static_cast<size_t>(col);
    noted.at(row, col) =
        host::Cell{static_cast<uint8_t>(at < length ? kNote[at] : ' '), kNoteAttribute};
  }
  watchers_->render(noted);
}
