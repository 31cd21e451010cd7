// A data file and a companion joined to it (one entry of one or two pieces
// per record, found by the record's number): each ADD, PUT and DELETE of a
// record and the change of its entry is one joint statement. Killed at any
// operation of a stream of them, in both write modes, and then opened again
// (the data file first, as the address book does, or the companion alone,
// as a reader of the store does), the two agree: every live record has its
// entry with its own value, no entry outlives its record, the records are
// those before or after the statement in flight, and each file's key gives
// what its file order gives. No journal is left after CLOSE. And a failed
// operation anywhere in a joint statement (a write, or a flush that drops
// its pages) leaves the pair as before it or after it once the journal is
// replayed, and a group that keeps its journal for the next OPEN refuses a
// statement on the companion alone too.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "runtime/files/journaled_files.h"
#include "runtime/values/errors.h"
#include "tests/files/crash_disk.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

constexpr int kNameLength = 30;
constexpr int kNoteLength = 300;
constexpr int kPieceLength = 500;

using Model = std::map<uint32_t, std::string>;  // record number -> value

struct Step {
  char op = 0;  // 'A', 'P', 'D'; 'C' closes both files and opens them again
  size_t pick = 0;
  std::string value;
};

std::vector<Step> make_steps(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Step> steps;
  size_t live = 0;
  for (int i = 0; i < count; ++i) {
    Step s;
    if (i % 17 == 16) {
      s.op = 'C';
      steps.push_back(s);
      continue;
    }
    const int roll = static_cast<int>(rng() % 100);
    s.op = live == 0 || roll < 50 ? 'A' : roll < 75 ? 'P' : 'D';
    s.pick = live ? rng() % live : 0;
    for (size_t n = 3 + rng() % 12; n > 0; --n) s.value += static_cast<char>('A' + rng() % 26);
    // Now and then an entry of two pieces.
    if (rng() % 3 == 0) s.value += std::string(kPieceLength, '+');
    steps.push_back(s);
    live += s.op == 'A' ? 1 : s.op == 'D' ? -1 : 0;
  }
  return steps;
}

struct Pair : FilesRig {
  files::FileDeclaration d, c;
  explicit Pair(std::unique_ptr<CrashDisk> disk, bool write_through)
      : FilesRig("", [&disk](TestPlatform&) -> std::unique_ptr<platform::FileSystem> { return std::move(disk); }) {
    d = files::declare_file(g, "BOOK.DAT", "BK")
            .attributes(files::kCreate | files::kReclaim | files::kMemo)
            .memo_label("NOTES")
            .text("BK:NAME", kNameLength)
            .memo("NOTES", kNoteLength)
            .key("BK:NAME_KEY", files::kKeyDuplicates, {"BK:NAME"})
            .done();
    c = files::declare_file(g, "BOOKSIDE.DAT", "SD")
            .attributes(files::kCreate | files::kReclaim | files::kMemo)
            .memo_label("KEPT")
            .int32("SD:ADDRESS")
            .int32("SD:PIECE")
            .memo("SD:KEPT", kPieceLength)
            .key("SD:ADDR_KEY", files::kKeyDuplicates, {"SD:ADDRESS", "SD:PIECE"})
            .done();
    finish();
    e().set_write_through(write_through);
    e().join(book(), side());
  }
  CrashDisk& disk() { return static_cast<CrashDisk&>(*own_files); }
  files::OpenFile& book() { return e().file(d.file, "test"); }
  files::OpenFile& side() { return e().file(c.file, "test"); }
  void put_int(values::OperandNumber op, int32_t v) { values::put_u32(storage(op), static_cast<uint32_t>(v)); }
  int32_t get_int(values::OperandNumber op) { return static_cast<int32_t>(values::get_u32(storage(op))); }

