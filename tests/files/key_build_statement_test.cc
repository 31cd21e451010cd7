// The BUILD statement over declared files: repair of missing key files,
// one key or index, the duplicates report and code 40, the record buffer
// afterwards, and the transaction-log refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/files/data_file_format.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_file.h"
#include "runtime/values/errors.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

// Runs BUILD on real files: each test makes its own Towns, which declares and creates a data file
// with two keys and one index, then fills it through add. Tests that change bytes or delete key
// files close the file first and read the outcome back through in_order. Ordinary results land in
// the shared m.error_code, which the next statement overwrites, so it is checked straight after
// the call. Fatal ones arrive as FilesFatal exceptions and go through fatal_code.
struct Towns : FilesRig {
  files::FileDeclaration towns;
  Towns() {
    towns = files::declare_file(g, "TOWN.DAT", "TWN")
                .attributes(files::kCreate | files::kReclaim)
                .text("TWN:NAME", 10)
                .text("TWN:STATE", 2)
                .key("TWN:NAME_KEY", files::kKeyNoCase, {"TWN:NAME"})
                .key("TWN:STATE_KEY", files::kKeyDuplicates, {"TWN:STATE"})
                .key("TWN:STATE_INDEX", files::kKeyIsIndex | files::kKeyDuplicates, {"TWN:STATE", "TWN:NAME"})
                .done();
    finish();
    files::CREATE(e(), f());
    // EXPECT, because gtest's ASSERT macros return from the enclosing function, which a
    // constructor does not allow.
    EXPECT_EQ(m.error_code, 0);
  }
  values::OperandNumber f() const { return towns.file; }
  values::OperandNumber key(const char* n) const { return towns.key(n); }
  int add(const std::string& name, const std::string& state) {
    set_text(towns.field("TWN:NAME"), name);
    set_text(towns.field("TWN:STATE"), state);
    files::ADD(e(), f());
    return m.error_code;
  }
  // Every name in the order of a key or index.
  std::vector<std::string> in_order(values::OperandNumber k) {
    files::SET(e(), k);
    std::vector<std::string> out;
    for (;;) {
      files::NEXT(e(), f());
      // Any error ends the walk, not just the end of the key, so a walk that fails early shows up
      // as a short list. The error code stays set on return.
      if (m.error_code) break;
      out.push_back(trimmed(towns.field("TWN:NAME")));
    }
    return out;
  }
  // Gives 0 when op completes; exceptions of other types pass through.
  int fatal_code(const std::function<void()>& op) {
    try {
      op();
    } catch (const FilesFatal& f) {
      return f.code;
    }
    return 0;
  }
  using Names = std::vector<std::string>;
};

