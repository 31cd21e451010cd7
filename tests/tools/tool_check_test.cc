// kestrel check on sound and damaged copies of files made by the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstring>
#include <functional>
#include <thread>

#include "runtime/files/file_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/resolve.h"

#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

constexpr size_t kRecordLength = 175;
constexpr size_t kDataOffset = 513;

// Byte offset of slot n, counted from 1: slot(1) is 513 and slot(5) is 513 + 4 * 175 = 1213. n
// must be at least 1, because 0 would wrap round in the unsigned subtraction.
size_t slot(uint32_t n) { return kDataOffset + (n - 1) * kRecordLength; }

// 25 people (three leaves of the name key, two levels), records 5 and then
// 9 deleted: the free chain is 9 -> 5 -> 0.
class CheckTest : public ::testing::Test {
 protected:
  // The order of the deletes matters: the slot freed last heads the free chain, and the damage
  // cases rely on slot 5 being its end. They also rely on the counts this leaves, 2 deleted slots
  // and 25 - 2 = 23 live records, with record 25 the highest.
  void SetUp() override {
    make_address_book(folder, 25);
    delete_records(folder, "ADDRESS.DAT", {5, 9});
  }
  // Number of a node of the key file, taken from its header. Nodes are 512 bytes, so the number
  // times 512 is the leaf's byte offset. It needs an intact header, so call it before that header
  // is damaged.
  uint32_t last_leaf() const { return folder.u32("ADDRESS.K01", 12); }
  ToolFolder folder;
};

