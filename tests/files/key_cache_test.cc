// CACHE: the size rule, and a cache that holds the upper levels so that a
// search reads only its leaf from the file.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "runtime/files/key_file.h"
#include "runtime/files/node_cache.h"
#include "runtime/values/storage.h"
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

// A node whose bytes tell its number, so a lookup that lands on another
// node's copy shows.
files::Node marked(uint32_t n, uint8_t fill) {
  files::Node b;
  b.fill(fill);
  values::put_u32(&b[0], n);
  return b;
}

// The table grows while it fills; node numbers that share their low bits,
// consecutive ones and far ones all find their own copy, and a copy stays
// where it is (and follows updates) until the cache goes.
TEST(NodeCacheTable, LookupsUpdatesAndWriteBack) {
  std::vector<uint32_t> numbers;
  for (uint32_t i = 1; i <= 300; ++i) numbers.push_back(i);
  for (uint32_t i = 1; i <= 200; ++i) numbers.push_back(i << 12);  // the same low bits
  numbers.push_back(files::kMaxNodes);
  files::NodeCache cache(static_cast<uint32_t>(numbers.size()));
  cache.insert(numbers[0], marked(numbers[0], 1));
  const files::Node* first = cache.find(numbers[0]);
  ASSERT_NE(first, nullptr);
  for (uint32_t n : numbers) cache.insert(n, marked(n, 1));
  EXPECT_TRUE(cache.full());
  EXPECT_EQ(cache.find(numbers[0]), first);
  for (uint32_t n : numbers) {
    const files::Node* hit = cache.find(n);
    ASSERT_NE(hit, nullptr) << n;
    EXPECT_EQ(*hit, marked(n, 1)) << n;
  }
  // Not cached: a number never added (between, beyond the highest, 0).
  for (uint32_t n : {301u, 3u << 12 | 1, files::kMaxNodes - 1, 0u}) EXPECT_EQ(cache.find(n), nullptr) << n;
  // Full: another node is not taken, and changes to it are no-ops.
  cache.insert(301, marked(301, 1));
  cache.update(301, marked(301, 2));
  cache.patch(301, 1, 7);
  EXPECT_EQ(cache.find(301), nullptr);
  EXPECT_EQ(cache.size(), numbers.size());

  // Changed nodes: an update, a patch, and both on one node.
  cache.update(5, marked(5, 2));
  cache.patch(7u << 12, 1, 0x01020304);
  cache.update(files::kMaxNodes, marked(files::kMaxNodes, 3));
  cache.patch(files::kMaxNodes, 5, 9);
  files::Node patched = marked(7u << 12, 1);
  values::put_u32(&patched[1], 0x01020304);
  files::Node both = marked(files::kMaxNodes, 3);
  values::put_u32(&both[5], 9);
  EXPECT_EQ(*cache.find(5), marked(5, 2));
  EXPECT_EQ(*cache.find(7u << 12), patched);
  std::map<uint32_t, files::Node> written;
  int writes = 0;
  auto record = [&](uint32_t n, const files::Node& b) { written[n] = b, ++writes; };
  cache.write_back(record);
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(written, (std::map<uint32_t, files::Node>{
                         {5, marked(5, 2)}, {7u << 12, patched}, {files::kMaxNodes, both}}));
  // The marks are gone: nothing is written twice; a node read again is clean.
  cache.update(6, marked(6, 4));
  cache.insert(6, marked(6, 5));
  writes = 0;
  cache.write_back(record);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(*cache.find(6), marked(6, 5));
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

// The tree grows under a full cache (new nodes lie beyond every cached
// number), the cache is dropped and made again over the grown tree, and
// then shrinks under it: every walk and search sees the file's tree, which
// is the one built without a cache, and the memory figure follows.
TEST(KeyCache, GrowingShrinkingAndMadeAgain) {
  KeyRig rig;
  files::KeyFile plain{rig.m, rig.fs()};
  files::KeyFile cached{rig.m, rig.fs()};
  plain.create_empty(rig.request("P.K01", 30));
  cached.create_empty(rig.request("C.K01", 30));
  std::vector<Entry> model;
  auto add = [&](uint32_t i) {
    const std::string form = text_form("W" + std::to_string(100000 + (i * 7919) % 100000), 30);
    plain.add_entry(form, i);
    cached.add_entry(form, i);
    model.emplace_back(form, i);
  };
  auto remove = [&](size_t at) {
    plain.delete_entry(model[at].first, model[at].second);
    cached.delete_entry(model[at].first, model[at].second);
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
  };
  for (uint32_t i = 1; i <= 300; ++i) add(i);
  cached.cache(1000, uint64_t{1} << 30);
  const uint32_t first_size = cached.cache_size();
  EXPECT_EQ(first_size, cached.nodes() - 1);
  for (uint32_t i = 301; i <= 900; ++i) add(i);
  std::sort(model.begin(), model.end());
  check_walks(cached, model);
  for (const Entry& e : {model.front(), model[model.size() / 2], model.back()}) {
    files::KeyCursor c;
    EXPECT_EQ(cached.search(e.first, &e.second, c), files::kSearchExact);
    EXPECT_EQ(cached.record_at(c), e.second);
    EXPECT_EQ(cached.find_record(e.first), e.second);
  }
  EXPECT_EQ(cached.find_record(text_form("W", 30)), 0u);
  EXPECT_EQ(rig.m.held_bytes, int64_t{first_size} * 526);

  cached.cache(1000, uint64_t{1} << 30);
  EXPECT_GT(cached.cache_size(), first_size);
  EXPECT_EQ(rig.m.held_bytes, int64_t{cached.cache_size()} * 526);
  while (model.size() > 40) remove(model.size() * 3 / 7);
  check_walks(cached, model);
  plain.close();
  cached.close();
  EXPECT_EQ(rig.m.held_bytes, 0);
  EXPECT_EQ(file_bytes(rig.path("C.K01")), file_bytes(rig.path("P.K01")));
  check_tree(rig.path("C.K01"), model, files::max_entries_for(30));
}

}  // namespace
}  // namespace kestrel::test::keys
