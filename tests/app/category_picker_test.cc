// SEL_CAT, the category picker the category labels start with, run on its
// own: the address book installed on a test machine whose first procedure
// opens the files and calls the picker, over a categories file made by the
// tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/address_book.h"
#include "platform/key_names.h"
#include "runtime/values/assign.h"
#include "runtime/values/calls.h"
#include "runtime/values/program.h"
#include "tests/support/test_platform.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

struct Picked {
  std::string category;
  int action = -1;
};

class CategoryPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-picker-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::string tool = "cd '" + dir_.string() + "' && '" + std::string(KESTREL_BINARY_DIR) + "/tools/kestrel' ";
    std::string csv = "printf 'CAT:CAT_ABBR,CAT:CATEGORY\\nAB,Alpha\\nCD,Gamma\\n' > '" + (dir_ / "in.csv").string() + "'";
    ASSERT_EQ(std::system((tool + "create ADDRDEF >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((tool + "create ADDRCAT >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(csv.c_str()), 0);
    ASSERT_EQ(std::system((tool + "import ADDRCAT.DAT --format csv in.csv >/dev/null").c_str()), 0);
    before_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(before_);
    fs::remove_all(dir_);
  }

  // Runs SEL_CAT with ACTION 7 beforehand under the keys named.
  Picked pick(const std::vector<std::string>& keys) {
    TestPlatform p;
    for (const std::string& k : keys) {
      auto stroke = k.size() == 1 ? platform::key_for_char(static_cast<uint8_t>(k[0])) : platform::key_by_name(k);
      p.keyboard.keys.push_back(stroke->key);
    }
    Picked picked;
    char name[] = "address";
    char* argv[] = {name, nullptr};
    values::start(p.platform(), 1, argv, [&picked](values::Machine& m) {
      app::AddressBook& book = app::install_address_book(m);
      m.global()->entry = [&book, &picked](values::Machine& machine) {
        values::call(machine, book.g.G_OPENFILES, values::kProcedureFrame, {});
        values::assign_literal(machine, 7, book.g.ACTION);
        values::call(machine, book.g.SEL_CAT, values::kProcedureFrame, {});
        picked.category = values::text_value(machine, book.g.SELECTED_CATEGORY);
        picked.action = values::int32_value(machine, book.g.ACTION);
      };
    });
    EXPECT_TRUE(p.keyboard.keys.empty()) << "every key was read";
    return picked;
  }

  fs::path dir_, before_;
};

TEST_F(CategoryPicker, ACategoryOnFileIsTakenAtOnce) {
  Picked p = pick({"c", "d", "Enter"});
  EXPECT_EQ(p.category, "CD");
  EXPECT_EQ(p.action, 0);
}

TEST_F(CategoryPicker, ABlankOrUnknownCategoryOpensTheListWhereEnterPicksOne) {
  // The list starts at the first category (AB); Down moves to CD.
  Picked blank = pick({"Enter", "Down", "Enter"});
  EXPECT_EQ(blank.category, "CD");
  EXPECT_EQ(blank.action, 0);
  // "zz" sorts after every category: the list shows its last page, the bar
  // on its first row.
  Picked unknown = pick({"z", "z", "Enter", "Enter"});
  EXPECT_EQ(unknown.category, "AB");
  EXPECT_EQ(unknown.action, 0);
}

TEST_F(CategoryPicker, LeavingWithoutChoosingKeepsAction) {
  // Esc leaves the list (back on the field), Esc there leaves the picker.
  Picked p = pick({"Enter", "Esc", "Esc"});
  EXPECT_EQ(p.action, 7);
  EXPECT_EQ(p.category, "  ");
}

}  // namespace
}  // namespace kestrel::test
