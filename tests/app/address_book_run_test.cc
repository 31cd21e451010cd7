// The address book end to end: the real program run headless under key
// scripts in a fresh folder, checked by its snapshots and by the data files
// it leaves (read back with `kestrel dump` and `kestrel check`).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/book_run.h"

namespace {

namespace fs = std::filesystem;

using Screen = kestrel::test::Snapshot;

struct Outcome {
  int exit_code = -1;
  std::vector<Screen> screens;
};

class AddressBookRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-book-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The shipped settings file.
  void ship_settings() {
    ASSERT_EQ(kestrel("create ADDRDEF --heading 'Test Addresses'"), 0) << out_;
  }
  // ADDRESS.DAT with the rows of a CSV (header included).
  void import(const std::string& file, const std::string& csv) {
    std::ofstream(dir_ / "in.csv") << csv;
    ASSERT_EQ(kestrel("create " + file), 0) << out_;
    ASSERT_EQ(kestrel("import " + file + ".DAT --format csv in.csv"), 0) << out_;
  }
  std::string source_dir() {
    std::string source = KESTREL_TEST_DATA;
    source.resize(source.rfind("/tests/"));
    return source;
  }
  // The first line of a topic's text in the shipped help source (its
  // title), without the box drawn around it.
  std::string help_title(const std::string& topic) {
    std::ifstream in(source_dir() + "/app/shipped/address_help.txt");
    std::string line;
    while (std::getline(in, line) && line != "topic " + topic) {
    }
    while (std::getline(in, line) && line != "text") {
    }
    while (std::getline(in, line) && line != "end") {
      for (const char* box : {"║", "╔", "═", "╗", "╠", "╣", "╚", "╝"})
        for (size_t at; (at = line.find(box)) != std::string::npos;) line.erase(at, std::string(box).size());
      line.erase(0, line.find_first_not_of(' '));
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) return line;
    }
    ADD_FAILURE() << "no text for the help topic " << topic;
    return "?";
  }
  void import_states() {
    ASSERT_EQ(kestrel("create ADDRST"), 0) << out_;
    ASSERT_EQ(kestrel("import ADDRST.DAT --format csv '" + source_dir() + "/app/shipped/ADDRST.csv'"), 0) << out_;
  }

  Outcome run(const std::string& script) {
    Outcome r;
    r.exit_code = kestrel::test::run_address_program(dir_, script);
    r.screens = kestrel::test::read_snapshots(dir_ / "screens.txt");
    return r;
  }

  // Runs the tool in the folder; its standard output (and errors) in out_.
  int kestrel(const std::string& args) { return kestrel::test::run_kestrel(dir_, args, out_); }
  std::string dump(const std::string& file) {
    EXPECT_EQ(kestrel("dump " + file + ".DAT --csv"), 0) << out_;
    return out_;
  }
  void expect_sound(const std::string& file) { EXPECT_EQ(kestrel("check " + file + ".DAT"), 0) << out_; }

  fs::path dir_;
  std::string out_;
};

// The names of 20 addresses, Name01 .. Name20, as CSV.
std::string twenty_addresses() {
  std::string csv = "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY,ADD:STATE\n";
  for (int i = 1; i <= 20; ++i) {
    char row[80];
    std::snprintf(row, sizeof row, "Person %02d,Name%02d,City%02d,TX\n", i, i, i);
    csv += row;
  }
  return csv;
}

