// The data file's bytes and what OPEN and CREATE refuse: names, the owner
// cipher and checksum, the change stamp, damaged and foreign files.
#include <gtest/gtest.h>

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_names.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

using files::FileDeclaration;
using values::get_u16;
using values::get_u32;

// Each code is a refusal, 0 an accepted name. A base name may have at most eight characters and an
// extension three, so TOOLONGNAME with its eleven letters gets 45. An accepted name keeps its
// letter case and directory and loses trailing blanks; .DAT is added only where no extension was
// given.
TEST(DataFileNames, ValidationExtensionsAndKeyNames) {
  struct Case {
    const char* name;
    int code;
    const char* with_ext;
  } cases[] = {{"ADDRESS", 0, "ADDRESS.DAT"},     {"c:\\data\\book.txt", 0, "c:\\data\\book.txt"},
               {"../a/B.K00  ", 0, "../a/B.K00"},   {"TOOLONGNAME.DAT", 45, ""},
               {"A.DATA", 45, ""},                  {"BAD*.DAT", 45, ""},
               {"DIR/..", 45, ""},                  {"", 45, ""},
               {"A B.DAT", 45, ""},                 {"{x}-_@!#.$%&", 0, "{x}-_@!#.$%&"}};
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(files::check_dos_name(c.name, out), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(out, c.with_ext) << c.name;
    }
  }
  // These extensions are refused with 66 whatever their letter case, since A.MEM and A.mem both
  // are. Only the last path component counts: the dot in the directory d.x gives the file A no
  // extension.
  struct Ext {
    const char* path;
    int code;
  } exts[] = {{"/d/A.MEM", 66}, {"/d/A.mem", 66}, {"/d/A.K01", 66}, {"/d/A.I23", 66}, {"/d/A.LOG", 66},
              {"/d/A.M00", 66}, {"/d/A.T00", 66}, {"/d/A.K00", 0},  {"/d/A.K10", 0},  {"/d/A.TXT", 0},
              {"/d.x/A", 0}};
  for (const Ext& x : exts) EXPECT_EQ(files::check_extension(x.path), x.code) << x.path;
  // The key number is written in two base-36 digits after K or I, the letter chosen by the second
  // argument: 10 becomes 0A, and 36 becomes 10.
  EXPECT_EQ(files::key_extension(1, false), ".K01");
  EXPECT_EQ(files::key_extension(10, false), ".K0A");
  EXPECT_EQ(files::key_extension(11, false), ".K0B");
  EXPECT_EQ(files::key_extension(36, true), ".I10");
  EXPECT_EQ(files::with_extension("/d.x/BOOK.DAT", ".MEM"), "/d.x/BOOK.MEM");
}

// The key is the 16-bit sum of the seed and the password taken as little-endian words. AB is the
// word 0x4241, 'A' being 0x41 in the low byte, so ABAB adds 0x4241 twice and the cast drops any
// carry.
TEST(OwnerCipher, KeyFromWholeWordsOfThePassword) {
  uint16_t ab = static_cast<uint16_t>(files::kCipherSeed + 0x4241);
  EXPECT_EQ(files::cipher_key("AB"), ab);
  EXPECT_EQ(files::cipher_key("ABC   "), ab);  // trailing blanks go, the odd last character does not count
  EXPECT_EQ(files::cipher_key(""), files::kCipherSeed);
  EXPECT_EQ(files::cipher_key("ABAB"), static_cast<uint16_t>(files::kCipherSeed + 2 * 0x4241));
  uint8_t span[3] = {0x01, 0x02, 0x03};
  // The key's low byte goes to the first byte of each pair and its high byte to the second, so
  // 0x1234 supplies 0x34 and then 0x12.
  files::encipher(span, 3, 0x1234);
  EXPECT_EQ(span[0], 0x01 ^ 0x34);
  EXPECT_EQ(span[1], 0x02 ^ 0x12);
  EXPECT_EQ(span[2], 0x03);  // an odd last byte stays
}