TEST(BuildStatement, RebuildsEveryMissingKeyAndLeavesTheFileOpen) {
  Towns r;
  for (auto [n, s] : {std::pair{"Oslo", "NO"}, {"bergen", "NO"}, {"Aarhus", "DK"}, {"Malmo", "SE"}}) {
    ASSERT_EQ(r.add(n, s), 0);
  }
  files::CLOSE(r.e(), r.f());
  std::filesystem::remove("TOWN.K01");
  std::filesystem::remove("TOWN.K02");
  files::OPEN(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 46);
  files::BUILD(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_TRUE(r.e().file(r.f(), "test").is_open());
  // "bergen" sorts second only because the key folds case; by plain bytes a lowercase b comes
  // after every capital.
  EXPECT_EQ(r.in_order(r.key("TWN:NAME_KEY")), (Towns::Names{"Aarhus", "bergen", "Malmo", "Oslo"}));
  // Oslo and bergen share the state NO and come out in the order they were added.
  EXPECT_EQ(r.in_order(r.key("TWN:STATE_KEY")), (Towns::Names{"Aarhus", "Oslo", "bergen", "Malmo"}));
  EXPECT_FALSE(std::filesystem::exists("TOWN.I03"));  // BUILD(file) leaves indexes alone
  // The rebuilt keys are maintained by what follows.
  ASSERT_EQ(r.add("Lund", "SE"), 0);
  EXPECT_EQ(r.in_order(r.key("TWN:NAME_KEY")), (Towns::Names{"Aarhus", "bergen", "Lund", "Malmo", "Oslo"}));
  EXPECT_EQ(std::filesystem::file_size("TOWN.K01") % 512, 0u);
}

TEST(BuildStatement, OneIndexIsBuiltAndReadLikeAKey) {
  Towns r;
  for (auto [n, s] : {std::pair{"Oslo", "NO"}, {"Bergen", "NO"}, {"Aarhus", "DK"}}) ASSERT_EQ(r.add(n, s), 0);
  files::BUILD(r.e(), r.key("TWN:STATE_INDEX"));
  EXPECT_EQ(r.m.error_code, 0);
  const std::vector<uint8_t> img = file_bytes("TOWN.I03");
  // One 512-byte header block plus a single node, which is enough for three entries.
  ASSERT_EQ(img.size(), 1024u);
  EXPECT_EQ(img[28], files::kKeyIsIndex | files::kKeyDuplicates);
  // The name is the second component, so Bergen precedes Oslo here although Oslo was added first.
  EXPECT_EQ(r.in_order(r.key("TWN:STATE_INDEX")), (Towns::Names{"Aarhus", "Bergen", "Oslo"}));
}

TEST(BuildStatement, DuplicatesGiveFortyAndTheReportWhileTheTreeIsBuilt) {
  Towns r;
  ASSERT_EQ(r.add("Paris", "FR"), 0);
  ASSERT_EQ(r.add("Rome", "IT"), 0);
  ASSERT_EQ(r.add("Lyon", "FR"), 0);
  files::CLOSE(r.e(), r.f());
  {  // record 2 becomes "PARIS" behind the program's back: its key entry stays "ROME"
    const std::vector<uint8_t> img = file_bytes("TOWN.DAT");
    const uint32_t data = values::get_u32(&img[21]), length = values::get_u16(&img[19]);
    // The stream closes at the end of this block, so the changed bytes are written before OPEN
    // runs.
    std::fstream dat("TOWN.DAT", std::ios::in | std::ios::out | std::ios::binary);
    // Record 1 starts at data and record 2 one record length later; the prefix is skipped to reach
    // the name, the first field.
    dat.seekp(data + length + files::kPrefixSize);
    // Exactly the 10 bytes of the name field, padded with spaces, so the state behind it is
    // untouched.
    dat.write("PARIS     ", 10);
  }
  files::OPEN(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  files::BUILD(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, 40);
  const std::vector<uint8_t> report = file_bytes("TOWN.BLD");
  // Only TOWN.K01 is listed: Paris and Lyon share FR, but the state key permits duplicates.
  const std::string expected = "The Following record numbers are duplicates for:\r\n" +
                               std::filesystem::absolute("TOWN.K01").string() +
                               "\r\n\r\nRECORD NUMBER: 1\r\nRECORD NUMBER: 2\r\n";
  EXPECT_EQ(std::string(report.begin(), report.end()), expected);
  EXPECT_EQ(r.in_order(r.key("TWN:NAME_KEY")), (Towns::Names{"Lyon", "Paris", "PARIS"}));
}

TEST(BuildStatement, RecordBufferIsKeptButNoRecordIsInIt) {
  Towns r;
  ASSERT_EQ(r.add("Rome", "IT"), 0);
  // Changed only in the buffer and never saved, so finding "Milan" after BUILD shows that the
  // buffer was not reloaded or cleared.
  r.set_text(r.towns.field("TWN:NAME"), "Milan");
  files::BUILD(r.e(), r.key("TWN:NAME_KEY"));
  EXPECT_EQ(r.trimmed(r.towns.field("TWN:NAME")), "Milan");
  files::PUT(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, 33);
  files::DELETE(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, 33);
}

TEST(BuildStatement, ATransactionLogBlocksTheBuild) {
  Towns r;
  std::ofstream("TOWN.LOG") << "x";
  EXPECT_EQ(r.fatal_code([&] { files::BUILD(r.e(), r.f()); }), 59);
}

TEST(BuildStatement, DamagedKeyFileIsRepaired) {
  Towns r;
  for (int i = 0; i < 40; ++i) ASSERT_EQ(r.add("T" + std::to_string(100 + i), "XX"), 0);
  files::CLOSE(r.e(), r.f());
  std::vector<uint8_t> img = file_bytes("TOWN.K01");
  // Drops the last 512-byte node while the header still counts it.
  img.resize(img.size() - 512);  // truncated
  write_bytes("TOWN.K01", img);
  // OPEN asks for the rebuild (46) instead of letting a walk meet the cut.
  EXPECT_EQ(r.fatal_code([&] { (void)r.in_order(r.key("TWN:NAME_KEY")); }), 46);
  r.e().close_all();
  files::BUILD(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_EQ(r.in_order(r.key("TWN:NAME_KEY")).size(), 40u);
}

}  // namespace
}  // namespace kestrel::test
