/*
 * Formats the console as text and appends it to a file or standard output. snapshot() only reads
 * the console, giving a header line, then the glyph rows, then the attribute rows; SnapshotWriter
 * supplies the running number and reports whether the text got out.
 */
#include "platform/snapshot.h"

#include <cstdio>
#include <fstream>

#include "platform/cp437.h"

namespace kestrel::platform {

namespace {

const char* shape_name(CursorShape shape) {
  switch (shape) {
    case CursorShape::Normal:
      return "normal";
    case CursorShape::Insert:
      return "insert";
    case CursorShape::Half:
      return "half";
    case CursorShape::Hidden:
      return "hidden";
  }
  return "normal";
}

}  // namespace

std::string snapshot(const Console& console, int n) {
  std::string out = "screen " + std::to_string(n) + " cursor " + std::to_string(console.cursor_row()) + " " +
                    std::to_string(console.cursor_col()) + " " + shape_name(console.cursor_shape());
  if (console.beeps() > 0) out += " beeps " + std::to_string(console.beeps());
  if (console.blanked()) out += " blanked";
  out += "\n";
  const CellGrid& grid = console.grid();
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) out += cp437_glyph_utf8(grid.at(r, c).ch);
    out += '\n';
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      uint8_t a = grid.at(r, c).attr;
      // High half first: attribute 0x1F is written as 1F.
      out += kHex[a >> 4];
      out += kHex[a & 0x0F];
    }
    out += '\n';
  }
  return out;
}

bool SnapshotWriter::write(const Console& console) {
  // The number is used up even when the write fails.
  std::string text = snapshot(console, ++count_);
  if (path_.empty()) {
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && ok;
  }
  std::ofstream out(path_, std::ios::binary | std::ios::app);
  out << text;
  // Errors of buffered output show only after the flush, so the stream is tested after it.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace kestrel::platform
