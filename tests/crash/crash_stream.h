// The stream the crash and fault tests run: CREATE, then ADD, PUT and
// DELETE of records with notes of every length (and now and then CLOSE,
// OPEN and BUILD) on a file whose name key is long (7 entries a node), so
// its tree grows to three levels and shrinks again, and whose tag key holds
// many duplicates; and the checks of what a crash left: OPEN, every record
// in file order and in the order of each key, `kestrel check`.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "runtime/files/key_build.h"
#include "runtime/files/key_file.h"
#include "runtime/values/errors.h"
#include "tests/files/crash_disk.h"
#include "tests/files/files_rig.h"
#include "tools/kestrel_cli.h"

namespace kestrel::test::crash {

constexpr int kNameLength = 60;
constexpr int kTagLength = 4;
constexpr int kNoteLength = 700;

struct Value {
  std::string name, tag, note;  // padded to their lengths
  bool operator==(const Value&) const = default;
};
using Model = std::map<uint32_t, Value>;

struct Step {
  char op = 0;      // 'A', 'P', 'D'; 'C' closes the file, opens it again and rebuilds its keys
  size_t pick = 0;  // PUT and DELETE: which live record (index into the live list)
  Value value;
};

inline std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

inline std::vector<Step> make_stream(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Step> steps;
  size_t live = 0;
  for (int i = 0; i < count; ++i) {
    Step s;
    if (i % 250 == 249) {
      s.op = 'C';
      steps.push_back(s);
      continue;
    }
    int roll = static_cast<int>(rng() % 100);
    bool growing = i < count * 3 / 5;  // then mostly deletions
    if (live == 0 || roll < (growing ? 65 : 5)) s.op = 'A';
    else if (roll < (growing ? 82 : 25)) s.op = 'P';
    else s.op = 'D';
    s.pick = live ? rng() % live : 0;
    std::string name;
    for (size_t n = 4 + rng() % 20; n > 0; --n) name += static_cast<char>('A' + rng() % 26);
    s.value.name = padded(name, kNameLength);
    s.value.tag = padded(std::string(1, static_cast<char>('A' + rng() % 5)), kTagLength);
    size_t note = rng() % 8 == 0 ? 0 : rng() % (kNoteLength + 1);
    if (rng() % 6 == 0) note = 252 * (1 + rng() % 2);  // exactly full blocks
    std::string text;
    for (size_t n = 0; n < note; ++n) text += static_cast<char>('a' + (i + n) % 26);
    s.value.note = padded(text, kNoteLength);
    steps.push_back(s);
    live += s.op == 'A' ? 1 : s.op == 'D' ? -1 : 0;
  }
  return steps;
}

struct Book : FilesRig {
  files::FileDeclaration d;
  explicit Book(std::unique_ptr<CrashDisk> disk)
      : FilesRig("", [&disk](TestPlatform&) -> std::unique_ptr<platform::FileSystem> { return std::move(disk); }) {
    d = files::declare_file(g, "CRASH.DAT", "CRS")
            .attributes(files::kCreate | files::kReclaim | files::kMemo)
            .memo_label("NOTES")
            .text("CRS:NAME", kNameLength)
            .text("CRS:TAG", kTagLength)
            .memo("NOTES", kNoteLength)
            .key("CRS:NAME_KEY", files::kKeyNoCase, {"CRS:NAME"})
            .key("CRS:TAG_KEY", files::kKeyDuplicates, {"CRS:TAG"})
            .done();
    finish();
    // A small room: the stream uses it up and starts the journal again
    // several times between its CLOSEs.
    e().set_journal_room(64 * 1024);
  }
  CrashDisk& disk() { return static_cast<CrashDisk&>(*own_files); }
  files::OpenFile& state() { return e().file(d.file, "test"); }
  void put(const Value& v) {
    set_text(d.field("CRS:NAME"), v.name);
    set_text(d.field("CRS:TAG"), v.tag);
    std::memcpy(state().memo.buffer, v.note.data(), kNoteLength);
  }
  Value get() {
    return {text(d.field("CRS:NAME")), text(d.field("CRS:TAG")),
            std::string(reinterpret_cast<const char*>(state().memo.buffer), kNoteLength)};
  }
  bool read(uint32_t n) {
    m.int32_stack.push(static_cast<int32_t>(n));
    files::GET(e(), d.file, values::kInt32Top);
    return m.error_code == 0;
  }
};

// What the stream had done when it stopped.
struct StreamRun {
  bool created = false;     // CREATE had returned
  Model model;              // after the last returned statement
  const Step* flight = nullptr;  // the statement it stopped in
  bool finished = false;
  int failed = 0;  // the error (fatal or returned) a failing operation ended it with
  int max_levels = 0, final_levels = 0;
};

inline StreamRun run_stream(Book& b, const std::vector<Step>& steps) {
  StreamRun run;
  std::vector<uint32_t> live;
  try {
    // A statement that returns an error ends the stream, as a program that
    // shows the error would.
    auto returned = [&] { return (run.failed = b.m.error_code) != 0; };
    files::CREATE(b.e(), b.d.file);
    if (returned()) return run;
    run.created = true;
    for (const Step& s : steps) {
      run.flight = &s;
      if (s.op == 'C') {
        files::CLOSE(b.e(), b.d.file);
        if (returned()) return run;
        files::OPEN(b.e(), b.d.file);
        if (returned()) return run;
        files::BUILD(b.e(), b.d.file);
        if (returned()) return run;
        run.flight = nullptr;
        continue;
      }
      uint32_t target = s.op == 'A' ? 0 : live[s.pick];
      if (target && !b.read(target)) ADD_FAILURE() << "GET " << target;
      if (s.op != 'D') b.put(s.value);
      if (s.op == 'A') files::ADD(b.e(), b.d.file);
      if (s.op == 'P') files::PUT(b.e(), b.d.file);
      if (s.op == 'D') files::DELETE(b.e(), b.d.file);
      if (returned()) return run;
      if (s.op == 'A') target = b.state().in_buffer, live.push_back(target);
      if (s.op == 'D') {
        run.model.erase(target);
        live.erase(live.begin() + static_cast<long>(s.pick));
      } else {
        run.model[target] = s.value;
      }
      run.flight = nullptr;
      int levels = b.state().keys[0].file->levels();
      run.max_levels = std::max(run.max_levels, levels);
      run.final_levels = levels;
    }
    run.finished = true;
  } catch (const Stopped&) {
  } catch (const FilesFatal& x) {
    run.failed = x.code;
  }
  return run;
}

// Every live record in file order.
inline Model file_order(Book& b) {
  Model seen;
  for (uint32_t n = 1; n <= b.state().records; ++n)
    if (b.read(n)) seen[n] = b.get();
  return seen;
}

// The records in the order of a key, with their key field; each pair must
// not be less than the one before.
inline void check_key_order(Book& b, values::OperandNumber key, values::OperandNumber field, const Model& expected,
                     const std::string& where) {
  files::SET(b.e(), key);
  std::vector<std::pair<std::string, uint32_t>> walk;
  while (true) {
    files::NEXT(b.e(), b.d.file);
    if (b.m.error_code != 0) break;
    walk.emplace_back(b.text(field), b.state().in_buffer);
  }
  ASSERT_EQ(walk.size(), expected.size()) << where;
  for (size_t i = 1; i < walk.size(); ++i) ASSERT_LT(walk[i - 1], walk[i]) << where << " at " << i;
  for (const auto& [form, n] : walk) ASSERT_TRUE(expected.count(n)) << where << " record " << n;
}

// The models the recovered file may equal: the one before the statement in
// flight and the one after it (for an ADD, with the new record anywhere).
inline bool acceptable(const Model& seen, const StreamRun& run) {
  if (seen == run.model) return true;
  if (!run.flight) return false;
  Model after = run.model;
  for (const auto& [n, v] : seen)
    if (!run.model.count(n)) {
      if (run.flight->op != 'A' || v != run.flight->value) return false;
      after[n] = v;  // the one new record
    }
  if (run.flight->op == 'A') return after.size() == run.model.size() + 1 && seen == after;
  for (const auto& [n, v] : run.model) {
    if (seen.count(n) && seen.at(n) == v) continue;
    Model with = run.model;
    if (run.flight->op == 'D') with.erase(n);
    else with[n] = run.flight->value;
    return seen == with;
  }
  return false;
}

// `kestrel check` over a copy of the disk in a real directory.
inline std::string check_on_real_files(const CrashDisk& disk) {
  char tmpl[] = "/tmp/kcXXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (const auto& [name, f] : disk.names()) write_bytes(dir + "/" + name.substr(name.rfind('/') + 1), f->data);
  std::ostringstream out, err;
  int rc = tool::run_tool({"check", dir + "/CRASH.DAT"}, out, err);
  std::filesystem::remove_all(dir);
  return rc == 0 ? "" : out.str() + err.str();
}

// Opens the disk a crash left, as the next run of the program would, and
// checks it against the run. `stop_recovery_at` > 0 crashes the recovery
// itself once at that operation (a power cut keeping some writes) and
// recovers again; -1 lets recovery and CLOSE finish and then cuts the power
// keeping names and lengths only.
inline void verify(std::unique_ptr<CrashDisk> image, const StreamRun& run, const std::string& where, long stop_recovery_at = 0) {
  if (stop_recovery_at != 0) {
    Book first(std::move(image));
    first.disk().stop_at = stop_recovery_at;
    try {
      files::OPEN(first.e(), first.d.file);
      files::CLOSE(first.e(), first.d.file);
    } catch (const Stopped&) {
    } catch (const FilesFatal& x) {
      ADD_FAILURE() << where << ": recovery fatal " << x.code << " " << x.detail;
      return;
    }
    first.disk().stop_at = -1;
    image = first.disk().after_power_cut(stop_recovery_at > 0 ? CrashDisk::Cut::Some : CrashDisk::Cut::MetadataOnly,
                                         static_cast<unsigned>(stop_recovery_at));
  }
  Book b(std::move(image));
  try {
    files::OPEN(b.e(), b.d.file);
    if (!run.created && b.m.error_code == values::kFileNotFound) {
      // A CREATE cut short leaves no data file; it can be run again.
      files::CREATE(b.e(), b.d.file);
      EXPECT_EQ(b.m.error_code, 0) << where;
      return;
    }
    ASSERT_EQ(b.m.error_code, 0) << where;
    Model seen = file_order(b);
    ASSERT_TRUE(acceptable(seen, run)) << where << ": " << seen.size() << " live records, " << run.model.size()
                                       << " acknowledged" << (run.flight ? std::string(" + ") + run.flight->op : "");
    check_key_order(b, b.d.key("CRS:NAME_KEY"), b.d.field("CRS:NAME"), seen, where + " name key");
    check_key_order(b, b.d.key("CRS:TAG_KEY"), b.d.field("CRS:TAG"), seen, where + " tag key");
    files::CLOSE(b.e(), b.d.file);
    ASSERT_EQ(b.m.error_code, 0) << where;
  } catch (const FilesFatal& x) {
    FAIL() << where << ": fatal " << x.code << " " << x.detail;
  }
  for (const auto& [name, f] : b.disk().names())
    EXPECT_EQ(name.find(".JNL"), std::string::npos) << where << ": " << name << " left after CLOSE";
  std::string problems = check_on_real_files(b.disk());
  EXPECT_EQ(problems, "") << where;
}

}  // namespace kestrel::test::crash
