// The memory-table statements on a machine: a table of three members
// (a 10-character name, an Int16 number and a 4-character note) in the
// global module, driven through the statements as procedure code calls
// them.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/tables/table_control.h"
#include "runtime/tables/table_declaration.h"
#include "runtime/tables/table_engine.h"
#include "runtime/tables/table_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/calls.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"
#include "runtime/values/resolve.h"
#include "tests/support/test_platform.h"

namespace kestrel::tables {
namespace {

using values::OperandNumber;

// Thrown by the rig's fatal_hook, so that a test can catch an internal error and check its code.
struct Fatal {
  int code;
  std::string detail;
};

// A machine with one global module. Construction only declares the operands; finish() closes the
// declarations and installs the engine, so a test can still declare more through g in between, as
// the FILL test does with its procedure record.
struct TableRig {
  test::TestPlatform tp;
  values::Machine m{tp.platform()};
  values::Module& global = m.add_module("GLOBAL");
  values::DeclarationBuilder g{global, true};
  OperandNumber ROWS, NAME, NUMBER, NOTE, OTHER, POSITION;

  TableRig() {
    m.fatal_hook = [](int code, const std::string& detail) { throw Fatal{code, detail}; };
    // What is declared between this line and rows.end() becomes a member of the table. OTHER and
    // POSITION come after it and lie outside, which makes OTHER usable as a non-member.
    TableDeclaration rows(g, global);
    NAME = g.text_var(10);
    NUMBER = g.int16_var();
    NOTE = g.text_var(4);
    ROWS = rows.end();
    OTHER = g.text_var(10);
    POSITION = g.int32_var();
  }
  // The declarations must be finished before any statement runs. The engine returned here is the
  // one to pass to every statement of the test.
  TableEngine& finish() {
    g.finish();
    m.current.module = &global;
    return install_table_engine(m);
  }

  void set_text(OperandNumber op, const std::string& text) {
    values::OperandDesc src = values::held_text(text);
    values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
    values::assign_desc(m, src, dst);
  }
  // Fills the table's buffer only; no entry changes until a statement such as TABLEADD or TABLEPUT
  // follows. Leaving out the note clears the one from an earlier get or set.
  void set(const std::string& name, int16_t number, const std::string& note = "") {
    set_text(NAME, name);
    values::assign_literal(m, number, NUMBER);
    set_text(NOTE, note);
  }
  // Cuts the blanks that pad the name to 10 characters. For an all-blank name find_last_not_of
  // gives npos, and adding 1 wraps it to 0, so the result is empty.
  std::string name() {
    std::string s = values::text_value(m, NAME);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  int number() { return values::int32_value(m, NUMBER); }
  std::string buffer() { return values::text_value(m, ROWS); }
  // Every call overwrites the same POSITION variable, so the operand is good for one statement at
  // a time. The value passes through int16_t, so positions above 32767 cannot be given this way.
  OperandNumber at(int32_t p) {
    values::assign_literal(m, static_cast<int16_t>(p), POSITION);
    return POSITION;
  }
  int32_t pop() { return m.int32_stack.pop(); }
  // The low 15 bits of the operand number index the module's declarations, and the 24-bit offset
  // stored in the table's declaration leads to its control block in the module's data. This lets
  // tests look at the state without running a statement.
  uint8_t* control_bytes() {
    const uint8_t* decl = &global.decls[static_cast<uint16_t>(ROWS) & 0x7FFF];
    return &global.data[values::get_offset24(decl + kTableDeclControl)];
  }
  TableControl control() { return TableControl(control_bytes()); }
};

// GoogleTest builds a new fixture for each test, so each starts with a table never used. r must
// stay declared before e, whose initializer calls r.finish().
class Tables : public ::testing::Test {
 protected:
  TableRig r;
  TableEngine& e = r.finish();

