// CACHE: the size rule, and a cache that holds the upper levels so that a
// search reads only its leaf from the file.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/files/key_file.h"
#include "runtime/files/node_cache.h"
#include "tests/files/key_rig.h"

namespace kestrel::test::keys {
namespace {

TEST(NodeCacheSize, AmountRules) {
  // room = (free - 5000) / 526
  const uint64_t free = 5000 + 526 * 100 + 525;  // room 100
  const struct { double amount; uint64_t free; uint32_t nodes; uint32_t size; } cases[] = {
      {0.25, free, 1000, 25},   {1.0, free, 1000, 100},  {0.001, free, 1000, 0},  // below 1: no cache
      {40, free, 1000, 40},     {1000, free, 1000, 100}, {40, free, 31, 30},      // limited by nodes - 1
      {51600, free, 1000, 100}, {5160, free, 1000, 10},  {0.5, 4000, 1000, 0},    // no room at all
      {1e30, free, 1000, 100},  {std::nan(""), free, 1000, 0},                    // far beyond; not a number
  };
  for (const auto& c : cases)
    EXPECT_EQ(files::node_cache_size(c.amount, c.free, c.nodes), c.size) << c.amount << " " << c.free;
}

// Counts node reads through the file system (reads of whole nodes).
class CountingFiles : public platform::FileSystem {
 public:
  std::string full_path(const std::string& n) override { return real.full_path(n); }
  int open(const std::string& p, platform::OpenMode m, platform::Handle& h) override { return real.open(p, m, h); }
  int create(const std::string& p, platform::Handle& h) override { return real.create(p, h); }
  int close(platform::Handle h) override { return real.close(h); }
  int read(platform::Handle h, uint32_t o, void* b, uint32_t c, uint32_t& got) override {
    if (c == 512) ++node_reads;
    return real.read(h, o, b, c, got);
  }
  int write(platform::Handle h, uint32_t o, const void* b, uint32_t c) override { return real.write(h, o, b, c); }
  int size(platform::Handle h, uint32_t& out) override { return real.size(h, out); }
  int truncate(platform::Handle h, uint32_t l) override { return real.truncate(h, l); }
  int flush(platform::Handle h) override { return real.flush(h); }
  int remove(const std::string& p) override { return real.remove(p); }
  bool exists(const std::string& p) override { return real.exists(p); }
  std::string current_directory() override { return real.current_directory(); }
  platform::PosixFileSystem real;
  int node_reads = 0;
};

TEST(KeyCache, UpperLevelsAreServedFromTheCache) {
  KeyRig rig;
  CountingFiles counting;
  files::KeyFile k{rig.m, counting};
  k.create_empty(rig.request("C.K01", 50));
  for (uint32_t i = 1; i <= 400; ++i) k.add_entry(text_form("V" + std::to_string(1000 + i), 50), i);
  ASSERT_EQ(k.levels(), 3);
  files::KeyCursor c;
  counting.node_reads = 0;
  k.search(text_form("V1200", 50), nullptr, c);
  EXPECT_EQ(counting.node_reads, 2);  // the inner node and the leaf
  // Room for the level below the root only: the search then reads its leaf alone.
  k.cache(0.0, 0);
  EXPECT_EQ(k.cache_size(), 0u);
  uint32_t level_two = 0;
  {
    files::Node root;
    k.read_node(k.root(), root);
    level_two = root[0];
  }
  k.cache(level_two, 1u << 20);
  EXPECT_EQ(k.cache_size(), level_two);
  counting.node_reads = 0;
  k.search(text_form("V1200", 50), nullptr, c);
  EXPECT_EQ(counting.node_reads, 1);
  EXPECT_EQ(k.record_at(c), 200u);
  // Changes go to the file and to the cached copies alike.
  for (uint32_t i = 401; i <= 500; ++i) k.add_entry(text_form("V" + std::to_string(1000 + i), 50), i);
  std::vector<Entry> model;
  for (uint32_t i = 1; i <= 500; ++i) model.emplace_back(text_form("V" + std::to_string(1000 + i), 50), i);
  check_tree(rig.path("C.K01"), model, 9);
  check_walks(k, model);
  EXPECT_EQ(rig.m.held_bytes, int64_t{level_two} * 526);
  k.close();
  EXPECT_EQ(rig.m.held_bytes, 0);
}

}  // namespace
}  // namespace kestrel::test::keys
