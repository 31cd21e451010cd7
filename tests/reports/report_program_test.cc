// The report program run headless under key scripts: a table filled in key
// order and printed as a paged report to a file, to the screen and to the
// printer, compared byte for byte and in its snapshot.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const char kListing[] =
    "  NAMES    PAGE1  \r\n"
    "----------\r\n"
    "2  ADAMS     \r\n"
    "4  BAKER     \r\n"
    "5  CLARK     \r\n"
    "7  DAVIS     \r\n"
    "6  EVANS     \r\n"
    "1  MILLER    \r\n"
    "\rLINE9  \r\n"  // the page is full: no padding
    "  NAMES    PAGE2  \r\n"
    "----------\r\n"
    "3  YOUNG     \r\n"
    "\r\n\n\n\n\nLINE9  \r\n";  // five lines of padding

class ReportProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-report-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int run(const std::string& script, const std::string& printer) {
    std::ofstream(dir_ / "keys.txt") << script;
    const std::string command = "cd '" + dir_.string() + "' && KESTREL_SCRIPT=keys.txt KESTREL_SCREEN=screens.txt " +
                                "KESTREL_CLOCK='2026-12-22 13:05:00' KESTREL_PRINTER='" + printer + "' '" +
                                KESTREL_BINARY_DIR + "/tests/report_program' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The text rows of the first snapshot, without trailing blanks.
  std::vector<std::string> first_screen() {
    std::istringstream in(read("screens.txt"));
    std::string line;
    std::getline(in, line);
    std::vector<std::string> rows;
    for (int row = 0; row < 25 && std::getline(in, line); ++row)
      rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    return rows;
  }

  fs::path dir_;
};

TEST_F(ReportProgram, PrintsThePagedReportToAFileTheScreenAndThePrinter) {
  EXPECT_EQ(run("snap Enter", (dir_ / "printer.out").string()), 0);
  EXPECT_EQ(read("LIST.TXT"), kListing);
  EXPECT_EQ(read("printer.out"), kListing);
  const std::vector<std::string> rows = first_screen();
  ASSERT_EQ(rows.size(), 25u);
  // The console shows the report as teletype text from the top left; the
  // last footer's padding scrolls nothing (19 rows).
  EXPECT_EQ(rows[0], "  NAMES    PAGE1");
  EXPECT_EQ(rows[2], "2  ADAMS");
  EXPECT_EQ(rows[8], "LINE9");
  EXPECT_EQ(rows[9], "  NAMES    PAGE2");
  EXPECT_EQ(rows[11], "3  YOUNG");
  EXPECT_EQ(rows[17], "LINE9");
  EXPECT_FALSE(fs::exists(dir_ / "CON"));
  EXPECT_FALSE(fs::exists(dir_ / "LPT1"));
}

TEST_F(ReportProgram, WithoutAPrinterTheOperatorIsAsked) {
  // Fail for every write of the printer report: the program goes on.
  EXPECT_EQ(run("snap \"" + std::string(30, 'f') + "\" Enter", ""), 0);
  EXPECT_EQ(read("LIST.TXT"), kListing);
  const std::vector<std::string> rows = first_screen();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[8].find("Error on LPT1"), std::string::npos);
  EXPECT_NE(rows[9].find("Device not ready"), std::string::npos);
  EXPECT_NE(rows[12].find("(F)ail"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "LPT1"));
}

}  // namespace