  // Adds an entry with an empty note, at the end when no operand is given. A failed assertion
  // leaves only this helper, not the test that called it.
  void add(const std::string& name, int16_t number, OperandNumber where = kNoOperand) {
    r.set(name, number);
    TABLEADD(e, r.ROWS, where);
    ASSERT_EQ(r.m.error_code, 0);
  }
  // The statement leaves its result on the int32 stack, so it has to be popped here or it would
  // stay there for the next reader. On a never-used table this call also creates the list.
  int32_t count() {
    TABLECOUNT(e, r.ROWS);
    return r.pop();
  }
  int32_t position() {
    TABLEPOSITION(e, r.ROWS);
    return r.pop();
  }
  // The names of all entries, in order; the buffer and the control block
  // are left as found, so a peek does not change the table's state.
  std::vector<std::string> names() {
    // The gets below overwrite the buffer and move the current entry, hence both copies, taken
    // before the first statement. The machine's error_code is not put back, so a test must check
    // it before asking for the names.
    const std::string saved = r.buffer();
    uint8_t control[kTableControlSize];
    std::memcpy(control, r.control_bytes(), kTableControlSize);
    std::vector<std::string> out;
    const int32_t n = count();
    for (int32_t p = 1; p <= n; ++p) {
      TABLEGET(e, r.ROWS, r.at(p));
      out.push_back(r.name());
    }
    r.set_text(r.ROWS, saved);
    std::memcpy(r.control_bytes(), control, kTableControlSize);
    return out;
  }
  // Numbers the entries from 1 in the order added, so after a sort the number still tells where an
  // entry came from.
  void fill(const std::vector<std::string>& list) {
    int16_t n = 0;
    for (const auto& name : list) add(name, ++n);
  }
};

using Names = std::vector<std::string>;

TEST_F(Tables, ANeverUsedTableCountsNoEntriesAndGetsItsList) {
  EXPECT_EQ(r.control().list(), kNoList);
  EXPECT_EQ(count(), 0);
  EXPECT_NE(r.control().list(), kNoList);
  EXPECT_EQ(r.control().state(), TableState::Empty);
  EXPECT_EQ(position(), 0);
}

TEST_F(Tables, AddPlacesByPositionAndAppendsOutsideTheList) {
  // The cases build on each other: each adds to the list the one before it left. E at 3 pushes C,
  // then third, to fourth place, while D at 8 is beyond a list of three and goes to the end.
  struct Case {
    const char* name;
    int32_t where;  // 0 and above: a position operand; -1 none
    Names after;
    int32_t position;
  } cases[] = {
      {"A", -1, {"A"}, 1},
      {"B", 1, {"B", "A"}, 1},
      {"C", 0, {"B", "A", "C"}, 3},
      {"D", 8, {"B", "A", "C", "D"}, 4},
      {"E", 3, {"B", "A", "E", "C", "D"}, 3},
      {"F", 5, {"B", "A", "E", "C", "F", "D"}, 5},
  };
  for (const Case& c : cases) {
    // POSITION lies outside the table, so add() can fill the buffer after at() has set it without
    // disturbing the position.
    add(c.name, 0, c.where < 0 ? kNoOperand : r.at(c.where));
    EXPECT_EQ(position(), c.position) << c.name;
    EXPECT_EQ(r.control().state(), TableState::Added);
    EXPECT_EQ(names(), c.after) << c.name;
  }
}

TEST_F(Tables, AddAtPositionOneOnAnEmptyTableAddsTheFirstEntry) {
  add("ONLY", 7, r.at(1));
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(position(), 1);
}

TEST_F(Tables, GetByPositionOutsideTheListKeepsTheBufferAndMakesEntryOneCurrent) {
  for (int i = 1; i <= 13; ++i) add("ROW" + std::to_string(i), static_cast<int16_t>(i));
  r.set("MINE", 99, "KEEP");
  const std::string before = r.buffer();
  // 14 is one past the last entry, 0 and -3 lie before the first.
  for (int32_t p : {14, 0, -3}) {
    TABLEGET(e, r.ROWS, r.at(p));
    EXPECT_EQ(r.m.error_code, 30) << p;
    EXPECT_EQ(r.buffer(), before) << p;
    EXPECT_EQ(position(), 1) << p;
    EXPECT_EQ(r.control().state(), TableState::GetFailed);
    // Entry 1 is current, yet the delete is refused with 31: the state after a failed get decides,
    // not the position.
    TABLEDELETE(e, r.ROWS);
    EXPECT_EQ(r.m.error_code, 31);
    EXPECT_EQ(count(), 13);
  }
  TABLEGET(e, r.ROWS, r.at(13));
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_EQ(r.name(), "ROW13");
  EXPECT_EQ(r.number(), 13);
}

TEST_F(Tables, GetByPositionOnAnEmptyTableReadsPositionOneWithNoEntry) {
  // Unlike a get by key on an empty table, which gives 31 and position 0, this gives 30 and
  // position 1. The put that follows is still refused.
  TABLEGET(e, r.ROWS, r.at(1));
  EXPECT_EQ(r.m.error_code, 30);
  EXPECT_EQ(position(), 1);
  TABLEPUT(e, r.ROWS);
  EXPECT_EQ(r.m.error_code, 31);
  EXPECT_EQ(count(), 0);
}

TEST_F(Tables, PutAndDeleteFollowTheStateOfTheLastStatement) {
  // Each step: the statement, the error it sets, the names afterwards.
  fill({"A", "B", "C"});
  enum Op { Get2, Put, Delete, Add, Sort, Free };
  // All steps run on one table, so each depends on the state left by the one before it, and moving
  // or inserting a step changes what the later ones expect.
  struct Step {
    Op op;
    int error;
    Names after;
    int32_t position;
  } steps[] = {
      {Get2, 0, {"A", "B", "C"}, 2},
      {Put, 0, {"A", "X", "C"}, 2},      // the buffer, renamed X, replaces entry 2
      {Put, 0, {"A", "X", "C"}, 2},      // put after put is allowed
      {Delete, 31, {"A", "X", "C"}, 0},  // not after a put
      {Put, 31, {"A", "X", "C"}, 0},     // nor after a delete
      {Get2, 0, {"A", "X", "C"}, 2},
      {Delete, 0, {"A", "C"}, 0},
      {Delete, 31, {"A", "C"}, 0},
      {Add, 0, {"A", "C", "X"}, 3},
      {Delete, 0, {"A", "C"}, 0},
      {Sort, 0, {"A", "C"}, 0},
      {Put, 31, {"A", "C"}, 0},
      {Delete, 31, {"A", "C"}, 0},
      {Free, 0, {}, 0},
  };
  for (const Step& s : steps) {
    switch (s.op) {
      // Renaming the buffer after the get gives the next put or add something visible to write:
      // the put turns B into X, and the later add appends X.
      case Get2: TABLEGET(e, r.ROWS, r.at(2)); r.set("X", 0); break;
      case Put: TABLEPUT(e, r.ROWS); break;
      case Delete: TABLEDELETE(e, r.ROWS); break;
      case Add: TABLEADD(e, r.ROWS); break;
      case Sort: TABLESORT(e, r.ROWS, r.NAME); break;
      case Free: TABLEFREE(e, r.ROWS); break;
    }
    // The error and the position are read first, because position() and names() run statements of
    // their own. names() restores the control block, so the next step sees the state its
    // predecessor left.
    const int error = r.m.error_code;
    const int32_t at = position();
    EXPECT_EQ(error, s.error) << "step " << (&s - steps);
    EXPECT_EQ(at, s.position) << "step " << (&s - steps);
    EXPECT_EQ(names(), s.after) << "step " << (&s - steps);
  }
  EXPECT_EQ(r.control().state(), TableState::Empty);
}

TEST_F(Tables, StatesRecordTheLastOutcome) {
  fill({"A"});
  EXPECT_EQ(r.control().state(), TableState::Added);
  TABLEGET(e, r.ROWS, r.at(1));
  EXPECT_EQ(r.control().state(), TableState::Got);
  TABLEPUT(e, r.ROWS);
  EXPECT_EQ(r.control().state(), TableState::Put);
  TABLEGET(e, r.ROWS, r.at(5));
  EXPECT_EQ(r.control().state(), TableState::GetFailed);
  // This delete follows a failed get, so nothing is removed, but the state still becomes Deleted:
  // it names the last statement even when that was refused.
  TABLEDELETE(e, r.ROWS);
  EXPECT_EQ(r.control().state(), TableState::Deleted);
  TABLESORT(e, r.ROWS, r.ROWS);
  EXPECT_EQ(r.control().state(), TableState::Sorted);
  TABLECOUNT(e, r.ROWS);
  r.pop();
  EXPECT_EQ(r.control().state(), TableState::Sorted);
}

TEST_F(Tables, GetByKeyFindsTheFirstEqualOrTheNextGreaterKey) {
  fill({"TAYLOR", "SMITH", "JONES", "SMITH"});
  TABLESORT(e, r.ROWS, r.NAME);
  ASSERT_EQ(names(), (Names{"JONES", "SMITH", "SMITH", "TAYLOR"}));
  // Three outcomes: 0 for an equal key, 30 when only a greater key exists, which becomes current,
  // and 31 when there is none, with position 0. SNOW falls between SMITH and TAYLOR, so TAYLOR at
  // 4 is current.
  struct Case {
    const char* wanted;
    int error;
    int32_t position;
    const char* buffer_name;  // after the statement
    int number;
  } cases[] = {
      {"SMITH", 0, 2, "SMITH", 2},  // the first SMITH added, number 2, sorts first
      {"SNOW", 30, 4, "SNOW", 0},   // buffer unchanged; TAYLOR current
      {"ZED", 31, 0, "ZED", 0},
      {"ALLEN", 30, 1, "ALLEN", 0},
      {"JONES", 0, 1, "JONES", 3},
      {"TAYLOR", 0, 4, "TAYLOR", 1},
  };
  for (const Case& c : cases) {
    // The name in the buffer is the key searched for. Number 0 belongs to no entry, so finding it
    // afterwards proves that a miss left the buffer alone.
    r.set(c.wanted, 0);
    TABLEGET(e, r.ROWS, r.NAME);
    EXPECT_EQ(r.m.error_code, c.error) << c.wanted;
    EXPECT_EQ(position(), c.position) << c.wanted;
    EXPECT_EQ(r.name(), c.buffer_name) << c.wanted;
    EXPECT_EQ(r.number(), c.number) << c.wanted;
    EXPECT_EQ(r.control().state(), c.error == 0 ? TableState::Got : TableState::GetFailed);
  }
  // After "not found" with a greater key the entry found is current, but
  // the state refuses a put.
  r.set("SNOW", 0);
  TABLEGET(e, r.ROWS, r.NAME);
  TABLEPUT(e, r.ROWS);
  EXPECT_EQ(r.m.error_code, 31);
  EXPECT_EQ(names(), (Names{"JONES", "SMITH", "SMITH", "TAYLOR"}));
}

TEST_F(Tables, GetByKeyOnAnEmptyTableIsNotAvailable) {
  r.set("ANY", 0);
  TABLEGET(e, r.ROWS, r.NAME);
  EXPECT_EQ(r.m.error_code, 31);
  EXPECT_EQ(position(), 0);
}

TEST_F(Tables, KeyedAddKeepsTheOrderAndGoesAfterEqualKeys) {
  for (const char* name : {"M", "C", "X", "C", "A", "M", "Z", "C"}) {
    // The entry's number is its place in the order of adding: the three C's come second, fourth
    // and eighth.
    r.set(name, static_cast<int16_t>(count() + 1));
    TABLEADD(e, r.ROWS, r.NAME);
    ASSERT_EQ(r.m.error_code, 0);
  }
  EXPECT_EQ(names(), (Names{"A", "C", "C", "C", "M", "M", "X", "Z"}));
  std::vector<int> numbers;
  for (int p = 2; p <= 4; ++p) {
    TABLEGET(e, r.ROWS, r.at(p));
    numbers.push_back(r.number());
  }
  EXPECT_EQ(numbers, (std::vector<int>{2, 4, 8}));  // in the order they were added
  // The position of a keyed add is counted after the insertion.
  r.set("D", 0);
  TABLEADD(e, r.ROWS, r.NAME);
  // D goes behind A and three C's, so it is fifth.
  EXPECT_EQ(position(), 5);
}

TEST_F(Tables, NumericKeysCompareAsSignedNumbers) {
  // Compared as bytes, -1 would come last, since both its bytes are 0xFF. The name is the same
  // throughout and cannot influence the order.
  for (int16_t n : {5, -300, 0, 32767, -1, 256}) {
    r.set("N", n);
    TABLEADD(e, r.ROWS, r.NUMBER);
  }
  std::vector<int> order;
  for (int p = 1; p <= 6; ++p) {
    TABLEGET(e, r.ROWS, r.at(p));
    order.push_back(r.number());
  }
  EXPECT_EQ(order, (std::vector<int>{-300, -1, 0, 5, 256, 32767}));
  // No entry has 6; the next greater is 256, the fifth in order.
  r.set("", 6);
  TABLEGET(e, r.ROWS, r.NUMBER);
  EXPECT_EQ(r.m.error_code, 30);
  EXPECT_EQ(position(), 5);
}

TEST_F(Tables, SortIsStableAndOrdersByTheKeyMember) {
  // Names in an order, numbers saying where each came from.
  const Names start = {"D", "B", "A", "B", "C", "A", "B"};
  fill(start);
  TABLESORT(e, r.ROWS, r.NAME);
  EXPECT_EQ(r.m.error_code, 0);
  std::vector<int> from;
  for (int p = 1; p <= 7; ++p) {
    TABLEGET(e, r.ROWS, r.at(p));
    from.push_back(r.number());
  }
  // The A's were added third and sixth, the B's second, fourth and seventh, then C fifth and D
  // first.
  EXPECT_EQ(from, (std::vector<int>{3, 6, 2, 4, 7, 5, 1}));
  // Sorting again by the number restores the first order.
  TABLESORT(e, r.ROWS, r.NUMBER);
  EXPECT_EQ(names(), start);
}

TEST_F(Tables, TheWholeTableAsKeyComparesEntriesAsTexts) {
  // The two B's have equal names, so the bytes of the number decide between them and 1 comes
  // before 2.
  add("B", 2);
  add("B", 1);
  add("A", 9);
  TABLESORT(e, r.ROWS, r.ROWS);
  std::vector<int> numbers;
  for (int p = 1; p <= 3; ++p) {
    TABLEGET(e, r.ROWS, r.at(p));
    numbers.push_back(r.number());
  }
  EXPECT_EQ(numbers, (std::vector<int>{9, 1, 2}));
}

TEST_F(Tables, AnEntryReadsBackExactlyWithItsTrailingBlanks) {
  // Everything after "AB" in this entry is a blank, the number included, so dropping trailing
  // blanks reaches past the note into the number. The get must fill all of it in again.
  r.set("AB", 0x2020, "  ");  // a number whose bytes are blanks, a blank note
  const std::string entry = r.buffer();
  TABLEADD(e, r.ROWS);
  const size_t held = e.held_bytes();
  // Overwrites every member, so that the old buffer cannot pass for the entry read back.
  r.set("OTHER", 1, "XYZW");
  TABLEGET(e, r.ROWS, r.at(1));
  EXPECT_EQ(r.buffer(), entry);
  EXPECT_EQ(r.number(), 0x2020);
  // A longer entry holds more bytes: trailing blanks are not stored.
  r.set("ABCDEFGHIJ", 1, "XYZW");
  TABLEADD(e, r.ROWS);
  EXPECT_EQ(e.held_bytes() - held, 16u + 4u);  // 16 bytes and the block header
}

TEST_F(Tables, PositionalReadsCostOneStepEach) {
  for (int i = 0; i < 200; ++i) add("R", static_cast<int16_t>(i));
  const uint64_t start = e.steps();
  for (int p = 1; p <= 200; ++p) TABLEGET(e, r.ROWS, r.at(p));
  // Going backwards must cost no more than going forwards: 200 gets each way make the 400 steps
  // expected. The last one reads entry 1, whose number is 0.
  for (int p = 200; p >= 1; --p) TABLEGET(e, r.ROWS, r.at(p));
  EXPECT_EQ(e.steps() - start, 400u);
  EXPECT_EQ(r.number(), 0);
}

TEST_F(Tables, PositionsComeFromAnyNumericOperand) {
  fill({"A", "B", "C"});
  // An operand on the stack is used up by the statement, which the empty stack below confirms.
  r.m.int32_stack.push(3);
  TABLEGET(e, r.ROWS, values::kInt32Top);
  EXPECT_EQ(r.name(), "C");
  EXPECT_TRUE(r.m.int32_stack.empty());
  r.set_text(r.OTHER, " 2 ");
  TABLEGET(e, r.ROWS, r.OTHER);  // a text outside the table: a position
  EXPECT_EQ(r.name(), "B");
}

TEST_F(Tables, MissingOperandsAndNonTablesAreInternalErrors) {
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"get without which", [&] { TABLEGET(e, r.ROWS, kNoOperand); }},
      {"get with -6", [&] { TABLEGET(e, r.ROWS, values::kNoOperandAlt); }},
      {"sort without key", [&] { TABLESORT(e, r.ROWS, kNoOperand); }},
      {"sort by a non-member", [&] { TABLESORT(e, r.ROWS, r.OTHER); }},
      {"count of a text", [&] { TABLECOUNT(e, r.OTHER); }},
      {"add without a table", [&] { TABLEADD(e, kNoOperand); }},
  };
  for (const Case& c : cases) {
    // The hook's exception ends the statement, so reaching the line after run() means that no
    // internal error was raised.
    try {
      c.run();
      ADD_FAILURE() << c.what;
    } catch (const Fatal& f) {
      EXPECT_EQ(f.code, 1011) << c.what;
    }
  }
}

TEST_F(Tables, WithoutMemoryNothingIsHalfDone) {
  fill({"A", "B"});
  // With the limit at exactly what is held, any statement that needs more memory fails.
  e.set_memory_limit(e.held_bytes());
  r.set("C", 3);
  TABLEGET(e, r.ROWS, r.at(2));
  // The entry stored for B ends after its number, 12 bytes, as its blank note is not kept. With
  // "NOTE" it needs all 16.
  r.set("B", 2, "NOTE");
  TABLEPUT(e, r.ROWS);  // a longer entry needs a new block
  EXPECT_EQ(r.m.error_code, 8);
  EXPECT_EQ(r.control().state(), TableState::PutFailed);
  EXPECT_EQ(position(), 0);
  e.set_memory_limit(SIZE_MAX);
  EXPECT_EQ(names(), (Names{"A", "B"}));  // the entry as it was
  e.set_memory_limit(e.held_bytes());

  TABLEGET(e, r.ROWS, r.at(2));
  r.set("Z", 2);
  TABLEPUT(e, r.ROWS);  // the same stored length: rewritten in place
  EXPECT_EQ(r.m.error_code, 0);

  TABLEGET(e, r.ROWS, r.at(1));
  TABLEADD(e, r.ROWS);
  EXPECT_EQ(r.m.error_code, 8);
  EXPECT_EQ(r.control().state(), TableState::AddFailed);
  EXPECT_EQ(position(), 1);  // the current entry stays
  EXPECT_EQ(count(), 2);

  TABLEFREE(e, r.ROWS);
  // The list is gone and no new one can be made, yet the count still pushes a 0, which must be
  // popped.
  e.set_memory_limit(0);
  TABLECOUNT(e, r.ROWS);
  EXPECT_EQ(r.m.error_code, 8);
  EXPECT_EQ(r.pop(), 0);
  EXPECT_EQ(r.control().list(), kNoList);
}

TEST_F(Tables, AListHoldsAtMost65535Entries) {
  r.set("", 0);
  // The errors of single adds are not looked at here; the check after the loop covers the last
  // one, and the count shows that none was lost.
  for (uint32_t i = 0; i < kMaxTableEntries; ++i) TABLEADD(e, r.ROWS);
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_EQ(count(), 65535);
  EXPECT_EQ(position(), 65535);
  // A refused add changes neither the count nor the current entry, even when it names another
  // position.
  TABLEADD(e, r.ROWS, r.at(1));
  EXPECT_EQ(r.m.error_code, 8);
  EXPECT_EQ(count(), 65535);
  EXPECT_EQ(position(), 65535);
}

TEST_F(Tables, FreeReleasesTheListAndTheNextStatementStartsAnew) {
  fill({"A", "B"});
  const size_t held = e.held_bytes();
  TABLEFREE(e, r.ROWS);
  EXPECT_EQ(r.control().list(), kNoList);
  EXPECT_LT(e.held_bytes(), held);
  EXPECT_EQ(count(), 0);
  add("C", 1);
  EXPECT_EQ(names(), (Names{"C"}));
}

TEST(TablesThroughParameters, ACalledProcedureWorksOnItsCallersTable) {
  TableRig r;
  OperandNumber param = kNoOperand;
  // Taken before add_module, so the procedure record in the global module carries the index that
  // FILL is about to get.
  const int index = static_cast<int>(r.m.modules.size());
  const OperandNumber fill = r.g.procedure_record("FILL", index);
  values::Module& module = r.m.add_module("FILL");
  values::DeclarationBuilder b(module, false);
  b.procedure_header(fill, 1);
  param = b.parameter(b.reference_param(values::kTableDecl));
  b.finish();
  TableEngine& e = r.finish();
  // The body captures param and e by reference and runs only within the call below, while both
  // still exist.
  module.entry = [&](values::Machine& m) {
    TABLEADD(e, param);
    TABLEADD(e, param, param);  // the table itself as key, through the parameter
    TABLECOUNT(e, param);
    values::ret(m, false);
  };
  r.set("CALLER", 4);
  values::call(r.m, fill, values::kProcedureFrame, {r.ROWS});
  // This is the count FILL left on the stack. Counting again through ROWS gives the same 2, so the
  // parameter led to the caller's own list and buffer.
  EXPECT_EQ(r.m.int32_stack.pop(), 2);
  TABLECOUNT(e, r.ROWS);
  EXPECT_EQ(r.m.int32_stack.pop(), 2);
  EXPECT_EQ(r.m.current.module, &r.global);
}

TEST(TablesCollating, TextKeysFollowTheOptionsFilesCollatingSequence) {
  TableRig r;
  // Weights that put every lower-case letter right after its capital.
  std::string options(4 + values::kLocaleSize, '\0');
  options[0] = static_cast<char>(0x86);
  options[1] = static_cast<char>(0xA7);
  // Starts from the machine's present locale block, so whatever follows the 256 weights set below
  // stays as it was.
  std::memcpy(&options[4], r.m.locale.block().data(), values::kLocaleSize);
  for (int c = 0; c < 256; ++c) options[4 + c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) {
    // A gets 65, a 66, B 67, b 68 and so on to 116 for z. Other characters keep their own byte
    // value, so some, such as '[', share a weight with a letter; the names in this test use
    // letters only.
    options[4 + c] = static_cast<char>(2 * (c - 'A') + 'A');
    options[4 + c + 32] = static_cast<char>(2 * (c - 'A') + 'A' + 1);
  }
  TableEngine& e = r.finish();
  auto sorted = [&] {
    // Each call builds the list anew, because keyed adds rely on a list already in order, and one
    // ordered by the former weights would not be.
    TABLEFREE(e, r.ROWS);
    for (const char* name : {"b", "B", "a", "C"}) {
      r.set(name, 0);
      TABLEADD(e, r.ROWS, r.NAME);
    }
    std::string order;
    for (int p = 1; p <= 4; ++p) {
      TABLEGET(e, r.ROWS, r.at(p));
      order += r.name();
    }
    return order;
  };
  EXPECT_EQ(sorted(), "BCab");  // plain bytes
  // The engine is already installed at this point, so the new weights must take effect for
  // statements that follow, not only for an engine set up later.
  ASSERT_TRUE(r.m.locale.load_options(options));
  EXPECT_EQ(sorted(), "aBbC");
}

}  // namespace
}  // namespace kestrel::tables