TEST_F(AddressBookRun, TheFirstStartCreatesTheFilesAndShowsTheMenu) {
  ship_settings();
  Outcome r = run("snap Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 2u);
  const Screen& menu = r.screens[0];
  const char* expected[] = {
      "                                                                                ",
      "                 ╔════════════════════════════════════════════╗                 ",
      "                 ║     Test Addresses                         ║                 ",
      "                 ║                  12/22/26                  ║                 ",
      "                 ╠════════════════════════════════════════════╣                 ",
      "                 ║                                            ║                 ",
      "                 ║                                            ║                 ",
      "                 ║           Enter/Change Addresses           ║                 ",
      "                 ║                                            ║                 ",
      "                 ║         Print Labels For Categories        ║                 ",
      "                 ║                                            ║                 ",
      "                 ║             Print Rolodex Pages            ║                 ",
      "                 ║                                            ║                 ",
      "                 ║             Print Address List             ║                 ",
      "                 ║                                            ║                 ",
      "                 ║                Select Colors               ║                 ",
      "                 ║                                            ║                 ",
      "                 ║                    Quit                    ║                 ",
      "                 ║                                            ║                 ",
      "                 ║                                            ║                 ",
      "                 ║                                            ║                 ",
  };
  for (int r1 = 1; r1 <= 21; ++r1) EXPECT_EQ(menu.row(r1), expected[r1 - 1]) << "row " << r1;
  EXPECT_EQ(menu.row(22).rfind("                 ╚════════════════[ F1 - Help ]", 0), 0u) << menu.row(22);
  // The panel in black on light grey, the first item highlighted in the
  // swapped colour, the shadows, the frame in bright white on blue.
  EXPECT_EQ(menu.attr(2, 18), 0x1F);
  EXPECT_EQ(menu.attr(10, 26), 0x70);
  EXPECT_EQ(menu.attr(8, 30), 0x07);
  EXPECT_EQ(menu.attr(9, 57), 0x0F);
  for (const char* f : {"ADDRESS", "ADDRST", "ADDRCAT"}) expect_sound(f);
  EXPECT_TRUE(fs::exists(dir_ / "ADDRESS.MEM"));
}

// The free memory figure (which depends on what the run-time holds) masked.
std::string masked(std::string row) {
  size_t comma = row.find(',');
  if (comma == std::string::npos || comma < 1 || comma + 3 >= row.size() || !std::isdigit(static_cast<unsigned char>(row[comma - 1]))) return row;
  size_t from = comma;
  while (from > 0 && std::isdigit(static_cast<unsigned char>(row[from - 1]))) --from;
  return row.substr(0, from) + "###,###" + row.substr(comma + 4);
}

TEST_F(AddressBookRun, TheListAndTheFormAreLaidOutAsDeclared) {
  ship_settings();
  import_states();
  import("ADDRESS",
         "ADD:FULL_NAME,ADD:LAST_NAME,ADD:ADDRESS1,ADD:CITY,ADD:STATE,ADD:ZIP,ADD:HPHONE,ADD:CAT_ABBR1,NOTES\n"
         "Ann Able,Able,1 Elm St,San Francisco Bay,CA,94110,(415) 555-0101,FR,Met at the conference\n");
  Outcome r = run("Enter | snap Enter | snap Esc");
  ASSERT_GE(r.screens.size(), 2u);
  const char* list[] = {
      " ╔════════════════════════════════════════════════════════════════════════════╗ ",
      " ║                     Test Addresses                                         ║ ",
      " ║                                  12/22/26                                  ║ ",
      " ╠════════════════════════════════════════════════════════════════════════════╣ ",
      " ║                         Find:                                              ║ ",
      " ║                                                                            ║ ",
      " ║   Ann Able                         San Francisco B   CA   (415) 555-0101   ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ║                                                                            ║ ",
      " ╚════════════════════════════════[ F1 - Help ]═════════════════════ ###,### ═╝ ",
  };
  for (int row = 3; row <= 22; ++row) EXPECT_EQ(masked(r.screens[0].row(row)), list[row - 3]) << "list row " << row;
  // The list area in black on light grey with red dividers, the bar in the
  // swapped colour over the first address.
  EXPECT_EQ(r.screens[0].attr(10, 5), 0x70);
  EXPECT_EQ(r.screens[0].attr(10, 37), 0x4F);
  EXPECT_EQ(r.screens[0].attr(9, 5), 0x07);
  EXPECT_EQ(r.screens[0].attr(9, 76), 0x07);
  const char* form[] = {
      "        ╔═════════════════════════════════════════════════════════════╗         ",
      "        ║             Test Addresses                                  ║         ",
      " ╔══════╠═════════════════════════════════════════════════════════════╣═══════╗ ",
      " ║      ║                                                             ║       ║ ",
      " ║      ║                    Record will be Changed                   ║       ║ ",
      " ╠══════║                                                             ║═══════╣ ",
      " ║      ║         Last Name:  Able                                    ║       ║ ",
      " ║      ║                                                             ║       ║ ",
      " ║   Ann║         Full Name:  Ann Able                                ║0101   ║ ",
      " ║      ║           Address:  1 Elm St                                ║       ║ ",
      " ║      ║           Address:                                          ║       ║ ",
      " ║      ║              City:  San Francisco Bay                       ║       ║ ",
      " ║      ║             State:  CA       Zip:  94110                    ║       ║ ",
      " ║      ║                                                             ║       ║ ",
      " ║      ║              Home Phone Number:  (415) 555-0101             ║       ║ ",
      " ║      ║              Work Phone Number:                             ║       ║ ",
      " ║      ║                                                             ║       ║ ",
      " ║      ║                           #1  #2  #3  #4  #5                ║       ║ ",
      " ║      ║              Categories:  FR                                ║       ║ ",
      " ║      ║                                                             ║       ║ ",
      " ║      ║      Notes:  Met at the conference                          ║       ║ ",
      " ╚══════║                                                             ║###,### ═╝ ",
      "        ║                                                             ║         ",
      "        ╚════════════════════════[ F1 - Help ]═══════════════ ###,### ╝         ",
  };
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(masked(r.screens[1].row(row)), form[row - 1]) << "form row " << row;
  EXPECT_EQ(r.screens[1].attr(5, 27), 0x1E) << "the action message in yellow on blue";
  EXPECT_EQ(r.screens[1].attr(2, 10), 0x1F);
}

TEST_F(AddressBookRun, QuitEscAndCtrlEscEndTheProgramNormally) {
  ship_settings();
  for (const char* script : {"Up Enter", "Esc", "Ctrl-Esc"}) {
    Outcome r = run(script);
    EXPECT_EQ(r.exit_code, 0) << script;
  }
}

TEST_F(AddressBookRun, CtrlEnterOnTheMenuOpensTheEmptyListWhichLeadsIntoTheForm) {
  ship_settings();
  // Whatever is highlighted; Esc leaves the form but the empty list opens
  // it again; Ctrl-Esc leaves the form and the list.
  Outcome r = run("Down Down Ctrl-Enter | snap Esc | snap Ctrl-Esc | snap Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 4u);
  EXPECT_TRUE(r.screens[0].shows("Record will be Added"));
  EXPECT_TRUE(r.screens[1].shows("Record will be Added"));
  EXPECT_FALSE(r.screens[2].shows("Record will be Added"));
  EXPECT_TRUE(r.screens[2].shows("Enter/Change Addresses"));
  EXPECT_EQ(r.screens[2].attr(8, 30), 0x07) << "the highlight is back on the first item";
}

TEST_F(AddressBookRun, F1ShowsTheHelpTopicOfTheScreen) {
  ship_settings();
  ASSERT_EQ(kestrel("help build '" + source_dir() + "/app/shipped/address_help.txt' ADDRESS.HLP"), 0) << out_;
  const std::string menu = help_title("HLP_MENU"), form = help_title("HLP_FOR1");
  ASSERT_NE(menu, form);
  Outcome r = run("F1 | snap Esc | Enter | F1 | snap Esc | Ctrl-Esc | Esc");
  ASSERT_EQ(r.screens.size(), 3u);
  EXPECT_TRUE(r.screens[0].shows(menu)) << menu;
  EXPECT_FALSE(r.screens[0].shows(form)) << form;
  EXPECT_TRUE(r.screens[1].shows(form)) << form << ": the empty list leads into the form";
  EXPECT_FALSE(r.screens[1].shows(menu)) << menu;
}

TEST_F(AddressBookRun, AnAddressIsAddedThroughTheFormWithANewStateFromTheStatesList) {
  ship_settings();
  // An empty file leads straight into the form; "tx" is not on file, so the
  // (empty) states list leads into the state form; back in the address form
  // Enter on the state accepts it; Ctrl-Enter saves; the list closes.
  Outcome r = run(
      "Enter | \"Smith\" Enter \"John Smith\" Enter \"1 Main St\" Enter Enter \"Austin\" Enter \"tx\" Enter | snap"
      " \"Texas\" Enter \"tx\" Enter | snap"
      " Enter \"78701\" Enter | Ctrl-Enter | snap"
      " Enter | snap Esc Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 5u);
  EXPECT_TRUE(r.screens[0].shows("Record will be Added")) << "the state form";
  EXPECT_TRUE(r.screens[0].shows("Abbreviation:"));
  EXPECT_TRUE(r.screens[1].shows("State:  TX")) << "back in the address form";
  EXPECT_TRUE(r.screens[2].shows("Enter/Change Addresses")) << "the first address closes the list";
  EXPECT_TRUE(r.screens[3].shows("John Smith")) << "the list shows it";
  EXPECT_NE(dump("ADDRESS").find("John Smith,Smith,1 Main St,,Austin,TX,78701"), std::string::npos) << out_;
  EXPECT_NE(dump("ADDRST").find("Texas,TX"), std::string::npos) << out_;
  for (const char* f : {"ADDRESS", "ADDRST"}) expect_sound(f);
}

TEST_F(AddressBookRun, AccentedNamesAreStoredInCodePage437) {
  ship_settings();
  import_states();
  Outcome r = run("Enter | \"Müller\" Enter \"Jürgen Müller\" Enter Enter Enter Enter \"TX\" Ctrl-Enter | snap Esc");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(dump("ADDRESS").find("Jürgen Müller,Müller"), std::string::npos) << out_;
  std::ifstream in(dir_ / "ADDRESS.DAT", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("J\x81rgen M\x81ller"), std::string::npos) << "0x81 is u with diaeresis in code page 437";
}

TEST_F(AddressBookRun, LettersCodePage437LacksAreTypedAsTheirTransliteration) {
  ship_settings();
  import_states();
  Outcome r = run("Enter | \"Dvořák\" Enter \"Łukasz Dvořák\" Enter Enter Enter Enter \"TX\" Ctrl-Enter | snap Esc");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(dump("ADDRESS").find("Lukasz Dvorák,Dvorák"), std::string::npos) << out_;
  expect_sound("ADDRESS");
}

TEST_F(AddressBookRun, APhoneFieldVisitedWithoutADigitIsStoredBlank) {
  ship_settings();
  import_states();
  // The home number is typed, the work number's field passed with Enter.
  Outcome r = run("Enter | \"Jones\" Enter \"Ann Jones\" Enter Enter Enter Enter \"TX\" Enter Enter"
                  " \"5552013344\" Enter Enter | Ctrl-Enter | snap Esc");
  EXPECT_EQ(r.exit_code, 0);
  const std::string rows = dump("ADDRESS");
  EXPECT_NE(rows.find("Ann Jones,Jones,,,,TX,,(555) 201-3344,,"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("(000) 000-0000"), std::string::npos) << rows;
  expect_sound("ADDRESS");
}

TEST_F(AddressBookRun, TheListPagesThroughMoreThanThirteenAddresses) {
  ship_settings();
  import("ADDRESS", twenty_addresses());
  // The bar on row 5, then PgDn: addresses 14 to 20 push the top rows out,
  // so the page shows 8 to 20 with the bar still on row 5 (address 12).
  Outcome r = run("Enter | Down Down Down Down | PgDn | snap Ctrl-PgUp | snap Ctrl-PgDn | snap"
              " Ctrl-PgUp | Up | snap Esc Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 5u);
  auto first_name_on = [](const Screen& s, int list_row) { return s.row(8 + list_row).substr(7, 9); };
  const Screen& page_down = r.screens[0];
  EXPECT_EQ(first_name_on(page_down, 1), "Person 08");
  EXPECT_EQ(first_name_on(page_down, 13), "Person 20");
  EXPECT_EQ(page_down.attr(13, 5), 0x07) << "the bar on row 5";
  EXPECT_EQ(page_down.attr(12, 5), 0x70);
  EXPECT_EQ(first_name_on(r.screens[1], 1), "Person 01");
  EXPECT_EQ(first_name_on(r.screens[1], 13), "Person 13");
  EXPECT_EQ(first_name_on(r.screens[2], 1), "Person 08");
  EXPECT_EQ(r.screens[2].attr(21, 5), 0x07) << "Ctrl-PgDn: the bar on the last address";
  EXPECT_EQ(first_name_on(r.screens[3], 1), "Person 01") << "Up on the first address changes nothing";
}

TEST_F(AddressBookRun, DownOnTheLastRowScrollsOneAddress) {
  ship_settings();
  import("ADDRESS", twenty_addresses());
  std::string moves;
  for (int i = 0; i < 13; ++i) moves += " Down";
  Outcome r = run("Enter |" + moves + " | snap Esc Esc");
  ASSERT_EQ(r.screens.size(), 2u);
  EXPECT_EQ(r.screens[0].row(9).substr(7, 9), "Person 02");
  EXPECT_EQ(r.screens[0].row(21).substr(7, 9), "Person 14");
  EXPECT_EQ(r.screens[0].attr(21, 5), 0x07);
}

TEST_F(AddressBookRun, AKeyTypedAheadAfterAPageKeyWaitsForIt) {
  ship_settings();
  import("ADDRESS", twenty_addresses());
  // Only characters and BkSp typed ahead hold the list back; a paging key
  // with another key waiting behind it still moves the page first.
  struct Case {
    const char* keys;
    const char* top;  // first name on the page
    const char* bar;  // the highlighted one
  } cases[] = {
      {"PgDn Home", "Person 08", "Person 08"},
      {"Ctrl-PgDn Up", "Person 08", "Person 19"},
      {"Down Down PgDn Up", "Person 08", "Person 09"},
  };
  for (const Case& c : cases) {
    Outcome r = run(std::string("Enter | ") + c.keys + " | snap Esc Esc");
    ASSERT_EQ(r.screens.size(), 2u) << c.keys;
    const Screen& page = r.screens[0];
    int bar = 0;
    for (int row = 9; row <= 21; ++row)
      if (page.attr(row, 5) == 0x07) bar = row;
    ASSERT_NE(bar, 0) << c.keys;
    EXPECT_EQ(page.row(9).substr(7, 9), c.top) << c.keys;
    EXPECT_EQ(page.row(bar).substr(7, 9), c.bar) << c.keys;
  }
}

TEST_F(AddressBookRun, TheLocatorFindsTheFirstNameBeginningWithWhatIsTyped) {
  ship_settings();
  import("ADDRESS", twenty_addresses());
  // "name1" then "5" (case does not matter): Name15; a text after every
  // name: the last page with the bar on the last address; BkSp.
  Outcome r = run("Enter | \"name1\" | \"5\" | snap Down | \"zz\" | snap Backspace | snap Esc Esc Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 4u);
  const Screen& found = r.screens[0];
  EXPECT_NE(found.row(7).find("Find:  name15"), std::string::npos) << found.row(7);
  int bar = 0;
  for (int row = 9; row <= 21; ++row)
    if (found.attr(row, 5) == 0x07) bar = row;
  ASSERT_NE(bar, 0);
  EXPECT_EQ(found.row(bar).substr(7, 9), "Person 15");
  // A text after every name: the last page with the bar on the last
  // address; BkSp takes a character off.
  r = run("Enter | \"zz\" | snap Backspace | snap Esc Esc Esc");
  ASSERT_EQ(r.screens.size(), 3u);
  const Screen& beyond = r.screens[0];
  EXPECT_NE(beyond.row(7).find("Find:  zz "), std::string::npos) << beyond.row(7);
  EXPECT_EQ(beyond.row(21).substr(7, 9), "Person 20");
  EXPECT_EQ(beyond.attr(21, 5), 0x07);
  EXPECT_NE(r.screens[1].row(7).find("Find:  z "), std::string::npos) << r.screens[1].row(7);
}

TEST_F(AddressBookRun, TheLocatorSearchesByTheTypedTextAloneAfterAFormWasLeftUnsaved) {
  ship_settings();
  import("ADDRESS", twenty_addresses());
  // The form left with Esc keeps what was typed in the record buffer; the
  // search must not take the full name typed there as part of the key.
  Outcome r = run("Enter | Ins | \"Zed\" Enter \"Zed Zulu\" Enter | Esc Esc Esc | \"name05\" | snap Esc Esc Esc");
  ASSERT_GE(r.screens.size(), 1u);
  const Screen& found = r.screens[0];
  int bar = 0;
  for (int row = 9; row <= 21; ++row)
    if (found.attr(row, 5) == 0x07) bar = row;
  ASSERT_NE(bar, 0);
  EXPECT_EQ(found.row(bar).substr(7, 9), "Person 05");
}

TEST_F(AddressBookRun, AnAddressIsChangedAndAnotherDeleted) {
  ship_settings();
  import_states();
  import("ADDRESS",
         "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY,ADD:STATE\nAnn Able,Able,Austin,TX\nBob Baker,Baker,Boston,MA\n");
  // Enter changes the first (the city), Down and Del delete the second
  // after its confirmation; a key other than Enter there only beeps.
  Outcome r = run("Enter | Enter | Enter Enter Enter Enter Ctrl-End \"Dallas\" Ctrl-Enter | snap"
              " Down Del | snap \"x\" | snap Enter | snap Esc Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 5u);
  EXPECT_TRUE(r.screens[0].shows("Dallas"));
  EXPECT_TRUE(r.screens[1].shows("Press Enter to Delete"));
  EXPECT_TRUE(r.screens[1].shows("Bob Baker"));
  EXPECT_GT(r.screens[2].beeps(), r.screens[1].beeps());
  EXPECT_FALSE(r.screens[3].shows("Bob Baker"));
  std::string addresses = dump("ADDRESS");
  EXPECT_NE(addresses.find("Ann Able,Able,,,Dallas,TX"), std::string::npos) << addresses;
  EXPECT_EQ(addresses.find("Bob Baker"), std::string::npos) << addresses;
  expect_sound("ADDRESS");
}

TEST_F(AddressBookRun, TheFormKeepsTheCompanionStoreRight) {
  ship_settings();
  import_states();
  // Ann's full name is cut and her city transliterated: both originals are
  // kept beside her record, with her card's ORG.
  std::ofstream(dir_ / "in.vcf")
      << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-ann\r\nFN:Annabelle Alexandra Able-Abernathy\r\nN:Able;Ann;;;\r\n"
         "ADR;TYPE=HOME:;;1 Main;\xC5\x81\xC3\xB3" "d\xC5\xBA;TX;;\r\nORG:Acme\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-bob\r\nFN:Bob Baker\r\nN:Baker;Bob;;;\r\nEND:VCARD\r\n";
  ASSERT_EQ(kestrel("create ADDRESS"), 0) << out_;
  ASSERT_NE(kestrel("import ADDRESS.DAT --format vcard in.vcf"), 2) << out_;
  std::string before = dump("ADDRKEPT");
  ASSERT_NE(before.find("ORIGINAL:ADD:CITY;"), std::string::npos) << before;
  ASSERT_NE(before.find("ORIGINAL:ADD:FULL_NAME;Annabelle Alexandra Able-Abernathy"), std::string::npos) << before;
  // Ann's city changed, Bob deleted, Cy Cole added, all in the form.
  Outcome r = run("Enter | Enter | Enter Enter Enter Enter Ctrl-End \"Dallas\" Ctrl-Enter | snap"
                  " Down Del | Enter | Ins | \"Cole\" Enter \"Cy Cole\" Enter Enter Enter Enter \"TX\" Ctrl-Enter | snap Esc Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 3u);
  EXPECT_TRUE(r.screens[0].shows("Dallas"));
  EXPECT_TRUE(r.screens[1].shows("Cy Cole"));
  EXPECT_FALSE(r.screens[1].shows("Bob Baker"));
  std::string kept = dump("ADDRKEPT");
  struct Line {
    const char* text;
    bool there;
  } lines[] = {
      {"ORIGINAL:ADD:CITY;", false},  // the city typed wins
      {"ORIGINAL:ADD:FULL_NAME;Annabelle Alexandra Able-Abernathy", true},
      {"PROP:ORG:Acme", true},
      {"UID:u-ann", true},
      {"u-bob", false},  // no sync state: nothing stays
      {"STORED:ADD:FULL_NAME;Cy Cole", true},
      {"STORED:ADD:LAST_NAME;Cole", true},
  };
  for (const Line& l : lines) EXPECT_EQ(kept.find(l.text) != std::string::npos, l.there) << l.text << "\n" << kept;
  // Cy Cole's entry carries a new UID (a version 4 UUID) at once, and the
  // address file and its store agree.
  size_t at = kept.find("STORED:ADD:FULL_NAME;Cy Cole");
  ASSERT_NE(at, std::string::npos);
  size_t uid = kept.rfind("\"UID:", at);
  ASSERT_NE(uid, std::string::npos);
  std::string id = kept.substr(uid + 5, kept.find_first_of("\r\n", uid) - uid - 5);
  EXPECT_EQ(id.size(), 36u) << id;
  EXPECT_EQ(id[14], '4') << id;
  EXPECT_EQ(kestrel("check ADDRESS.DAT"), 0) << out_;
  EXPECT_EQ(out_, "ADDRESS.DAT: sound\n");
  // Export gives Cy Cole the UID he has now, and Ann the city typed.
  ASSERT_EQ(kestrel("export ADDRESS.DAT --format vcard"), 0) << out_;
  EXPECT_NE(out_.find("UID:" + id), std::string::npos) << out_;
  EXPECT_NE(out_.find("Dallas"), std::string::npos) << out_;
}

TEST_F(AddressBookRun, F2OutsideTheCategoriesKeepsTheTypingAndTheCursorInTheField) {
  // F2 ends every field of the address form, but only the categories act on
  // it; elsewhere the field must keep what was typed and its checks.
  struct Case {
    const char* keys;
    const char* saved;
  } cases[] = {
      // F2 in the blank (required) full name: the cursor stays there.
      {"Ins | \"Solo\" Enter F2 | \"Sam Solo\" Enter Enter Enter Enter \"TX\" Ctrl-Enter", "Sam Solo,Solo,,,,TX"},
      // A city typed and F2, then Enter on through the fields and the
      // notes: the save has the city typed.
      {"Enter | Enter Enter Enter Enter Ctrl-End \"Dallas\" F2 | Enter Enter Enter Enter Enter Enter | Enter Enter Enter Enter",
       "Ann Able,Able,,,Dallas,TX"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ship_settings();
    import_states();
    import("ADDRESS", "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY,ADD:STATE\nAnn Able,Able,Austin,TX\n");
    run(std::string("Enter | ") + c.keys + " | snap Esc Esc");
    EXPECT_NE(dump("ADDRESS").find(c.saved), std::string::npos) << c.keys << "\n" << out_;
    expect_sound("ADDRESS");
  }
}

TEST_F(AddressBookRun, AStateInUseIsNotDeletedAndADuplicateIsRefused) {
  ship_settings();
  import_states();
  import("ADDRESS",
         "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY,ADD:STATE\nBob Baker,Baker,Boston,MA\nAnn Able,Able,Austin,TX\n");
  // Bob Baker's form, his city changed to Dallas and his state to "TE",
  // which is not on file: the states list opens at Tennessee, Texas below
  // it. Del on Texas scans the addresses, finds Ann Able (after Bob in file
  // order) and refuses, and a stray key there only beeps: the refusal stays
  // on the message line, since Enter still leaves without deleting. Ins with
  // the name "texas" is refused as a duplicate.
  // Back in the form, the state MA and Ctrl-Enter save Bob as typed: the
  // scan left the address being typed as it was.
  Outcome r = run("Enter | Down Enter | Enter Enter Enter Enter Ctrl-End \"Dallas\" Enter Ctrl-End \"TE\" Enter | snap"
                  " Down Del | snap \"x\" | snap Enter | snap"
                  " Ins | \"texas\" Enter | snap Ctrl-Esc | Esc | snap"
                  " Ctrl-End \"MA\" Enter | Ctrl-Enter | snap Esc Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 8u);
  EXPECT_TRUE(r.screens[0].shows("Tennessee"));
  EXPECT_TRUE(r.screens[1].shows("Cannot DELETE; Record in Use"));
  EXPECT_TRUE(r.screens[2].shows("Cannot DELETE; Record in Use")) << "after a stray key";
  EXPECT_FALSE(r.screens[2].shows("Press Enter to Delete"));
  EXPECT_GT(r.screens[2].beeps(), r.screens[1].beeps());
  EXPECT_TRUE(r.screens[3].shows("Texas")) << "back in the list, Texas is still there";
  EXPECT_TRUE(r.screens[4].shows("CREATES DUPLICATE ENTRY"));
  EXPECT_GT(r.screens[4].beeps(), r.screens[3].beeps());
  EXPECT_TRUE(r.screens[5].shows("Bob Baker"));
  EXPECT_TRUE(r.screens[5].shows("State:  TE"));
  std::string states = dump("ADDRST");
  EXPECT_NE(states.find("Texas,TX"), std::string::npos);
  EXPECT_EQ(states.find("texas"), std::string::npos);
  std::string addresses = dump("ADDRESS");
  EXPECT_NE(addresses.find("1,Bob Baker,Baker,,,Dallas,MA"), std::string::npos) << addresses;
  EXPECT_NE(addresses.find("2,Ann Able,Able,,,Austin,TX"), std::string::npos) << addresses;
  expect_sound("ADDRST");
  expect_sound("ADDRESS");
}

TEST_F(AddressBookRun, ACategoryFoundInsideTheJoinedCategoriesIsInUseAndABlankOneSkipsToTheNotes) {
  ship_settings();
  import_states();
  import("ADDRCAT", "CAT:CAT_ABBR,CAT:CATEGORY\nAB,Alpha\nBC,Beta\nCD,Gamma\n");
  import("ADDRESS",
         "ADD:FULL_NAME,ADD:LAST_NAME,ADD:STATE,ADD:CAT_ABBR1,ADD:CAT_ABBR2\nAnn Able,Able,TX,AB,CD\n");
  // A new address: F2 on the blank first category opens the categories
  // list; BC is used by no category field, but "ABCD" holds it.
  Outcome r = run("Enter | Ins | \"Cole\" Enter \"Cy Cole\" Enter Enter Enter Enter \"TX\" Enter Enter Enter Enter |"
                  " F2 | snap Down Del | snap Enter | snap Esc | Enter | snap");
  EXPECT_EQ(r.exit_code, 2) << "the script ends while the form waits in the notes";
  ASSERT_EQ(r.screens.size(), 5u);
  EXPECT_TRUE(r.screens[0].shows("Categories"));
  EXPECT_TRUE(r.screens[0].shows("Gamma"));
  EXPECT_TRUE(r.screens[1].shows("Cannot DELETE; Record in Use"));
  EXPECT_TRUE(r.screens[2].shows("Beta"));
  EXPECT_EQ(r.screens[3].header.rfind("screen 4 cursor 21 24 ", 0), 0u) << r.screens[3].header << ": in the notes";
  EXPECT_NE(dump("ADDRCAT").find("BC,Beta"), std::string::npos);
  EXPECT_EQ(dump("ADDRESS").find("Cy Cole"), std::string::npos) << "never saved";
}

TEST_F(AddressBookRun, TheAbbreviationOfACategoryInUseCannotChangeItsNameCan) {
  ship_settings();
  import_states();
  import("ADDRCAT", "CAT:CAT_ABBR,CAT:CATEGORY\nFR,Friends\nKF,Kin folk\nWK,Work\nZZ,Spare\n");
  import("ADDRESS", "ADD:FULL_NAME,ADD:LAST_NAME,ADD:STATE,ADD:CAT_ABBR1,ADD:CAT_ABBR2\nAnn Able,Able,TX,WK,FR\n");
  // From the label picker's categories list: Ctrl-Enter opens the entry to
  // change it. FR to FM is refused (Ann has FR), and so is KF to KX (KF
  // lies inside Ann's joined "WKFR"); a new name for FR is saved; ZZ,
  // which no address uses, becomes ZY.
  Outcome r = run("Down Enter | Enter | snap Ctrl-Enter | Ctrl-End \"FM\" Enter Enter | snap"
                  " Ctrl-End \"FR\" Enter Ctrl-End \"Good friends\" Enter | snap"
                  " Down Ctrl-Enter | Ctrl-End \"KX\" Enter Enter | snap Ctrl-Esc |"
                  " Down Down Ctrl-Enter | Ctrl-End \"ZY\" Enter Enter | snap"
                  " Up Up Up Del | snap Enter | Esc Esc Esc Esc");
  ASSERT_GE(r.screens.size(), 6u);
  // Where the refused delete of FR says so.
  const auto& deleting = r.screens[5];
  ASSERT_TRUE(deleting.shows("Cannot DELETE; Record in Use"));
  int row = 1;
  while (deleting.row(row).find("Cannot DELETE") == std::string::npos) ++row;
  EXPECT_TRUE(r.screens[0].shows("Kin folk"));
  for (size_t i : {1u, 3u}) {
    const auto& refused = r.screens[i];
    EXPECT_TRUE(refused.shows("Cannot CHANGE; Record in Use")) << i;
    // FR's form: the message where FR's refused delete shows its own.
    if (i == 1) {
      EXPECT_EQ(refused.row(row).find("Cannot CHANGE"), deleting.row(row).find("Cannot DELETE")) << refused.row(row);
    }
    EXPECT_GT(refused.beeps(), r.screens[i - 1].beeps()) << i;
  }
  EXPECT_TRUE(r.screens[2].shows("Good friends"));
  EXPECT_TRUE(r.screens[4].shows("ZY"));
  const std::string categories = dump("ADDRCAT");
  for (const char* kept : {"FR,Good friends", "KF,Kin folk", "WK,Work", "ZY,Spare"})
    EXPECT_NE(categories.find(kept), std::string::npos) << kept << "\n" << categories;
  for (const char* gone : {"FM", "KX", "ZZ"}) EXPECT_EQ(categories.find(gone), std::string::npos) << gone;
  EXPECT_NE(dump("ADDRESS").find("WK,FR"), std::string::npos);
  expect_sound("ADDRCAT");
}

TEST_F(AddressBookRun, AMissingKeyFileIsRebuiltAtStart) {
  ship_settings();
  import_states();
  fs::remove(dir_ / "ADDRST.K02");
  Outcome r = run("Esc");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(fs::exists(dir_ / "ADDRST.K02"));
  expect_sound("ADDRST");
  ASSERT_EQ(kestrel("dump ADDRST.DAT --order ABBR_KEY --csv"), 0);
  EXPECT_LT(out_.find("Alaska,AK"), out_.find("Alabama,AL")) << "in abbreviation order";
}

TEST_F(AddressBookRun, AMissingSettingsFileStopsOnTheProgramStopScreenUntilEsc) {
  // A folder of the book (it holds ADDRESS.DAT) without its settings file.
  ASSERT_EQ(kestrel("create ADDRESS"), 0) << out_;
  Outcome r = run("snap Enter | snap Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(r.screens[static_cast<size_t>(i)].shows("Program Stop")) << i;
    EXPECT_TRUE(r.screens[static_cast<size_t>(i)].shows("ADDRDEF: FILE NOT FOUND")) << i;
  }
  // The last opening message stays on row 25, centred, in light grey on black.
  EXPECT_EQ(r.screens[0].row(25), std::string(30, ' ') + "OPENING FILE: ADDRDEF" + std::string(29, ' '));
  EXPECT_EQ(r.screens[0].attr(25, 31), 0x07);
  EXPECT_FALSE(fs::exists(dir_ / "ADDRDEF.DAT")) << "the settings file is never created";
  expect_sound("ADDRESS");
}

TEST_F(AddressBookRun, TheSettingsCommandChangesTheHeadingTheMenuShows) {
  // The shipped heading is stored centred; shown in one column with the mode.
  fs::copy_file(fs::path(KESTREL_BINARY_DIR) / "shipped/ADDRDEF.DAT", dir_ / "ADDRDEF.DAT");
  ASSERT_EQ(kestrel("settings"), 0) << out_;
  EXPECT_EQ(out_, "heading: Kestrel Address Book\nmode:    colour\n");
  ASSERT_EQ(kestrel("settings --heading 'Our Friends' --mode mono"), 0) << out_;
  EXPECT_EQ(out_, "heading: Our Friends\nmode:    mono\n");
  Outcome r = run("snap Esc");
  ASSERT_GE(r.screens.size(), 1u);
  // Centred in the 35 characters at row 3, column 24, as the shipped one is.
  EXPECT_TRUE(r.screens[0].shows("║" + std::string(5 + 12, ' ') + "Our Friends" + std::string(12 + 4, ' ') + "║"))
      << r.screens[0].row(3);
  EXPECT_EQ(r.screens[0].attr(2, 18), 0x07) << "monochrome: 0x1F is mapped to 7";
  EXPECT_EQ(kestrel("settings --mode grey"), 64);
  expect_sound("ADDRDEF");
}

}  // namespace

TEST_F(AddressBookRun, CtrlFFindsTheNextAddressThatHoldsTheTextInAnyField) {
  ship_settings();
  import("ADDRESS",
         "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY,ADD:STATE,ADD:HPHONE,NOTES\n"
         "Ann Able,Able,Dallas,TX,(214) 555-0101,\n"
         "Bob Baker,Baker,Springfield,IL,(217) 555-0102,\n"
         "Cy Cole,Cole,Austin,TX,(415) 555-0103,likes the opera\n"
         "Di Dunn,Dunn,SPRINGFIELD,MO,(417) 555-0104,\n"
         "Ed Eyre,Eyre,Houston,TX,(713) 555-0105,\n");
  auto bar_name = [](const Screen& s) {
    for (int row = 9; row <= 21; ++row)
      if (s.attr(row, 5) == 0x07) return s.row(row).substr(7, 9);
    return std::string("no bar");
  };
  // A city in another case; Ctrl-F offers it again, so Ctrl-F Enter finds
  // the next; once more goes round from the top; Esc closes the window.
  Outcome r = run("Enter | Ctrl-F | snap \"springfield\" | Enter | snap Ctrl-F | Enter | snap Ctrl-F | Enter | snap "
                  "Ctrl-F | snap Esc | snap Esc Esc Esc");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 7u);  // and the one at the end
  EXPECT_TRUE(r.screens[0].shows("Search:")) << r.screens[0].row(12);
  EXPECT_EQ(bar_name(r.screens[1]), "Bob Baker");
  EXPECT_FALSE(r.screens[1].shows("Search:"));
  EXPECT_EQ(bar_name(r.screens[2]), "Di Dunn  ");
  EXPECT_EQ(bar_name(r.screens[3]), "Bob Baker");
  EXPECT_TRUE(r.screens[3].shows("from the top"));
  EXPECT_TRUE(r.screens[4].shows("Search: springfield"));
  EXPECT_FALSE(r.screens[5].shows("Search:"));
  EXPECT_EQ(bar_name(r.screens[5]), "Bob Baker");
  // Part of a telephone number written another way; a word of the note;
  // a text no address holds leaves the bar with a beep.
  r = run("Enter | Ctrl-F | \"415 555 01\" | Enter | snap Ctrl-F | Ctrl-Home | \"OPERA\" | Enter | snap Down | "
          "Ctrl-F | Ctrl-Home | \"nowhere\" | Enter | snap Esc Esc Esc");
  ASSERT_EQ(r.screens.size(), 4u);
  EXPECT_EQ(bar_name(r.screens[0]), "Cy Cole  ");
  EXPECT_EQ(bar_name(r.screens[1]), "Cy Cole  ");
  EXPECT_TRUE(r.screens[1].shows("from the top")) << "the note of the highlighted address itself, round from the top";
  EXPECT_EQ(bar_name(r.screens[2]), "Di Dunn  ");
  EXPECT_TRUE(r.screens[2].shows("not found"));
  EXPECT_GT(r.screens[2].beeps(), r.screens[1].beeps());
  // What the card came with and the record has no field for.
  std::ofstream(dir_ / "in.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fay Frost\r\nN:Frost;Fay;;;\r\n"
                                    "ORG:Acme Widgets\r\nEND:VCARD\r\n";
  ASSERT_LE(kestrel("import ADDRESS.DAT --format vcard in.vcf"), 1) << out_;
  ASSERT_EQ(dump("ADDRESS").find("Acme"), std::string::npos) << "the test wants the company outside the record";
  r = run("Enter | Ctrl-F | Ctrl-Home | \"ACME WIDGETS\" | Enter | snap Esc Esc Esc");
  ASSERT_EQ(r.screens.size(), 2u);
  EXPECT_EQ(bar_name(r.screens[0]), "Fay Frost");
  // Far from the highlighted address, past the records whose entries are
  // looked up one by one.
  std::string many = "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY\n";
  for (int i = 10; i < 90; ++i) many += "Person " + std::to_string(i) + ",Name" + std::to_string(i) + ",Waco\n";
  std::ofstream(dir_ / "many.csv") << many;
  ASSERT_EQ(kestrel("import ADDRESS.DAT --format csv many.csv"), 0) << out_;
  std::ofstream(dir_ / "in.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zed Zulu\r\nN:Zulu;Zed;;;\r\n"
                                    "ORG:Zenith Labs\r\nEND:VCARD\r\n";
  ASSERT_LE(kestrel("import ADDRESS.DAT --format vcard in.vcf"), 1) << out_;
  r = run("Enter | Ctrl-F | Ctrl-Home | \"zenith\" | Enter | snap Esc Esc Esc");
  ASSERT_EQ(r.screens.size(), 2u);
  EXPECT_EQ(bar_name(r.screens[0]), "Zed Zulu ");
}

TEST_F(AddressBookRun, CtrlFFarAwayFindsWhatTheFormChangedAndNeverTrustsAStaleSearchFile) {
  ship_settings();
  import_states();
  std::string many = "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY,ADD:STATE\n";
  for (int i = 10; i < 90; ++i) many += "Person " + std::to_string(i) + ",Name" + std::to_string(i) + ",Waco,TX\n";
  import("ADDRESS", many);
  auto bar_name = [](const Screen& s) {
    for (int row = 9; row <= 21; ++row)
      if (s.attr(row, 5) == 0x07) return s.row(row).substr(7, 9);
    return std::string("no bar");
  };
  const fs::path search = dir_ / "ADDRFIND.IDX";
  // A text no address holds: the search file is built.
  Outcome r = run("Enter | Ctrl-F | \"nowhere\" | Enter | snap Esc Esc");
  ASSERT_EQ(r.screens.size(), 2u);
  EXPECT_TRUE(r.screens[0].shows("not found"));
  ASSERT_TRUE(fs::exists(search));
  fs::copy_file(search, dir_ / "old.idx");
  // Person 80's city changed in the form; from the top, far past the
  // records read one by one, the search finds it.
  // From further down, the same search goes round from the top.
  r = run("Enter | \"name80\" | Enter | Enter Enter Enter Enter Ctrl-End \"Quokka\" Ctrl-Enter | snap Ctrl-PgUp | "
          "Ctrl-F | \"quokka\" | Enter | snap \"name85\" | Ctrl-F | Enter | snap Esc Esc");
  ASSERT_EQ(r.screens.size(), 4u);
  EXPECT_TRUE(r.screens[0].shows("Quokka"));
  EXPECT_EQ(bar_name(r.screens[1]), "Person 80");
  EXPECT_FALSE(r.screens[1].shows("from the top"));
  EXPECT_EQ(bar_name(r.screens[2]), "Person 80");
  EXPECT_TRUE(r.screens[2].shows("from the top"));
  // The change was added to the file, not built anew: it is longer than a
  // fresh build of the same book.
  const uintmax_t noted = fs::file_size(search);
  fs::remove(search);
  r = run("Enter | Ctrl-F | \"nowhere\" | Enter | snap Esc Esc");
  EXPECT_GT(noted, fs::file_size(search));
  // The file of before the change, as a crash between the change and its
  // note would leave it: its stamps are not the book's, so it is built
  // again and the search still finds the changed address.
  fs::copy_file(dir_ / "old.idx", search, fs::copy_options::overwrite_existing);
  r = run("Enter | Ctrl-F | \"quokka\" | Enter | snap Esc Esc");
  ASSERT_EQ(r.screens.size(), 2u);
  EXPECT_EQ(bar_name(r.screens[0]), "Person 80");
  // A tool that changes the book takes the file away; the next search
  // builds it again and finds what the tool added.
  std::ofstream(dir_ / "in.csv") << "ADD:FULL_NAME,ADD:LAST_NAME,ADD:CITY\nPerson 95,Name95,Yakima\n";
  ASSERT_EQ(kestrel("import ADDRESS.DAT --format csv in.csv"), 0) << out_;
  EXPECT_FALSE(fs::exists(search));
  r = run("Enter | Ctrl-F | \"yakima\" | Enter | snap Esc Esc");
  ASSERT_EQ(r.screens.size(), 2u);
  EXPECT_EQ(bar_name(r.screens[0]), "Person 95");
  EXPECT_TRUE(fs::exists(search));
}
