// The file statements in file order: positions and flags at the edges,
// record buffer and status bytes, the free chain, implicit opening.
#include <gtest/gtest.h>

#include "runtime/files/data_file_format.h"
#include "runtime/values/calls.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

using files::FileDeclaration;
using values::get_u32;

// A file without memo or keys, so that only slots, links and header counters are in play. The
// constructor also creates it, and each test starts with an open, empty file. The default
// attributes let ADD reuse deleted slots; a test can pass others.
struct People : FilesRig {
  FileDeclaration people;
  explicit People(uint16_t attributes = files::kCreate | files::kReclaim) {
    people = files::declare_file(g, "PEOPLE.DAT", "PEO").attributes(attributes).text("PEO:NAME", 10).text("PEO:CITY", 8).done();
    finish();
    files::CREATE(e(), people.file);
    EXPECT_EQ(m.error_code, 0);
  }
  values::OperandNumber f() const { return people.file; }
  values::OperandNumber name() const { return people.field("PEO:NAME"); }
  // The returned operand names the top of the integer stack, not the value itself, so it has to be
  // used by the very next statement, before anything else is pushed.
  values::OperandNumber num(int32_t v) {
    m.int32_stack.push(v);
    return values::kInt32Top;
  }
  void add(const std::string& n) {
    set_text(name(), n);
    set_text(people.field("PEO:CITY"), "X");
    files::ADD(e(), f());
    ASSERT_EQ(m.error_code, 0);
  }
  // Takes the record number, which is the slot's place in the file and does not shift when others
  // are deleted. DELETE works on the record in the buffer, hence the GET first. Afterwards the
  // buffer holds no live record.
  void remove(int32_t r) {
    files::GET(e(), f(), num(r));
    ASSERT_EQ(m.error_code, 0);
    files::DELETE(e(), f());
    ASSERT_EQ(m.error_code, 0);
  }
  // NEXT or PREVIOUS: the name read, or "33".
  std::string step(bool forward) {
    // The name is cleared first, so that a statement that reports success without reading shows up
    // as an empty name instead of the previous one.
    set_text(name(), "");
    forward ? files::NEXT(e(), f()) : files::PREVIOUS(e(), f());
    return m.error_code ? std::to_string(m.error_code) : trimmed(name());
  }
  files::OpenFile& state() { return e().file(f(), "test"); }
  // Cuts one slot out of the file on disk: status at byte 0, link in bytes 1 to 4, record from
  // byte 5. What the tests see is what was written, not the engine's memory.
  std::vector<uint8_t> slot(uint32_t n) {
    std::vector<uint8_t> b = file_bytes("PEOPLE.DAT");
    uint32_t at = state().slot_offset(n);
    return std::vector<uint8_t>(b.begin() + at, b.begin() + at + state().record_length);
  }
};

TEST(FileOrder, WalksLiveRecordsBothWaysAndStopsAtTheEnds) {
  People r;
  for (const char* n : {"A", "B", "C", "D", "E"}) r.add(n);
  r.remove(3);
  // ADD and GET do not set up a sequence, so the walk needs this SET.
  files::SET(r.e(), r.f());
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(r.step(true));
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "D", "E"}));
  // EOF is already true once the last live record has been read, before any NEXT has failed. A
  // loop can therefore test it ahead of each read.
  EXPECT_TRUE(files::EOF_(r.e(), r.f()));
  EXPECT_EQ(r.step(true), "33");
  seen.clear();
  // The failed NEXT has not used up the last record: PREVIOUS gives E first, not D.
  for (int i = 0; i < 4; ++i) seen.push_back(r.step(false));
  EXPECT_EQ(seen, (std::vector<std::string>{"E", "D", "B", "A"}));
  EXPECT_TRUE(files::BOF_(r.e(), r.f()));
  EXPECT_EQ(r.step(false), "33");
  // A failed PREVIOUS leaves the position: NEXT reads the first again.
  EXPECT_EQ(r.step(true), "A");
}

