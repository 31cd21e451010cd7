// Key file format and tree shapes: the empty file, node capacities, and the
// exact node bytes after appends, redistribution, splits and deletions.
#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/files/key_file.h"
#include "tests/files/key_rig.h"

namespace kestrel::test::keys {
namespace {

using files::KeyFile;
using files::Node;

// Zero padding to four digits makes byte order match number order up to 9999: K0095 sorts before
// K0100, as 95 comes before 100. The tests rely on this when they place a value between two
// others.
std::string key(int n, size_t length = 50) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%04d", n);
  return text_form(buf, length);
}

// The key file stays open for the whole test, while node() reads the bytes from disk again at each
// call, so expectations see what was really written. rig must be declared before k and path, which
// are initialised from it.
struct KeyFileTest : ::testing::Test {
  KeyRig rig;
  KeyFile k{rig.m, rig.fs()};
  std::string path = rig.path("T.K01");
  void SetUp() override { k.create_empty(rig.request("T.K01", 50)); }
  Node node(uint32_t n) { return node_of(file_bytes(path), n); }
  void add(int n, uint32_t record) { k.add_entry(key(n), record); }
};

TEST(KeyFileFormat, NewKeyFileIsTwoBlocksWithTheEmptyTree) {
  KeyRig rig;
  KeyFile k{rig.m, rig.fs()};
  auto r = rig.request("E.I02", 15, 0x30);
  r.is_index = true;
  r.components = 3;
  k.create_empty(r);
  const std::string img = file_bytes(r.path);
  ASSERT_EQ(img.size(), 1024u);
  // The root and the node count are both 1. Byte 28 holds 0x31 although the request passes 0x30
  // with is_index set. Then come 26 entries per node, 3 components and the entry size 15 + 4 = 19,
  // low byte first.
  const uint8_t expected[35] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0x31, 26, 3, 19, 0, 1, 0};
  EXPECT_EQ(img.substr(0, 35), std::string(reinterpret_cast<const char*>(expected), 35));
  EXPECT_EQ(img.substr(35), std::string(1024 - 35, '\0'));
  files::KeyCursor c;
  EXPECT_FALSE(k.first(c));
  EXPECT_FALSE(k.last(c));
  // Even an empty tree gives a usable position: node 1, index 0, where a first entry would go.
  EXPECT_EQ(k.search(text_form("A", 15), nullptr, c), files::kSearchPastEnd);
  EXPECT_EQ(c.node, 1u);
  EXPECT_EQ(c.index, 0);
}

TEST(KeyFileFormat, EntriesPerNodeFollowTheKeyLength) {
  // A node has 512 bytes, 13 of them before its first entry, which leaves 499 for entries of
  // length + 4 bytes. Length 50 gives 499 / 54 = 9, and length 245 gives 499 / 249 = 2 with one
  // byte to spare.
  const std::pair<uint16_t, int> cases[] = {{50, 9}, {15, 26}, {2, 83}, {1, 99}, {245, 2}};
  for (auto [length, max] : cases) {
    KeyRig rig;
    KeyFile k{rig.m, rig.fs()};
    k.create_empty(rig.request("T.K01", length));
    EXPECT_EQ(k.max_entries(), max) << length;
    EXPECT_EQ(k.entry_size(), length + 4);
    // Filling two full levels keeps every node within its capacity.
    std::vector<Entry> model;
    for (uint32_t i = 1; i <= static_cast<uint32_t>(max) * 3; ++i) {
      std::string f(length, '\0');
      // Only length 1 gets past 251 entries (99 * 3 = 297), so there records 252 to 297 repeat the
      // keys of records 1 to 46 and duplicates are covered too. Record 251 gets byte 0 and sorts
      // first.
      f[0] = static_cast<char>(i % 251);
      if (length > 1) f[1] = static_cast<char>(i / 251);
      k.add_entry(f, i);
      model.emplace_back(f, i);
    }
    // Pairs sort by key bytes and then by record number, the order the tree keeps for duplicates.
    std::sort(model.begin(), model.end());
    check_tree(rig.path("T.K01"), model, static_cast<uint8_t>(max));
  }
}

TEST(KeyFileFormat, KeyTooLongForTwoEntriesIsRefused) {
  KeyRig rig;
  KeyFile k{rig.m, rig.fs()};
  try {
    // One byte more than the longest key that fits: entries of 250 bytes would need 500 for two,
    // and a node has 499.
    k.create_empty(rig.request("T.K01", 246));
    FAIL() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.code, 42);
  }
}

