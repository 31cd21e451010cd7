// The console: a 25 x 80 grid of cells (a code page 437 character and an
// attribute byte) with a cursor, drawn on some display.
//
// The grid is a plain value that tests can read and compare; writes outside
// it are clipped, never errors. `present()` hands the grid to the display,
// which sends only what changed (a terminal) or keeps it (the memory console).
// Attribute bits: 0-3 foreground (bit 3 intensity), 4-6 background, 7 blink.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::platform {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : uint8_t { Normal, Insert, Half, Hidden };

struct CellGrid {
  std::array<Cell, kRows * kCols> cells{};
  Cell& at(int row, int col) { return cells[(row - 1) * kCols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * kCols + (col - 1)]; }
  static bool inside(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }
  friend bool operator==(const CellGrid&, const CellGrid&) = default;
};

// A saved rectangle of cells.
struct SavedArea {
  int row = 1, col = 1, height = 0, width = 0;
  std::vector<Cell> cells;
};

// Where the grid is shown.
class Display {
 public:
  virtual ~Display() = default;
  virtual void show(const CellGrid& grid, int cursor_row, int cursor_col, CursorShape shape) = 0;
  virtual bool monochrome() const { return false; }
  virtual void set_border(uint8_t /*colour*/) {}
  virtual void beep() {}
  // Told when blanking begins and ends (a terminal clears itself meanwhile).
  virtual void blank(bool /*on*/) {}
};

class Console {
 public:
  explicit Console(Display& display) : display_(display) {
    for (int a = 0; a < 256; ++a) translation_[a] = static_cast<uint8_t>(a);
  }

  // Every attribute written by put, write and fill passes this table (the
  // run-time's colour map and monochrome mapping); identity at first.
  void set_translation(const std::array<uint8_t, 256>& table) { translation_ = table; }
  uint8_t translated(uint8_t attr) const { return translation_[attr]; }

  void put(int row, int col, Cell cell) {
    if (CellGrid::inside(row, col)) grid_.at(row, col) = Cell{cell.ch, translation_[cell.attr]};
  }
  // Writes a cell as it is (restoring what was read back from the grid).
  void put_raw(int row, int col, Cell cell) {
    if (CellGrid::inside(row, col)) grid_.at(row, col) = cell;
  }
  Cell get(int row, int col) const { return CellGrid::inside(row, col) ? grid_.at(row, col) : Cell{}; }
  // Writes characters from (row, col) in one attribute, clipped at the right edge.
  void write(int row, int col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) put(row, col + static_cast<int>(i), Cell{static_cast<uint8_t>(text[i]), attr});
  }
  void fill(int row, int col, int height, int width, Cell cell) {
    for (int r = row; r < row + height; ++r)
      for (int c = col; c < col + width; ++c) put(r, c, cell);
  }
  // Reads the characters of one row from col, count long (blanks outside).
  std::string read(int row, int col, int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(get(row, col + i).ch);
    return s;
  }

  SavedArea save(int row, int col, int height, int width) const {
    SavedArea area{row, col, height, width, {}};
    area.cells.reserve(static_cast<size_t>(height) * width);
    for (int r = row; r < row + height; ++r)
      for (int c = col; c < col + width; ++c) area.cells.push_back(get(r, c));
    return area;
  }
  void restore(const SavedArea& area) {
    size_t i = 0;
    for (int r = area.row; r < area.row + area.height; ++r)
      for (int c = area.col; c < area.col + area.width; ++c) put_raw(r, c, area.cells[i++]);
  }

  void set_cursor(int row, int col) { cursor_row_ = row; cursor_col_ = col; }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void set_cursor_shape(CursorShape shape) { shape_ = shape; }
  CursorShape cursor_shape() const { return shape_; }

  // Blanking hides the display without losing the grid; restore shows it again.
  void blank() {
    blanked_ = true;
    display_.blank(true);
    present();
  }
  void unblank() {
    blanked_ = false;
    display_.blank(false);
    present();
  }
  bool blanked() const { return blanked_; }

  void set_border(uint8_t colour) { display_.set_border(colour); }
  bool monochrome() const { return display_.monochrome(); }
  void beep() {
    ++beeps_;
    display_.beep();
  }
  // Beeps sounded since the console was made (shown on snapshots).
  int beeps() const { return beeps_; }

  // Sends the grid to the display.
  void present() {
    if (blanked_) {
      static const CellGrid empty = [] {
        CellGrid g;
        for (auto& c : g.cells) c = Cell{' ', 0x00};
        return g;
      }();
      display_.show(empty, cursor_row_, cursor_col_, CursorShape::Hidden);
    } else {
      display_.show(grid_, cursor_row_, cursor_col_, shape_);
    }
  }

  const CellGrid& grid() const { return grid_; }
  CellGrid& grid() { return grid_; }

 private:
  Display& display_;
  CellGrid grid_;
  int cursor_row_ = 1, cursor_col_ = 1;
  CursorShape shape_ = CursorShape::Normal;
  bool blanked_ = false;
  std::array<uint8_t, 256> translation_{};
  int beeps_ = 0;
};

}  // namespace kestrel::platform
