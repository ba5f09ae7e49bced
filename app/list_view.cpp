// Menu commands V, I and G: the whole BBS list and the instructions through
// the library's file display, and the switch between ANSI and plain text.
#include "app/nodeseek.h"
#include "doorlib/door.h"

namespace {

// The file display pages by page_length, which is the caller's only while a
// file is shown.
void show(const char* name) {
  page_length = static_cast<uint8_t>(real_page_length);
  color(14);
  display_file(name);
  page_length = 0;
}

}  // namespace

void view_bbs_list() {
  show(bbs_list);
  color(10);
  s_putv("Press any key to return to Menu.", nullptr);
  wait_keypress();
  newline();
}

void instructions() {
  show(doc_filename);
  newline();
  color(10);
  s_putv("press any key..", nullptr);
  wait_keypress();
  newline();
}

void graphics_change() {
  clr_screen();
  color(14);
  if (graphics == 1) {
    newline();
    graphics = 0;
    s_putstd("ANSI graphics mode now OFF");
  } else {
    newline();
    graphics = 1;
    s_putstd("ANSI graphics mode is ON");
  }
  newline();
  color(10);
  s_putstd("Press any Key...");
  wait_keypress();
}