TEST_F(KeyFileTest, AppendingFillsTheLastLeafThenGrowsANewRoot) {
  for (int i = 1; i <= 9; ++i) add(i * 10, static_cast<uint32_t>(i));
  EXPECT_EQ(k.nodes(), 1u);
  add(100, 10);
  // Leaf 1 keeps its nine entries, leaf 2 the tenth, root 3 above both.
  std::vector<Entry> first;
  for (int i = 1; i <= 9; ++i) first.emplace_back(key(i * 10), i);
  // The numbers after the entries are the next leaf, the previous leaf and the parent, with 0 for
  // none. An append leaves the full leaf whole instead of halving it.
  EXPECT_EQ(node(1), make_node(first, 2, 0, 3));
  EXPECT_EQ(node(2), make_node({{key(100), 10}}, 0, 1, 3));
  // An inner entry pairs the highest key below a child with that child's node number, here 90 for
  // leaf 1 and 100 for leaf 2.
  EXPECT_EQ(node(3), make_node({{key(90), 1}, {key(100), 2}}, 0, 0, 0));
  EXPECT_EQ(k.root(), 3u);
  EXPECT_EQ(k.levels(), 2);
  EXPECT_EQ(k.last_leaf(), 2u);
  EXPECT_EQ(k.first_record(), 1u);
  EXPECT_EQ(k.last_record(), 10u);
  // The next append goes to leaf 2 and renews the root's last key.
  add(110, 11);
  EXPECT_EQ(node(3), make_node({{key(90), 1}, {key(110), 2}}, 0, 0, 0));
}

TEST_F(KeyFileTest, FullLeafWithRoomOnTheLeftPushesItsFirstEntryThere) {
  for (int i = 1; i <= 10; ++i) add(i * 10, static_cast<uint32_t>(i));  // leaves 1 (9) and 2 (1)
  for (int i = 11; i <= 18; ++i) add(i * 10, static_cast<uint32_t>(i));  // leaf 2 full
  add(15, 19);  // splits leaf 1: its lower four entries go to new leaf 4
  ASSERT_EQ(k.nodes(), 4u);
  EXPECT_EQ(node(4), make_node({{key(10), 1}, {key(15), 19}, {key(20), 2}, {key(30), 3}, {key(40), 4}}, 1, 0, 3));
  add(125, 20);  // leaf 2 is full, leaf 1 (5 entries) has room
  std::vector<Entry> leaf1, leaf2;
  for (int i = 5; i <= 10; ++i) leaf1.emplace_back(key(i * 10), i);
  leaf2 = {{key(110), 11}, {key(120), 12}, {key(125), 20}};
  for (int i = 13; i <= 18; ++i) leaf2.emplace_back(key(i * 10), i);
  EXPECT_EQ(node(1), make_node(leaf1, 2, 4, 3));
  EXPECT_EQ(node(2), make_node(leaf2, 0, 1, 3));
  // Key 100 moved from leaf 2 to the end of leaf 1, so the root's key for leaf 1 rises from 90 to
  // 100. Without that, a search for 100 would go down to leaf 2.
  EXPECT_EQ(node(3), make_node({{key(40), 4}, {key(100), 1}, {key(180), 2}}, 0, 0, 0));
  EXPECT_EQ(k.nodes(), 4u);
}

TEST_F(KeyFileTest, NewEntryAtIndexZeroMovesItselfIntoTheLeftNeighbour) {
  for (int i = 1; i <= 10; ++i) add(i * 10, static_cast<uint32_t>(i));
  for (int i = 11; i <= 18; ++i) add(i * 10, static_cast<uint32_t>(i));
  add(15, 19);  // leaves 4 (5), 1 (5), 2 (9, full)
  const Node full_leaf = node(2);
  // The root's keys are 40, 90 and 180, so 95 leads to leaf 2. Being lower than all entries there,
  // it is itself the first entry to push left, and leaf 2 needs no change.
  add(95, 20);  // belongs at index 0 of leaf 2: it goes to the end of leaf 1
  EXPECT_EQ(node(2), full_leaf);
  EXPECT_EQ(node(1), make_node({{key(50), 5}, {key(60), 6}, {key(70), 7}, {key(80), 8}, {key(90), 9}, {key(95), 20}},
                               2, 4, 3));
  EXPECT_EQ(node(3), make_node({{key(40), 4}, {key(95), 1}, {key(180), 2}}, 0, 0, 0));
}

