// The output device dialog, the colour dialog and the help windows, in the
// real program under key scripts.
#include <string>

#include "tests/app/book_run.h"

namespace kestrel::test {
namespace {

using Dialogs = BookRun;

// The address list report started from the menu, File chosen and `name`
// typed into the file name field.
std::string listing_to_file(const std::string& name) {
  return "Down Down Down Enter | Right Right Enter | \"" + name + "\" Enter |";
}

TEST_F(Dialogs, TheDeviceDialogRefusesADatExtensionAndTheProgramsOwnFiles) {
  import("ADDRESS", "ADD:FULL_NAME,ADD:LAST_NAME,NOTES\nAnn Able,Able,Met at the conference\n");
  import("ADDRST", "STA:STATE_NAME,STA:STATE_ABBR\nTexas,TX\n");
  const std::string memo_before = read("ADDRESS.MEM");
  ASSERT_FALSE(memo_before.empty());
  struct Case {
    const char* typed;
    const char* shown;
    bool own_file;  // refused as one of the book's own files, not for its extension
  };
  const Case cases[] = {
      {"names.dat", "NAMES.DAT", false},                          // the extension in lower case
      {"names.dat.txt", "NAMES.DAT.TXT", false},                  // taken after the first dot
      {"address.mem", "ADDRESS.MEM", true},                       // the notes
      {"sub\\\\..\\\\addrst.k02", "SUB\\..\\ADDRST.K02", true},  // a key file through a path
      {"addrdef.dat", "ADDRDEF.DAT", false},
      {"Address.Hlp", "ADDRESS.HLP", true},
      {"+address.mem", "+ADDRESS.MEM", true},                     // appending to it is no better
      {"+names.dat", "+NAMES.DAT", false},
  };
  for (const Case& c : cases) {
    // After the error window the cursor is back in the name field; Esc goes
    // back to the menu, Screen is taken, and Esc at the ready prompt ends
    // the report without printing.
    std::vector<Snapshot> screens =
        run(listing_to_file(c.typed) + " snap Space | snap Esc | Left Enter | snap Esc | Esc");
    ASSERT_EQ(screens.size(), 4u) << c.typed;
    EXPECT_TRUE(screens[0].shows("ERROR!")) << c.typed;
    EXPECT_EQ(screens[0].shows("File extenstion '.DAT'"), !c.own_file) << c.typed;
    EXPECT_EQ(screens[0].shows("is NOT allowed."), !c.own_file) << c.typed;
    EXPECT_EQ(screens[0].shows("The address book's own") && screens[0].shows("files are NOT allowed."), c.own_file)
        << c.typed;
    // Both refusals in the one window's place: its frame on rows 15 to 20.
    EXPECT_TRUE(screens[0].row(15).find("\u2554") != std::string::npos &&
                screens[0].row(20).find("\u255A") != std::string::npos)
        << c.typed;
    EXPECT_TRUE(screens[0].shows(c.shown)) << c.typed << " is shown in upper case";
    EXPECT_FALSE(screens[1].shows("ERROR!")) << c.typed;
    EXPECT_TRUE(screens[1].shows("Enter file name:")) << c.typed << ": still in the name field";
    EXPECT_TRUE(screens[1].shows("   Save Report to a File.")) << "the chosen item's description, 29 wide";
    EXPECT_TRUE(screens[2].shows("Ready to Print...")) << c.typed;
  }
  EXPECT_FALSE(fs::exists(dir_ / "NAMES.DAT"));
  EXPECT_EQ(read("ADDRESS.MEM"), memo_before);
  EXPECT_EQ(kestrel("check ADDRST.DAT"), 0) << out_;
}

TEST_F(Dialogs, ANameWithoutADotIsAcceptedAndAnExistingFileIsReplacedOnlyAfterY) {
  run(listing_to_file("datnames") + " Space | Space | Esc");
  EXPECT_EQ(read("DATNAMES").substr(0, 1), "\r") << "the listing was written";

  std::ofstream(dir_ / "NAMES.TXT") << "kept";
  std::vector<Snapshot> screens =
      run(listing_to_file("names.txt") + " snap Enter | snap Enter | \"y\" Enter | snap Space | Space | Esc");
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_TRUE(screens[0].shows("WARNING ! File already exists..."));
  EXPECT_TRUE(screens[0].shows("Replace File? (Y/N):  N")) << "N is preset";
  EXPECT_FALSE(screens[1].shows("Replace File?")) << "N: back to the name";
  EXPECT_TRUE(screens[1].shows("NAMES.TXT"));
  EXPECT_TRUE(screens[2].shows("Ready to Print..."));
  EXPECT_EQ(read("NAMES.TXT").substr(0, 1), "\r") << "replaced";
}

TEST_F(Dialogs, ANameAfterAPlusAsksBeforeAppendingToAFileThatExists) {
  std::ofstream(dir_ / "NAMES.TXT") << "kept";
  std::vector<Snapshot> screens =
      run(listing_to_file("+names.txt") + " snap Enter | snap Enter | \"y\" Enter | snap Space | Space | Esc");
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_TRUE(screens[0].shows("WARNING ! File already exists..."));
  EXPECT_TRUE(screens[0].shows("Append to File? (Y/N):  N")) << "N is preset";
  EXPECT_FALSE(screens[0].shows("Replace File?"));
  EXPECT_FALSE(screens[1].shows("Append to File?")) << "N: back to the name";
  EXPECT_TRUE(screens[2].shows("Ready to Print..."));
  EXPECT_EQ(read("NAMES.TXT").substr(0, 5), "kept\r") << "appended to";
  // A name after a "+" that is no file yet is taken without a question.
  screens = run(listing_to_file("+fresh.txt") + " snap Space | Space | Esc");
  ASSERT_FALSE(screens.empty());
  EXPECT_TRUE(screens[0].shows("Ready to Print..."));
  EXPECT_EQ(read("FRESH.TXT").substr(0, 1), "\r");
}

TEST_F(Dialogs, EveryOutcomeOfTheExistenceTestButAMissingFileAsksBeforeReplacing) {
  // A blank is outside the names' characters (13), a missing directory is
  // not a missing file (3), and a device name is there as a device is:
  // a report meant for a file never goes to the printer unasked.
  for (const char* typed : {"my file.txt", "nodir\\\\x.txt", "prn", "lpt1:", "con"}) {
    std::vector<Snapshot> screens = run(listing_to_file(typed) + " snap Enter | Esc | Left Enter | Esc | Esc");
    ASSERT_FALSE(screens.empty()) << typed;
    EXPECT_TRUE(screens[0].shows("Replace File? (Y/N):  N")) << typed;
    EXPECT_EQ(exit_code_, 0) << typed;
  }
}

TEST_F(Dialogs, MonochromeIsSavedTheMenuRestartsThroughTheMonochromeMapAndStaysSo) {
  std::vector<Snapshot> first = run("snap Down Down Down Down Enter | snap Right Enter | Enter | snap Esc");
  EXPECT_EQ(exit_code_, 0);
  ASSERT_EQ(first.size(), 4u);
  const Snapshot &colour = first[0], &dialog = first[1], &restarted = first[2];
  EXPECT_TRUE(dialog.shows("(C)olor or (M)onochrome:"));
  EXPECT_TRUE(dialog.shows("Select Color"));
  EXPECT_EQ(colour.attr(2, 18), 0x1F);
  // 0x1F through the map: entries 0 to 6 are 0, the others 7.
  EXPECT_EQ(restarted.attr(2, 18), 0x07);
  EXPECT_FALSE(restarted.shows("(C)olor or (M)onochrome:")) << "the dialog is gone with the restart";
  EXPECT_TRUE(restarted.shows("Enter/Change Addresses"));

  std::vector<Snapshot> next = run("snap Esc");
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next[0].attrs, restarted.attrs) << "the next start is monochrome too";
}

TEST_F(Dialogs, EscInTheColourDialogSavesNothing) {
  run("Down Down Down Down Enter | Right Esc Esc | Esc");
  std::vector<Snapshot> next = run("snap Esc");
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next[0].attr(2, 18), 0x1F);
}