  bool read(uint32_t n) {
    m.int32_stack.push(static_cast<int32_t>(n));
    files::GET(e(), d.file, values::kInt32Top);
    return m.error_code == 0;
  }
  // The entry's pieces: the value cut at the memo's length.
  void add_entry(uint32_t n, const std::string& value) {
    for (size_t at = 0, piece = 1; at < value.size(); at += kPieceLength, ++piece) {
      put_int(c.field("SD:ADDRESS"), static_cast<int32_t>(n));
      put_int(c.field("SD:PIECE"), static_cast<int32_t>(piece));
      std::string text = value.substr(at, kPieceLength);
      text.resize(kPieceLength, ' ');
      std::memcpy(side().memo.buffer, text.data(), kPieceLength);
      files::ADD(e(), c.file);
      if (m.error_code != 0) return;
    }
  }
  void remove_entry(uint32_t n) {
    while (true) {
      put_int(c.field("SD:ADDRESS"), static_cast<int32_t>(n));
      put_int(c.field("SD:PIECE"), 0);
      files::SET(e(), c.key("SD:ADDR_KEY"), c.key("SD:ADDR_KEY"));
      files::NEXT(e(), c.file);
      if (m.error_code != 0 || get_int(c.field("SD:ADDRESS")) != static_cast<int32_t>(n)) break;
      files::DELETE(e(), c.file);
      if (m.error_code != 0) return;
    }
    m.error_code = 0;
  }
  void set_value(const std::string& value) {
    set_text(d.field("BK:NAME"), value.substr(0, kNameLength));
    std::string note = value.substr(0, kNoteLength);
    note.resize(kNoteLength, ' ');
    std::memcpy(book().memo.buffer, note.data(), kNoteLength);
  }
};

std::string trimmed(std::string s) {
  s.resize(s.find_last_not_of(' ') + 1);
  return s;
}

// What the stream had done when it stopped: the model after each step that
// returned, the step it stopped in.
struct StreamRun {
  bool opened = false;
  std::vector<Model> after;  // after[i]: once step i had returned
  size_t flight = 0;         // the step in flight (steps.size(): none)
  bool finished = false;
};

StreamRun run_steps(Pair& p, const std::vector<Step>& steps, const std::vector<Model>* planned) {
  StreamRun run;
  Model model;
  std::vector<uint32_t> live;
  run.flight = steps.size();
  try {
    files::CREATE(p.e(), p.d.file);
    files::CREATE(p.e(), p.c.file);
    if (p.m.error_code != 0) return run;
    run.opened = true;
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      run.flight = i;
      if (s.op == 'C') {
        files::CLOSE(p.e(), p.d.file);
        files::CLOSE(p.e(), p.c.file);
        files::OPEN(p.e(), p.d.file);
        files::OPEN(p.e(), p.c.file);
      } else {
        uint32_t n = s.op == 'A' ? 0 : live[s.pick];
        if (n && !p.read(n)) ADD_FAILURE() << "GET " << n;
        files::ONE_STATEMENT(p.e(), p.d.file, [&] {
          if (s.op != 'D') p.set_value(s.value);
          if (s.op == 'A') files::ADD(p.e(), p.d.file);
          if (s.op == 'P') files::PUT(p.e(), p.d.file);
          if (s.op == 'D') files::DELETE(p.e(), p.d.file);
          if (p.m.error_code != 0) return;
          if (s.op == 'A') n = p.book().in_buffer;
          if (s.op != 'A') p.remove_entry(n);
          if (s.op != 'D') p.add_entry(n, s.value);
        });
        if (p.m.error_code != 0) {
          ADD_FAILURE() << "step " << i << " error " << p.m.error_code;
          return run;
        }
        if (s.op == 'A') live.push_back(n);
        if (s.op == 'D') {
          model.erase(n);
          live.erase(live.begin() + static_cast<long>(s.pick));
        } else {
          model[n] = s.value;
        }
      }
      if (planned && (*planned)[i] != model) ADD_FAILURE() << "the run left the plan at step " << i;
      run.after.push_back(model);
    }
    files::CLOSE(p.e(), p.d.file);
    files::CLOSE(p.e(), p.c.file);
    run.flight = steps.size();
    run.finished = true;
  } catch (const Stopped&) {
  } catch (const FilesFatal& x) {
    ADD_FAILURE() << "fatal " << x.code << " " << x.detail;
  }
  return run;
}