// A file with one record of 18 bytes, a 20-byte memo and one key that neither minds case nor
// accepts duplicates. Each instance lives in its own temporary directory, which is current while
// it exists, so the tests can name the files without a path.
struct Book : FilesRig {
  FileDeclaration book;
  explicit Book(uint16_t extra = 0, const std::string& password = "") {
    auto d = files::declare_file(g, "BOOK.DAT", "BOK")
                 .attributes(static_cast<uint16_t>(files::kCreate | files::kReclaim | files::kMemo | extra))
                 .memo_label("NOTES")
                 .text("BOK:NAME", 10)
                 .text("BOK:CITY", 8)
                 .memo("NOTES", 20)
                 .key("BOK:NAME_KEY", files::kKeyNoCase, {"BOK:NAME"});
    if (!password.empty()) d.owner(password);
    book = d.done();
  }
  values::OperandNumber f() const { return book.file; }
  // The record stays current after ADD, so a PUT or DELETE may follow without a GET. The ASSERT
  // leaves only this helper, not the test that called it.
  void add(const std::string& name) {
    set_text(book.field("BOK:NAME"), name);
    files::ADD(e(), f());
    ASSERT_EQ(m.error_code, 0);
  }
  // OPEN: the returned code, or the fatal code + 1000.
  int open_code() {
    try {
      files::OPEN(e(), f());
      return m.error_code;
    } catch (const FilesFatal& x) {
      return 1000 + x.code;
    }
  }
};

