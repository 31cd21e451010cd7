// Snapshots: the console written out as text, so a scripted run's screens
// can be compared with expected ones.
//
// One snapshot is 51 lines, each ended by "\n":
//
//   LINE    CONTENT
//   1       "screen N cursor ROW COL SHAPE": N the snapshot's number in the
//           run (from 1), ROW and COL the cursor (from 1), SHAPE one of
//           normal, insert, half, hidden; then " beeps B" when the run
//           has beeped (B beeps so far) and " blanked" while the display
//           is blanked
//   2-26    rows 1 to 25: the 80 characters of the row, each as the UTF-8
//           form of its code page 437 glyph (cp437.h: box characters as box
//           characters, 0x00 as a blank); trailing blanks are kept
//   27-51   rows 1 to 25: the 80 attribute bytes of the row, two uppercase
//           hexadecimal digits each, no separators (160 digits)
//
// The grid is written as it is, also while the display is blanked.
#pragma once

#include <string>

#include "platform/console.h"

namespace kestrel::platform {

std::string snapshot(const Console& console, int n);

// Appends numbered snapshots to a file, or to standard output when the path
// is empty.
class SnapshotWriter {
 public:
  explicit SnapshotWriter(std::string path) : path_(std::move(path)) {}
  // Writes the next snapshot; false when the file could not be written.
  bool write(const Console& console);
  int written() const { return count_; }

 private:
  std::string path_;
  int count_ = 0;
};

}  // namespace kestrel::platform