TEST_F(KeyFileTest, FullLeafWithoutRoomOnTheLeftSplitsFourAndFivePlusTheNewEntry) {
  for (int i = 1; i <= 9; ++i) add(i * 10, static_cast<uint32_t>(i));
  add(100, 10);
  // The split puts 10 to 40 on the left and 50 to 90 on the right. The new entry 45 falls between
  // the halves and joins the left one, giving 5 and 5; 55 goes right, giving 4 and 6.
  const struct { int value; int left_count; int right_count; } cases[] = {{5, 5, 5}, {45, 5, 5}, {55, 4, 6}};
  for (const auto& c : cases) {
    KeyRig rig;
    KeyFile t{rig.m, rig.fs()};
    t.create_empty(rig.request("S.K01", 50));
    for (int i = 1; i <= 9; ++i) t.add_entry(key(i * 10), static_cast<uint32_t>(i));
    t.add_entry(key(c.value), 99);  // the root leaf splits: new leaf 2 on its left, root 3
    const std::string img = file_bytes(rig.path("S.K01"));
    EXPECT_EQ(RawNode{node_of(img, 2).data()}.count(), c.left_count) << c.value;
    EXPECT_EQ(RawNode{node_of(img, 1).data()}.count(), c.right_count) << c.value;
    EXPECT_EQ(RawNode{node_of(img, 2).data()}.next(), 1u);
    EXPECT_EQ(RawNode{node_of(img, 1).data()}.previous(), 2u);
    EXPECT_EQ(t.root(), 3u);
    // The old leaf keeps the upper half, so the last leaf is still node 1 after the split.
    EXPECT_EQ(t.last_leaf(), 1u);
    EXPECT_EQ(t.first_record(), c.value < 10 ? 99u : 1u);
  }
  // The exact bytes of the 4 / 5 case with the new entry in the upper half.
  add(55, 11);
  EXPECT_EQ(node(4), make_node({{key(10), 1}, {key(20), 2}, {key(30), 3}, {key(40), 4}}, 1, 0, 3));
  EXPECT_EQ(node(1), make_node({{key(50), 5}, {key(55), 11}, {key(60), 6}, {key(70), 7}, {key(80), 8}, {key(90), 9}},
                               2, 4, 3));
  EXPECT_EQ(node(3), make_node({{key(40), 4}, {key(90), 1}, {key(100), 2}}, 0, 0, 0));
}

TEST_F(KeyFileTest, SearchStatusesWithDuplicatesOrderedByRecordNumber) {
  add(10, 5);
  add(20, 9);
  add(20, 3);
  add(20, 7);
  add(30, 1);
  files::KeyCursor c;
  const uint32_t r3 = 3, r4 = 4, r7 = 7, r99 = 99;
  // Entries order as 10/5, 20/3, 20/7, 20/9, 30/1. Without a record number the first duplicate is
  // found. Record 4 is absent, so the search stops at the next entry, 20/7, with status 2; record
  // 99 lies behind all the 20s and lands on 30/1.
  const struct { int value; const uint32_t* record; int status; uint32_t found; } cases[] = {
      {20, nullptr, 1, 3}, {20, &r3, 1, 3}, {20, &r4, 2, 7}, {20, &r7, 1, 7}, {20, &r99, 2, 1},
      {15, nullptr, 2, 3}, {5, nullptr, 2, 5}, {30, nullptr, 1, 1}, {35, nullptr, 4, 0},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(k.search(key(t.value), t.record, c), t.status) << t.value;
    EXPECT_EQ(k.record_at(c), t.found) << t.value;
  }
  EXPECT_EQ(c.index, 5);  // past the end: after the last entry
  EXPECT_TRUE(k.find_exact(key(20)));
  EXPECT_FALSE(k.find_exact(key(25)));
  // Ordinals count from 1 in key order, and 0 means the record is not in the key. by_ordinal takes
  // a number past the end, such as 77, as the last entry.
  EXPECT_EQ(k.ordinal_of(7), 3u);
  EXPECT_EQ(k.ordinal_of(42), 0u);
  ASSERT_TRUE(k.by_ordinal(2, c));
  EXPECT_EQ(k.record_at(c), 3u);
  ASSERT_TRUE(k.by_ordinal(77, c));
  EXPECT_EQ(k.record_at(c), 1u);
}

