/*
 * Pins down the text form of a screen snapshot: a header with number, cursor position and shape,
 * then 25 rows of characters in UTF-8, then 25 rows of attributes in hex. The expected text is
 * built by hand for one drawn screen, and the file writer is then compared with the same
 * function's output.
 */
#include "platform/snapshot.h"

#include <gtest/gtest.h>

#include "platform/memory_display.h"
#include "tests/platform/temp_dir.h"

namespace kestrel::platform {
namespace {

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// An attribute row of "07" cells with `hex` from column `col`.
std::string attr_row(int col = 1, const std::string& hex = "") {
  std::string row;
  // Each cell takes two hex digits, so a row is 160 long: from column 78, 154 digits come first
  // and "707070" fills the rest.
  for (int c = 1; c < col; ++c) row += "07";
  row += hex;
  while (row.size() < 160) row += "07";
  return row + "\n";
}

TEST(Snapshot, GoldenScreenWithBoxCharactersAndAttributes) {
  MemoryDisplay display;
  Console console(display);
  console.write(1, 1, "\xC9\xCD\xCD\xBB", 0x1F);
  console.write(2, 1, "\xBA" "Hi" "\xBA", 0x1F);
  console.put(2, 2, Cell{'H', 0x9E});  // blinking yellow on blue
  console.write(3, 1, "\xC8\xCD\xCD\xBC", 0x1F);
  // The explicit length 3 keeps the NUL, which would otherwise end the string after its first
  // byte.
  console.write(4, 78, std::string("\x01\x00\xFF", 3), 0x70);  // a glyph, NUL and the no-break space
  console.write(25, 80, "\xB0", 0x00);
  console.set_cursor(2, 3);
  console.set_cursor_shape(CursorShape::Insert);

  std::string want = "screen 7 cursor 2 3 insert\n";
  want += "╔══╗" + blanks(76) + "\n";
  want += "║Hi║" + blanks(76) + "\n";
  want += "╚══╝" + blanks(76) + "\n";
  // The NUL shows as a plain space between the other two, and 77 blanks plus these three make 80
  // columns.
  want += blanks(77) + "☺ \u00A0\n";
  for (int r = 5; r <= 24; ++r) want += blanks(80) + "\n";
  want += blanks(79) + "░\n";
  want += attr_row(1, "1F1F1F1F");
  want += attr_row(1, "1F9E1F1F");
  want += attr_row(1, "1F1F1F1F");
  want += attr_row(78, "707070");
  for (int r = 5; r <= 24; ++r) want += attr_row();
  want += attr_row(80, "00");
  EXPECT_EQ(snapshot(console, 7), want);
}

TEST(Snapshot, CursorShapesAreNamed) {
  MemoryDisplay display;
  Console console(display);
  struct Case {
    CursorShape shape;
    const char* name;
  } cases[] = {{CursorShape::Normal, "normal"}, {CursorShape::Insert, "insert"},
               {CursorShape::Half, "half"}, {CursorShape::Hidden, "hidden"}};
  for (const auto& c : cases) {
    console.set_cursor_shape(c.shape);
    std::string first = snapshot(console, 1);
    EXPECT_EQ(first.substr(0, first.find('\n')), std::string("screen 1 cursor 1 1 ") + c.name);
  }
}

TEST(SnapshotWriter, AppendsNumberedSnapshotsToTheFile) {
  test::TempDir dir;
  // Existing content must survive, as the writer appends.
  dir.write("screens.txt", "earlier run\n");
  MemoryDisplay display;
  Console console(display);
  SnapshotWriter writer(dir.path() + "/screens.txt");
  console.write(1, 1, "one", 0x07);
  // Taken before the screen changes, since snapshot() shows the console as it is when called.
  std::string first = snapshot(console, 1);
  ASSERT_TRUE(writer.write(console));
  console.write(1, 1, "two", 0x07);
  ASSERT_TRUE(writer.write(console));
  EXPECT_EQ(dir.read("screens.txt"), "earlier run\n" + first + snapshot(console, 2));
  EXPECT_EQ(writer.written(), 2);

  SnapshotWriter nowhere(dir.path() + "/missing/dir/screens.txt");
  // A file that cannot be opened gives false, not an exception.
  EXPECT_FALSE(nowhere.write(console));
}

}  // namespace
}  // namespace kestrel::platform
