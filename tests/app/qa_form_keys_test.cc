// The address book driven the way a person uses it, for faults found by
// using it: the real program run headless under a key script in a fresh
// folder, judged by the data files it leaves (read back with `kestrel dump`
// and `kestrel check`).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/book_run.h"

namespace {

namespace fs = std::filesystem;

class UsingTheBook : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-qa-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(kestrel("create ADDRDEF --heading 'Test Addresses'"), 0) << out_;
    std::string source = KESTREL_TEST_DATA;
    source.resize(source.rfind("/tests/"));
    ASSERT_EQ(kestrel("create ADDRST"), 0) << out_;
    ASSERT_EQ(kestrel("import ADDRST.DAT --format csv '" + source + "/app/shipped/ADDRST.csv'"), 0) << out_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void import_addresses(const std::string& csv) {
    std::ofstream(dir_ / "in.csv") << csv;
    ASSERT_EQ(kestrel("create ADDRESS"), 0) << out_;
    ASSERT_EQ(kestrel("import ADDRESS.DAT --format csv in.csv"), 0) << out_;
  }

  // Runs the program under the key script; its exit code.
  int run(const std::string& script) { return kestrel::test::run_address_program(dir_, script); }

  // The header lines of the snapshots the last run wrote ("screen N cursor R C SHAPE ...").
  std::vector<std::string> snapshot_headers() {
    std::vector<std::string> headers;
    for (const kestrel::test::Snapshot& s : kestrel::test::read_snapshots(dir_ / "screens.txt")) headers.push_back(s.header);
    return headers;
  }

  int kestrel(const std::string& args) { return kestrel::test::run_kestrel(dir_, args, out_); }
  std::string dump(const std::string& file) {
    EXPECT_EQ(kestrel("dump " + file + ".DAT --csv"), 0) << out_;
    return out_;
  }
  void expect_sound(const std::string& file) { EXPECT_EQ(kestrel("check " + file + ".DAT"), 0) << out_; }

  fs::path dir_;
  std::string out_;
};

const char kOneAddress[] =
    "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY,ADD:STATE,NOTES\n"
    "Ann Able,Able,Austin,TX,first line\n";

// Ctrl-Enter saves the form from any field, the notes included: there it
// must not be taken as the Enter that only moves to the next line.
TEST_F(UsingTheBook, CtrlEnterInTheNotesSavesWhatWasTyped) {
  import_addresses(kOneAddress);
  // The list, the form of Ann Able; Down through the fields to the notes
  // (a blank first category jumps there), to the end of the note, typing.
  EXPECT_EQ(run("Enter | Enter | Down Down Down Down Down Down Down Down Down Down | "
                "Ctrl-PgDn \" and more\" Ctrl-Enter | Esc | Esc"),
            0);
  std::string csv = dump("ADDRESS");
  EXPECT_NE(csv.find("first line and more"), std::string::npos) << csv;
  expect_sound("ADDRESS");
}

// F2 opens the categories list from a category field; anywhere else it must
// neither carry the cursor past a field unchecked nor lose what was typed.
TEST_F(UsingTheBook, F2OutsideTheCategoriesSkipsNoCheckAndKeepsTheTyping) {
  import_addresses(kOneAddress);
  // A new address: "Solo", F2 in the empty Full Name, then Enter on through
  // every field (state TX) and past the notes.
  run("Enter | Ins | \"Solo\" Enter F2 | Enter Enter Enter \"tx\" Enter Enter Enter Enter Enter | "
      "Enter Enter Enter Enter | Esc Esc Esc");
  std::string csv = dump("ADDRESS");
  EXPECT_EQ(csv.find(",,Solo,"), std::string::npos) << "saved without a full name: " << csv;
  // Ann Able's notes: typing, F2, then Ctrl-Enter saves what was typed.
  run("Enter | Enter | Down Down Down Down Down Down Down Down Down Down | "
      "Ctrl-PgDn \" and more\" F2 | Ctrl-Enter | Esc | Esc");
  csv = dump("ADDRESS");
  EXPECT_NE(csv.find("first line and more"), std::string::npos) << csv;
  expect_sound("ADDRESS");
}

// The list shows the typing cursor in "Find:" just after the text typed
// there (the locator sits at row 7 from column 35 when the list is opened
// from the menu), also while the bar waits for the next key.
TEST_F(UsingTheBook, TheListShowsTheCursorAfterTheTextTypedIntoFind) {
  import_addresses(kOneAddress);
  EXPECT_EQ(run("Enter | snap \"ab\" | snap Backspace | snap Esc Esc"), 0);
  std::vector<std::string> headers = snapshot_headers();
  ASSERT_GE(headers.size(), 3u);
  EXPECT_EQ(headers[0].rfind("screen 1 cursor 7 35 normal", 0), 0u) << headers[0];
  EXPECT_EQ(headers[1].rfind("screen 2 cursor 7 37 normal", 0), 0u) << headers[1];
  EXPECT_EQ(headers[2].rfind("screen 3 cursor 7 36 normal", 0), 0u) << headers[2];
}

}  // namespace
