// The copies of inner nodes a key file keeps for its adds and deletes. A
// file kept open through a long run of adds and deletes (inner nodes split,
// emptied, the root grown and collapsed) must write exactly the bytes of a
// file opened afresh for every step, which holds no copy from one step to
// the next; a stale copy sends an entry down the wrong path and the bytes
// part. The copies must also be forgotten when the file under them is made
// again, and they spare a descent every read but its leaf's.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <set>

#include "runtime/files/key_file.h"
#include "tests/files/fault_file_system.h"
#include "tests/files/key_rig.h"

namespace kestrel::test::keys {
namespace {

using files::KeyFile;

struct Steps {
  uint16_t key_length;  // 120: four entries a node, many levels
  int values;           // distinct key values
  int peak;             // entries before the deletes win
  double cache;         // CACHE amount on the kept file (0 none)
  uint32_t seed;
};

void PrintTo(const Steps& s, std::ostream* os) {
  *os << "key length " << s.key_length << ", " << s.values << " values, peak " << s.peak << ", cache " << s.cache
      << ", seed " << s.seed;
}

class InnerNodesRun : public ::testing::TestWithParam<Steps> {};

std::string form_of(int v, uint16_t length) {
  char text[16];
  std::snprintf(text, sizeof text, "K%07d", v);
  return text_form(text, length);
}

// The same steps on a kept file and on one opened for every step; the bytes
// are compared as the tree grows and shrinks, and the kept file's
// searches and walks against the model.
TEST_P(InnerNodesRun, KeptFileWritesWhatAFreshlyOpenedOneWrites) {
  const Steps run = GetParam();
  KeyRig rig;
  KeyFile kept{rig.m, rig.fs()};
  kept.create_empty(rig.request("A.K01", run.key_length, 0x10));
  {
    KeyFile f{rig.m, rig.fs()};
    f.create_empty(rig.request("B.K01", run.key_length, 0x10));
  }
  if (run.cache > 0) kept.cache(run.cache, 1u << 20);
  std::set<Entry> model;
  std::mt19937 rng(run.seed);
  uint32_t record = 1;
  int deepest = 0;
  // Up to the peak, then down to a few entries, then up again: inner
  // nodes split, empty and the root collapses under copies kept all along.
  const int phases[] = {run.peak, 3, run.peak / 2};
  for (const int target : phases) {
    const bool growing = static_cast<int>(model.size()) < target;
    for (int step = 0; growing ? static_cast<int>(model.size()) < target : static_cast<int>(model.size()) > target;
         ++step) {
      const bool add = model.empty() || std::uniform_int_distribution<int>(0, 9)(rng) < (growing ? 7 : 3);
      KeyFile fresh{rig.m, rig.fs()};
      ASSERT_EQ(fresh.open(rig.request("B.K01", run.key_length, 0x10)), 0);
      if (add) {
        const Entry e{form_of(std::uniform_int_distribution<int>(0, run.values - 1)(rng), run.key_length), record++};
        kept.add_entry(e.first, e.second);
        fresh.add_entry(e.first, e.second);
        model.insert(e);
      } else {
        const Entry e = *std::next(model.begin(), std::uniform_int_distribution<long>(0, static_cast<long>(model.size()) - 1)(rng));
        kept.delete_entry(e.first, e.second);
        fresh.delete_entry(e.first, e.second);
        model.erase(e);
      }
      fresh.close();
      deepest = std::max<int>(deepest, kept.levels());
      if (step % 64 != 0) continue;
      ASSERT_EQ(file_bytes(rig.path("A.K01")), file_bytes(rig.path("B.K01"))) << "step " << step;
      for (int probe = 0; probe < 8 && !model.empty(); ++probe) {
        const Entry& e = *std::next(model.begin(), std::uniform_int_distribution<long>(0, static_cast<long>(model.size()) - 1)(rng));
        EXPECT_TRUE(kept.find_exact(e.first));
        files::KeyCursor c;
        EXPECT_EQ(kept.search(e.first, &e.second, c), files::kSearchExact);
        EXPECT_EQ(kept.record_at(c), e.second);
      }
      EXPECT_FALSE(kept.find_exact(form_of(run.values, run.key_length)));
    }
  }
  EXPECT_GE(deepest, 5) << "the run must grow inner levels";
  const std::vector<Entry> sorted(model.begin(), model.end());
  check_walks(kept, sorted);
  kept.close();
  EXPECT_EQ(file_bytes(rig.path("A.K01")), file_bytes(rig.path("B.K01")));
  check_tree(rig.path("A.K01"), sorted, files::max_entries_for(run.key_length));
  EXPECT_EQ(rig.m.held_bytes, 0);
}

// Four entries a node through several levels; more inner nodes than are
// held at once, so copies are given up and taken again; a CACHE beside them;
// and many duplicates, whose adds go by record number.
INSTANTIATE_TEST_SUITE_P(Runs, InnerNodesRun,
                         ::testing::Values(Steps{120, 100000, 1500, 0, 1}, Steps{120, 100000, 4000, 0, 2},
                                           Steps{120, 100000, 1500, 40, 3}, Steps{60, 40, 2500, 0, 4}));

// What rewrites the file under a kept KeyFile: creating it again, and
// opening another tree at the same path (what BUILD leaves). Each time the
// adds that follow must write what a KeyFile that never held a copy writes.
TEST(InnerNodes, ForgottenWhenTheFileIsMadeAgain) {
  KeyRig rig;
  const uint16_t length = 120;
  auto fill = [&](KeyFile& k, int from, int count) {
    for (int i = 0; i < count; ++i) k.add_entry(form_of((from + i * 7919) % 5000, length), static_cast<uint32_t>(from + i + 1));
  };
  enum class Remake { kCreateEmpty, kOpenAnotherTree };
  for (const Remake how : {Remake::kCreateEmpty, Remake::kOpenAnotherTree}) {
    SCOPED_TRACE(how == Remake::kCreateEmpty ? "create_empty" : "open another tree");
    KeyFile kept{rig.m, rig.fs()};
    kept.create_empty(rig.request("A.K01", length));
    fill(kept, 0, 600);  // inner nodes held under numbers the next tree reuses
    ASSERT_GE(kept.levels(), 4);
    KeyFile reference{rig.m, rig.fs()};
    reference.create_empty(rig.request("R.K01", length));
    fill(reference, 3000, 300);
    if (how == Remake::kCreateEmpty) {
      kept.create_empty(rig.request("A.K01", length));
      fill(kept, 3000, 300);
    } else {
      reference.close();
      kept.close();
      std::filesystem::copy_file(rig.path("R.K01"), rig.path("A.K01"), std::filesystem::copy_options::overwrite_existing);
      ASSERT_EQ(kept.open(rig.request("A.K01", length)), 0);
      ASSERT_EQ(reference.open(rig.request("R.K01", length)), 0);
    }
    fill(kept, 1000, 400);
    fill(reference, 1000, 400);
    for (int i = 0; i < 300; i += 3) {
      const std::string f = form_of((3000 + i * 7919) % 5000, length);
      kept.delete_entry(f, static_cast<uint32_t>(3000 + i + 1));
      reference.delete_entry(f, static_cast<uint32_t>(3000 + i + 1));
    }
    kept.close();
    reference.close();
    EXPECT_EQ(file_bytes(rig.path("A.K01")), file_bytes(rig.path("R.K01")));
  }
}

class CountingReads : public FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  int node_reads = 0;
  int read(platform::Handle h, uint32_t o, void* b, uint32_t c, uint32_t& got) override {
    if (c == files::kNodeSize) ++node_reads;
    return FaultFileSystem::read(h, o, b, c, got);
  }
};

// Once the adds have passed them, the inner nodes are not read again by
// the duplicate check or by an add that fits its leaf; a search statement
// reads its way down as before (CACHE is what spares it).
TEST(InnerNodes, AnAddsDescentReadsOnlyItsLeaf) {
  KeyRig rig;
  CountingReads counting(rig.fs());
  KeyFile k{rig.m, counting};
  const uint16_t length = 120;
  k.create_empty(rig.request("C.K01", length));
  for (int i = 0; i < 400; ++i) k.add_entry(form_of(i * 2, length), static_cast<uint32_t>(i + 1));
  ASSERT_GE(k.levels(), 5);
  // Every inner node on a path has been passed by an add by now.
  for (int i = 0; i < 400; i += 10) k.find_exact(form_of(i * 2, length));
  for (int i = 0; i < 400; i += 10) k.find_exact(form_of(i * 2 + 1, length));
  const int inner_levels = k.levels() - 1;
  for (int i = 5; i < 400; i += 10) {
    SCOPED_TRACE(i);
    counting.node_reads = 0;
    EXPECT_TRUE(k.find_exact(form_of(i * 2, length)));
    EXPECT_LE(counting.node_reads, 1);
    files::KeyCursor c;
    counting.node_reads = 0;
    k.search(form_of(i * 2, length), nullptr, c);
    EXPECT_EQ(counting.node_reads, inner_levels);  // every level below the root, then the leaf
  }
}

}  // namespace
}  // namespace kestrel::test::keys
