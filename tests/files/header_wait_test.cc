// A header that another program left locked or busy: OPEN waits and reads
// it again, and the break key reaches the Program Stop screen meanwhile.
#include <gtest/gtest.h>

#include "runtime/files/data_file_format.h"
#include "runtime/values/program_end.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

TEST(HeaderWait, ABusyHeaderIsWaitedForUntilTheBreakKeyEndsTheProgram) {
  FilesRig r;
  files::FileDeclaration d = files::declare_file(r.g, "BUSY.DAT", "BSY").attributes(files::kCreate).text("BSY:X", 4).done();
  r.finish();
  files::CREATE(r.e(), d.file);
  ASSERT_EQ(r.m.error_code, 0);
  files::CLOSE(r.e(), d.file);

  std::vector<uint8_t> bytes = file_bytes("BUSY.DAT");
  bytes[71] = 1;  // the busy word
  write_bytes("BUSY.DAT", bytes);

  int idles = 0;
  std::string shown;
  r.tp.keyboard.on_idle = [&] {
    ++idles;
    if (idles == 100) r.tp.signals.raise_break();  // several seconds of waiting
    if (idles == 101) {
      shown = r.tp.console.read(13, 18, 46);
      r.tp.keyboard.keys = {platform::RawKey{0x01, 0x1B}};  // Esc on the Program Stop screen
    }
  };
  try {
    files::OPEN(r.e(), d.file);
    FAIL() << "OPEN returned from a busy header";
  } catch (const values::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 0);
  }
  EXPECT_EQ(idles, 101);
  EXPECT_NE(shown.find("Ctrl-Break"), std::string::npos);
  EXPECT_EQ(file_bytes("BUSY.DAT"), bytes) << "waiting changes nothing";
}

}  // namespace
}  // namespace kestrel::test
