// The screen test program run headless under key scripts, the way the
// application uses the engine: a menu moving by its links, windows placed
// and restored, a point bar moving over its cells, a telephone number typed
// in shift-in mode, a text box wrapping a word, colours through the
// override, the colour map and the monochrome mapping, and screen blanking.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One snapshot: its first line, 25 text rows (UTF-8) and 25 attribute rows.
struct Snap {
  std::string header;
  std::vector<std::string> text, attrs;
  int attr(int row, int col) const { return std::stoi(attrs[row - 1].substr((col - 1) * 2, 2), nullptr, 16); }
  bool shows(int row, const std::string& part) const { return text[row - 1].find(part) != std::string::npos; }
  bool same_screen(const Snap& o) const { return text == o.text && attrs == o.attrs; }
};

class ScreenProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-screens-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program; returns its exit code and fills `snaps`.
  int run(const std::string& script, const std::string& kesvid = "") {
    std::ofstream(dir_ / "keys.txt") << script;
    fs::remove(dir_ / "screens.txt");  // snapshots are appended
    const std::string command = "cd '" + dir_.string() + "' && KESVID='" + kesvid +
                                "' KESTREL_SCRIPT=keys.txt KESTREL_SCREEN=screens.txt "
                                "KESTREL_CLOCK='2026-12-22 13:05:00' '" +
                                std::string(KESTREL_BINARY_DIR) + "/tests/screen_program' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(dir_ / "screens.txt");
    std::string line;
    snaps.clear();
    for (int n = 0; std::getline(in, line); ++n) {
      if (n % 51 == 0) snaps.push_back(Snap{line, {}, {}});
      else if (n % 51 <= 25) snaps.back().text.push_back(line);
      else snaps.back().attrs.push_back(line);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string screens() {
    std::ifstream in(dir_ / "screens.txt");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static std::string golden(const std::string& name) {
    std::ifstream in(std::string(KESTREL_TEST_DATA) + "/" + name);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  fs::path dir_;
  std::vector<Snap> snaps;
};

// Whole screens against the expected ones: the main screen as it opens, and
// the form window over it with a name and a telephone number typed.
TEST_F(ScreenProgram, GoldenScreens) {
  struct Case {
    const char* script;
    const char* file;
  } cases[] = {
      {"snap Esc", "screen_program_menu.snap"},
      {"Enter | \"Ann\" Enter | \"5551234567\" snap Esc", "screen_program_form.snap"},
  };
  for (const Case& c : cases) {
    run(c.script);
    const std::string want = golden(c.file);
    ASSERT_FALSE(want.empty()) << c.file;
    EXPECT_EQ(screens().substr(0, want.size()), want) << c.file;
  }
}

TEST_F(ScreenProgram, TheMenuMovesByItsLinksAndWraps) {
  EXPECT_EQ(run("snap Down snap Up Up snap Esc"), 0);
  ASSERT_EQ(snaps.size(), 4u);
  EXPECT_TRUE(snaps[0].shows(4, "Form  "));  // the display field shows the current item
  EXPECT_EQ(snaps[0].attr(5, 12), 0x71);     // highlighted in the reverse of 0x1F
  EXPECT_EQ(snaps[0].attr(6, 12), 0x1F);
  EXPECT_TRUE(snaps[1].shows(4, "Points"));
  EXPECT_EQ(snaps[1].attr(6, 12), 0x71);
  EXPECT_TRUE(snaps[2].shows(4, "Colours"));  // Up from the first wraps to the last
  EXPECT_EQ(snaps[2].attr(8, 12), 0x71);
  EXPECT_TRUE(snaps[3].text[0].find("\xE2\x95\x94") == std::string::npos) << "the main screen closed on return";
}

TEST_F(ScreenProgram, AFormWindowTakesAPhoneNumberAndIsRestoredOnReturn) {
  EXPECT_EQ(run("snap Enter | \"Ann\" Enter | \"5551234567\" snap Enter | snap Enter | snap Esc"), 0);
  ASSERT_EQ(snaps.size(), 5u);
  const Snap& form = snaps[1];
  EXPECT_EQ(form.attr(6, 16), 0x70);  // placed below the menu item, at its right
  EXPECT_EQ(form.attr(6, 15), 0x1F);
  EXPECT_TRUE(form.shows(7, "Name:  Ann"));
  EXPECT_TRUE(form.shows(9, "Phone: (555) 123-4567"));
  EXPECT_NE(form.header.find(" insert"), std::string::npos) << "shift-in mode shows the insert cursor";
  EXPECT_TRUE(snaps[2].shows(11, "Press Enter"));  // the Pause field's prompt
  EXPECT_TRUE(snaps[3].same_screen(snaps[0])) << "the window's area is put back";
}

TEST_F(ScreenProgram, APointBarMovesOverItsCells) {
  run("Down Enter | snap Down Down snap Enter | snap Esc");
  ASSERT_GE(snaps.size(), 3u);
  // The window lies below the "Points" item: its cells are rows 9 to 13.
  EXPECT_TRUE(snaps[0].shows(9, "Adams"));
  EXPECT_EQ(snaps[0].attr(9, 19), 0x2F);
  EXPECT_EQ(snaps[0].attr(11, 19), 0x4F);
  EXPECT_EQ(snaps[1].attr(11, 19), 0x2F);
  EXPECT_EQ(snaps[1].attr(9, 19), 0x4F);
}

TEST_F(ScreenProgram, ATextBoxWrapsAWord) {
  run("Down Down Enter | \"one two three four\" snap");
  ASSERT_GE(snaps.size(), 1u);
  EXPECT_TRUE(snaps[0].shows(9, "one two     "));
  EXPECT_TRUE(snaps[0].shows(10, "three four  "));
}

TEST_F(ScreenProgram, ColoursThroughTheOverrideAndTheColourMap) {
  EXPECT_EQ(run("Up | Enter | snap Enter | snap Enter | snap Esc"), 0);
  ASSERT_EQ(snaps.size(), 4u);
  EXPECT_EQ(snaps[0].attr(9, 19), 0x1E);   // COLORS(14, 1): yellow on blue
  EXPECT_EQ(snaps[0].attr(11, 21), 0x1E);
  EXPECT_EQ(snaps[1].attr(9, 19), 0x5D);   // declared 0x2A through the colour map
  EXPECT_EQ(snaps[1].attr(11, 21), 0x0C);
  EXPECT_EQ(snaps[2].attr(2, 1), 0x1F);    // both undone
}

TEST_F(ScreenProgram, AMonochromeConsoleMapsEveryColour) {
  EXPECT_EQ(run("snap Esc", "MONO"), 0);
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[0].attr(1, 1), 0x0F);
  EXPECT_EQ(snaps[0].attr(5, 12), 0x70);
}

TEST_F(ScreenProgram, TheDisplayBlanksAfterTenIdleMinutesAndTheWakeKeyIsDiscarded) {
  EXPECT_EQ(run("idle:601 snap Enter | snap Esc"), 0);
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_NE(snaps[0].header.find(" blanked"), std::string::npos);
  EXPECT_EQ(snaps[1].header.find(" blanked"), std::string::npos);
  EXPECT_TRUE(snaps[1].same_screen(snaps[0])) << "Enter only woke the display";
}

}  // namespace
