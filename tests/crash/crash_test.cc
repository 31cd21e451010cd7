// Crashes at every kind of point of the stream (crash_stream.h): the next
// OPEN recovers, and the file then holds every statement that had returned,
// the one in flight wholly or not at all, in file order and in the order of
// each key, and `kestrel check` finds it sound.
//
// The stream runs on a disk in memory (tests/files/crash_disk.h) that stops
// it at a chosen operation: a kill keeps what was written, a power cut keeps
// only what a flush covered (or also a random part of the rest, or also
// every change of names and lengths).
#include "tests/crash/crash_stream.h"
#include "tools/kestrel_check.h"

namespace kestrel::test::crash {
namespace {

struct Plan {
  std::vector<Step> steps = make_stream(7, 400);
  long total = 0;  // operations of the whole run
  std::vector<long> rare;
  Plan() {
    Book b(std::make_unique<CrashDisk>());
    StreamRun run = run_stream(b, steps);
    EXPECT_EQ(run.failed, 0);
    total = b.disk().operations;
    rare = b.disk().rare;
    EXPECT_TRUE(run.finished);
    // The stream is one that exercises the tree: three levels or more, and
    // shrinking again.
    EXPECT_GE(run.max_levels, 3);
    EXPECT_LT(run.final_levels, run.max_levels);
  }
};

const Plan& plan() {
  static const Plan p;
  return p;
}

StreamRun stopped_at(long point, std::unique_ptr<CrashDisk>* kill, std::unique_ptr<CrashDisk>* cut, CrashDisk::Cut keep) {
  Book b(std::make_unique<CrashDisk>());
  b.disk().stop_at = point;
  StreamRun run = run_stream(b, plan().steps);
  EXPECT_FALSE(run.finished) << point;
  EXPECT_EQ(run.failed, 0) << point;
  b.disk().stop_at = -1;
  if (kill) *kill = b.disk().after_kill();
  if (cut) *cut = b.disk().after_power_cut(keep, static_cast<unsigned>(point));
  return run;
}

// The points: spread over the whole run with a stride that is not a
// multiple of a statement's operations, every operation of a stretch in
// the middle (where the tree has three levels), and the operations around
// each rare one (CREATE's, the journal's creation, the syncs and emptying of
// the journal before each CLOSE removes it).
std::vector<long> points(int spread, int stretch) {
  long total = plan().total;
  std::vector<long> p;
  for (int k = 0; k < spread; ++k) p.push_back(1 + (k * (total - 1)) / spread + k % 7);
  for (long q = total / 2; q < total / 2 + stretch; ++q) p.push_back(q);
  for (long r : plan().rare)
    for (long q = std::max(1L, r - 7); q <= std::min(total, r + 3); ++q) p.push_back(q);
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end()), p.end());
  return p;
}

TEST(CrashSafety, AKillAtAnyOperationLosesNoReturnedStatement) {
  for (long point : points(260, 60)) {
    std::unique_ptr<CrashDisk> image;
    StreamRun run = stopped_at(point, &image, nullptr, CrashDisk::Cut::Synced);
    long recovery = point % 9 == 0 ? 1 + point % 5 : point % 9 == 4 ? -1 : 0;
    verify(std::move(image), run, "kill at " + std::to_string(point), recovery);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(CrashSafety, APowerCutKeepsWhatTheFlushesCovered) {
  using Cut = CrashDisk::Cut;
  const struct {
    Cut cut;
    const char* what;
  } kinds[] = {{Cut::Synced, "synced writes only"},
               {Cut::Some, "some later writes kept"},
               {Cut::MetadataOnly, "names and lengths kept, later writes lost"}};
  for (long point : points(220, 40)) {
    for (const auto& kind : kinds) {
      // Every point with only the synced writes; the other two kinds take
      // turns, except around the rare operations, which get all three.
      bool near_rare = false;
      for (long r : plan().rare) near_rare = near_rare || (point >= r - 7 && point <= r + 3);
      if (kind.cut != Cut::Synced && !near_rare && (point % 2 == 1) != (kind.cut == Cut::MetadataOnly)) continue;
      std::unique_ptr<CrashDisk> image;
      StreamRun run = stopped_at(point, nullptr, &image, kind.cut);
      verify(std::move(image), run, "power cut at " + std::to_string(point) + " (" + kind.what + ")",
             point % 11 == 0 ? 2 : 0);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// With write-through off the writes reach the disk only when the system
// gets round to them: a power cut keeps any part of them (Cut::Some), so
// the records left are whatever reached the disk. `kestrel rebuild` then
// makes the files sound (counts, free chain, every memo chain its record's
// own and ending with its note, the keys), whatever the cut kept.
TEST(CrashSafety, AfterAPowerCutWithWriteThroughOffRebuildLeavesSoundFiles) {
  auto relaxed = [] {
    auto b = std::make_unique<Book>(std::make_unique<CrashDisk>());
    b->e().set_write_through(false);
    return b;
  };
  long total = 0;
  {
    auto b = relaxed();
    EXPECT_TRUE(run_stream(*b, plan().steps).finished);
    total = b->disk().operations;
  }
  constexpr int kPoints = 400;
  int compared = 0, mended = 0;
  for (int k = 0; k < kPoints; ++k) {
    const long point = 1 + (k * (total - 1)) / kPoints + k % 5;
    auto b = relaxed();
    b->disk().stop_at = point;
    run_stream(*b, plan().steps);
    b->disk().stop_at = -1;
    const auto image = b->disk().after_power_cut(CrashDisk::Cut::Some, static_cast<unsigned>(point));
    if (!image->names().count("/DISK/CRASH.DAT")) continue;  // CREATE cut short
    char tmpl[] = "/tmp/kcXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    for (const auto& [name, f] : image->names()) write_bytes(dir + "/" + name.substr(name.rfind('/') + 1), f->data);
    std::ostringstream before, after, out, err;
    const bool readable = tool::run_tool({"dump", dir + "/CRASH.DAT", "--csv"}, before, err) == 0;
    const int rebuilt = tool::run_tool({"rebuild", dir + "/CRASH.DAT"}, out, err);
    // Every note reads as before, unless the journal had statements to add.
    if (readable && out.str().find("replayed") == std::string::npos) {
      ++compared;
      EXPECT_EQ(tool::run_tool({"dump", dir + "/CRASH.DAT", "--csv"}, after, err), 0) << "power cut at " << point;
      EXPECT_EQ(after.str(), before.str()) << "power cut at " << point;
    }
    // One pass of the check: nobody else has the files.
    tool::Invocation check;
    check.command = "check";
    check.args = {dir + "/CRASH.DAT"};
    const tool::CheckPass pass = tool::check_pass(check);
    std::filesystem::remove_all(dir);
    const int sound = pass.code;
    std::ostringstream checked;
    checked << pass.out << pass.err;
    // Records whose bytes never reached the disk read as blank names, which
    // the name key refuses as duplicates: rebuild says so (1) and the rest
    // of the files are sound all the same.
    if (out.str().find("mended: memo: ") != std::string::npos) ++mended;
    EXPECT_LE(rebuilt, 1) << "power cut at " << point << "\n" << out.str() << err.str();
    EXPECT_EQ(sound == 0, rebuilt == 0) << "power cut at " << point << "\n" << checked.str();
    EXPECT_EQ(checked.str().find("memo: "), std::string::npos) << "power cut at " << point << "\n" << out.str() << checked.str();
  }
  // The cuts do tangle the chains, and some images can be read before the
  // rebuild (most hold a journal to replay first).
  EXPECT_GT(mended, kPoints / 4);
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace kestrel::test::crash
