// The CACHE statement: the room comes from the free conventional memory
// figure, at most 64 KiB, so a share of a large tree holds its upper levels
// only, and the key's order reads the same through the cached nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/files/file_control.h"
#include "runtime/files/key_file.h"
#include "runtime/values/functions.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

// A file with a wide name key (a few entries a node, so a few thousand
// records make a tree of several levels).
struct Names : FilesRig {
  files::FileDeclaration names;
  Names() {
    names = files::declare_file(g, "NAMES.DAT", "NAM")
                .attributes(files::kCreate)
                .text("NAM:NAME", 60)
                .key("NAM:NAME_KEY", files::kKeyNoCase, {"NAM:NAME"})
                .done();
    finish();
    files::CREATE(e(), f());
    EXPECT_EQ(m.error_code, 0);
  }
  values::OperandNumber f() const { return names.file; }
  values::OperandNumber key() const { return names.key("NAM:NAME_KEY"); }
  static std::string name_of(int i) { return "N" + std::to_string((i * 7919) % 100003); }
  void add(int from, int to) {
    for (int i = from; i < to; ++i) {
      set_text(names.field("NAM:NAME"), name_of(i));
      files::ADD(e(), f());
      ASSERT_EQ(m.error_code, 0) << i;
    }
  }
  files::KeyFile& key_file() {
    files::KeyState* k = nullptr;
    e().file_or_key(key(), "test", &k);
    return *k->file;
  }
  // CACHE(key, amount) with no cache before it and the free conventional
  // figure made `free` bytes.
  uint32_t cache_with_free(double amount, int64_t free) {
    key_file().drop_cache();
    m.float64_stack.push(amount);
    m.held_bytes += values::free_conventional_memory(m) - free;
    files::CACHE(e(), key(), values::kFloat64Top);
    EXPECT_EQ(m.error_code, 0);
    return key_file().cache_size();
  }
  // The names in the key's order, forward or backward from the end.
  std::vector<std::string> walk(bool forward) {
    files::SET(e(), key());
    std::vector<std::string> out;
    for (;;) {
      forward ? files::NEXT(e(), f()) : files::PREVIOUS(e(), f());
      if (m.error_code != 0) break;
      out.push_back(trimmed(names.field("NAM:NAME")));
    }
    return out;
  }
  std::vector<std::string> sorted(int count) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back(name_of(i));
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST(CacheStatement, AShareOfALargeTreeHoldsItsUpperLevelsOnly) {
  Names r;
  r.add(0, 2000);
  files::KeyFile& k = r.key_file();
  ASSERT_GE(k.levels(), 4);
  // The nodes above the leaves: the cache must stay among them.
  files::Node root;
  k.read_node(k.root(), root);
  ASSERT_GT(root[0], 1);
  const int32_t free_before = values::free_conventional_memory(r.m);
  r.m.float64_stack.push(0.25);
  files::CACHE(r.e(), r.key(), values::kFloat64Top);
  ASSERT_EQ(r.m.error_code, 0);
  const uint32_t cached = k.cache_size();
  EXPECT_GE(cached, uint32_t{root[0]});  // at least the level below the root
  EXPECT_LT(cached, k.nodes() / 4);      // far from the whole tree
  EXPECT_EQ(values::free_conventional_memory(r.m), free_before - int64_t{cached} * 526);

  // The order reads the same through the cached nodes, also after the tree
  // grew under the cache, and a search by value lands on its entry.
  EXPECT_EQ(r.walk(true), r.sorted(2000));
  r.add(2000, 2600);
  std::vector<std::string> all = r.sorted(2600);
  EXPECT_EQ(r.walk(true), all);
  std::vector<std::string> backward = r.walk(false);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, all);
  for (size_t at : {size_t{0}, all.size() / 3, all.size() - 1}) {
    r.set_text(r.names.field("NAM:NAME"), all[at]);
    files::SET(r.e(), r.key(), r.key());
    files::NEXT(r.e(), r.f());
    ASSERT_EQ(r.m.error_code, 0);
    EXPECT_EQ(r.trimmed(r.names.field("NAM:NAME")), all[at]);
  }
}

TEST(CacheStatement, TheRoomIsTheConventionalFigureAtMost64KiB) {
  Names r;
  r.add(0, 1200);
  ASSERT_GT(r.key_file().nodes(), 200u);
  // room = (free - 5000) / 526; 64 KiB makes a room of 115 nodes.
  const int64_t room40 = 5000 + 526 * 40 + 100;
  const struct {
    double amount;
    int64_t free;
    uint32_t size;
  } cases[] = {
      {0.25, room40, 10}, {1.0, room40, 40},  {30, room40, 30},   {500, room40, 40},
      {0.25, 65536, 28},  {1.0, 65536, 115},  {0.25, 400000, 28}, {1.0, 400000, 115},
      {500, 400000, 115}, {0.25, 4000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(r.cache_with_free(c.amount, c.free), c.size) << c.amount << " " << c.free;
  // CACHE again over a cache that took all the room: the cache it drops
  // counts as free, so the new one is as large.
  ASSERT_EQ(r.cache_with_free(1.0, room40), 40u);
  r.m.float64_stack.push(1.0);
  files::CACHE(r.e(), r.key(), values::kFloat64Top);
  EXPECT_EQ(r.key_file().cache_size(), 40u);
}

}  // namespace
}  // namespace kestrel::test
