// The BBS list, read line by line through one 80-byte buffer, and the paged
// listing of the lines a search picks.
#include "app/listing.h"

#include <cstring>

#include "app/nodeseek.h"
#include "doorlib/door.h"
#include "pc/dos_stdio.h"

namespace {

constexpr int kLineBuffer = 80;

void legend() {
  color(14);
  s_putstd(" 2400 Baud=2   4800 Baud=4    9600Baud/Unk=9    USR 9600=U   Hayes V 9600=V");
  newline();
  s_putstd(" 24 Hours=*    Not 24 Hours or Unk=?     PcPersiutable=@     Pay BBS=$");
  newline();
}

// The header rows, a line end between them.
void header_block(const Listing& listing) {
  const char* rule =
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4";
  if (listing.rule_above_header) {
    s_putstd(rule);
    newline();
  }
  s_putstd("Phone          City, State            BBS Name                        Codes");
  newline();
  s_putstd(rule);
}

// True to go on with the next screen, false when the caller said N.
bool more(const Listing& listing) {
  for (;;) {
    cmdline[0] = '\0';
    color(10);
    s_putstd(listing.more_prompt);
    if (listing.answer_colour != 10) color(listing.answer_colour);
    get_cmdline();
    if (DUMP_USER == 1) end_session();
    const char answer = cmdline[0];
    if (answer == 'N') return false;
    if (answer == 'Y' || answer == '\0') {
      clr_screen();
      legend();
      color(12);
      header_block(listing);
      newline();
      color(15);
      return true;
    }
    newline();
  }
}

void close_list() {
  std::fclose(fp);
  fp = nullptr;
}

}  // namespace

bool open_bbs_list() {
  fp = pc::dos_fopen(bbs_list, "rt");
  return fp != nullptr;
}

// A line is shown as read. A line that ends with its line feed is then
// backspaced over, which brings the cursor to the left margin; a piece
// without one (the end of a last line, or of a line too long for the
// buffer) stays on the screen. The buffer is cleared before every read, so
// that a short line never matches on what an earlier line left behind.
void run_listing(const Listing& listing) {
  legend();
  color(12);
  header_block(listing);
  color(15);
  newline();
  int16_t lines = listing.start;
  char line[kLineBuffer];
  for (;;) {
    if (DUMP_USER == 1) end_session();  // an end request does not wait for the scan
    std::memset(line, 0, sizeof line);
    if (!std::fgets(line, sizeof line, fp)) break;
    if (!listing.matches(line)) continue;
    s_putstd(line);
    const size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') back_space(static_cast<int>(length));
    // A page length no greater than the header's rows never pauses; the
    // test keeps a 16-bit counter from wrapping round to it in a long list.
    if (real_page_length > listing.start && ++lines == real_page_length) {
      lines = listing.start;
      if (!more(listing)) {
        close_list();
        return;
      }
    }
  }
  close_list();
  color(14);
  s_putv("End Of List.  Press any key...", nullptr);
  wait_keypress();
}
