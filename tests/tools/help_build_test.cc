/*
 * Checks the help compiler and the command line tool around it, from source text to a binary help
 * file and back to readable output. One shared source of two topics is first compiled in memory
 * and compared cell by cell, then built into a file by the tool and read back with "show". Faulty
 * sources must yield no topics and the line of the problem. The last test writes binary files by
 * hand, to cover the other file variant and records that are damaged.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "runtime/help/help_file.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_cli.h"
#include "tools/kestrel_help.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {
namespace {

using help::HelpTopic;

// The first topic has a size of 4 rows but draws only 3, so one row must be filled in. Each topic
// refers to the other by name, once in lower case, so links are resolved after both are known and
// without regard to case.
const char* const kTwoTopics =
    "# a comment\n"
    "topic HLP_MENU\n"
    "  position 3 10\n"
    "  size 4 x 20\n"
    "  colour 0x1F\n"
    "  colour 0x1E 2 2 4\n"
    "  link-colours 0x70 0x1B\n"
    "  link List -> hlp_list\n"
    "  link Out -> RETURN key Q\n"
    "text\n"
    "╔══════════════════╗\n"
    "║Menu {List} {Out} ║\n"
    "╚══════════════════╝\n"
    "end\n"
    "\n"
    "topic hlp_list\n"
    "  transparent ·\n"
    "  next HLP_MENU\n"
    "text\n"
    "ab·\n"
    "end\n";

TEST(HelpSourceTest, CompilesCellsPositionsColoursAndLinks) {
  const CompiledHelp c = compile_help_source(kTwoTopics);
  // The message after the check is evaluated only when the check fails, so problems[0] is never
  // read from an empty list.
  ASSERT_TRUE(c.problems.empty()) << c.problems[0].line << ": " << c.problems[0].message;
  ASSERT_EQ(c.topics.size(), 2u);
  const HelpTopic& menu = c.topics[0];
  EXPECT_EQ(menu.name, "HLP_MENU");
  EXPECT_EQ(menu.height, 4);
  EXPECT_EQ(menu.width, 20);
  EXPECT_TRUE(menu.fixed);
  EXPECT_EQ(menu.row, 3);
  EXPECT_EQ(menu.col, 10);
  // Cells are stored row by row in one array, at (row - 1) * width + (column - 1). With a width of
  // 20, row 2 column 2 is 20 + 1 = 21, and row 4 column 1 is 60.
  EXPECT_EQ(menu.chars[0], 0xC9);   // ╔ in code page 437
  EXPECT_EQ(menu.chars[21], 'M');   // row 2, column 2
  EXPECT_EQ(menu.chars[26], ' ');   // the "{" shows as a blank
  EXPECT_EQ(menu.chars[27], 'L');
  EXPECT_EQ(menu.chars[60], ' ');   // the row the drawing leaves out
  EXPECT_EQ(menu.attrs[21], 0x1E);  // the coloured span
  EXPECT_EQ(menu.attrs[25], 0x1F);
  EXPECT_EQ(menu.attrs[26], 0x1B);  // link cells take the normal colour
  ASSERT_EQ(menu.links.size(), 2u);
  EXPECT_FALSE(menu.short_link);
  // "{List}" at window row 2, columns 7..12: console row 4, column 16.
  EXPECT_EQ(menu.links[0].row, 4);
  // Link positions are those of the console, not the window: 3 + 2 - 1 = 4 for the row and 10 + 7
  // - 1 = 16 for the column. The width counts both braces.
  EXPECT_EQ(menu.links[0].col, 16);
  EXPECT_EQ(menu.links[0].width, 6);
  EXPECT_EQ(menu.links[0].letter, 'L');
  EXPECT_EQ(menu.links[0].select_attr, 0x70);
  EXPECT_EQ(menu.links[0].target, "HLP_LIST");
  // The key given in the source wins over the first letter of the label, which would have been O.
  // RETURN is accepted as a target although no topic has that name.
  EXPECT_EQ(menu.links[1].letter, 'Q');
  EXPECT_EQ(menu.links[1].target, "RETURN");

  const HelpTopic& list = c.topics[1];
  EXPECT_FALSE(list.fixed);
  EXPECT_EQ(list.row, 1);
  EXPECT_EQ(list.width, 3);
  EXPECT_EQ(list.attrs[0], 0x1F);
  // The transparent mark sets a flag on its cell and leaves a blank as the character, so the mark
  // itself is not stored.
  EXPECT_EQ(list.flags, (std::vector<uint8_t>{0, 0, 0x20}));
  EXPECT_EQ(list.chars[2], ' ');
  EXPECT_TRUE(list.short_link);
  EXPECT_EQ(list.links[0].target, "HLP_MENU");
}

TEST(HelpSourceTest, WindowsEndsOfLineAByteOrderMarkAndTrailingBlanksDoNotCount) {
  // The blanks after "abc" reach past the stated width of 3 and still cause no problem. The last
  // hex escape ends at the "t" of "topic", as that is no hex digit.
  const CompiledHelp c = compile_help_source("\xEF\xBB\xBFtopic A\r\nsize 1 x 3\r\ntext\r\nabc      \r\nend\r\n");
  ASSERT_TRUE(c.problems.empty()) << c.problems[0].message;
  EXPECT_EQ(c.topics[0].chars, (std::vector<uint8_t>{'a', 'b', 'c'}));
  // Without a size line the width comes from the text, again not counting the blanks at the end.
  EXPECT_EQ(compile_help_source("topic A\ntext\nab   \nend\n").topics[0].width, 2);
}

TEST(HelpSourceTest, RefusesWithTheLineOfEachProblem) {
  std::string tall;
  for (int i = 0; i < 26; ++i) tall += "x\n";
  struct Case {
    std::string source;
    int line;
    const char* words;
  };
  const Case cases[] = {
      {"topic A\nlink Go -> NOWHERE\ntext\n{Go}\nend\n", 2, "NOWHERE"},
      {"topic A\ntext\nx\nend\ntopic a\ntext\ny\nend\n", 5, "defined twice"},
      {"topic A\nsize 26 x 10\ntext\nx\nend\n", 2, "larger than 25 x 80"},
      {"topic A\ntext\n" + std::string(81, 'x') + "\nend\n", 3, "larger than 25 x 80"},
      {"topic A\ntext\n" + tall + "end\n", 28, "larger than 25 x 80"},
      {"topic A\nsize 2 x 3\ntext\nabc\nabcd\nend\n", 5, "outside the window"},
      {"topic A\nsize 1 x 3\ntext\nabc\nabc\nend\n", 5, "outside the window"},
      {"topic A\nposition 24 1\nsize 3 x 3\ntext\nx\nend\n", 2, "runs off"},
      {"topic A\ntext\nsee {this\nend\n", 3, "not closed"},
      {"topic A\ntext\nsee {this}\nend\n", 3, "no \"link this"},
      {"topic A\nlink that -> A\ntext\nx\nend\n", 2, "no \"{that}\""},
      {"topic A\ntext\n\tx\nend\n", 3, "tab"},
      {"topic A\ntext\n€\nend\n", 3, "code page 437"},
      {"topic A\nwidth 3\ntext\nx\nend\n", 2, "unknown line"},
      {"size 3 x 3\n", 1, "before the first"},
      {"topic A\ntext\nx\n", 3, "no \"end\""},
      {"topic TOOLONGNAME\ntext\nx\nend\n", 1, "1 to 8"},
      {"topic A\nnext A\nlink x -> A\ntext\n{x}\nend\n", 2, "cannot go with"},
      {"topic A\ncolour 0x1F 3 1 2\nsize 2 x 2\ntext\nx\nend\n", 2, "outside the window"},
      {"# nothing\n", 1, "no topic"},
  };
  for (const Case& c : cases) {
    const CompiledHelp r = compile_help_source(c.source);
    // One problem is enough to withhold every topic, even the sound first one when a second has
    // the same name.
    EXPECT_TRUE(r.topics.empty()) << c.source;
    ASSERT_FALSE(r.problems.empty()) << c.source;
    EXPECT_EQ(r.problems[0].line, c.line) << c.source << r.problems[0].message;
    EXPECT_NE(r.problems[0].message.find(c.words), std::string::npos) << r.problems[0].message;
  }
}

struct Ran {
  int code;
  std::string out, err;
};

// Runs the tool inside the test process with string streams for its output. The arguments start at
// the command, without a program name.
Ran tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = run_tool(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(HelpToolTest, BuildsAFileThatShowLists) {
  test::ToolFolder folder;
  test::spill(folder.path("help.txt"), kTwoTopics);
  const Ran built = tool({"help", "build", folder.path("help.txt"), folder.path("OUT.HLP")});
  ASSERT_EQ(built.code, kExitOk) << built.err;
  const std::string bytes = test::slurp(folder.path("OUT.HLP"));
  ASSERT_GE(bytes.size(), 2u);
  // The cast matters where char is signed: there 0xE0 would be negative and never equal the
  // constant.
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xE0);  // variant 1
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x49);

  const Ran list = tool({"help", "show", folder.path("OUT.HLP")});
  ASSERT_EQ(list.code, kExitOk) << list.err;
  // Topics are listed by name, not in the order of the source, where HLP_MENU came first.
  EXPECT_EQ(list.out,
            "Variant 1, 2 topics\n"
            "  HLP_LIST  1 x 3, placed near the field, Enter follows its one link\n"
            "  HLP_MENU  4 x 20, fixed at row 3, column 10, 2 links\n");

  const Ran one = tool({"help", "show", folder.path("OUT.HLP"), "hlp_menu"});
  ASSERT_EQ(one.code, kExitOk) << one.err;
  // Here links are counted from the window's corner again: console row 4 in a window at row 3 is
  // row 2, and column 16 from column 10 is column 7.
  EXPECT_EQ(one.out,
            "HLP_MENU: 4 x 20, fixed at row 3, column 10, 2 links\n"
            "  ╔══════════════════╗\n"
            "  ║Menu  List   Out  ║\n"
            "  ╚══════════════════╝\n"
            "                      \n"
            "  key L  row 2, column 7, width 6, select 0x70, normal 0x1B -> HLP_LIST\n"
            "  key Q  row 2, column 14, width 5, select 0x70, normal 0x1B -> RETURN\n");
  const Ran clear = tool({"help", "show", folder.path("OUT.HLP"), "HLP_LIST"});
  // The transparent cell is printed with the mark, though the stored character is a blank.
  EXPECT_NE(clear.out.find("  ab·\n"), std::string::npos) << clear.out;
  EXPECT_EQ(tool({"help", "show", folder.path("OUT.HLP"), "NOPE"}).code, kExitProblems);
}

TEST(HelpToolTest, RefusalsAndForeignFiles) {
  test::ToolFolder folder;
  test::spill(folder.path("bad.txt"), "topic A\nlink Go -> B\ntext\n{Go}\nend\n");
  const Ran bad = tool({"help", "build", folder.path("bad.txt"), folder.path("BAD.HLP")});
  EXPECT_EQ(bad.code, kExitProblems);
  EXPECT_NE(bad.err.find("bad.txt:2: "), std::string::npos) << bad.err;
  // A source with problems must not leave an output file.
  EXPECT_FALSE(std::filesystem::exists(folder.path("BAD.HLP")));

  test::spill(folder.path("NOT.HLP"), "not a help file");
  EXPECT_EQ(tool({"help", "show", folder.path("NOT.HLP")}).code, kExitUnreadable);
  EXPECT_EQ(tool({"help", "show", folder.path("MISSING.HLP")}).code, kExitUnreadable);
  // The output name is missing, which is a usage error and is found before the faulty source
  // matters.
  EXPECT_EQ(tool({"help", "build", folder.path("bad.txt")}).code, kExitUsage);

  const Ran help = tool({"help", "build", "--help"});
  EXPECT_EQ(help.code, kExitOk);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.out.rfind("kestrel help build SOURCE OUT.HLP\n", 0), 0u) << help.out;
  EXPECT_EQ(tool({"help", "show", "--help"}).out.rfind("kestrel help show FILE.HLP [TOPIC]\n", 0), 0u);
}

TEST(HelpToolTest, ShowsVariantZeroAndDamagedFiles) {
  test::ToolFolder folder;
  // Variant 0: one topic, 1 x 2, pairs "h"/0x1F "i"/0x1F; flags one unit.
  std::string v0 = {'\xDE', '\x49', 0, 0, 0, 0};
  // Built from a list of characters because a string made from a literal would stop at the first
  // zero byte.
  v0 += std::string{4, 0, 2, 0, 0, 0, 1, 2, 2, 3, 0, 'h', 0x1F, 'i', 0x1F, 0, 0};
  const size_t index = v0.size();
  // The header holds the offset of the index, low byte first: 6 bytes of header and 17 of record
  // put it at 23.
  v0[2] = static_cast<char>(index);
  // An index entry is a name padded to 8 characters and a 4-byte offset; 6 is the first byte after
  // the header.
  v0 += std::string("HI      ") + std::string{6, 0, 0, 0};
  test::spill(folder.path("V0.HLP"), v0);
  const Ran shown = tool({"help", "show", folder.path("V0.HLP"), "HI"});
  ASSERT_EQ(shown.code, kExitOk) << shown.err;
  EXPECT_EQ(shown.out, "HI: 1 x 2, placed near the field, 0 links\n  hi\n");

  // A character part stated longer than the file, and an index entry past
  // the end.
  std::string cut = v0 + std::string("ZZ      ") + std::string{'\xFF', 0, 0, 0};
  // The high byte of the length of the character part: 4 becomes 0x7F04, or 32516, in a file of 47
  // bytes. Both cells can still be read, so the topic is shown and marked as damaged.
  cut[6 + 1] = 0x7F;
  test::spill(folder.path("CUT.HLP"), cut);
  const Ran listed = tool({"help", "show", folder.path("CUT.HLP")});
  EXPECT_EQ(listed.out,
            "Variant 0, 2 topics\n"
            "  HI        1 x 2, placed near the field, 0 links, damaged (shown in part)\n"
            "  ZZ        no window at offset 255\n");
  const Ran part = tool({"help", "show", folder.path("CUT.HLP"), "HI"});
  EXPECT_EQ(part.out,
            "HI: 1 x 2, placed near the field, 0 links\n  hi\n"
            "The topic's record is damaged: what could be read is shown.\n");
}

}  // namespace
}  // namespace kestrel::tool
