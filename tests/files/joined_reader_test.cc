// A reader of a joined companion beside a living writer of the pair: the
// writer's joint statements are in its data file's journal, and in bulk
// work their bytes may not yet be in the files (held in the tails). The
// reader that opens the companion alone, or after the data file, reads
// them through the writer's journal, so it sees each finished statement's
// entry with its record.
#include <gtest/gtest.h>

#include "runtime/values/errors.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

struct Pair : FilesRig {
  files::FileDeclaration d, c;
  explicit Pair(const std::string& dir = "") : FilesRig(dir) {
    d = files::declare_file(g, "BOOK.DAT", "BK")
            .attributes(files::kCreate | files::kReclaim)
            .text("BK:NAME", 20)
            .key("BK:NAME_KEY", files::kKeyDuplicates, {"BK:NAME"})
            .done();
    c = files::declare_file(g, "BOOKSIDE.DAT", "SD")
            .attributes(files::kCreate | files::kReclaim)
            .int32("SD:ADDRESS")
            .text("SD:TEXT", 20)
            .key("SD:ADDR_KEY", files::kKeyDuplicates, {"SD:ADDRESS"})
            .done();
    finish();
    e().join(e().file(d.file, "test"), e().file(c.file, "test"));
  }
  // The companion's records in file order: "address:text".
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    files::SET(e(), c.file);
    while (true) {
      files::NEXT(e(), c.file);
      if (m.error_code != 0) break;
      out.push_back(std::to_string(values::get_u32(storage(c.field("SD:ADDRESS")))) + ":" + trimmed(c.field("SD:TEXT")));
    }
    m.error_code = 0;
    return out;
  }
};

TEST(JoinedReader, TheCompanionReadsTheWritersJournalOfItsDataFile) {
  Pair writer;
  files::CREATE(writer.e(), writer.d.file);
  files::CREATE(writer.e(), writer.c.file);
  ASSERT_EQ(writer.m.error_code, 0);
  // Relaxed: the slots the statements add stay in the tails for now.
  writer.e().set_write_through(false);
  std::vector<std::string> expected;
  for (int i = 1; i <= 3; ++i) {
    files::ONE_STATEMENT(writer.e(), writer.d.file, [&] {
      writer.set_text(writer.d.field("BK:NAME"), "Name" + std::to_string(i));
      files::ADD(writer.e(), writer.d.file);
      values::put_u32(writer.storage(writer.c.field("SD:ADDRESS")), writer.e().file(writer.d.file, "test").in_buffer);
      writer.set_text(writer.c.field("SD:TEXT"), "entry" + std::to_string(i));
      files::ADD(writer.e(), writer.c.file);
    });
    ASSERT_EQ(writer.m.error_code, 0);
    expected.push_back(std::to_string(i) + ":entry" + std::to_string(i));
  }
  EXPECT_TRUE(std::filesystem::exists(writer.dir.path + "/BOOK.JNL"));
  EXPECT_FALSE(std::filesystem::exists(writer.dir.path + "/BOOKSIDE.JNL"));
  for (bool data_file_first : {false, true}) {
    SCOPED_TRACE(data_file_first ? "the data file first" : "the companion alone");
    Pair reader(writer.dir.path);
    if (data_file_first) {
      files::OPEN(reader.e(), reader.d.file);
      EXPECT_EQ(reader.m.error_code, values::kFileOpenedReadOnly);
      EXPECT_EQ(files::RECORDS(reader.e(), reader.d.file), 3);
    }
    files::OPEN(reader.e(), reader.c.file);
    EXPECT_EQ(reader.m.error_code, values::kFileOpenedReadOnly);
    EXPECT_EQ(reader.entries(), expected);
  }
  files::CLOSE(writer.e(), writer.d.file);
  files::CLOSE(writer.e(), writer.c.file);
  EXPECT_FALSE(std::filesystem::exists(writer.dir.path + "/BOOK.JNL"));
}

}  // namespace
}  // namespace kestrel::test
