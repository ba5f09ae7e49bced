// The start-up banner: the program's name in block letters, one word per row
// of letters, with a single-line shadow along their left and lower edges,
// and the version beside the last row.
#include <array>
#include <string>
#include <vector>

#include "app/nodeseek.h"
#include "doorlib/door.h"

namespace {

constexpr int kLetterRows = 5;
constexpr int kIndent = 6;  // the shadow takes one more column on the left
constexpr char kBlock = '\xDB';

struct Letter {
  char name;
  std::array<const char*, kLetterRows> rows;
};

// Vertical strokes six blocks wide; the holes of O and D and the middle of N
// seven, so that what shows of them beside the shadow is six.
constexpr Letter kFont[] = {
    {'N',
     {"#########    ######", "###### ###   ######", "######  ###  ######", "######   ### ######",
      "######    #########"}},
    {'O',
     {" ################# ", "######       ######", "######       ######", "######       ######",
      " ################# "}},
    {'D',
     {"#################  ", "######       ######", "######       ######", "######       ######",
      "#################  "}},
    {'E', {"############", "######      ", "##########  ", "######      ", "############"}},
    {'S',
     {" #############", "######        ", " ############ ", "        ######", "############# "}},
    {'K',
     {"######   ######", "###### ######  ", "###########    ", "###### ######  ",
      "######   ######"}},
};

const Letter& letter(char name) {
  for (const Letter& l : kFont) {
    if (l.name == name) return l;
  }
  return kFont[0];
}

// The blocks of a word, one column of room on the left for the shadow and
// one between letters, where the next letter's shadow goes.
std::vector<std::string> word_blocks(const char* word) {
  std::vector<std::string> rows(kLetterRows + 1, " ");
  for (const char* c = word; *c; ++c) {
    for (int r = 0; r < kLetterRows; ++r)
      rows[static_cast<size_t>(r)] += std::string(letter(*c).rows[static_cast<size_t>(r)]) + " ";
  }
  for (auto& row : rows) row.resize(rows[0].size(), ' ');
  return rows;
}

// A shadow cell joins the shadow cells around it with single lines.
char shadow_glyph(bool up, bool down, bool left, bool right, bool block_right) {
  const bool vertical = up || down, horizontal = left || right;
  if (vertical && !horizontal) return '\xB3';
  if (horizontal && !vertical) return '\xC4';
  if (vertical && horizontal) {
    if (down && right) return '\xDA';
    if (up && right) return '\xC0';
    if (down && left) return '\xBF';
    return '\xD9';
  }
  return block_right ? '\xB3' : '\xC4';
}

// The shadow is the letters' shape moved one down and one to the left, drawn
// with single lines wherever it is not covered by the letters.
std::vector<std::string> with_shadow(const std::vector<std::string>& blocks) {
  const size_t height = blocks.size(), width = blocks[0].size();
  auto block = [&](long r, long c) {
    return r >= 0 && c >= 0 && r < static_cast<long>(height) && c < static_cast<long>(width) &&
           blocks[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#';
  };
  auto shadow = [&](long r, long c) { return !block(r, c) && block(r - 1, c + 1); };
  std::vector<std::string> art(height, std::string(width, ' '));
  for (long r = 0; r < static_cast<long>(height); ++r) {
    for (long c = 0; c < static_cast<long>(width); ++c) {
      char& cell = art[static_cast<size_t>(r)][static_cast<size_t>(c)];
      if (block(r, c)) {
        cell = kBlock;
      } else if (shadow(r, c)) {
        cell = shadow_glyph(shadow(r - 1, c), shadow(r + 1, c), shadow(r, c - 1), shadow(r, c + 1),
                            block(r, c + 1));
      }
    }
  }
  for (auto& row : art) row.erase(row.find_last_not_of(' ') + 1);
  return art;
}

std::vector<std::string> banner_art() {
  std::vector<std::string> art;
  for (const char* word : {"NODE", "SEEK"}) {
    for (auto& row : with_shadow(word_blocks(word))) art.push_back(std::string(kIndent, ' ') + row);
  }
  return art;
}

// Blocks in blue and shadow in green (bright, as the first line sets bold);
// the indentation and wide gaps as cursor moves, narrow gaps as blanks.
std::string ansi_line(const std::string& line, bool first, bool last) {
  std::string out;
  size_t i = line.find_first_not_of(' ');
  out += "\x1b[" + std::to_string(i) + "C";
  if (first) out += "\x1b[0;1;32m";
  while (i < line.size()) {
    size_t j = i;
    if (line[i] == ' ') {
      while (j < line.size() && line[j] == ' ') ++j;
      out += j - i > 3 ? "\x1b[" + std::to_string(j - i) + "C" : std::string(j - i, ' ');
    } else {
      const bool blocks = line[i] == kBlock;
      while (j < line.size() && line[j] != ' ' && (line[j] == kBlock) == blocks) ++j;
      out += blocks ? "\x1b[34m" : "\x1b[32m";
      out += line.substr(i, j - i);
    }
    i = j;
  }
  if (last) out += "\x1b[0m";
  return out;
}

}  // namespace

void show_banner() {
  const std::vector<std::string> art = banner_art();
  for (size_t i = 0; i < art.size(); ++i) {
    const bool first = i == 0, last = i + 1 == art.size();
    s_putstd((graphics ? ansi_line(art[i], first, last) : art[i]).c_str());
    if (i + 2 == art.size()) s_putstd("  Ver. 2.0\xE1");
    newline();
  }
}
