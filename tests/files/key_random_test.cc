// Long random sequences of adds, deletes and changes (delete + add) checked
// against a model after every step: every structural rule of the file, both
// walks, and the caller's cursor kept on a live copy of its leaf.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "runtime/files/key_file.h"
#include "tests/files/key_rig.h"

namespace kestrel::test::keys {
namespace {

using files::KeyFile;

struct Mix {
  uint16_t key_length;
  int values;     // distinct key values: few values make many duplicates
  int steps;
  double cache;   // CACHE amount (0 none)
  uint32_t seed;
};

class KeyRandomTest : public ::testing::TestWithParam<Mix> {};

std::string random_form(std::mt19937& rng, const Mix& mix) {
  const int v = std::uniform_int_distribution<int>(0, mix.values - 1)(rng);
  std::string f(mix.key_length, ' ');
  for (int i = 0; i < std::min<int>(mix.key_length, 4); ++i) f[i] = static_cast<char>('A' + (v >> (i * 4)) % 16);
  std::reverse(f.begin(), f.begin() + std::min<int>(mix.key_length, 4));
  return f;
}

// The cursor's copy of its leaf always equals the leaf on disk.
void check_cursor(const files::KeyCursor& c, const std::string& path) {
  if (!c.valid) return;
  EXPECT_EQ(c.leaf, node_of(file_bytes(path), c.node)) << "cursor leaf " << c.node;
  EXPECT_LE(c.index, c.leaf[0]);
}

TEST_P(KeyRandomTest, TreeMatchesTheModelAfterEveryStep) {
  const Mix mix = GetParam();
  KeyRig rig;
  KeyFile k{rig.m, rig.fs()};
  const std::string path = rig.path("R.K01");
  k.create_empty(rig.request("R.K01", mix.key_length, 0x10));
  std::set<Entry> model;
  std::mt19937 rng(mix.seed);
  uint32_t next_record = 1;
  files::KeyCursor cursor;
  const uint8_t max = files::max_entries_for(mix.key_length);
  for (int step = 0; step < mix.steps; ++step) {
    if (mix.cache > 0 && step % 97 == 0) k.cache(mix.cache, 1u << 20);
    files::CursorEffects fx;
    fx.cursor = &cursor;
    const int op = std::uniform_int_distribution<int>(0, 9)(rng);
    // Adds outweigh deletes in the first half, deletes in the second, so
    // the tree grows several levels and shrinks back to empty.
    const bool growing = step < mix.steps / 2;
    if (model.empty() || op < (growing ? 6 : 3)) {
      const std::string f = random_form(rng, mix);
      k.add_entry(f, next_record, &fx);
      model.emplace(f, next_record++);
    } else {
      auto it = model.begin();
      std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
      const Entry gone = *it;
      k.delete_entry(gone.first, gone.second, &fx);
      model.erase(it);
      if (op == 9) {  // a changed record: its entry comes back under a new form
        const std::string f = random_form(rng, mix);
        k.add_entry(f, gone.second, &fx);
        model.emplace(f, gone.second);
      }
    }
    const std::vector<Entry> sorted(model.begin(), model.end());
    check_tree(path, sorted, max);
    check_walks(k, sorted);
    check_cursor(cursor, path);
    if (fx.moved_off && cursor.valid) {
      EXPECT_TRUE(model.count({k.form_at(cursor), k.record_at(cursor)}));
    }
    if (!cursor.valid && !model.empty()) {
      const uint32_t n = std::uniform_int_distribution<uint32_t>(1, static_cast<uint32_t>(model.size()))(rng);
      ASSERT_TRUE(k.by_ordinal(n, cursor));
      auto it = model.begin();
      std::advance(it, n - 1);
      EXPECT_EQ(Entry(k.form_at(cursor), k.record_at(cursor)), *it);
      EXPECT_EQ(k.ordinal_of(it->second), n);
    }
    if (::testing::Test::HasFailure()) FAIL() << "at step " << step;
  }
  // Then every remaining entry goes, in random order, down to the empty tree.
  std::vector<Entry> rest(model.begin(), model.end());
  std::shuffle(rest.begin(), rest.end(), rng);
  for (const Entry& e : rest) {
    k.delete_entry(e.first, e.second);
    model.erase(e);
    check_tree(path, std::vector<Entry>(model.begin(), model.end()), max);
    if (::testing::Test::HasFailure()) FAIL() << "draining";
  }
  EXPECT_EQ(k.levels(), 1);
  EXPECT_EQ(k.entries(), 0u);
  check_walks(k, {});
}

INSTANTIATE_TEST_SUITE_P(Mixes, KeyRandomTest,
                         ::testing::Values(Mix{50, 400, 1200, 0, 1}, Mix{50, 5, 900, 0, 2},
                                           Mix{15, 3000, 1600, 0, 3}, Mix{2, 200, 1000, 0, 4},
                                           Mix{50, 400, 1200, 0.5, 5}),
                         [](const ::testing::TestParamInfo<Mix>& info) {
                           return "length" + std::to_string(info.param.key_length) + "_values" +
                                  std::to_string(info.param.values) + (info.param.cache > 0 ? "_cached" : "");
                         });

// A cache changes where nodes are read from, never what is written.
TEST(KeyCache, SameSequenceWritesTheSameBytesWithAndWithoutCache) {
  std::string images[2];
  for (int with_cache = 0; with_cache < 2; ++with_cache) {
    KeyRig rig;
    KeyFile k{rig.m, rig.fs()};
    k.create_empty(rig.request("C.K01", 50));
    std::mt19937 rng(9);
    std::vector<Entry> live;
    for (int step = 0; step < 800; ++step) {
      if (with_cache && step == 200) {
        k.cache(30, 1u << 20);
        EXPECT_EQ(k.cache_size(), std::min<uint32_t>(30, k.nodes() - 1));
        EXPECT_GT(k.cache_size(), 1u);
      }
      if (live.empty() || rng() % 3 != 0) {
        live.emplace_back(text_form(std::to_string(rng() % 1000), 50), static_cast<uint32_t>(step + 1));
        k.add_entry(live.back().first, live.back().second);
      } else {
        const size_t i = rng() % live.size();
        k.delete_entry(live[i].first, live[i].second);
        live.erase(live.begin() + static_cast<long>(i));
      }
    }
    k.close();
    images[with_cache] = file_bytes(rig.path("C.K01"));
  }
  EXPECT_EQ(images[0], images[1]);
}

}  // namespace
}  // namespace kestrel::test::keys