TEST(FileOrder, SetStartsAndPositions) {
  People r;
  for (const char* n : {"A", "B", "C", "D", "E"}) r.add(n);
  struct Case {
    // Minus one is only a mark for the form of SET without a position and is never passed on. A
    // position makes the next read return that very record in either direction. Positions outside
    // the five records are brought to the nearest end, so after SET 9 both NEXT and PREVIOUS read
    // E.
    int32_t at;  // -1: SET(file)
    bool forward;
    const char* read;
  } cases[] = {{-1, false, "E"}, {-1, true, "A"}, {3, true, "C"}, {3, false, "C"},
               {0, true, "A"},   {9, false, "E"}, {9, true, "E"}};
  for (const Case& c : cases) {
    if (c.at < 0)
      files::SET(r.e(), r.f());
    else
      files::SET(r.e(), r.f(), r.num(c.at));
    EXPECT_EQ(r.step(c.forward), c.read) << "SET " << c.at << (c.forward ? " NEXT" : " PREVIOUS");
  }
  // The flags follow the requested position, not what can still be read: EOF is true after SET 9
  // although a NEXT would return E.
  files::SET(r.e(), r.f(), r.num(9));
  EXPECT_TRUE(files::EOF_(r.e(), r.f()));
  files::SET(r.e(), r.f(), r.num(0));
  EXPECT_TRUE(files::BOF_(r.e(), r.f()));
}

TEST(FileOrder, NextWithoutSetOrOnEmptyFileIsNotAvailable) {
  People r;
  files::NEXT(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, values::kRecordNotAvailable);
  r.add("A");
  // One live record exists now, so the error comes from the missing SET and not from an empty
  // file.
  files::NEXT(r.e(), r.f());  // no SET yet
  EXPECT_EQ(r.m.error_code, values::kRecordNotAvailable);
  // The slot remains but no live record does, and then both ends are true at once.
  r.remove(1);
  files::SET(r.e(), r.f());
  EXPECT_TRUE(files::EOF_(r.e(), r.f()));
  EXPECT_TRUE(files::BOF_(r.e(), r.f()));
  EXPECT_EQ(r.step(true), "33");
}

TEST(FileOrder, SkipMovesOverLiveRecordsWithoutReading) {
  People r;
  for (const char* n : {"A", "B", "C", "D", "E"}) r.add(n);
  r.remove(2);
  files::SET(r.e(), r.f());
  // Record 2 is deleted, so the live ones are 1, 3, 4 and 5. The skip of two ends on 3, and NEXT
  // goes on to D in record 4.
  files::SKIP(r.e(), r.f(), r.num(2));  // from unpositioned: 1 counts, then 3
  EXPECT_EQ(r.step(true), "D");
  EXPECT_EQ(r.step(true), "E");
  // The position is on 5, so one step back is 4 and the following NEXT reads 5 again.
  files::SKIP(r.e(), r.f(), r.num(-1));
  EXPECT_EQ(r.step(true), "E");  // SKIP -1 then NEXT reads the old position again
  files::SKIP(r.e(), r.f(), r.num(-10));  // past the start: at the lowest, unpositioned
  EXPECT_TRUE(files::BOF_(r.e(), r.f()));
  files::SKIP(r.e(), r.f(), r.num(10));
  EXPECT_TRUE(files::EOF_(r.e(), r.f()));
  // The last step left E in the buffer. A skip of zero must not read a record over it.
  std::string before = r.text(r.name());
  files::SKIP(r.e(), r.f(), r.num(0));
  EXPECT_EQ(r.text(r.name()), before);
  // Backward from unpositioned: start at the highest live record, then step.
  files::SET(r.e(), r.f());
  // The two directions count differently from an unpositioned start. Going forward, arriving at
  // the lowest record uses up one step; going backward, record 5 is the starting point and the
  // single step leads to 4. That is why NEXT finds E.
  files::SKIP(r.e(), r.f(), r.num(-1));  // at D
  EXPECT_EQ(r.step(true), "E");
}

