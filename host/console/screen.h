// An 80x25 text screen of (character, attribute) cells, as the console shows it.
#pragma once

#include <array>
#include <cstdint>

namespace host {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  int cursor_row = 0;
  int cursor_col = 0;

  Cell& at(int row, int col) { return cells[static_cast<size_t>(row * kScreenCols + col)]; }
  const Cell& at(int row, int col) const {
    return cells[static_cast<size_t>(row * kScreenCols + col)];
  }
};

}  // namespace host