class Help : public BookRun {
 protected:
  void SetUp() override {
    BookRun::SetUp();
    fs::copy_file(fs::path(KESTREL_BINARY_DIR) / "shipped" / "ADDRESS.HLP", dir_ / "ADDRESS.HLP");
    import("ADDRESS", "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY,ADD:STATE\nAnn Able,Able,Austin,TX\n");
    import("ADDRST", "STA:STATE_NAME,STA:STATE_ABBR\nTexas,TX\n");
  }
};

TEST_F(Help, F1OnEachScreenShowsItsTopic) {
  struct Case {
    const char* keys;  // up to the screen
    const char* title;
  };
  const Case cases[] = {
      {"", "Main menu"},
      {"Enter |", "Address list"},
      {"Enter | Enter |", "Address form"},
      // In a new address an unknown state opens the states list, Ins there
      // the state form.
      {"Enter | Ins | \"X\" Enter \"X\" Enter Enter Enter Enter \"zz\" Enter |", "States and categories"},
      {"Enter | Ins | \"X\" Enter \"X\" Enter Enter Enter Enter \"zz\" Enter | Ins |", "State and category forms"},
  };
  for (const Case& c : cases) {
    std::vector<Snapshot> screens =
        run(std::string(c.keys) + " F1 | snap Esc | snap Ctrl-Esc | Ctrl-Esc | Ctrl-Esc | Ctrl-Esc");
    ASSERT_GE(screens.size(), 2u) << c.keys;
    EXPECT_TRUE(screens[0].shows(c.title)) << c.keys;
    EXPECT_FALSE(screens[1].shows(c.title)) << c.keys << ": Esc closes the window";
  }
}

TEST_F(Help, ALinkIsFollowedAndPgUpComesBack) {
  // From the menu's help: P moves to Printing, Enter follows it.
  std::vector<Snapshot> screens = run("F1 | \"p\" Enter | snap PgUp | snap Esc | Esc");
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_TRUE(screens[0].shows("While printing: Esc stops the report,"));
  EXPECT_FALSE(screens[0].shows("take the highlighted item"));
  EXPECT_TRUE(screens[1].shows("take the highlighted item"));
  EXPECT_FALSE(screens[1].shows("While printing"));
}

}  // namespace
}  // namespace kestrel::test
