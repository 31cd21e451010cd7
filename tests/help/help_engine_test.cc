#include "runtime/help/help_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/help/help_file_writer.h"
#include "runtime/screen/key_codes.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::help {

using namespace screen;  // the key codes

namespace {

// A help file with one topic of two links, in a folder of its own.
class HelpFile {
 public:
  HelpFile() {
    dir_ = std::filesystem::temp_directory_path() / ("khe" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    HelpTopic t;
    t.name = "HLP_A";
    t.height = 2;
    t.width = 10;
    t.fixed = true;
    t.row = 4;
    t.col = 4;
    t.chars.assign(20, 'h');
    t.attrs.assign(20, 0x1F);
    t.flags.assign(20, 0);
    t.links = {{4, 4, 2, 0x70, 0x1F, 'A', "HLP_A"}, {5, 4, 2, 0x70, 0x1F, 'B', "HLP_A"}};
    const std::vector<uint8_t> bytes = write_help_file({t}, {});
    std::ofstream(path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ~HelpFile() { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "TEST.HLP").string(); }

 private:
  std::filesystem::path dir_;
};

TEST(HelpEngineTest, HelpFileNamesTheFileAndTheDefaultTopicAndF1OpensTheWindow) {
  HelpFile file;
  ScreenRig r;
  const values::OperandNumber name = r.g.text_const(file.path().substr(0, file.path().size() - 4) + "   ");
  const values::OperandNumber topic = r.g.text_const("hlp_a extra");
  const values::OperandNumber plain = r.g.text_const("hlp_a");
  const values::OperandNumber other = r.g.text_const("OTHER.HLP");
  r.finish_global();
  HelpEngine& help = install_help_engine(r.e);

  HELPFILE(help, name, topic);
  EXPECT_EQ(help.state.file_name, file.path());
  EXPECT_EQ(r.e.default_topic(), "HLP_A EX");
  HELPFILE(help, values::kNoOperand, plain);
  EXPECT_EQ(r.e.current_topic(), "HLP_A");

  r.fill('.', 0x07);
  const platform::CellGrid before = r.tp.console.grid();
  r.key(0x3B, 0);     // F1: the window
  r.key(0x0F, 0x09);  // Tab: the second link
  r.esc();            // closes the window
  r.key(0x2D, 'x');   // the field gets this one
  EXPECT_EQ(r.e.read_field_key(), 'x');
  EXPECT_TRUE(r.tp.keyboard.keys.empty());
  EXPECT_EQ(r.tp.console.grid(), before);
  ASSERT_EQ(help.state.remembered_link.size(), 1u);
  EXPECT_EQ(help.state.remembered_link[0], 1);
  EXPECT_EQ(r.m.held_bytes, 0);

  // A new name drops the index; F1 without a topic is an ordinary key.
  HELPFILE(help, other);
  EXPECT_FALSE(help.state.index_read);
  r.e.set_default_topic("");
  r.key(0x3B, 0);
  EXPECT_EQ(r.e.read_field_key(), kKeyF1);
}

}  // namespace
}  // namespace kestrel::help
