// Shared by the key-file tests: a machine whose fatal errors throw, a fresh
// directory per test, raw access to key-file bytes, and a checker that reads
// a key file straight from the disk and verifies every structural rule of
// the tree against a model of the entries it should hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runtime/files/key_file.h"
#include "runtime/values/machine.h"
#include "runtime/values/storage.h"
#include "tests/support/test_platform.h"

namespace kestrel::test::keys {

// Carries the code and detail of a fatal error out of the code under test, so that a test can
// catch it and check both.
struct Fatal : std::runtime_error {
  Fatal(int c, const std::string& d) : std::runtime_error(d), code(c), detail(d) {}
  int code;
  std::string detail;
};

using Entry = std::pair<std::string, uint32_t>;  // key form, record number

// Declare the rig before the KeyFiles that use it: locals are destroyed in reverse order, so the
// files go while the machine and the directory still exist. Within the rig, tp must stay ahead of
// m, which is built from its platform.
struct KeyRig {
  TestPlatform tp;
  values::Machine m{tp.platform()};
  std::filesystem::path dir;

  KeyRig() {
    m.fatal_hook = [](int code, const std::string& detail) { throw Fatal(code, detail); };
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kestrel_keys_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~KeyRig() { std::filesystem::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  platform::FileSystem& fs() { return *tp.files; }

  // Describes a key of one component; fields not set here keep the defaults of KeyOpenRequest.
  files::KeyOpenRequest request(const std::string& name, uint16_t key_length, uint8_t flags = 0) const {
    files::KeyOpenRequest r;
    r.path = path(name);
    r.declared_flags = flags;
    r.key_length = key_length;
    r.components = 1;
    return r;
  }
};

// A file that cannot be opened reads as an empty string, which check_tree stops on at its size
// check.
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A key form of `length` bytes: the text, blank-padded.
inline std::string text_form(const std::string& text, size_t length) {
  std::string s = text;
  // Also cuts a text longer than the length.
  s.resize(length, ' ');
  return s;
}

// Raw view of one node of a key file image.
struct RawNode {
  // Points into the caller's image, which must outlive the view. Byte 0 is the entry count, three
  // links follow at 1, 5 and 9, and entries of es bytes start at 13.
  const uint8_t* p;
  int count() const { return p[0]; }
  uint32_t next() const { return values::get_u32(p + 1); }
  uint32_t previous() const { return values::get_u32(p + 5); }
  uint32_t parent() const { return values::get_u32(p + 9); }
  // Holds a record number in a leaf and a child node number in an inner node. With 50-byte keys es
  // is 54, so entry 2 starts at 13 + 108 = 121.
  uint32_t number(int i, int es) const { return values::get_u32(p + 13 + i * es); }
  std::string form(int i, int es) const { return std::string(reinterpret_cast<const char*>(p + 13 + i * es + 4), es - 4); }
};

// Node bytes as the file should hold them.
inline files::Node make_node(const std::vector<Entry>& entries, uint32_t next, uint32_t previous, uint32_t parent) {
  // Starts zeroed because check_tree requires zeros after the last entry. The entries must fit the
  // node: four with 120-byte keys end at 13 + 4 * 124 = 509 of 512.
  files::Node n{};
  n[0] = static_cast<uint8_t>(entries.size());
  values::put_u32(&n[1], next);
  values::put_u32(&n[5], previous);
  values::put_u32(&n[9], parent);
  size_t at = 13;
  for (const Entry& e : entries) {
    values::put_u32(&n[at], e.second);
    std::memcpy(&n[at + 4], e.first.data(), e.first.size());
    at += 4 + e.first.size();
  }
  return n;
}

inline files::Node node_of(const std::string& image, uint32_t n) {
  files::Node b{};
  // Block 0 is the header, so node n starts at n * 512. Node 3 needs an image of 2048 bytes; a
  // shorter one yields an all-zero node.
  if (image.size() >= (n + 1) * 512u) std::memcpy(b.data(), image.data() + n * 512, 512);
  return b;
}

// Verifies the key file on disk against the sorted model. Adds a failure for
// every broken rule.
inline void check_tree(const std::string& path, const std::vector<Entry>& model, uint8_t max_entries) {
  // Descends level by level from the root, checking nodes against their neighbours, parents and
  // children. The model must be sorted by form, then record number. A failed ASSERT leaves only
  // this function, so a caller that must stop has to test HasFailure itself.
  const std::string img = file_bytes(path);
  // Even an empty tree has the header and one node, its root leaf.
  ASSERT_GE(img.size(), 1024u);
  const auto* b = reinterpret_cast<const uint8_t*>(img.data());
  const files::KeyHeader h = files::decode_key_header(b);
  const int es = h.entry_size;
  ASSERT_EQ(img.size(), (h.nodes + 1) * 512u) << "file length";
  for (size_t i = files::kKeyHeaderSize; i < 512; ++i) ASSERT_EQ(b[i], 0) << "header tail";
  EXPECT_EQ(h.entries, model.size());
  EXPECT_EQ(h.max_entries, max_entries);
  EXPECT_EQ(h.first_record, model.empty() ? 0 : model.front().second);
  EXPECT_EQ(h.last_record, model.empty() ? 0 : model.back().second);
  ASSERT_GE(h.root, 1u);
  ASSERT_LE(h.root, h.nodes);
  std::set<uint32_t> reachable;
  // Holds all nodes of one level from left to right, across parents; the sibling checks depend on
  // that order.
  std::vector<uint32_t> level{h.root};
  EXPECT_EQ(RawNode{b + h.root * 512}.parent(), 0u);
  std::vector<Entry> leaves;
  for (int depth = 1;; ++depth) {
    // The loop ends at the leaf level, where depth equals levels, so this trips only when the
    // header's levels is below 1.
    ASSERT_LE(depth, h.levels) << "deeper than the header's levels";
    const bool leaf = depth == h.levels;
    std::vector<uint32_t> below;
    for (size_t k = 0; k < level.size(); ++k) {
      const uint32_t n = level[k];
      ASSERT_TRUE(n >= 1 && n <= h.nodes) << "node " << n;
      // A second visit means a child with two parents or a loop in the tree.
      ASSERT_TRUE(reachable.insert(n).second) << "node " << n << " reached twice";
      const RawNode node{b + n * 512};
      ASSERT_LE(node.count(), max_entries);
      // The sole node allowed to be empty is the root leaf of a tree without entries.
      if (!(leaf && level.size() == 1 && model.empty())) {
        EXPECT_GT(node.count(), 0) << "empty node " << n;
      }
      EXPECT_EQ(node.previous(), k == 0 ? 0 : level[k - 1]) << "previous of " << n;
      EXPECT_EQ(node.next(), k + 1 == level.size() ? 0 : level[k + 1]) << "next of " << n;
      for (int i = 13 + node.count() * es; i < 512; ++i) ASSERT_EQ(node.p[i], 0) << "tail of node " << n;
      for (int i = 0; i < node.count(); ++i) {
        if (leaf) {
          leaves.emplace_back(node.form(i, es), node.number(i, es));
          continue;
        }
        const uint32_t child = node.number(i, es);
        // Must precede the reads below, since a wild child number would point outside the image.
        // The count check likewise guards the index count - 1.
        ASSERT_TRUE(child >= 1 && child <= h.nodes);
        const RawNode c{b + child * 512};
        EXPECT_EQ(c.parent(), n) << "parent of " << child;
        ASSERT_GT(c.count(), 0);
        // An inner entry repeats the last, and so highest, key of its child; a change to that last
        // entry has to reach the parent.
        EXPECT_EQ(node.form(i, es), c.form(c.count() - 1, es)) << "inner key for " << child;
        below.push_back(child);
      }
    }
    if (leaf) {
      EXPECT_EQ(h.last_leaf, level.back());
      break;
    }
    level = below;
  }
  EXPECT_EQ(leaves, model) << "leaf entries";
  for (uint32_t n = 1; n <= h.nodes; ++n) {
    // Nodes the tree has given up stay within the file's length, but must be wiped to zeros.
    if (reachable.count(n)) continue;
    for (int i = 0; i < 512; ++i) ASSERT_EQ(b[n * 512 + i], 0) << "unreached node " << n << " not zero";
  }
}

// Walks the key file with next and previous and compares with the model.
inline void check_walks(files::KeyFile& k, const std::vector<Entry>& model) {
  files::KeyCursor c;
  std::vector<Entry> forward, backward;
  // On an empty tree first and last return false, so both lists stay empty and match an empty
  // model.
  for (bool ok = k.first(c); ok; ok = k.next(c)) forward.emplace_back(k.form_at(c), k.record_at(c));
  for (bool ok = k.last(c); ok; ok = k.previous(c)) backward.emplace_back(k.form_at(c), k.record_at(c));
  std::vector<Entry> reversed(model.rbegin(), model.rend());
  EXPECT_EQ(forward, model);
  EXPECT_EQ(backward, reversed);
}

}  // namespace kestrel::test::keys
