// The address book's start-up on files that something else left in a poor
// state: a key that cannot be right for its data file, records that no key
// entry shows, files left under temporary names, and files another program
// holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "tests/app/book_run.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

class StartUpRecovery : public BookRun {
 protected:
  // The records of a CSV dump in the order given ("--order 1" or ""),
  // without the header line.
  std::vector<std::string> dumped(const std::string& order) {
    EXPECT_EQ(kestrel("dump ADDRESS.DAT --csv " + order), 0) << out_;
    std::vector<std::string> lines;
    std::istringstream in(out_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
  // Blanks the full and last names of every record, behind the program's
  // back, from the field descriptors in the data file.
  void blank_the_names() {
    std::string d = read("ADDRESS.DAT");
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const uint32_t records = u32(5), length = u16(19), data = u32(21), fields = u16(13);
    for (uint32_t f = 0; f < fields; ++f) {
      const size_t at = 85 + f * 27;
      const std::string name = d.substr(at + 1, 16);
      if (name.rfind("ADD:FULL_NAME", 0) != 0 && name.rfind("ADD:LAST_NAME", 0) != 0) continue;
      for (uint32_t n = 0; n < records; ++n)
        std::fill_n(d.begin() + data + n * length + 5 + u16(at + 17), u16(at + 19), ' ');
    }
    std::ofstream(dir_ / "ADDRESS.DAT", std::ios::binary | std::ios::trunc) << d;
  }
};

TEST_F(StartUpRecovery, AKeyThatCannotBeRightForItsRecordsIsRebuiltAndTheListShowsThemAll) {
  // 362 sound records and the empty key file of a fresh CREATE.
  const fs::path fixture = fs::path(KESTREL_TEST_DATA) / "empty-key-362";
  for (const auto& e : fs::directory_iterator(fixture))
    fs::copy_file(e.path(), dir_ / e.path().filename(), fs::copy_options::overwrite_existing);
  EXPECT_EQ(kestrel("dump ADDRESS.DAT --order 1"), 2);
  EXPECT_NE(out_.find("KEY FILE MUST BE REBUILT (46)"), std::string::npos) << out_;
  EXPECT_EQ(dumped("").size(), 362u) << "in file order no key is read";
  std::vector<Snapshot> screens = run("Enter | snap Ctrl-PgDn | snap Esc Esc");
  EXPECT_EQ(exit_code_, 0);
  ASSERT_GE(screens.size(), 2u);
  const std::vector<std::string> in_order = dumped("--order 1");
  ASSERT_EQ(in_order.size(), 362u);
  auto full_name = [](const std::string& line) {
    const size_t from = line.find(',') + 1;
    return line.substr(from, line.find(',', from) - from);
  };
  EXPECT_TRUE(screens[0].shows(full_name(in_order.front()))) << full_name(in_order.front());
  EXPECT_TRUE(screens[1].shows(full_name(in_order.back()))) << full_name(in_order.back());
  EXPECT_EQ(kestrel("check ADDRESS.DAT"), 0) << out_;
}

TEST_F(StartUpRecovery, AListWhoseKeyShowsNoneOfItsRecordsLeadsIntoTheFormInsteadOfLooping) {
  import("ADDRESS", "FULL_NAME,LAST_NAME,CITY\r\nAda Lee,Lee,Oslo\r\nBo Ek,Ek,Lund\r\n");
  // Records whose key fields are blank have no entry in the name key.
  blank_the_names();
  ASSERT_EQ(kestrel("rebuild ADDRESS.DAT"), 0) << out_;
  ASSERT_EQ(dumped("").size(), 2u);
  ASSERT_EQ(dumped("--order 1").size(), 0u);
  std::vector<Snapshot> screens = run("Enter | snap Ctrl-Esc Esc");
  EXPECT_EQ(exit_code_, 0);
  ASSERT_GE(screens.size(), 1u);
  EXPECT_TRUE(screens[0].shows("Record will be Added"));
}

TEST_F(StartUpRecovery, WhatACreateOrBuildCutShortLeftGoesAtTheNextOpenCreateOrBuild) {
  const struct {
    const char* what;
    const char* kestrel_args;  // or null: the address book started
  } cases[] = {
      {"the address book's start-up", nullptr},
      {"kestrel rebuild", "rebuild ADDRESS.DAT"},
      {"kestrel create", "create ADDRESS --replace"},
  };
  const char* leftovers[] = {"ADDRESS.DAT~", "ADDRESS.MEM~", "ADDRESS.K01~"};
  import("ADDRESS", "FULL_NAME,LAST_NAME\r\nAda Lee,Lee\r\n");
  for (const auto& c : cases) {
    for (const char* name : leftovers) std::ofstream(dir_ / name) << "cut short";
    if (c.kestrel_args) {
      EXPECT_EQ(kestrel(c.kestrel_args), 0) << c.what << "\n" << out_;
    } else {
      run("Esc");
      EXPECT_EQ(exit_code_, 0) << c.what;
    }
    for (const char* name : leftovers) EXPECT_FALSE(fs::exists(dir_ / name)) << c.what << ": " << name;
    EXPECT_EQ(kestrel("check ADDRESS.DAT"), 0) << c.what << "\n" << out_;
  }
}

TEST_F(StartUpRecovery, AnotherProgramHoldingTheFilesIsNamedWithTheFilesItHolds) {
  const struct {
    std::vector<std::string> held;
    const char* stop_text;
    const char* named;
  } cases[] = {
      {{"ADDRESS.DAT", "ADDRESS.MEM", "ADDRESS.K01"},
       "'ADDRESS: FILE OPENED READ-ONLY'",
       "ANOTHER PROGRAM HAS THE ADDRESS BOOK OPEN: ADDRESS.DAT, ADDRESS.MEM, ADDRESS.K01"},
      {{"ADDRESS.K01"}, "'ADDRESS: ACCESS DENIED'", "ANOTHER PROGRAM HAS THE ADDRESS BOOK OPEN: ADDRESS.K01"},
  };
  import("ADDRESS", "FULL_NAME,LAST_NAME\r\nAda Lee,Lee\r\n");
  for (const auto& c : cases) {
    // This process holds the files as another address book would.
    platform::PosixFileSystem holder;
    std::vector<platform::Handle> handles;
    for (const std::string& name : c.held) {
      platform::Handle h = platform::kNoHandle;
      ASSERT_EQ(holder.open((dir_ / name).string(), platform::OpenMode::ReadWrite, h), 0) << name;
      handles.push_back(h);
    }
    std::vector<Snapshot> screens = run("snap Esc");
    EXPECT_EQ(exit_code_, 0);
    ASSERT_GE(screens.size(), 1u);
    EXPECT_TRUE(screens[0].shows(c.stop_text)) << c.stop_text;
    EXPECT_TRUE(screens[0].shows(c.named)) << c.named;
    EXPECT_EQ(kestrel("rebuild ADDRESS.DAT"), 2);
    EXPECT_NE(out_.find("the address book is open in another program, which holds " +
                        std::string(c.named).substr(std::strlen("ANOTHER PROGRAM HAS THE ADDRESS BOOK OPEN: "))),
              std::string::npos)
        << out_;
    for (platform::Handle h : handles) holder.close(h);
  }
  EXPECT_EQ(kestrel("rebuild ADDRESS.DAT"), 0) << out_;
}

}  // namespace
}  // namespace kestrel::test
