// Memo files through the statements: block layout, the free chain, PUT's
// update rules, damaged memo files.
#include <gtest/gtest.h>

#include "runtime/files/memo_file.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

using values::get_u32;

struct Notes : FilesRig {
  files::FileDeclaration notes;
  explicit Notes(int memo_length = 160, uint16_t extra = 0) {
    auto d = files::declare_file(g, "NOTES.DAT", "NOT")
                 .attributes(static_cast<uint16_t>(files::kCreate | files::kReclaim | files::kMemo | extra))
                 .memo_label("NOTES")
                 .text("NOT:NAME", 10)
                 .memo("NOTES", memo_length);
    if (extra & files::kOwner) d.owner("PASSWORD");
    notes = d.done();
    finish();
    files::CREATE(e(), f());
  }
  values::OperandNumber f() const { return notes.file; }
  files::OpenFile& state() { return e().file(f(), "test"); }
  void set_memo(const std::string& text) {
    files::OpenFile& s = state();
    std::string padded = text;
    padded.resize(s.memo.length, ' ');
    std::memcpy(s.memo.buffer, padded.data(), s.memo.length);
  }
  std::string memo() { return std::string(reinterpret_cast<char*>(state().memo.buffer), state().memo.length); }
  uint32_t add(const std::string& name, const std::string& memo_text) {
    set_text(notes.field("NOT:NAME"), name);
    set_memo(memo_text);
    files::ADD(e(), f());
    EXPECT_EQ(m.error_code, 0);
    return state().prefix_link;
  }
  void get(int32_t n) {
    m.int32_stack.push(n);
    files::GET(e(), f(), values::kInt32Top);
    ASSERT_EQ(m.error_code, 0);
  }
  std::vector<uint8_t> mem() { return file_bytes("NOTES.MEM"); }
  static uint32_t next_of(const std::vector<uint8_t>& mem, uint32_t block) { return get_u32(&mem[6 + (block - 1) * 256]); }
  static std::string text_of(const std::vector<uint8_t>& mem, uint32_t block) {
    return std::string(mem.begin() + 6 + (block - 1) * 256 + 4, mem.begin() + 6 + block * 256);
  }
};

TEST(MemoFile, ShortMemoTakesOneBlockAndReadsBackBlankPadded) {
  Notes r;
  EXPECT_EQ(r.mem().size(), 6u);
  uint32_t link = r.add("A", "0123456789");
  EXPECT_EQ(link, 1u);
  std::vector<uint8_t> mem = r.mem();
  ASSERT_EQ(mem.size(), 262u);
  EXPECT_EQ(Notes::next_of(mem, 1), 0u);
  EXPECT_EQ(Notes::text_of(mem, 1), "0123456789" + std::string(242, '\0'));
  r.set_memo("junk");
  r.get(1);
  EXPECT_EQ(r.memo(), "0123456789" + std::string(150, ' '));
}

TEST(MemoFile, LongMemoChainsBlocks) {
  Notes r(300);
  std::string text(260, 'x');
  text[259] = 'z';
  EXPECT_EQ(r.add("A", text), 1u);
  std::vector<uint8_t> mem = r.mem();
  EXPECT_EQ(mem.size(), 6u + 2 * 256);
  EXPECT_EQ(Notes::next_of(mem, 1), 2u);
  EXPECT_EQ(Notes::next_of(mem, 2), 0u);
  EXPECT_EQ(Notes::text_of(mem, 2), std::string(7, 'x') + "z" + std::string(244, '\0'));
  r.get(1);
  EXPECT_EQ(r.memo(), text + std::string(40, ' '));
}

