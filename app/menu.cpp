// The main menu: drawn in ANSI colour or plain text, it reads a command and
// runs the search or action its first letter names, until X.
#include <cstring>
#include <string>

#include "app/nodeseek.h"
#include "doorlib/door.h"

namespace {

constexpr int kWidth = 72;
constexpr int kLeftInside = 37, kRightInside = 30;

// The program's name and MAIN MENU in small letters three rows high.
struct SmallLetter {
  char name;
  const char* rows[3];
};

constexpr SmallLetter kSmallFont[] = {
    {'N', {"\xDA\xBF\xDA", "\xB3\xB3\xB3", "\xD9\xC0\xD9"}},
    {'O', {"\xDA\xC4\xBF", "\xB3 \xB3", "\xC0\xC4\xD9"}},
    {'D', {"\xDA\xC2\xBF", " \xB3\xB3", "\xC4\xC1\xD9"}},
    {'E', {"\xDA\xC4\xBF", "\xC3\xB4 ", "\xC0\xC4\xD9"}},
    {'S', {"\xDA\xC4\xBF", "\xC0\xC4\xBF", "\xC0\xC4\xD9"}},
    {'K', {"\xC2\xDA\xC4", "\xC3\xC1\xBF", "\xC1 \xC1"}},
    {'M', {"\xDA\xC2\xBF", "\xB3\xB3\xB3", "\xC1 \xC1"}},
    {'A', {"\xDA\xC4\xBF", "\xC3\xC4\xB4", "\xC1 \xC1"}},
    {'I', {"\xC2", "\xB3", "\xC1"}},
    {'U', {"\xC2 \xC2", "\xB3 \xB3", "\xC0\xC4\xD9"}},
    {'|', {"\xBA", "\xBA", "\xBA"}},
};

const SmallLetter& small_letter(char name) {
  for (const SmallLetter& letter : kSmallFont) {
    if (letter.name == name) return letter;
  }
  return kSmallFont[0];
}

// NODE SEEK, a double bar, MAIN MENU: letters a blank apart, words two.
std::string title_row(int row) {
  std::string out;
  for (const char* word : {"NODE", "SEEK", "|", "MAIN", "MENU"}) {
    if (!out.empty()) out += "  ";
    for (const char* c = word; *c; ++c) {
      if (c != word) out += ' ';
      out += small_letter(*c).rows[row];
    }
  }
  return out;
}

struct Item {
  char key;
  const char* text;  // after the key's brackets
};

constexpr Item kLeft[5] = {{'A', " Search by telephone Area Code."},
                           {'C', " Search by Code Field."},
                           {'N', " Search by the Name String"},
                           {'S', " Search by State BBS is in"},
                           {0, nullptr}};
constexpr Item kRight[5] = {{'G', " Change Graphics Mode"},
                            {'H', " or [R] Redraw Menu"},
                            {'I', " Instructions"},
                            {'V', " View entire BBS List"},
                            {'X', " Exit Back to The Board"}};

std::string line_of(int n) {
  return std::string(static_cast<size_t>(n), '\xC4');
}

// A run of blanks: a cursor move when long, the blanks themselves when short.
std::string gap(int n, bool ansi) {
  if (n <= 0) return "";
  if (ansi && n > 3) return "\x1b[" + std::to_string(n) + "C";
  return std::string(static_cast<size_t>(n), ' ');
}

std::string item_cell(const Item& item, int inside, bool ansi) {
  if (!item.text) return gap(inside, ansi);
  const int used = 1 + 3 + static_cast<int>(std::strlen(item.text));
  std::string cell = " ";
  if (ansi) {
    cell += "\x1b[1;33m[";
    cell += item.key == 'X' ? "\x1b[31m" : "\x1b[37m";
    cell += item.key;
    cell += "\x1b[33m]";
  } else {
    cell += '[';
    cell += item.key;
    cell += ']';
  }
  return cell + item.text + gap(inside - used, ansi);
}

void send_row(const std::string& row, bool end_line = true) {
  s_putstd(row.c_str());
  if (end_line) newline();
}

void draw_title(bool ansi) {
  send_row((ansi ? "\x1b[0;34m" : "") + std::string("\xDA") + line_of(kWidth - 2) + "\xBF");
  for (int r = 0; r < 3; ++r) {
    const std::string letters = title_row(r);
    const int length = static_cast<int>(letters.size());
    const int lead = (kWidth - 2 - length) / 2;
    std::string row = "\xB3" + std::string(static_cast<size_t>(lead), ' ');
    if (ansi) row += "\x1b[1;33m";
    row += letters + std::string(static_cast<size_t>(kWidth - 2 - lead - length), ' ');
    if (ansi) row += "\x1b[0;34m";
    send_row(row + "\xB3");
  }
  send_row(std::string("\xC0") + line_of(kWidth - 2) + "\xD9");
}

void draw_options(bool ansi) {
  const std::string frame = ansi ? "\x1b[0;34m" : "";
  const std::string title_on = ansi ? "\x1b[1;32m" : "", title_off = ansi ? "\x1b[0;34m" : "";
  std::string top = frame + "\xDA" + line_of(12) + title_on + "Available Searches" + title_off +
                    line_of(7) + "\xBF ";
  if (ansi) {
    top += "\xDA" + line_of(7) + title_on + "Other Commands" + title_off +
           line_of(kRightInside - 21) + "\xBF";
  } else {
    top += "\xDA" + line_of(9) + "Other Stuff" + line_of(10) + "\xBF";
  }
  send_row(top);
  for (int i = 0; i < 5; ++i) {
    send_row(frame + "\xB3" + item_cell(kLeft[i], kLeftInside, ansi) + frame + "\xB3 \xB3" +
             item_cell(kRight[i], kRightInside, ansi) + frame + "\xB3");
  }
  std::string bottom =
      frame + "\xC0" + line_of(kLeftInside) + "\xD9 \xC0" + line_of(kRightInside) + "\xD9";
  if (ansi) bottom += "\x1b[0m";
  send_row(bottom, !ansi);
}

// The title on rows 1-5 and the options below it: on rows 9-15 in plain
// text, each ended by a line end, so that the prompt's own line end leaves
// row 16 empty and the prompt on row 17; on rows 8-14 in ANSI, the last row
// left open, so that the prompt comes on row 15.
void draw_menu() {
  const bool ansi = graphics != 0;
  draw_title(ansi);
  newline();
  if (ansi) s_putstd("\x1b[0;34m");
  newline();
  if (!ansi) newline();
  draw_options(ansi);
}

void not_a_command() {
  color(5);
  s_putv("(", par, ") is not a command! Please Try again:", nullptr);
  cmdline[0] = '\0';
  par[0] = '\0';
  newline();
  s_putv("press any key..", nullptr);
  wait_keypress();
  for (int row = 16; row <= 19; ++row) clear_row(row);
  pos_cursor(16, 1);
}

}  // namespace

void menu() {
  for (;;) {
    clr_screen();  // LOOP: the full redraw
    draw_menu();
    for (;;) {  // LOOP2: the prompt alone
      color(10);
      newline();
      s_puts("Command? ");
      par[0] = '\0';
      cmdline[0] = '\0';
      get_cmdline();
      if (DUMP_USER == 1) end_session();
      if (get_nextpar()) newline();
      bool x_test = false;  // I and V pass the next word on: V X leaves as X does
      switch (par[0]) {
        case 'A':
          areacode_search();
          break;
        case 'C':
          code_field_search();
          break;
        case 'N':
          name_string_search();
          break;
        case 'S':
          state_search();
          break;
        case 'G':
          graphics_change();
          break;
        case 'H':
        case 'R':
          break;
        case 'I':
          instructions();
          x_test = true;
          break;
        case 'V':
          view_bbs_list();
          x_test = true;
          break;
        case 'X':
          x_test = true;
          break;
        default:
          not_a_command();
          continue;
      }
      if (x_test && par[0] == 'X') return;
      break;
    }
  }
}