TEST_F(KeyFileTest, DeletingEveryEntryKeepsNodesAsZeroBlocksAndCollapsesTheRoot) {
  std::vector<Entry> model;
  for (int i = 1; i <= 40; ++i) {
    add(i * 10, static_cast<uint32_t>(i));
    model.emplace_back(key(i * 10), i);
  }
  ASSERT_EQ(k.levels(), 2);
  const uint32_t nodes = k.nodes();
  while (!model.empty()) {
    // Deleting from the middle outwards hits leaves with neighbours on both sides first, so links
    // and parent keys must be mended at each step, not just at the ends.
    const size_t at = model.size() / 2;
    k.delete_entry(model[at].first, model[at].second);
    model.erase(model.begin() + static_cast<long>(at));
    check_tree(path, model, 9);
  }
  // Emptied nodes still count, so the number of nodes stays the same while the levels drop to 1.
  EXPECT_EQ(k.nodes(), nodes);
  EXPECT_EQ(k.levels(), 1);
  EXPECT_EQ(k.first_record(), 0u);
  EXPECT_EQ(node(k.root()), Node{});
}

TEST_F(KeyFileTest, DeletingAnAbsentEntryIsFatalAndChangesNothing) {
  add(10, 1);
  const std::string before = file_bytes(path);
  try {
    // The key exists but with record 1. Both parts must match, and the failure has to come before
    // anything is written.
    k.delete_entry(key(10), 2);
    FAIL() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.code, 46);
    EXPECT_EQ(f.detail, path);
  }
  EXPECT_EQ(file_bytes(path), before);
}

TEST_F(KeyFileTest, CursorEffectsOfDeletion) {
  for (int i = 1; i <= 10; ++i) add(i * 10, static_cast<uint32_t>(i));  // leaves 1 (9) and 2 (1)
  files::KeyCursor c;
  ASSERT_TRUE(k.last(c));  // on the only entry of leaf 2
  files::CursorEffects fx;
  fx.cursor = &c;
  // This empties leaf 2, so the cursor must leave the node and lands on the last entry of leaf 1,
  // record 9.
  k.delete_entry(key(100), 10, &fx);
  EXPECT_TRUE(fx.moved_off);
  EXPECT_TRUE(fx.stay_previous);
  EXPECT_EQ(k.record_at(c), 9u);
  EXPECT_EQ(fx.last_record, 9u);
  EXPECT_EQ(k.last_leaf(), 1u);

  // Inside a leaf: on the removed entry the cursor steps back with
  // stay-for-PREVIOUS, at index 0 it stays with stay-for-NEXT; behind the
  // removed entry it keeps its entry.
  ASSERT_TRUE(k.by_ordinal(5, c));
  // Resetting clears the flags of the previous deletion and the cursor pointer as well, so the
  // pointer must be set again before each call.
  fx = {};
  fx.cursor = &c;
  k.delete_entry(key(50), 5, &fx);
  EXPECT_TRUE(fx.stay_previous);
  EXPECT_EQ(k.record_at(c), 4u);
  ASSERT_TRUE(k.by_ordinal(1, c));
  fx = {};
  fx.cursor = &c;
  k.delete_entry(key(10), 1, &fx);
  EXPECT_TRUE(fx.stay_next);
  EXPECT_EQ(k.record_at(c), 2u);
  EXPECT_EQ(fx.first_record, 2u);
  // Records 2, 3, 4, 6, 7, 8 and 9 remain. Removing record 2 shifts record 6 from index 3 to 2,
  // and the cursor's index has to follow.
  ASSERT_TRUE(k.by_ordinal(4, c));  // record 6
  fx = {};
  fx.cursor = &c;
  k.delete_entry(key(20), 2, &fx);
  EXPECT_FALSE(fx.stay_next || fx.stay_previous);
  EXPECT_EQ(k.record_at(c), 6u);
  EXPECT_TRUE(fx.reposition);
}

TEST_F(KeyFileTest, ReopenedFileServesTheSameTree) {
  std::vector<Entry> model;
  for (int i = 0; i < 60; ++i) {
    // 37 and 60 share no factor, so each value from 0 to 59 comes up once in scattered order: 0,
    // 37, 14, 51 and so on.
    const int v = (i * 37) % 60;
    add(v, static_cast<uint32_t>(i + 1));
    model.emplace_back(key(v), i + 1);
  }
  std::sort(model.begin(), model.end());
  k.close();
  ASSERT_EQ(k.open(rig.request("T.K01", 50)), 0);
  check_tree(path, model, 9);
  check_walks(k, model);
}

}  // namespace
}  // namespace kestrel::test::keys