TEST(MemoFile, BlankMemoHasLinkZeroUntilPutGivesItText) {
  Notes r;
  EXPECT_EQ(r.add("A", ""), 0u);
  EXPECT_EQ(r.mem().size(), 6u);
  r.get(1);
  std::vector<uint8_t> before = r.mem();
  files::PUT(r.e(), r.f());  // nothing changed: nothing written
  EXPECT_EQ(r.mem(), before);
  r.set_memo("now some text");
  files::PUT(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  EXPECT_EQ(r.state().prefix_link, 1u);
  r.get(1);
  EXPECT_EQ(r.memo().substr(0, 13), "now some text");
  // Back to blank: the chain goes to the free list and the link to 0.
  r.set_memo("");
  files::PUT(r.e(), r.f());
  EXPECT_EQ(r.state().prefix_link, 0u);
  EXPECT_EQ(get_u32(&r.mem()[2]), 1u);
  r.get(1);
  EXPECT_EQ(r.memo(), std::string(160, ' '));
}

TEST(MemoFile, DeleteFreesTheChainInReverseAndAddReusesIt) {
  Notes r(600);
  r.add("ONE", "first");                 // block 1
  r.add("TWO", std::string(300, 't'));   // blocks 2, 3
  r.get(1);
  files::DELETE(r.e(), r.f());           // free: 1
  r.get(2);
  files::DELETE(r.e(), r.f());           // free: 3, 2, 1
  std::vector<uint8_t> mem = r.mem();
  EXPECT_EQ(get_u32(&mem[2]), 3u);
  EXPECT_EQ(Notes::next_of(mem, 3), 2u);
  EXPECT_EQ(Notes::next_of(mem, 2), 1u);
  EXPECT_EQ(Notes::next_of(mem, 1), 0u);
  EXPECT_EQ(Notes::text_of(mem, 2).substr(0, 3), "ttt");  // freed blocks keep their text
  EXPECT_EQ(r.add("NEW", "short"), 3u);  // the memo's second block is reused first
  EXPECT_EQ(get_u32(&r.mem()[2]), 2u);
  // A two-block memo from the free chain and an appended third.
  EXPECT_EQ(r.add("BIG", std::string(600, 'b')), 2u);
  mem = r.mem();
  EXPECT_EQ(Notes::next_of(mem, 2), 1u);
  EXPECT_EQ(Notes::next_of(mem, 1), 4u);
  EXPECT_EQ(Notes::next_of(mem, 4), 0u);
  EXPECT_EQ(get_u32(&mem[2]), 0u);
}

TEST(MemoFile, PutRewritesTheChainInPlaceCutsAndExtends) {
  Notes r(600);
  r.add("A", std::string(600, 'a'));  // blocks 1, 2, 3
  r.get(1);
  r.set_memo(std::string(10, 'b'));
  files::PUT(r.e(), r.f());
  std::vector<uint8_t> mem = r.mem();
  EXPECT_EQ(Notes::next_of(mem, 1), 0u);
  EXPECT_EQ(Notes::text_of(mem, 1), std::string(10, 'b') + std::string(242, '\0'));  // rest of the block zero
  EXPECT_EQ(get_u32(&mem[2]), 3u);  // blocks 2 and 3 freed
  EXPECT_EQ(Notes::next_of(mem, 3), 2u);
  r.get(1);
  r.set_memo(std::string(300, 'c'));
  files::PUT(r.e(), r.f());  // extends at the end of the file, not from the free chain
  mem = r.mem();
  EXPECT_EQ(Notes::next_of(mem, 1), 4u);
  EXPECT_EQ(get_u32(&mem[2]), 3u);
  r.get(1);
  EXPECT_EQ(r.memo().substr(0, 300), std::string(300, 'c'));
}

TEST(MemoFile, EncipheredTextWhenTheFileIsEncrypted) {
  Notes r(160, files::kOwner | files::kEncrypt);
  r.add("A", "secret words");
  std::vector<uint8_t> mem = r.mem();
  std::string all(mem.begin(), mem.end());
  EXPECT_EQ(all.find("secret"), std::string::npos);
  r.set_memo("");
  r.get(1);
  EXPECT_EQ(r.memo().substr(0, 12), "secret words");
}

TEST(MemoFile, TruncatedMemoFileIsFatalOnRead) {
  Notes r;
  r.add("A", std::string(100, 'x'));
  // Damage from outside happens while the file is closed: while the engine
  // holds it open for writing, nobody else writes it (the lock sees to that).
  files::CLOSE(r.e(), r.f());
  std::vector<uint8_t> mem = r.mem();
  mem.resize(100);
  write_bytes("NOTES.MEM", mem);
  r.m.int32_stack.push(1);
  try {
    files::GET(r.e(), r.f(), values::kInt32Top);
    FAIL() << "read a truncated memo";
  } catch (const FilesFatal& x) {
    EXPECT_EQ(x.code, values::kInvalidMemoFile);
    EXPECT_NE(x.detail.find("NOTES.MEM"), std::string::npos);
  }
}

TEST(MemoFile, ChainWithALoopEndsInsteadOfHanging) {
  Notes r(600);
  r.add("A", std::string(600, 'x'));
  std::vector<uint8_t> mem = r.mem();
  values::put_u32(&mem[6 + 2 * 256], 1);  // block 3 points back to block 1
  write_bytes("NOTES.MEM", mem);
  r.get(1);  // reading stops when the buffer is full
  EXPECT_EQ(r.memo(), std::string(600, 'x'));
  // Freeing walks the chain: the loop is caught, not followed forever.
  try {
    files::DELETE(r.e(), r.f());
    FAIL() << "freed a looping chain";
  } catch (const FilesFatal& x) {
    EXPECT_EQ(x.code, values::kInvalidMemoFile);
  }
}

// A 16-bit check value is shared by many texts: an edit that lands on the
// old text's CRC must still reach the file, and an unchanged memo must
// still cost no write.
TEST(MemoFile, PutWritesAChangedMemoThatKeepsTheCheckValue) {
  Notes r;
  std::string old_text = "Call about the lease on Monday";
  old_text.resize(160, ' ');
  r.add("A", old_text);
  auto crc = [](const std::string& t) { return files::crc16(reinterpret_cast<const uint8_t*>(t.data()), t.size()); };
  // The same text with its first three characters changed so that the CRC
  // stays what it was.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string new_text;
  for (char a : letters)
    for (char b : letters)
      for (char c : letters) {
        std::string t = old_text;
        t[0] = a, t[1] = b, t[2] = c;
        if (new_text.empty() && t != old_text && crc(t) == crc(old_text)) new_text = t;
      }
  ASSERT_FALSE(new_text.empty());

  r.get(1);
  std::vector<uint8_t> before = r.mem();
  files::PUT(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  EXPECT_EQ(r.mem(), before);  // unchanged: nothing written

  r.set_memo(new_text);
  files::PUT(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  r.set_memo("junk");
  r.get(1);
  EXPECT_EQ(r.memo(), new_text);
}

TEST(MemoFile, CheckValueIsCrc16Arc) {
  const std::string s = "123456789";
  EXPECT_EQ(files::crc16(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0xBB3D);
}

// Eight bytes a step gives what one bit a step gives, for every length and
// start around the steps.
TEST(MemoFile, CheckValueMatchesTheBitwiseDefinition) {
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 97 + 13);
  auto bitwise = [](const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
      crc = static_cast<uint16_t>(crc ^ p[i]);
      for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  for (size_t start = 0; start < 8; ++start)
    for (size_t n = 0; start + n <= bytes.size(); ++n)
      ASSERT_EQ(files::crc16(bytes.data() + start, n), bitwise(bytes.data() + start, n)) << start << " " << n;
}

}  // namespace
}  // namespace kestrel::test