// Walks a file in the order of a key (kNoOperand: file order).
template <typename Visit>
void walk(Pair& p, values::OperandNumber file, values::OperandNumber key, Visit visit) {
  if (key == values::kNoOperand) files::SET(p.e(), file);
  else files::SET(p.e(), key);
  while (true) {
    files::NEXT(p.e(), file);
    if (p.m.error_code != 0) break;
    visit();
  }
  p.m.error_code = 0;
}

// Opens what the kill left and checks that the two files agree with each
// other and with the run.
void verify(std::unique_ptr<CrashDisk> image, const StreamRun& run, const Model& before, const Model* after,
            bool companion_first, const std::string& where) {
  // A CREATE cut short is another test's matter.
  if (!run.opened) return;
  Pair p(std::move(image), true);
  try {
    if (companion_first) {
      files::OPEN(p.e(), p.c.file);
      ASSERT_EQ(p.m.error_code, 0) << where << ": the companion alone";
    }
    files::OPEN(p.e(), p.d.file);
    ASSERT_EQ(p.m.error_code, 0) << where;
    if (!companion_first) {
      files::OPEN(p.e(), p.c.file);
      ASSERT_EQ(p.m.error_code, 0) << where;
    }
    Model seen, by_name;
    walk(p, p.d.file, values::kNoOperand, [&] { seen[p.book().in_buffer] = p.trimmed(p.d.field("BK:NAME")); });
    walk(p, p.d.file, p.d.key("BK:NAME_KEY"), [&] { by_name[p.book().in_buffer] = p.trimmed(p.d.field("BK:NAME")); });
    EXPECT_EQ(by_name, seen) << where << ": the name key";
    using Pieces = std::map<std::pair<int32_t, int32_t>, std::string>;  // (record, piece) -> text
    Pieces entries, by_key;
    auto piece = [&](Pieces& into) {
      into[{p.get_int(p.c.field("SD:ADDRESS")), p.get_int(p.c.field("SD:PIECE"))}] =
          std::string(reinterpret_cast<const char*>(p.side().memo.buffer), kPieceLength);
    };
    walk(p, p.c.file, values::kNoOperand, [&] { piece(entries); });
    walk(p, p.c.file, p.c.key("SD:ADDR_KEY"), [&] { piece(by_key); });
    EXPECT_EQ(by_key, entries) << where << ": the companion's key";
    Model whole;
    for (auto& [at, text] : entries) whole[static_cast<uint32_t>(at.first)] += text;
    for (auto& [n, text] : whole) text = trimmed(text);
    // The records with their values as the statements left them.
    auto names = [](const Model& m) {
      Model out;
      for (const auto& [n, v] : m) out[n] = v.substr(0, kNameLength);
      return out;
    };
    const bool as_before = seen == names(before) && whole == before;
    const bool as_after = after && seen == names(*after) && whole == *after;
    EXPECT_TRUE(as_before || as_after) << where << ": " << seen.size() << " records, " << whole.size()
                                       << " entries; " << before.size() << " before the statement in flight";
    files::CLOSE(p.e(), p.d.file);
    files::CLOSE(p.e(), p.c.file);
  } catch (const FilesFatal& x) {
    FAIL() << where << ": fatal " << x.code << " " << x.detail;
  }
  for (const auto& [name, f] : p.disk().names())
    EXPECT_EQ(name.find(".JNL"), std::string::npos) << where << ": " << name << " left after CLOSE";
}

