// The address listing, the labels and the rolodex cards, printed by the
// real program to a file, to the screen and to the printer, compared byte
// for byte with what their band layouts give for a small set of addresses.
#include <string>
#include <utility>
#include <vector>

#include "tests/app/book_run.h"

namespace kestrel::test {
namespace {

struct Address {
  std::string full, last, address1, address2, city, state, zip, home, work;
  std::vector<std::string> categories;
  std::string notes;
};

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Texts placed at their 1-based columns on one line, blanks between.
std::string columns(const std::vector<std::pair<int, std::string>>& parts) {
  std::string line;
  for (const auto& [column, text] : parts) {
    line.resize(static_cast<size_t>(column - 1), ' ');
    line += text;
  }
  return line;
}

const std::string LF_CR = "\n\r", CR_LF = "\r\n";

std::string category(const Address& a, size_t i) { return i < a.categories.size() ? a.categories[i] : ""; }
std::string note_line(const Address& a, int k) {
  return pad(a.notes, 160).substr(static_cast<size_t>(40 * (k - 1)), 40);
}

std::string city_line(const Address& a) { return a.city + ", " + a.state + "  " + pad(a.zip, 10); }
// Address lines A and B.
std::pair<std::string, std::string> address_lines(const Address& a) {
  if (a.address2.empty()) return {city_line(a), ""};
  return {a.address2, city_line(a)};
}

std::string listing_header() {
  return columns({{29, "Address Database Listing"}}) + LF_CR + columns({{37, "12/22/26"}}) + CR_LF + "\n" + "\r";
}
std::string footer(int padding) { return "\r" + std::string(static_cast<size_t>(padding), '\n') + "\r"; }

// The record band, the note lines 2 to n and the separator.
std::string listing_entry(const Address& a) {
  auto [line_a, line_b] = address_lines(a);
  std::string out = columns({{1, pad(a.full, 30)}, {36, pad(a.address1, 25)}}) + LF_CR;
  out += columns({{1, "Home:"}, {8, pad(a.home, 14)}, {36, pad(line_a, 36)}}) + LF_CR;
  out += columns({{1, "Work:"}, {8, pad(a.work, 14)}, {36, pad(line_b, 36)}}) + LF_CR;
  out += columns({{1, "Categories:"},
                  {14, pad(category(a, 0), 2)},
                  {18, pad(category(a, 1), 2)},
                  {22, pad(category(a, 2), 2)},
                  {26, pad(category(a, 3), 2)},
                  {30, pad(category(a, 4), 2)},
                  {36, note_line(a, 1)}}) +
         CR_LF + "\r";
  int last = 1;
  for (int k = 4; k >= 2; --k)
    if (note_line(a, k) != std::string(40, ' ')) {
      last = k;
      break;
    }
  for (int k = 2; k <= last; ++k) out += columns({{36, note_line(a, k)}}) + CR_LF + "\r";
  return out + CR_LF + "\r";
}

std::string label(const Address& a) {
  auto [line_a, line_b] = address_lines(a);
  return columns({{4, pad(a.full, 30)}}) + LF_CR + columns({{4, pad(a.address1, 25)}}) + LF_CR +
         columns({{4, pad(line_a, 36)}}) + LF_CR + columns({{4, pad(line_b, 36)}}) + CR_LF + "\n\n\r";
}

std::string card(const Address& a) {
  std::string home = "Home:  " + pad(a.home, 14), work = "Work:  " + pad(a.work, 14);
  std::vector<std::string> lines = a.address2.empty() ? std::vector<std::string>{city_line(a), home, work, ""}
                                                      : std::vector<std::string>{a.address2, city_line(a), home, work};
  return columns({{5, pad(a.full, 30)}}) + LF_CR + columns({{5, pad(a.address1, 25)}}) + LF_CR +
         columns({{5, pad(lines[0], 36)}}) + LF_CR + columns({{5, pad(lines[1], 36)}}) + LF_CR +
         columns({{5, pad(lines[2], 21)}}) + LF_CR + columns({{5, pad(lines[3], 21)}}) + "\r" + std::string(8, '\n') +
         "\r";
}

// In name order: two of the same name (the first with a second address
// line and notes in the first and fourth 40 characters, the second without
// a second address line), then ten more, enough for a second page.
std::vector<Address> addresses() {
  std::vector<Address> list;
  list.push_back({"Ann Able",
                  "Able",
                  "1 Elm St",
                  "Apt 2",
                  "Austin",
                  "TX",
                  "78701",
                  "(512) 555-0101",
                  "(512) 555-0102",
                  {"CA", "BX"},
                  std::string(40, 'A') + std::string(80, ' ') + std::string(40, 'D')});
  list.push_back({"Ann Able",
                  "Able",
                  "9 Pine Rd",
                  "",
                  "Austin",
                  "TX",
                  "78702",
                  "(512) 555-0201",
                  "(512) 555-0202",
                  {"FR", "", "AB"},
                  "Second house"});
  for (int i = 3; i <= 12; ++i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    list.push_back({"Person " + n,
                    "Name" + n,
                    n + " Main St",
                    "",
                    "Dallas",
                    "TX",
                    "752" + n,
                    "(214) 555-01" + n,
                    "(214) 555-02" + n,
                    {"WK"},
                    ""});
  }
  return list;
}

std::string csv(const std::vector<Address>& list) {
  std::string out =
      "ADD:FULL_NAME,ADD:LAST_NAME,ADD:ADDRESS1,ADD:ADDRESS2,ADD:CITY,ADD:STATE,ADD:ZIP,ADD:HPHONE,ADD:WPHONE,"
      "ADD:CAT_ABBR1,ADD:CAT_ABBR2,ADD:CAT_ABBR3,NOTES\n";
  for (const Address& a : list)
    out += a.full + "," + a.last + "," + a.address1 + "," + a.address2 + "," + a.city + "," + a.state + "," + a.zip +
           "," + a.home + "," + a.work + "," + category(a, 0) + "," + category(a, 1) + "," + category(a, 2) + "," +
           a.notes + "\n";
  return out;
}

class Reports : public BookRun {
 protected:
  void SetUp() override {
    BookRun::SetUp();
    import("ADDRESS", csv(addresses()));
  }
};

// The menu item, then File in the device dialog, the name, any key at the
// ready prompt and at the key bar, and Esc to end.
std::string print_to_file(const std::string& menu_keys, const std::string& name) {
  return menu_keys + " | Right Right Enter | \"" + name + "\" Enter | Space | Space | Esc";
}

TEST_F(Reports, TheListingHoldsOneCrThenItsPagesInAFileAndOnThePrinter) {
  run(print_to_file("Down Down Down Enter", "NAMES.TXT"));
  EXPECT_EQ(exit_code_, 0);
  // Printer, the first choice of the dialog, through a printer file.
  run("Down Down Down Enter | Enter | Space | Space | Esc", "KESTREL_PRINTER=printer.txt");
  EXPECT_EQ(exit_code_, 0);
  std::vector<Address> list = addresses();
  std::string expected = "\r" + listing_header();
  for (size_t i = 0; i < list.size(); ++i) {
    // 8 + 5 + 8 x 5 = 53 body lines after ten addresses: the eleventh
    // record band (4 lines) no longer fits in 56.
    if (i == 10) expected += footer(3) + listing_header();
    expected += listing_entry(list[i]);
  }
  expected += "\r" + footer(56 - 10);
  EXPECT_EQ(read("NAMES.TXT"), expected);
  EXPECT_EQ(read("printer.txt"), expected);
}

TEST_F(Reports, CardsAndCategoryLabelsGoToTheFileTheDialogNames) {
  import("ADDRCAT", "CAT:CAT_ABBR,CAT:CATEGORY\nAB,Alphabet\n");
  run(print_to_file("Down Down Enter", "CARDS.TXT"));
  std::vector<Address> list = addresses();
  std::string cards = "\r\r";
  for (const Address& a : list) cards += card(a);
  EXPECT_EQ(read("CARDS.TXT"), cards + "\r" + footer(0));

  // AB is the category of the second address, and occurs in the first one's
  // joined categories "CABX" too.
  run("Down Enter | \"ab\" Enter | Right Right Enter | \"LABELS.TXT\" Enter | Space | Space | Esc");
  EXPECT_EQ(read("LABELS.TXT"), "\r\r" + label(list[0]) + label(list[1]) + "\r" + footer(0));
}

TEST_F(Reports, NoCategoryChosenPrintsNoLabels) {
  std::vector<Snapshot> screens = run("Down Enter | snap Esc | snap Esc");
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_TRUE(screens[0].shows("Select Category to Print:"));
  EXPECT_FALSE(screens[1].shows("Output Report to:")) << "back on the menu without the device dialog";
  EXPECT_TRUE(screens[1].shows("Print Labels For Categories"));
}

TEST_F(Reports, F2AndF3PrintEveryAddressOfTheHighlightedNameAsOnePrintJobEach) {
  // Each job is one run of the printer command, which appends what it was
  // given and a mark.
  std::string printer = "KESTREL_PRINTER='|cat >> printed.txt; echo \"<job>\" >> printed.txt'";
  run("Enter | F2 | F3 | Esc Esc", printer);
  std::vector<Address> list = addresses();
  // The first band's lone CR is no job of its own: it opens the report's job.
  std::string prep = "\r";
  std::string labels = "\r" + label(list[0]) + label(list[1]) + "\r" + footer(0) + "<job>\n";
  std::string cards = "\r" + card(list[0]) + card(list[1]) + "\r" + footer(0) + "<job>\n";
  EXPECT_EQ(read("printed.txt"), prep + labels + prep + cards);
}

TEST_F(Reports, F2SwallowsOtherKeysAndCtrlEscStopsF3AfterTheCurrentCard) {
  std::vector<Snapshot> screens = run("Enter | F2 \"x\" | snap F3 Ctrl-Esc | Esc Esc",
                                      "KESTREL_PRINTER='|cat >> printed.txt; echo \"<job>\" >> printed.txt'");
  ASSERT_FALSE(screens.empty());
  EXPECT_FALSE(screens[0].shows("Find:  x") || screens[0].shows("Find:  X"))
      << "the x went to the labels, not to the list";
  std::vector<Address> list = addresses();
  // The first band's lone CR is no job of its own: it opens the report's job.
  std::string prep = "\r";
  std::string labels = "\r" + label(list[0]) + label(list[1]) + "\r" + footer(0) + "<job>\n";
  std::string one_card = "\r" + card(list[0]) + footer(0) + "<job>\n";
  EXPECT_EQ(read("printed.txt"), prep + labels + prep + one_card);
}

// No printer (a scripted run without KESTREL_PRINTER): the first band asks,
// and Fail, or Esc, ends the whole run there, not once for every card.
TEST_F(Reports, WithoutAPrinterFailOrEscEndsTheWholeRunAtTheFirstQuestion) {
  for (const char* give_up : {"\"f\"", "Esc"}) {
    std::vector<Snapshot> screens = run(std::string("Down Down Enter | Enter | Space | snap ") + give_up +
                                        " | snap Space | snap Esc");
    EXPECT_EQ(exit_code_, 0) << give_up;
    ASSERT_EQ(screens.size(), 4u) << give_up;
    EXPECT_TRUE(screens[0].shows("Error on LPT1") && screens[0].shows("Device not ready")) << give_up;
    EXPECT_TRUE(screens[1].shows("Aborted; press any key.")) << give_up;
    EXPECT_FALSE(screens[1].shows("Device not ready")) << give_up;
    EXPECT_TRUE(screens[2].shows("Print Rolodex Pages")) << give_up << ": back on the menu";
  }
}

using ScreenOutput = BookRun;

TEST_F(ScreenOutput, TheConsoleIsClearedForTheCardsAndTheKeyBarWaitsUnderThem) {
  import("ADDRESS", csv({addresses()[1]}));
  std::vector<Snapshot> screens = run("Down Down Enter | Right Enter | Space | snap Space | snap Esc");
  ASSERT_EQ(screens.size(), 3u);
  const Snapshot& shown = screens[0];
  const Address a = addresses()[1];
  // The card from the top-left corner: one CR before the header's CR, then
  // its lines.
  EXPECT_EQ(shown.row(1), pad("    " + a.full, 80));
  EXPECT_EQ(shown.row(2), pad("    " + a.address1, 80));
  EXPECT_EQ(shown.row(3), pad("    " + city_line(a), 80));
  EXPECT_EQ(shown.row(4), pad("    Home:  " + a.home, 80));
  EXPECT_EQ(shown.row(5), pad("    Work:  " + a.work, 80));
  EXPECT_EQ(shown.row(25), pad(std::string(27, ' ') + "Press any key to continue.", 80));
  EXPECT_EQ(shown.attr(25, 1), 0x70);
  EXPECT_EQ(shown.attr(25, 30), 0x70);
  EXPECT_TRUE(screens[1].shows("Print Rolodex Pages")) << "the menu comes back";
  EXPECT_FALSE(screens[1].shows(a.address1));
}

TEST_F(Reports, EscDuringARunAbortsAfterTheCurrentBandAndOtherKeysPause) {
  // Typed ahead with the ready prompt's key: x pauses (the key bar), y goes
  // on, Esc aborts.
  std::vector<Snapshot> screens =
      run("Down Down Enter | Right Right Enter | \"CARDS.TXT\" Enter | Space \"x\" | snap \"y\" Esc | snap Space | "
          "Esc");
  ASSERT_GE(screens.size(), 2u);
  EXPECT_TRUE(screens[0].shows("Press any key to continue.")) << "the pause";
  EXPECT_TRUE(screens[1].shows("Aborted; press any key.")) << screens[1].row(25);
  std::vector<Address> list = addresses();
  EXPECT_EQ(read("CARDS.TXT"), "\r\r" + card(list[0]) + footer(0)) << "the report closed with its last footer";
}

}  // namespace
}  // namespace kestrel::test