TEST(FileOrder, GetByRecordNumberLeavesTheSequence) {
  People r;
  for (const char* n : {"A", "B", "C"}) r.add(n);
  r.remove(2);
  files::SET(r.e(), r.f());
  EXPECT_EQ(r.step(true), "A");
  // The four ways to miss: zero, a deleted slot, one past the last slot, and a negative number.
  // Each gives the same code and resets POINTER to 0.
  for (int32_t bad : {0, 2, 4, -1}) {
    files::GET(r.e(), r.f(), r.num(bad));
    EXPECT_EQ(r.m.error_code, values::kRecordNotFound) << bad;
    EXPECT_EQ(files::POINTER(r.e(), r.f()), 0);
  }
  files::GET(r.e(), r.f(), r.num(3));
  EXPECT_EQ(r.trimmed(r.name()), "C");
  EXPECT_EQ(files::POINTER(r.e(), r.f()), 3);
  // Had the GET moved the sequence to record 3, this NEXT would have run off the end with 33.
  EXPECT_EQ(r.step(true), "C");  // the sequence went on from A
}

// The status byte collects bits over a slot's life: 0x01 from ADD, 0x04 once PUT has rewritten it,
// 0x10 when deleted. A record put and then deleted shows 0x15, one deleted straight after ADD
// 0x11.
TEST(FileOrder, StatusBytesAndLinksOfAddPutDelete) {
  People r;
  r.add("A");
  r.add("B");
  EXPECT_EQ(r.slot(1)[0], 0x01);
  files::GET(r.e(), r.f(), r.num(1));
  files::PUT(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  // A second PUT without a GET works because the first leaves the record in the buffer, and the
  // bit it sets again makes no difference.
  files::PUT(r.e(), r.f());
  EXPECT_EQ(r.slot(1)[0], 0x05);
  files::DELETE(r.e(), r.f());
  EXPECT_EQ(r.slot(1)[0], 0x15);
  r.remove(2);
  EXPECT_EQ(r.slot(2)[0], 0x11);
  std::vector<uint8_t> deleted = r.slot(2);
  EXPECT_EQ(deleted[5], 'B');  // a deleted slot keeps its record bytes
  // A reused slot gets link 0 in a file without memo.
  r.add("C");
  // Slot 2 was deleted after slot 1 and so linked to it. Reuse must clear that link, and the
  // status starts over at 0x01 without the deleted bit.
  EXPECT_EQ(get_u32(r.slot(2).data() + 1), 0u);
  EXPECT_EQ(r.slot(2)[0], 0x01);
}

TEST(FileOrder, PutAndDeleteNeedALiveRecordInTheBuffer) {
  People r;
  r.add("A");
  r.add("B");
  r.remove(1);
  // The buffer still has the text of the deleted record, and record 2 is alive, yet neither
  // counts: the statement needs the buffer to stand for a live record.
  files::PUT(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, values::kRecordNotAvailable);
  files::DELETE(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, values::kRecordNotAvailable);
  files::GET(r.e(), r.f(), r.num(1));  // deleted: 35 and nothing in the buffer
  EXPECT_EQ(r.m.error_code, values::kRecordNotFound);
  files::PUT(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, values::kRecordNotAvailable);
}

TEST(FileOrder, FreeChainAndLiveBoundsAfterDeletes) {
  People r;
  for (int i = 1; i <= 10; ++i) r.add("R" + std::to_string(i));
  r.remove(5);
  // Each deletion puts its slot at the front of the chain and links it to the former head. After
  // 5, 7 and 3 the chain runs 3, 7, 5.
  uint32_t head_before = r.state().free_head;
  r.remove(7);
  r.remove(3);
  EXPECT_EQ(r.state().free_head, 3u);
  EXPECT_EQ(get_u32(r.slot(3).data() + 1), 7u);
  EXPECT_EQ(get_u32(r.slot(7).data() + 1), head_before);
  std::vector<uint8_t> header = file_bytes("PEOPLE.DAT");
  // The free head is stored at 33 and the number of deleted slots at 9; both happen to be 3 here.
  // RECORDS is the difference, 10 slots less 3 deleted.
  EXPECT_EQ(get_u32(&header[33]), 3u);
  EXPECT_EQ(get_u32(&header[9]), 3u);
  EXPECT_EQ(files::RECORDS(r.e(), r.f()), 7);
  // The most recently deleted slot is reused first.
  r.add("NEW");
  EXPECT_EQ(files::POINTER(r.e(), r.f()), 3);
  // These are the eight live records, with 3 last because NEW took that slot again.
  for (int32_t n : {1, 2, 4, 6, 8, 9, 10, 3}) r.remove(n);
  EXPECT_EQ(r.state().highest, 0u);
  EXPECT_EQ(r.state().lowest, 0u);
  // The state's count is of slots and does not fall with deletions, unlike the RECORDS statement.
  // With nothing alive, both live bounds go to 0, in memory and in the header at 25 and 29.
  EXPECT_EQ(r.state().records, 10u);
  header = file_bytes("PEOPLE.DAT");
  EXPECT_EQ(get_u32(&header[25]), 0u);
  EXPECT_EQ(get_u32(&header[29]), 0u);
}

// The head of the free chain cut off inside its prefix: the link cannot be
// read, and ADD does not take a made-up one.
TEST(FileOrder, FreeChainHeadCutInItsPrefixIsInvalid) {
  People r;
  for (const char* n : {"A", "B"}) r.add(n);
  r.remove(2);
  // Keeps the status byte and two of the four link bytes, so a short read here could yield a
  // plausible but false slot number.
  const uint32_t cut = r.state().slot_offset(2) + 3;
  // Damage from outside happens while the file is closed: while the engine
  // holds it open for writing, nobody else writes it (the lock sees to that).
  files::CLOSE(r.e(), r.f());
  std::vector<uint8_t> b = file_bytes("PEOPLE.DAT");
  b.resize(cut);
  write_bytes("PEOPLE.DAT", b);
  try {
    // The file is closed, so ADD first opens it by itself before it turns to the free chain.
    r.add("C");
    FAIL() << "ADD took a slot whose link it could not read";
  } catch (const FilesFatal& x) {
    EXPECT_EQ(x.code, values::kInvalidDataFile);
  }
}

TEST(FileOrder, WithoutReclaimEveryAddAppends) {
  People r(files::kCreate);
  for (const char* n : {"A", "B", "C"}) r.add(n);
  r.remove(2);
  r.add("D");
  // Slot 2 is free, but without the reclaim attribute the new record goes to slot 4.
  EXPECT_EQ(files::POINTER(r.e(), r.f()), 4);
  EXPECT_EQ(r.state().free_head, 2u);  // the chain is still kept
}

TEST(FileOrder, DeletingTheEdgesMovesTheLiveBoundsAndFlags) {
  People r;
  for (const char* n : {"A", "B", "C", "D"}) r.add(n);
  r.remove(3);
  files::SET(r.e(), r.f());
  files::PREVIOUS(r.e(), r.f());  // D, record 4
  files::DELETE(r.e(), r.f());
  // The bound moves from 4 to the next live record below, passing over slot 3, which was deleted
  // earlier. EOF holds at once, since nothing alive lies above the position.
  EXPECT_EQ(r.state().highest, 2u);
  EXPECT_TRUE(files::EOF_(r.e(), r.f()));
  files::SET(r.e(), r.f());
  files::NEXT(r.e(), r.f());  // A
  files::DELETE(r.e(), r.f());
  // Record 2 is now the only live one, so both bounds are 2.
  EXPECT_EQ(r.state().lowest, 2u);
  EXPECT_TRUE(files::BOF_(r.e(), r.f()));
}

TEST(FileOrder, ClosedFileBehaviour) {
  People r;
  r.add("A");
  files::CLOSE(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  files::CLOSE(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, values::kFileNotOpen);
  // These four act on a current record or position, which a closed file does not have. They report
  // that and do not open the file.
  for (auto statement : {files::NEXT, files::PREVIOUS, files::PUT, files::DELETE}) {
    statement(r.e(), r.f());
    EXPECT_EQ(r.m.error_code, values::kRecordNotAvailable);
  }
  // SKIP differs from the four above: it gives no error, but it does not open the file either.
  files::SKIP(r.e(), r.f(), r.num(1));
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_FALSE(r.state().is_open());
  EXPECT_TRUE(files::EOF_(r.e(), r.f()));
  EXPECT_TRUE(files::BOF_(r.e(), r.f()));
  EXPECT_EQ(files::POINTER(r.e(), r.f()), 0);
  // RECORDS, GET, SET, ADD and DUPLICATE open the file themselves.
  EXPECT_EQ(files::RECORDS(r.e(), r.f()), 1);
  EXPECT_TRUE(r.state().is_open());
  files::CLOSE(r.e(), r.f());
  files::GET(r.e(), r.f(), r.num(1));
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_EQ(r.trimmed(r.name()), "A");
  // The GET above opened the file, and an explicit OPEN sees no difference between that and an
  // earlier OPEN.
  files::OPEN(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, values::kFileAlreadyOpen);
}

TEST(FileOrder, ImplicitOpeningFailureIsFatal) {
  People r;
  files::CLOSE(r.e(), r.f());
  std::filesystem::remove("PEOPLE.DAT");
  // The same missing file is an ordinary returned code for an explicit OPEN, which the program can
  // handle, but a thrown fatal error when ADD has to open it.
  files::OPEN(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, values::kFileNotFound);
  try {
    files::ADD(r.e(), r.f());
    FAIL() << "ADD opened a missing file";
  } catch (const FilesFatal& f) {
    EXPECT_EQ(f.code, values::kFileNotFound);
  }
}

// A declaration never opened before: the fatal message names the file.
TEST(FileOrder, ImplicitOpeningOfAMissingFileNamesIt) {
  FilesRig r;
  FileDeclaration d = files::declare_file(r.g, "GONE.DAT", "GON").attributes(files::kCreate).text("GON:X", 4).done();
  r.finish();
  try {
    files::RECORDS(r.e(), d.file);
    FAIL() << "RECORDS opened a missing file";
  } catch (const FilesFatal& f) {
    EXPECT_EQ(f.code, values::kFileNotFound);
    // The detail is the full path in the current directory, not the name as declared.
    EXPECT_EQ(f.detail, (std::filesystem::current_path() / "GONE.DAT").string());
  }
}

TEST(FileOrder, ReopenedFileKeepsItsRecordsAndCounters) {
  People r;
  for (const char* n : {"A", "B", "C"}) r.add(n);
  r.remove(2);
  files::CLOSE(r.e(), r.f());
  files::OPEN(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  // The counters come back from the header: three slots less one deleted. The free head survives
  // too, so a later ADD can still find slot 2.
  EXPECT_EQ(files::RECORDS(r.e(), r.f()), 2);
  EXPECT_EQ(r.state().free_head, 2u);
  files::SET(r.e(), r.f());
  EXPECT_EQ(r.step(true), "A");
  EXPECT_EQ(r.step(true), "C");
}

}  // namespace
}  // namespace kestrel::test

namespace kestrel::test {
namespace {

TEST(FileEngine, EndOfProgramClosesEveryFileAndTheTableNamesThem) {
  FilesRig r;
  files::FileDeclaration d = files::declare_file(r.g, "ENDS.DAT", "END")
                                 .attributes(files::kCreate | files::kMemo)
                                 .memo_label("NOTES")
                                 .text("END:NAME", 4)
                                 .memo("NOTES", 10)
                                 .key("END:NAME_KEY", files::kKeyNoCase, {"END:NAME"})
                                 .done();
  // Variables have to be declared before finish(), so the operand for the wrong-type check at the
  // end is made here.
  values::OperandNumber text = r.g.text_var(4);
  r.finish();
  files::CREATE(r.e(), d.file);
  ASSERT_EQ(r.m.error_code, 0);
  std::vector<std::string> names = r.m.open_file_names();
  // One entry for each file on disk, in the order data, memo, key.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_NE(names[0].find("ENDS.DAT"), std::string::npos);
  EXPECT_NE(names[1].find("ENDS.MEM"), std::string::npos);
  EXPECT_NE(names[2].find("ENDS.K01"), std::string::npos);
  // No CLOSE was run; the hooks alone must close all three files and empty the table.
  r.m.run_end_hooks();
  EXPECT_TRUE(r.m.open_file_names().empty());
  EXPECT_FALSE(r.e().file(d.file, "test").is_open());
  // An operand that is no file declaration is fatal 47 with the statement.
  try {
    files::OPEN(r.e(), text);
    FAIL() << "OPEN of a text variable";
  } catch (const FilesFatal& x) {
    EXPECT_EQ(x.code, values::kInvalidRecordDeclaration);
    EXPECT_EQ(x.detail, "ERROR IN OPEN");
  }
}

}  // namespace
}  // namespace kestrel::test


namespace kestrel::test {
namespace {

// A procedure that takes the file through a reference parameter reaches
// the same file and record buffer.
TEST(FileEngine, FileThroughAReferenceParameter) {
  FilesRig r;
  files::FileDeclaration d =
      files::declare_file(r.g, "REFS.DAT", "REF").attributes(files::kCreate).text("REF:NAME", 6).done();
  // The procedure record needs the module's number before the module exists. The size of the list
  // is the number the next module gets, so no other module may be added in between.
  int index = static_cast<int>(r.m.modules.size());
  values::OperandNumber proc = r.g.procedure_record("ADD_ONE", index);
  values::Module& module = r.m.add_module("ADD_ONE");
  values::DeclarationBuilder b(module, false);
  b.procedure_header(proc, 1);
  values::OperandNumber param = b.parameter(b.reference_param(values::kFileDecl));
  b.finish();
  // The body is written before finish() returns the engine. It captures this pointer by reference,
  // and the pointer is filled in before the call runs the body.
  files::FileEngine* engine = nullptr;
  module.entry = [&](values::Machine&) {
    // Both statements take the text the caller put in the buffer, so two equal records result; the
    // file has no key that could object.
    files::ADD(*engine, param);
    files::ADD(*engine, param);
  };
  engine = &r.finish();
  files::CREATE(r.e(), d.file);
  r.set_text(d.field("REF:NAME"), "BYREF");
  values::call(r.m, proc, values::kProcedureFrame, {d.file});
  // The call must restore the caller's module, or later operands would be looked up in the wrong
  // one.
  EXPECT_EQ(r.m.current.module, &r.global);
  EXPECT_EQ(files::RECORDS(r.e(), d.file), 2);
  r.m.int32_stack.push(2);
  files::GET(r.e(), d.file, values::kInt32Top);
  EXPECT_EQ(r.trimmed(d.field("REF:NAME")), "BYREF");
}

// A key passed by reference serves as the second operand of GET and SET too.
TEST(FileEngine, KeyThroughAReferenceParameter) {
  FilesRig r;
  files::FileDeclaration d = files::declare_file(r.g, "REFK.DAT", "REK")
                                 .attributes(files::kCreate)
                                 .text("REK:NAME", 6)
                                 .key("REK:NAME_KEY", 0, {"REK:NAME"})
                                 .done();
  int index = static_cast<int>(r.m.modules.size());
  values::OperandNumber proc = r.g.procedure_record("FIND", index);
  values::Module& module = r.m.add_module("FIND");
  values::DeclarationBuilder b(module, false);
  b.procedure_header(proc, 1);
  values::OperandNumber param = b.parameter(b.reference_param(values::kKeyDecl));
  b.finish();
  files::FileEngine* engine = nullptr;
  std::vector<int> codes;
  module.entry = [&](values::Machine& m) {
    files::GET(*engine, d.file, param);
    // The code is saved after each read, as the next statement would overwrite it.
    codes.push_back(m.error_code);
    files::SET(*engine, d.file, param);
    files::NEXT(*engine, d.file);
    codes.push_back(m.error_code);
  };
  engine = &r.finish();
  files::CREATE(r.e(), d.file);
  for (const char* n : {"AA", "BB", "CC"}) {
    r.set_text(d.field("REK:NAME"), n);
    files::ADD(r.e(), d.file);
  }
  // The last ADD left CC in the buffer, so the value to look for has to be set again. SET through
  // the key starts from that value: the NEXT after it reads record 2, where a start at the lowest
  // key would give AA in record 1.
  r.set_text(d.field("REK:NAME"), "BB");
  values::call(r.m, proc, values::kProcedureFrame, {d.key("REK:NAME_KEY")});
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  EXPECT_EQ(files::POINTER(r.e(), d.file), 2);
}

}  // namespace
}  // namespace kestrel::test
