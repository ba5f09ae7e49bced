// What every drop-file reader shares: the raw image, the handle, the
// failure report, and the words written back into the image.
#include "doorlib/internal.h"

uint8_t* dropfile_buffer;
int16_t dropfile_handle;

// kind 0: no memory; 1: cannot open; 2: cannot read, or no caller.
void dropfile_error(int kind, const char* path) {
  local_message("\a\r\n");
  switch (kind) {
    case 0:
      local_message("Unable to allocate memory\n");
      return;
    case 1:
      local_message("ERROR: Unable to open: ");
      break;
    default:
      local_message("Error reading: ");
      break;
  }
  local_message(path);
  pc::mem_free(dropfile_buffer);
  dropfile_buffer = nullptr;
}

// Low byte first, as PCBoard stores its words.
void dropfile_put_word(int value, int offset) {
  dropfile_buffer[offset] = static_cast<uint8_t>(value);
  dropfile_buffer[offset + 1] = static_cast<uint8_t>(value >> 8);
}