void kill_everywhere(bool write_through) {
  const std::vector<Step> steps = make_steps(write_through ? 11 : 12, 70);
  long total = 0;
  std::vector<Model> plan;
  {
    Pair p(std::make_unique<CrashDisk>(), write_through);
    StreamRun run = run_steps(p, steps, nullptr);
    ASSERT_TRUE(run.finished);
    plan = run.after;
    total = p.disk().operations;
  }
  for (long point = 1; point <= total; ++point) {
    Pair p(std::make_unique<CrashDisk>(), write_through);
    p.disk().stop_at = point;
    StreamRun run = run_steps(p, steps, &plan);
    ASSERT_FALSE(run.finished) << point;
    p.disk().stop_at = -1;
    const Model before = run.after.empty() ? Model{} : run.after.back();
    const Model* after = run.flight < plan.size() ? &plan[run.flight] : nullptr;
    const std::string where = std::string(write_through ? "write-through" : "relaxed") + ", kill at " +
                              std::to_string(point) + " of " + std::to_string(total);
    verify(p.disk().after_kill(), run, before, after, point % 3 == 0, where);
    if (write_through && point % 5 == 0)
      verify(p.disk().after_power_cut(CrashDisk::Cut::Synced, static_cast<unsigned>(point)), run, before, after,
             point % 2 == 0, "power cut, " + where);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(JointStatement, AFailureInAJointStatementLeavesBothOrNeitherAndKeepsTheWholeGroup) {
  const std::vector<Step> steps = make_steps(13, 12);
  std::vector<Model> plan;
  long before_last = 0, total = 0;
  uint32_t slot = 0;  // the record the last statement adds
  auto last_statement = [](Pair& p) {
    files::ONE_STATEMENT(p.e(), p.d.file, [&] {
      p.set_value("LASTONE");
      files::ADD(p.e(), p.d.file);
      p.add_entry(p.book().in_buffer, "LASTONE");
    });
  };
  {
    Pair p(std::make_unique<CrashDisk>(), true);
    StreamRun run = run_steps(p, steps, nullptr);
    ASSERT_TRUE(run.finished);
    plan = run.after;
    files::OPEN(p.e(), p.d.file);
    files::OPEN(p.e(), p.c.file);
    before_last = p.disk().operations;
    last_statement(p);
    slot = p.book().in_buffer;
    total = p.disk().operations;
  }
  const Model before = plan.back();
  int kept = 0;
  for (long point = before_last + 1; point <= total; ++point) {
    const std::string where = "failure at " + std::to_string(point);
    Pair p(std::make_unique<CrashDisk>(), true);
    run_steps(p, steps, &plan);
    files::OPEN(p.e(), p.d.file);
    files::OPEN(p.e(), p.c.file);
    p.disk().fail_at = point;
    int code = 0;
    try {
      last_statement(p);
    } catch (const FilesFatal& x) {
      code = x.code;
    }
    EXPECT_NE(code, 0) << where;
    p.disk().fail_at = -1;
    // Rule 6: the journal is the only sure copy, for both files.
    if (static_cast<files::JournaledFiles&>(p.e().fs()).keeping_journal()) {
      ++kept;
      int again = 0;
      try {
        p.add_entry(999, "ALONE");
      } catch (const FilesFatal& x) {
        again = x.code;
      }
      EXPECT_EQ(again, code) << where << ": a statement on the companion alone";
    }
    Model after = before;
    after[slot] = "LASTONE";
    StreamRun done;
    done.opened = true;
    verify(p.disk().after_power_cut(CrashDisk::Cut::Synced, static_cast<unsigned>(point)), done, before, &after,
           point % 2 == 0, where);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(kept, 0);
}

TEST(JointStatement, AKillAtAnyOperationLeavesRecordAndEntryBothOrNeither) { kill_everywhere(true); }

TEST(JointStatement, AKillWithWriteThroughOffLeavesRecordAndEntryBothOrNeither) { kill_everywhere(false); }

}  // namespace
}  // namespace kestrel::test