TEST(OwnerCipher, HeaderChecksumAndEncipheredBytes) {
  Book r(files::kOwner | files::kEncrypt, "SECRET");
  r.finish();
  files::CREATE(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  r.add("ALICE");
  std::vector<uint8_t> b = file_bytes("BOOK.DAT");
  uint16_t key = files::cipher_key("SECRET");
  EXPECT_EQ(get_u16(&b[0]), 0x3343);
  EXPECT_EQ(get_u16(&b[2]), files::kCreate | files::kReclaim | files::kMemo | files::kOwner | files::kEncrypt);
  std::vector<uint8_t> plain(b.begin(), b.begin() + 85);
  // The cipher is an XOR, so applying it again restores the plain bytes. It covers 80 bytes from
  // offset 4, that is 4 to 83; the signature and attributes before them can be read without the
  // password.
  files::encipher(&plain[4], 80, key);
  EXPECT_EQ(plain[4], 1);                  // key count
  EXPECT_EQ(get_u32(&plain[5]), 1u);       // records
  EXPECT_EQ(get_u16(&plain[19]), 5 + 18);  // record length
  uint16_t stored = get_u16(&plain[83]);
  // The checksum adds up all 85 header bytes with its own two taken as zero, so they must be
  // cleared before summing. The sum wraps at 16 bits.
  plain[83] = plain[84] = 0;
  uint16_t sum = 0;
  for (uint8_t c : plain) sum = static_cast<uint16_t>(sum + c);
  EXPECT_EQ(stored, sum);
  EXPECT_EQ(b[84], sum >> 8);  // the checksum's high byte stays plain
  // The record is enciphered, its prefix is not.
  uint32_t at = get_u32(&plain[21]);
  EXPECT_EQ(b[at], 0x01);
  std::vector<uint8_t> rec(b.begin() + at + 5, b.begin() + at + 5 + 18);
  files::encipher(rec.data(), rec.size(), key);
  EXPECT_EQ(std::string(rec.begin(), rec.begin() + 5), "ALICE");
}

TEST(OwnerCipher, WrongPasswordIsInvalidAndChangesNoByte) {
  std::vector<std::vector<uint8_t>> saved;
  const char* names[] = {"BOOK.DAT", "BOOK.MEM", "BOOK.K01"};
  {
    // The files are saved in memory because this rig's directory is removed at the end of the
    // block, before the second rig makes its own.
    Book r(files::kOwner | files::kEncrypt, "SECRET");
    r.finish();
    files::CREATE(r.e(), r.f());
    r.add("ALICE");
    files::CLOSE(r.e(), r.f());
    for (const char* n : names) saved.push_back(file_bytes(n));
  }
  // Only the last word of the password differs: T is 0x54 and D is 0x44, both in a high byte, so
  // the two keys differ by 0x1000.
  Book wrong(files::kOwner | files::kEncrypt, "SECRED");
  wrong.finish();
  for (size_t i = 0; i < 3; ++i) write_bytes(names[i], saved[i]);
  EXPECT_EQ(wrong.open_code(), 1000 + values::kInvalidDataFile);
  // The bytes are compared after the failed OPEN, so a stamp or header rewritten before the
  // password was checked would show here.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(file_bytes(names[i]), saved[i]) << names[i];
}

// A damaged or foreign copy of a good file: what OPEN says.
TEST(OpenVerification, DamagedAndForeignFiles) {
  // CLOSE comes last so that the damage is done to files the engine no longer holds, and the next
  // OPEN has to read them from disk.
  auto make = [](Book& r) {
    r.finish();
    files::CREATE(r.e(), r.f());
    r.add("ALICE");
    r.add("BOB");
    files::CLOSE(r.e(), r.f());
  };
  using Bytes = std::vector<uint8_t>;
  // The offsets follow the file's layout: an 85-byte header, 54 bytes for the two field
  // descriptors, then the key descriptor at 139. A cut at 115 therefore falls among the field
  // descriptors, and one at 149 inside the key's.
  struct Case {
    const char* what;
    std::function<void()> damage;
    int expected;  // returned code, or 1000 + fatal code
  } cases[] = {
      {"short header", [] { Bytes b = file_bytes("BOOK.DAT"); b.resize(50); write_bytes("BOOK.DAT", b); }, 1036},
      {"foreign signature", [] { Bytes b = file_bytes("BOOK.DAT"); b[1] = 'X'; write_bytes("BOOK.DAT", b); }, 1036},
      {"owner bit", [] { Bytes b = file_bytes("BOOK.DAT"); b[2] |= files::kOwner; write_bytes("BOOK.DAT", b); }, 1047},
      {"refused bit", [] { Bytes b = file_bytes("BOOK.DAT"); b[2] |= files::kRefused; write_bytes("BOOK.DAT", b); }, 27},
      {"reclaim bit", [] { Bytes b = file_bytes("BOOK.DAT"); b[2] &= ~files::kReclaim; write_bytes("BOOK.DAT", b); }, 1047},
      {"record length", [] { Bytes b = file_bytes("BOOK.DAT"); b[19] = 99; write_bytes("BOOK.DAT", b); }, 1047},
      {"key count", [] { Bytes b = file_bytes("BOOK.DAT"); b[4] = 2; write_bytes("BOOK.DAT", b); }, 1047},
      {"memo length", [] { Bytes b = file_bytes("BOOK.DAT"); b[67] = 21; write_bytes("BOOK.DAT", b); }, 1047},
      {"field descriptors cut", [] { Bytes b = file_bytes("BOOK.DAT"); b.resize(85 + 30); write_bytes("BOOK.DAT", b); }, 1047},
      {"key flags", [] { Bytes b = file_bytes("BOOK.DAT"); b[85 + 54 + 17] = 0x30; write_bytes("BOOK.DAT", b); }, 1042},
      {"key descriptor cut", [] { Bytes b = file_bytes("BOOK.DAT"); b.resize(85 + 54 + 10); write_bytes("BOOK.DAT", b); }, 1038},
      {"memo file short", [] { write_bytes("BOOK.MEM", {0x4D, 0x33, 0}); }, 60},
      {"memo file foreign", [] { write_bytes("BOOK.MEM", {0x4D, 0x34, 0, 0, 0, 0}); }, 60},
      // Not 2, which has the application create the file over its records.
      {"memo file missing", [] { std::filesystem::remove("BOOK.MEM"); }, 60},
      {"key file missing", [] { std::filesystem::remove("BOOK.K01"); }, 46},
      // A tree cut short or grown past its header: rebuilt at start-up.
      {"key file cut", [] { Bytes b = file_bytes("BOOK.K01"); b.resize(700); write_bytes("BOOK.K01", b); }, 46},
      {"key file longer", [] { Bytes b = file_bytes("BOOK.K01"); b.resize(1536); write_bytes("BOOK.K01", b); }, 46},
      {"data file missing", [] { std::filesystem::remove("BOOK.DAT"); }, 2},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so no damage carries over to the next one. It must outlive the
    // damage function, whose file names are relative to its directory.
    Book r;
    make(r);
    c.damage();
    EXPECT_EQ(r.open_code(), c.expected) << c.what;
    // A returned error must leave the engine as if OPEN had not been called: the file closed and
    // its name free for another attempt.
    if (c.expected < 1000) {
      EXPECT_FALSE(r.e().file(r.f(), "test").is_open()) << c.what;
      EXPECT_TRUE(r.e().open_names().empty()) << c.what;
    }
  }
}

// OPEN cannot simply compare the entry count with the record count. ALICE and two blank records
// make three records but one entry, which is sound; the same file with the count lowered to 0 must
// be refused.
TEST(OpenVerification, AKeyWhoseEntryCountCannotBeItsRecordsMustBeRebuilt) {
  using Bytes = std::vector<uint8_t>;
  const struct Case {
    const char* what;
    std::vector<std::string> names;  // the records added
    int entries_change;              // to the key header's entry count
    int expected;
  } cases[] = {
      {"a sound key", {"ALICE", "BOB"}, 0, 0},
      {"one entry too many", {"ALICE", "BOB"}, 1, 46},
      {"one entry too few", {"ALICE", "BOB"}, -1, 46},
      {"no entry for records that have names", {"ALICE", "BOB"}, -2, 46},
      // A record whose key fields are blank has no entry in a key without
      // flag 0x40: fewer entries than records is then right.
      {"blank records have no entry", {"ALICE", "", ""}, 0, 0},
      {"and one named record without its entry", {"ALICE", "", ""}, -1, 46},
  };
  for (const Case& c : cases) {
    Book r;
    r.finish();
    files::CREATE(r.e(), r.f());
    for (const std::string& n : c.names) r.add(n);
    files::CLOSE(r.e(), r.f());
    Bytes k = file_bytes("BOOK.K01");
    // The entry count is at offset 4 of the key file. Signed arithmetic lets the change be
    // negative, as 2 - 2 = 0 for the case without entries.
    values::put_u32(&k[4], static_cast<uint32_t>(static_cast<int>(get_u32(&k[4])) + c.entries_change));
    write_bytes("BOOK.K01", k);
    EXPECT_EQ(r.open_code(), c.expected) << c.what;
    EXPECT_EQ(r.e().file(r.f(), "test").is_open(), c.expected == 0) << c.what;
  }
}

TEST(OpenVerification, SlotsPastTheHeadersCountGoWhenTheFileIsOpenedForWriting) {
  Book r;
  r.finish();
  files::CREATE(r.e(), r.f());
  r.add("ALICE");
  files::CLOSE(r.e(), r.f());
  const std::vector<uint8_t> counted = file_bytes("BOOK.DAT");
  std::vector<uint8_t> longer = counted;
  // A record slot is 23 bytes, so this adds 2 * 23 + 7 = 53 bytes: two whole slots and part of a
  // third. Each starts with 0x01, the status of a live record, so only the header's count tells
  // that they are not records.
  longer.resize(counted.size() + 2 * get_u16(&counted[19]) + 7, 0x01);  // as a stopped bulk add leaves them
  write_bytes("BOOK.DAT", longer);
  EXPECT_EQ(r.open_code(), 0);
  files::CLOSE(r.e(), r.f());
  EXPECT_EQ(file_bytes("BOOK.DAT"), counted);
}

TEST(OpenVerification, AlreadyOpenReadOnlyAndLog) {
  Book r;
  r.finish();
  files::CREATE(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  // CREATE leaves the file open, which is why this OPEN is refused.
  EXPECT_EQ(r.open_code(), values::kFileAlreadyOpen);
  files::CLOSE(r.e(), r.f());
  std::filesystem::permissions("BOOK.DAT", std::filesystem::perms::owner_read);
  if (::geteuid() != 0) {  // root may write anyway
    // This code is a notice rather than a refusal: it is not zero, yet the file is open and has to
    // be closed.
    EXPECT_EQ(r.open_code(), values::kFileOpenedReadOnly);
    EXPECT_TRUE(r.e().file(r.f(), "test").is_open());
    files::CLOSE(r.e(), r.f());
  }
  std::filesystem::permissions("BOOK.DAT", std::filesystem::perms::owner_all);
  // The log file's presence is enough, even with no bytes in it. Write permission is given back
  // first, so that it cannot be the reason CREATE fails.
  write_bytes("BOOK.LOG", {});
  try {
    files::CREATE(r.e(), r.f());
    FAIL() << "CREATE with a log file";
  } catch (const FilesFatal& x) {
    EXPECT_EQ(x.code, values::kLogoutAlreadyActive);
  }
}

TEST(ChangeStamp, EveryWriteChangesIt) {
  Book r;
  r.finish();
  files::CREATE(r.e(), r.f());
  // The stamp is read from disk, not from the engine, so each write must have reached the file by
  // the time its statement returns.
  auto stamp = [] {
    std::vector<uint8_t> b = file_bytes("BOOK.DAT");
    return std::make_pair(get_u32(&b[75]), get_u32(&b[79]));
  };
  auto created = stamp();
  // The clock stands still: a stamp equal to the clock gets one more, so
  // every write changes the stored stamp.
  r.add("A");
  auto added = stamp();
  // The first half of the stamp counts hundredths of a second: 5220001 after CREATE and 5220002
  // after ADD. The second half stays the same.
  EXPECT_EQ(added.first, created.first + 1);
  EXPECT_EQ(added.second, created.second);
  files::PUT(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  auto put = stamp();
  EXPECT_NE(put, added);
  files::DELETE(r.e(), r.f());
  EXPECT_NE(stamp(), put);
  // Header writes that are no change keep it: reopening rewrites nothing.
  auto deleted = stamp();
  files::CLOSE(r.e(), r.f());
  files::OPEN(r.e(), r.f());
  EXPECT_EQ(stamp(), deleted);
  // 14:30:00.00 on 22 December 2026.
  EXPECT_EQ(created.first, static_cast<uint32_t>((14 * 3600 + 30 * 60) * 100 + 1));
}

}  // namespace
}  // namespace kestrel::test

namespace kestrel::test {
namespace {

// The second name gets .DAT and differs from the first only in case, so both lead to one path. The
// layouts are equal too, which lets the last OPEN succeed once the first declaration has closed
// the file.
TEST(OpenVerification, SamePathThroughAnotherDeclarationIsAlreadyOpen) {
  FilesRig r;
  auto declare = [&r](const char* name) {
    return files::declare_file(r.g, name, "TWN").attributes(files::kCreate).text("TWN:NAME", 4).done();
  };
  files::FileDeclaration one = declare("TWIN.DAT"), two = declare("twin");
  r.finish();
  files::CREATE(r.e(), one.file);
  ASSERT_EQ(r.m.error_code, 0);
  files::OPEN(r.e(), two.file);
  EXPECT_EQ(r.m.error_code, values::kFileAlreadyOpen);
  files::CLOSE(r.e(), one.file);
  files::OPEN(r.e(), two.file);
  EXPECT_EQ(r.m.error_code, 0);
}

}  // namespace
}  // namespace kestrel::test
