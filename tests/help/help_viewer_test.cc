#include "runtime/help/help_viewer.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "runtime/help/help_file_writer.h"
#include "runtime/screen/key_codes.h"
#include "tests/support/test_platform.h"

namespace kestrel::help {

using namespace screen;  // the key codes

namespace {

constexpr uint8_t kSelect = 0x70, kNormal = 0x1E, kWindow = 0x1F;

// A window of `height` x 20 showing `label` on its first row.
HelpTopic topic(const std::string& name, bool fixed, int row, int col, int height = 3) {
  HelpTopic t;
  t.name = name;
  t.height = height;
  t.width = 20;
  t.fixed = fixed;
  t.row = row;
  t.col = col;
  t.chars.assign(static_cast<size_t>(t.cells()), ' ');
  t.attrs.assign(static_cast<size_t>(t.cells()), kWindow);
  t.flags.assign(static_cast<size_t>(t.cells()), 0);
  const std::string label = "TOPIC " + name;
  std::copy(label.begin(), label.end(), t.chars.begin());
  return t;
}

// The link's cells take its normal attribute, as the compiler stores them.
HelpLink link(HelpTopic& t, int window_col, char letter, const std::string& target) {
  for (int c = window_col; c < window_col + 3; ++c) t.attrs[t.width + c - 1] = kNormal;
  return {t.row + 1, t.col + window_col - 1, 3, kSelect, kNormal, static_cast<uint8_t>(letter), target};
}

// A: links to B and C on its second row; B: links to C and RETURN; C: none;
// S: one short link to A; N: 10 rows placed near the field.
std::vector<HelpTopic> topics() {
  HelpTopic a = topic("A", true, 2, 2), b = topic("B", true, 6, 30), c = topic("C", true, 10, 40);
  HelpTopic s = topic("S", true, 2, 2), n = topic("N", false, 1, 1, 10);
  a.links = {link(a, 2, 'B', "B"), link(a, 8, 'C', "C")};
  b.links = {link(b, 2, 'C', "C"), link(b, 8, 'R', "RETURN")};
  s.links = {link(s, 1, ' ', "A")};
  s.short_link = true;
  return {a, b, c, s, n};
}

class HelpViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: a help file name holds at most 78 characters.
    static int made = 0;
    dir_ = std::filesystem::temp_directory_path() / ("kh" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    std::filesystem::create_directories(dir_);
    write("HELP.HLP", write_help_file(topics(), {}));
    state.set_file_name(path("HELP"));
    for (int r = 1; r <= platform::kRows; ++r) p.console.write(r, 1, std::string(80, 'a' + r % 26), 0x07);
    before = p.console.grid();
    io.console = &p.console;
    io.files = p.files;
    io.env = &p.env;
    io.locale = &locale;
    io.read_key = [this] { return next_key(); };
    io.beep = [this] { ++beeps; };
    io.num_lock_off = [this] { ++num_lock_offs; };
    io.restore_num_lock = [this] { ++num_lock_restores; };
    io.free_memory = [this] { return free; };
    io.held_bytes = &held;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  // The topic whose label shows on the console when a key is read.
  std::string shown() const {
    for (int r = 1; r <= platform::kRows; ++r) {
      const std::string row = p.console.read(r, 1, 80);
      const size_t at = row.find("TOPIC ");
      if (at != std::string::npos) return row.substr(at + 6, 1);
    }
    return "-";
  }

  uint16_t next_key() {
    if (keys.empty()) throw std::runtime_error("the help window read a key too many");
    seen.push_back(shown());
    screens.push_back(p.console.grid());
    const uint16_t k = keys.front();
    keys.pop_front();
    return k;
  }

  std::vector<std::string> run(const std::string& start, std::deque<uint16_t> k, int row = 1, int col = 1) {
    keys = std::move(k);
    seen.clear();
    screens.clear();
    EXPECT_EQ(show_help(state, io, row, col, 1, start), 0);
    EXPECT_TRUE(keys.empty()) << "keys left over";
    return seen;
  }

  test::TestPlatform p;
  values::Locale locale;
  HelpState state;
  HelpServices io;
  platform::CellGrid before;
  std::deque<uint16_t> keys;
  std::vector<std::string> seen;
  std::vector<platform::CellGrid> screens;
  int beeps = 0, num_lock_offs = 0, num_lock_restores = 0;
  int32_t free = 100000;
  int64_t held = 0;

 private:
  std::filesystem::path dir_;
};

using V = std::vector<std::string>;

TEST_F(HelpViewerTest, FollowsTwoLinksAndPgUpGoesBackToTheFirstTopic) {
  EXPECT_EQ(run("a", {kKeyEnter, kKeyEnter, kKeyPgUp, kKeyPgUp, kKeyPgUp, kKeyEsc}), (V{"A", "B", "C", "B", "A", "A"}));
  EXPECT_EQ(beeps, 0);
  EXPECT_EQ(p.console.grid(), before);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(num_lock_offs, 1);
  EXPECT_EQ(num_lock_restores, 1);
  // A at its fixed place, its first link in the select attribute.
  const platform::CellGrid& first = screens[0];
  EXPECT_EQ(first.at(2, 2).ch, 'T');
  EXPECT_EQ(first.at(2, 2).attr, kWindow);
  EXPECT_EQ(first.at(3, 3).attr, kSelect);
  EXPECT_EQ(first.at(3, 9).attr, kNormal);
  // Following a link put the console back before B was drawn.
  EXPECT_EQ(screens[1].at(2, 2), before.at(2, 2));
}

TEST_F(HelpViewerTest, F1GoesBackToTheStartOrBeepsThere) {
  EXPECT_EQ(run("A", {kKeyF1, kKeyPgDn, kKeyShiftF1, kKeyPgUp, ctrl_key('Q')}), (V{"A", "A", "B", "A", "A"}));
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(p.console.grid(), before);
}

TEST_F(HelpViewerTest, LinkKeysMoveTheHighlightAndTheLinkIsRemembered) {
  EXPECT_EQ(run("A", {kKeyRight, 'b', 'c', 'x', function_key(5), kKeyEsc}), (V{"A", "A", "A", "A", "A", "A"}));
  EXPECT_EQ(screens[1].at(3, 9).attr, kSelect);  // Right: link C
  EXPECT_EQ(screens[1].at(3, 3).attr, kNormal);
  EXPECT_EQ(screens[2].at(3, 3).attr, kSelect);  // b: link B
  EXPECT_EQ(screens[3].at(3, 9).attr, kSelect);  // c: link C
  EXPECT_EQ(beeps, 2);                           // x and F5
  EXPECT_EQ(run("A", {kKeyEnter, kKeyEsc}), (V{"A", "C"}));
  EXPECT_EQ(screens[0].at(3, 9).attr, kSelect);  // C again
}

TEST_F(HelpViewerTest, EnterFollowsTheOneLinkOrCloses) {
  EXPECT_EQ(run("S", {kKeyEnter, kKeyEsc}), (V{"S", "A"}));
  EXPECT_EQ(run("C", {kKeyEnter}), (V{"C"}));
  EXPECT_EQ(run("B", {kKeyTab, kKeyEnter}), (V{"B", "B"}));  // the link to RETURN closes
  EXPECT_EQ(p.console.grid(), before);
  EXPECT_EQ(beeps, 0);
}

TEST_F(HelpViewerTest, NoMemoryNoHistory) {
  free = 100;
  EXPECT_EQ(run("A", {kKeyEnter, kKeyPgUp, kKeyEsc}), (V{"A", "B", "B"}));
  EXPECT_EQ(held, 0);
}

TEST_F(HelpViewerTest, WindowsNearTheFieldFollowTheirOwnPlacement) {
  run("N", {kKeyEsc}, 20, 5);
  EXPECT_EQ(screens[0].at(10, 6).ch, 'T');  // above the field (10 rows), right of it
}

TEST_F(HelpViewerTest, MessagesInTheMessageBox) {
  write("BAD.HLP", {0x12, 0x34, 7, 0, 0, 0, 0});
  struct Case {
    std::string file, topic, message;
  };
  const Case cases[] = {
      {"", "A", "No help is available"},
      {path("NONE.HLP"), "A", "Help file cannot be found"},
      {path("BAD.HLP"), "A", "No help is available"},
      {path("HELP.HLP"), "ZZ", "No help for this topic can be found"},
  };
  for (const Case& c : cases) {
    state.set_file_name(c.file);
    beeps = 0;
    run(c.topic, {'x', kKeyPgUp, kKeyEnter});
    ASSERT_EQ(screens.size(), 3u) << c.message;
    const platform::CellGrid& box = screens[0];
    std::string row;
    for (int col = 21; col <= 58; ++col) row += static_cast<char>(box.at(10, col).ch);
    const size_t pad = (38 - c.message.size() + 1) / 2;  // an odd spare column goes left
    EXPECT_EQ(row, std::string(pad, ' ') + c.message + std::string(38 - pad - c.message.size(), ' '));
    EXPECT_EQ(box.at(9, 20).ch, 0xC9);
    EXPECT_EQ(box.at(10, 30).attr, kHelpMessageAttr);
    EXPECT_EQ(box.at(12, 22).attr, 0x08);  // the shadow below
    EXPECT_EQ(box.at(10, 61).attr, 0x08);  // and right
    EXPECT_EQ(box.at(12, 22).ch, before.at(12, 22).ch);
    EXPECT_EQ(box.at(9, 60).attr, before.at(9, 60).attr);
    EXPECT_EQ(beeps, 2) << "the message's beep and the one for x";
    EXPECT_EQ(p.console.grid(), before);
  }
  // The topic RETURN: nothing at all.
  state.set_file_name("");
  run("return", {});
  EXPECT_EQ(p.console.grid(), before);
}

// Cut files: every prefix shows the window when the index entry of its
// topic is whole, else a message; the console is left as it was.
TEST_F(HelpViewerTest, CutFilesShowWhatTheyHoldOrAMessage) {
  const std::vector<uint8_t> whole = write_help_file(topics(), {});
  const size_t index = whole[2] | whole[3] << 8;  // the index is at the end; A is its first entry
  for (size_t n = 0; n < whole.size(); ++n) {
    write("CUT.HLP", std::vector<uint8_t>(whole.begin(), whole.begin() + n));
    state.set_file_name(path("CUT.HLP"));
    run("A", {kKeyEsc});
    EXPECT_EQ(seen[0], n >= index + kHelpIndexEntrySize ? "A" : "-") << n;
    EXPECT_EQ(p.console.grid(), before) << n;
    EXPECT_EQ(held, 0);
  }
  std::vector<uint8_t> long_record = whole;
  long_record[kHelpHeaderSize + 1] = 0x7F;  // A's character part stated past the end of the file
  write("LONG.HLP", long_record);
  state.set_file_name(path("LONG.HLP"));
  EXPECT_EQ(run("A", {kKeyEsc}), (V{"A"}));
}

TEST_F(HelpViewerTest, TheHelpFileIsFoundOnPathAndTheFoundPathKept) {
  state.set_file_name("NO/SUCH/DIR/HELP");
  p.env.vars["PATH"] = path("nothing") + ";" + path("");
  EXPECT_EQ(run("C", {kKeyEsc}), (V{"C"}));
  EXPECT_EQ(state.file_name, p.files->full_path(path("HELP.HLP")));
  p.env.vars["PATH"] = "";
  state.set_file_name("NO/SUCH/DIR/HELP");
  run("C", {kKeyEsc});
  EXPECT_EQ(seen, (V{"-"})) << "a message, no topic";
}

}  // namespace
}  // namespace kestrel::help