TEST_F(CheckTest, ASoundFileIsSound) {
  ToolRun r = folder.run({"check", "ADDRESS.DAT"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ADDRESS.DAT: sound\n");
  // The low 16 bits of this word are the number of levels. With a single leaf there would be no
  // neighbour, and the cases that break links between leaves would have nothing to break.
  ASSERT_GE(folder.u32("ADDRESS.K01", 32) & 0xFFFF, 2u) << "the fixture should have an inner level";
}

TEST_F(CheckTest, FindsAndNamesEachDamage) {
  // The four bytes at slot(n) + 1 have two uses: in a deleted slot they link to the next free
  // slot, in a live record they name the first memo block. So 9 written into slot 5 closes the
  // loop 9 -> 5 -> 9, while slot 3's number written into slot 6 makes two live records share one
  // memo chain.
  struct Case {
    const char* damage;
    // Run inside the loop and not when the table is built, so that the offsets it looks up come
    // from files already restored after the case before.
    std::function<void()> apply;
    // A part of the line check must print. It holds the wrong and the right value where both are
    // known, so a case can't pass on some other finding.
    std::string named;
  } cases[] = {
      {"a flipped byte in the header's deleted count", [&] { folder.put_u8("ADDRESS.DAT", 9, 3); },
       "header: the number of deleted slots is 3, the slots say 2"},
      {"a wrong highest live record", [&] { folder.put_u32("ADDRESS.DAT", 25, 24); },
       "header: the highest live record is 24, the slots say 25"},
      {"a loop in the free chain", [&] { folder.put_u32("ADDRESS.DAT", slot(5) + 1, 9); },
       "free chain: loops back to slot 9"},
      {"a free chain into a live record", [&] { folder.put_u32("ADDRESS.DAT", slot(5) + 1, 7); },
       "free chain: slot 7 is on the free chain but holds a live record"},
      {"a memo block shared by two records",
       [&] { folder.put_u32("ADDRESS.DAT", slot(6) + 1, folder.u32("ADDRESS.DAT", slot(3) + 1)); },
       "is shared by record 3 and record 6"},
      {"a memo block shared by a record and the free chain",
       [&] { folder.put_u32("ADDRESS.DAT", slot(6) + 1, folder.u32("ADDRESS.MEM", 2)); },
       "is shared by record 6 and the free chain"},
      {"a memo chain beyond the file", [&] { folder.put_u32("ADDRESS.DAT", slot(3) + 1, 99); },
       "memo: record 3 names block 99, beyond the last block"},
      {"a key entry missing",
       [&] {
         // The first byte of a leaf counts its entries. One less hides the last entry without
         // touching its bytes, and the record it belongs to is then live but not in the key.
         size_t leaf = last_leaf() * 512;
         folder.put_u8("ADDRESS.K01", leaf, static_cast<uint8_t>(folder.read("ADDRESS.K01")[leaf] - 1));
       },
       "no entry for record"},
      {"two key entries swapped",
       [&] {
         // Entries start 13 bytes into the node and are 54 bytes long, so the first two lie at 13
         // and 67. Both are copied out before either is overwritten, and as the lengths are equal
         // the file keeps its size.
         std::string k = folder.read("ADDRESS.K01");
         size_t first = last_leaf() * 512 + 13;
         std::string a = k.substr(first, 54), b = k.substr(first + 54, 54);
         folder.write("ADDRESS.K01", k.replace(first, 54, b).replace(first + 54, 54, a));
       },
       "is out of order, after record"},
      {"a bad link between leaves", [&] { folder.put_u32("ADDRESS.K01", last_leaf() * 512 + 5, 0); },
       ": previous link 0, expected"},
      {"a key header counting one entry too many",
       [&] { folder.put_u32("ADDRESS.K01", 4, folder.u32("ADDRESS.K01", 4) + 1); },
       "header: 24 entries, the leaves hold 23"},
      {"key flags of an index in the key file's header", [&] { folder.put_u8("ADDRESS.K01", 28, 0x31); },
       "header: key flags 0x31, the declaration gives 0x30"},
      {"a wrong component count", [&] { folder.put_u8("ADDRESS.K01", 30, 1); },
       "header: 1 components, the declaration gives 2"},
  };
  for (const Case& c : cases) {
    // The memo file isn't saved because no case writes to it; a case that does must save and
    // restore it here too.
    std::string data = folder.read("ADDRESS.DAT"), keys = folder.read("ADDRESS.K01");
    c.apply();
    // Taken after the damage and before the run, so that the comparison below shows whether check
    // itself wrote to any of the three files.
    std::string damaged = folder.read("ADDRESS.DAT") + folder.read("ADDRESS.K01") + folder.read("ADDRESS.MEM");
    ToolRun r = folder.run({"check", "ADDRESS.DAT"});
    EXPECT_EQ(r.code, 1) << c.damage << "\n" << r.out << r.err;
    EXPECT_TRUE(contains(r.out, c.named)) << c.damage << "\n" << r.out << r.err;
    EXPECT_EQ(folder.read("ADDRESS.DAT") + folder.read("ADDRESS.K01") + folder.read("ADDRESS.MEM"), damaged)
        << c.damage << ": check changed the files";
    // Each damage must stand alone. The checks above are EXPECT and not ASSERT, so a failing case
    // still gets here and doesn't spoil the next one.
    folder.write("ADDRESS.DAT", data);
    folder.write("ADDRESS.K01", keys);
  }
}

// Code 2 means the file could not be examined at all, with the reason on the error stream. Code 1
// means it was examined and found damaged, with the findings on the output.
TEST_F(CheckTest, AFileThatCannotBeReadEndsWithCode2) {
  folder.put_u8("ADDRESS.DAT", 0, 'X');
  ToolRun r = folder.run({"check", "ADDRESS.DAT"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(contains(r.err, "INVALID DATA FILE")) << r.err;
}

TEST_F(CheckTest, AHeldHeaderIsReportedInsteadOfWaitedFor) {
  // Sets the busy word as if a program held the header, with nobody there to release it. check
  // must return with a finding, while dump gives up with code 2.
  folder.put_u32("ADDRESS.DAT", 71, 1);
  ToolRun r = folder.run({"check", "ADDRESS.DAT"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.out, "header: the header's busy word is 1")) << r.out << r.err;
  EXPECT_EQ(folder.run({"dump", "ADDRESS.DAT"}).code, 2);
}

// A missing key file is a finding, code 1, and not a failure to open: the data file can still be
// examined.
TEST_F(CheckTest, AMissingKeyFileIsNamed) {
  std::filesystem::remove(folder.dir() / "ADDRESS.K01");
  ToolRun r = folder.run({"check", "ADDRESS.DAT"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.out, "ADDRESS.K01): KEY FILE MUST BE REBUILT (46)")) << r.out << r.err;
}

TEST_F(CheckTest, RebuildRepairsWhatTheKeysGotWrong) {
  std::string keys = folder.read("ADDRESS.K01");
  // No expected text per case, since all of them must give the same three results: check blames
  // the key, rebuild succeeds, check finds the file sound. The root case overwrites the first four
  // bytes after the root's 13-byte head, so that the way down leads to node 99.
  struct Case {
    const char* damage;
    std::function<void()> apply;
  } cases[] = {
      {"a key entry missing", [&] { folder.put_u8("ADDRESS.K01", last_leaf() * 512, 1); }},
      {"a bad link between leaves", [&] { folder.put_u32("ADDRESS.K01", last_leaf() * 512 + 1, 7); }},
      {"a root naming no node", [&] { folder.put_u32("ADDRESS.K01", folder.u32("ADDRESS.K01", 0) * 512 + 13, 99); }},
      {"a missing key file", [&] { std::filesystem::remove(folder.dir() / "ADDRESS.K01"); }},
      {"a key file header of zeros", [&] { folder.write("ADDRESS.K01", std::string(64, '\0') + keys.substr(64)); }},
      {"an empty key file", [&] { folder.write("ADDRESS.K01", ""); }},
  };
  for (const Case& c : cases) {
    // Restored at the start of each case, before apply(), because last_leaf() and the root's
    // offset are read from the key file itself. It also undoes the new file the last rebuild
    // wrote.
    folder.write("ADDRESS.K01", keys);
    c.apply();
    ToolRun damaged = folder.run({"check", "ADDRESS.DAT"});
    EXPECT_EQ(damaged.code, 1) << c.damage << "\n" << damaged.out << damaged.err;
    EXPECT_TRUE(contains(damaged.out, "key ADD:NAME_KEY (")) << c.damage << "\n" << damaged.out;
    ToolRun rebuilt = folder.run({"rebuild", "ADDRESS.DAT"});
    EXPECT_EQ(rebuilt.code, 0) << c.damage << "\n" << rebuilt.out << rebuilt.err;
    ToolRun r = folder.run({"check", "ADDRESS.DAT"});
    EXPECT_EQ(r.code, 0) << c.damage << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "ADDRESS.DAT: sound\n") << c.damage;
  }
  ToolRun dump = folder.run({"dump", "ADDRESS.DAT", "--order", "NAME_KEY", "--csv"});
  size_t rows = 0;
  // Counts line ends, stepping over the two characters of each one found. Reading by NAME_KEY goes
  // through the key just rebuilt, so a record missing from it would be missing from the count of 1
  // + 23 = 24.
  for (size_t at = dump.out.find("\r\n"); at != std::string::npos; at = dump.out.find("\r\n", at + 2)) ++rows;
  EXPECT_EQ(rows, 1u + 23u) << "the heading and every live record, in key order";
}

TEST(Rebuild, ReportsDuplicatesInAKeyThatAllowsNone) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRCAT"}).code, 0);
  folder.write("c.csv", "CAT_ABBR,CATEGORY\r\nFR,Friends\r\nWK,Work\r\nBO,Books\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "c.csv"}).code, 0);
  // Record 3's abbreviation made equal to record 1's behind the engine's back.
  size_t record3 = 85 + 79 + 2 * 32 + 5;
  // Written in lower case on purpose: the key form is upper case, so "fr" still collides with
  // record 1's "FR".
  folder.put_u8("ADDRCAT.DAT", record3, 'f');
  folder.put_u8("ADDRCAT.DAT", record3 + 1, 'r');
  // The key file still has the entry made from "BO", so before the rebuild the finding is a
  // missing entry and not a duplicate.
  ToolRun check = folder.run({"check", "ADDRCAT.DAT"});
  EXPECT_EQ(check.code, 1);
  EXPECT_TRUE(contains(check.out, "no entry for record 3 \"FR\"")) << check.out;
  ToolRun r = folder.run({"rebuild", "ADDRCAT.DAT"});
  EXPECT_EQ(r.code, 1) << r.err;
  for (const char* line : {"The Following record numbers are duplicates for:", "ADDRCAT.K01\r\n",
                           "\r\nRECORD NUMBER: 1\r\nRECORD NUMBER: 3\r\n", "CREATES DUPLICATE KEY (40)"})
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
  // Rebuilding can't settle a duplicate that is in the data. The finding changes from a missing
  // entry to two records sharing one key form, and the code stays 1.
  check = folder.run({"check", "ADDRCAT.DAT"});
  EXPECT_EQ(check.code, 1);
  EXPECT_TRUE(contains(check.out, "records 1 and 3 share the key form \"FR\" in a key that allows no duplicates"))
      << check.out;
}

TEST(CheckSettings, ADamagedOwnerHeaderFailsItsChecksum) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRDEF"}).code, 0);
  EXPECT_EQ(folder.run({"check", "ADDRDEF.DAT"}).code, 0);
  // Flipping a bit with XOR changes the byte whatever it held; writing a fixed value might leave
  // it as it was. The sound check just before shows that the failure comes from this bit.
  folder.put_u8("ADDRDEF.DAT", 10, static_cast<uint8_t>(folder.read("ADDRDEF.DAT")[10] ^ 0x01));
  ToolRun r = folder.run({"check", "ADDRDEF.DAT"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(contains(r.err, "INVALID DATA FILE")) << r.err;
}

// Adds a record to or deletes one from the file in a session of its own,
// as the address book would.
class Writer {
 public:
  // The file stays open for writing from here to the destructor, so a test ends the writer's scope
  // when it needs the file closed. The checks are EXPECT because ASSERT returns from the function,
  // which a constructor doesn't allow.
  Writer(const ToolFolder& folder, const std::string& file) : s_(folder.dir().string()) {
    ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1);
    int code = 0;
    EXPECT_EQ(s_.declare_existing(file, code), "");
    EXPECT_EQ(tool::open_target(s_, tool::Access::Write), "");
  }
  ~Writer() { files::CLOSE(s_.engine(), s_.target().decl.file); }
  tool::Session& session() { return s_; }
  // Adds a person with "Writer<n>" as both names. The record and memo buffers must be filled
  // before ADD, which stores what they hold at that moment.
  void add_person(int n) {
    values::Machine& m = s_.machine();
    values::clear(m, s_.target().decl.record, 0);
    for (const char* field : {"ADD:FULL_NAME", "ADD:LAST_NAME"}) {
      values::OperandDesc dst = values::resolve(m, s_.target().decl.fields.at(field), values::Access::Write);
      values::OperandDesc src = values::held_text("Writer" + std::to_string(n));
      values::assign_desc(m, src, dst);
    }
    // A memo for every other record: its blocks are written with the record.
    files::MemoState& memo = s_.target().file->memo;
    // The buffer is null in a file without a memo. Otherwise it is filled to its whole length even
    // for an even n, with blanks, so that the note of the person before isn't stored again: 9
    // gives "Note of writer 9", 8 gives blanks.
    if (memo.buffer != nullptr) {
      std::string note = n % 2 ? "Note of writer " + std::to_string(n) : "";
      note.resize(memo.length, ' ');
      std::memcpy(memo.buffer, note.data(), memo.length);
    }
    files::ADD(s_.engine(), s_.target().decl.file);
    EXPECT_EQ(m.error_code, 0);
  }
  // Deletes the first record in file order.
  void delete_first() {
    // SET goes back to the start on each call, so repeated calls take one record after another
    // from the front. On an empty file NEXT leaves an error code and nothing is deleted.
    files::SET(s_.engine(), s_.target().decl.file);
    files::NEXT(s_.engine(), s_.target().decl.file);
    if (s_.machine().error_code == 0) files::DELETE(s_.engine(), s_.target().decl.file);
  }

 private:
  tool::Session s_;
};

TEST(CheckSettings, TheSettingsFileHoldsExactlyOneRecord) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRDEF"}).code, 0);
  {
    Writer w(folder, "ADDRDEF.DAT");
    // The new file already has its one record, so this ADD makes two. The scope closes the file
    // before check reads it.
    files::ADD(w.session().engine(), w.session().target().decl.file);
  }
  ToolRun two = folder.run({"check", "ADDRDEF.DAT"});
  EXPECT_EQ(two.code, 1);
  EXPECT_TRUE(contains(two.out, "the settings file holds 2 live records; the address book reads exactly one"))
      << two.out << two.err;
  {
    Writer w(folder, "ADDRDEF.DAT");
    w.delete_first();
    w.delete_first();
  }
  ToolRun none = folder.run({"check", "ADDRDEF.DAT"});
  EXPECT_EQ(none.code, 1);
  EXPECT_TRUE(contains(none.out, "the settings file holds 0 live records")) << none.out << none.err;
}

// A program that adds and deletes records while check reads the files: a
// check sees them sound or says they were being changed, never damaged.
TEST(CheckBesideAWriter, ReportsNoDamageThatIsNotThere) {
  ToolFolder folder;
  make_address_book(folder, 40);
  std::atomic<bool> done{false};
  // Until join() below, the test may use only EXPECT: an ASSERT would return with the thread still
  // running, and destroying a joinable std::thread ends the program.
  std::thread writer([&] {
    Writer w(folder, "ADDRESS.DAT");
    for (int n = 0; !done; ++n) {
      // Bursts of statements with pauses between them.
      for (int i = 0; i < 300 && !done; ++i) {
        // Numbers don't repeat between bursts: burst 0 has 0 to 299, burst 1 has 300 to 599. With
        // a delete after every second add, a full burst leaves 150 more records than it found.
        w.add_person(n * 300 + i);
        if (i % 2) w.delete_first();
      }
      // The pause gives check a quiet time in which it can finish and find the file sound; the
      // bursts give it files that change under it.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  for (int run = 0; run < 12; ++run) {
    ToolRun r = folder.run({"check", "ADDRESS.DAT"});
    EXPECT_NE(r.code, 1) << r.out;
    if (r.code == 0) {
      EXPECT_EQ(r.out, "ADDRESS.DAT: sound\n");
    } else {
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, "kestrel check: ADDRESS.DAT: the file was being changed; try again\n");
    }
  }
  done = true;
  // The writer's destructor closes the file as the thread ends, so the last check has no excuse of
  // a changing file and must find it sound.
  writer.join();
  EXPECT_EQ(folder.run({"check", "ADDRESS.DAT"}).code, 0);
}

// The read-only commands beside a program that has saved statements and
// holds the journal (in this process: the locks are those of another
// program), in both write modes (without write-through the last records'
// slots and notes are still held in memory, so only the journal has them):
// check finds the file sound, export and dump give every record, info
// counts them. Once that program has gone, the same journal is a crash's.
TEST(ReadersBesideAWriter, SeeEveryStatementTheWriterSavedAndNoCrash) {
  for (bool through : {true, false}) {
    SCOPED_TRACE(through ? "write-through" : "relaxed");
    ToolFolder folder;
    make_address_book(folder, 12);
    {
      Writer w(folder, "ADDRESS.DAT");
      w.session().engine().set_write_through(through);
      for (int n = 1; n <= 9; ++n) w.add_person(n);
      w.delete_first();
      // Without a journal the readers below would pass without having to look into one, so the
      // test stops here.
      ASSERT_TRUE(std::filesystem::exists(folder.path("ADDRESS.JNL")));
      ToolRun check = folder.run({"check", "ADDRESS.DAT"});
      EXPECT_EQ(check.code, 0) << check.out << check.err;
      EXPECT_EQ(check.out, "ADDRESS.DAT: sound\n");
      ToolRun exported = folder.run({"export", "ADDRESS.DAT", "--format", "csv"});
      ASSERT_EQ(exported.code, 0) << exported.err;
      ToolRun dump = folder.run({"dump", "ADDRESS.DAT"});
      ASSERT_EQ(dump.code, 0) << dump.err;
      for (int n = 1; n <= 9; ++n) {
        // The names are all still there because delete_first() takes a record of the 12 that were
        // in the file before, which come first in file order.
        EXPECT_TRUE(contains(exported.out, "Writer" + std::to_string(n) + ",")) << n << exported.out;
        EXPECT_TRUE(contains(dump.out, "Writer" + std::to_string(n))) << n;
      }
      EXPECT_TRUE(contains(exported.out, "Note of writer 9")) << exported.out;
      // A header row and the 12 + 9 - 1 records, each one line.
      EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), 21) << exported.out;
      ToolRun info = folder.run({"info", "ADDRESS.DAT"});
      EXPECT_EQ(info.code, 0) << info.out << info.err;
      EXPECT_TRUE(contains(info.out, "20 entries")) << info.out;
      // Copied while the writer still has the file open, to be put back once it has closed. The
      // bytes are the same both times; only the program holding the journal is gone, and that
      // turns check's answer from sound to code 1.
      folder.copy("ADDRESS.JNL", "SAVED.JNL");
    }
    folder.copy("SAVED.JNL", "ADDRESS.JNL");
    ToolRun left = folder.run({"check", "ADDRESS.DAT"});
    EXPECT_EQ(left.code, 1);
    EXPECT_TRUE(contains(left.out, "holds statements a crash left")) << left.out << left.err;
  }
}

}  // namespace
}  // namespace kestrel::test
