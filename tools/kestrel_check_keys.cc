// Every key file's tree and its entries against the records.
#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "runtime/files/file_keys.h"
#include "runtime/files/key_file.h"
#include "runtime/values/stop_screen.h"
#include "runtime/values/storage.h"
#include "tools/kestrel_check.h"

namespace kestrel::tool {

namespace {

using values::get_u32;

std::string n(uint32_t v) { return std::to_string(v); }

// Prints the low byte as two digits, so 5 becomes "0x05" and 0x1A "0x1A"; higher bits are not
// shown.
std::string hex(unsigned v) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[(v >> 4) & 0xF] + digits[v & 0xF];
}

// An entry of a node: key form first, then a number, which is a record in a leaf and a child node
// above the leaves. The order puts entries of equal form by ascending number, and compare_entries
// holds the leaves to exactly that order.
struct Entry {
  std::string form;
  uint32_t number = 0;
  bool operator<(const Entry& o) const { return form != o.form ? form < o.form : number < o.number; }
  bool operator==(const Entry& o) const { return form == o.form && number == o.number; }
};

// One key file under check: its nodes read once, problems named after it.
struct TreeCheck {
  files::KeyFile& kf;
  std::string name;
  Problems& p;
  std::map<uint32_t, files::Node> nodes;
  size_t entry_size = 0;

  void problem(const std::string& what) { p.push_back(name + ": " + what); }

  // The pointer stays good while further nodes are read, because a std::map does not move its
  // elements on insertion. level() depends on this: it keeps its node `b` while it fetches the
  // children of that node.
  const files::Node* node(uint32_t number) {
    auto it = nodes.find(number);
    if (it != nodes.end()) return &it->second;
    kf.read_node(number, nodes[number]);
    return &nodes[number];
  }
  uint8_t count(const files::Node& b) const { return b[files::kNodeCount]; }
  // An entry is a four-byte number followed by the key form. With entry_size 14, entry 2 begins 28
  // bytes after the node header and its form is 10 bytes long. A size below 4 would wrap the
  // length, so header_sound must have passed first.
  Entry entry(const files::Node& b, int i) const {
    const uint8_t* e = b.data() + files::kNodeHeaderSize + i * entry_size;
    return {std::string(reinterpret_cast<const char*>(e + 4), entry_size - 4), get_u32(e)};
  }

  // Differing flags or component counts are reported but do not stop the check, since the tree can
  // still be walked. The conditions given to `expect` are those the walk relies on, and a failure
  // of one makes the result false.
  bool header_sound(const files::KeyState& k) {
    const files::KeyHeader& h = kf.header();
    if (h.flags != k.declared_flags)
      problem("header: key flags " + hex(h.flags) + ", the declaration gives " + hex(k.declared_flags));
    if (h.components != k.components.size())
      problem("header: " + n(h.components) + " components, the declaration gives " + n(k.components.size()));
    bool sound = true;
    // Does not return early, so a header with several faults gets a line for each of them.
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) problem(what);
      sound = sound && ok;
    };
    // The size test comes first so that the subtraction of 4 is reached only with at least one
    // byte of key form left.
    expect(h.entry_size >= 5 && h.max_entries == files::max_entries_for(static_cast<uint16_t>(h.entry_size - 4)),
           "header: " + n(h.max_entries) + " entries per node do not fit entry size " + n(h.entry_size));
    // Nodes are numbered from 1, and 0 stands for "no node" in the links. walk() reads the root
    // without another range test.
    expect(h.root >= 1 && h.root <= h.nodes,
           "header: root node " + n(h.root) + " is not one of the " + n(h.nodes) + " nodes");
    expect(h.last_leaf >= 1 && h.last_leaf <= h.nodes, "header: last leaf " + n(h.last_leaf) + " is not a node");
    expect(h.levels >= 1, "header: no levels");
    return sound;
  }

  // The nodes of one level in order, checking every node's shape; the leaf
  // entries are collected at the last level.
  bool level(std::vector<uint32_t>& numbers, bool leaves, uint32_t depth, std::set<uint32_t>& met,
             std::vector<Entry>& entries, std::vector<uint32_t>& below) {
    // `numbers` must run from left to right across the level, because the expected sibling links
    // are taken from the neighbours in it.
    for (size_t i = 0; i < numbers.size(); ++i) {
      uint32_t at = numbers[i];
      const files::Node& b = *node(at);
      uint8_t c = count(b);
      // A count above the limit would make entry() read beyond the entries a node can hold, so the
      // walk ends here.
      if (c > kf.max_entries()) {
        problem("node " + n(at) + " holds " + n(c) + " entries, more than " + n(kf.max_entries()));
        return false;
      }
      // Only a tree whose root is also its leaf may have an empty node: that is a key file without
      // entries.
      if (c == 0 && !(depth == 1 && leaves)) problem("node " + n(at) + " on level " + n(depth) + " is empty");
      uint32_t next = get_u32(&b[files::kNodeNext]), previous = get_u32(&b[files::kNodePrevious]);
      // For the level {4, 7, 9}, node 7 must link to 9 and back to 4, while node 4 has 0 as
      // previous and node 9 has 0 as next.
      uint32_t want_next = i + 1 < numbers.size() ? numbers[i + 1] : 0, want_previous = i ? numbers[i - 1] : 0;
      if (next != want_next) problem("node " + n(at) + ": next link " + n(next) + ", expected " + n(want_next));
      if (previous != want_previous)
        problem("node " + n(at) + ": previous link " + n(previous) + ", expected " + n(want_previous));
      for (int e = 0; e < c; ++e) {
        Entry entry = this->entry(b, e);
        if (leaves) {
          entries.push_back(entry);
          continue;
        }
        // Tested before node() is asked for the child, so no read goes to a place outside the
        // tree.
        if (entry.number < 1 || entry.number > kf.nodes()) {
          problem("node " + n(at) + " names child " + n(entry.number) + ", which is not a node");
          return false;
        }
        // `met` is shared by all levels and starts with the root, so a link back up the tree is
        // caught as well as a child named by two parents.
        if (!met.insert(entry.number).second) {
          problem("node " + n(entry.number) + " is reached twice (a loop or a shared child)");
          return false;
        }
        const files::Node& child = *node(entry.number);
        if (get_u32(&child[files::kNodeParent]) != at)
          problem("node " + n(entry.number) + ": parent link " + n(get_u32(&child[files::kNodeParent])) +
                  ", expected " + n(at));
        // An entry above the leaves repeats the last key form of its child. The comparison is left
        // out when the child's count is 0 or too high, as there is no last entry to read; level()
        // reports such a count when it comes to the child itself.
        uint8_t cc = count(child);
        if (cc > 0 && cc <= kf.max_entries() && this->entry(child, cc - 1).form != entry.form)
          problem("node " + n(at) + ": the entry for child " + n(entry.number) +
                  " does not carry the child's last key form");
        below.push_back(entry.number);
      }
    }
    return true;
  }

  // Walks the tree; the leaf entries in leaf order, or false when the tree
  // cannot be walked to its leaves.
  bool walk(std::vector<Entry>& entries) {
    std::vector<uint32_t> numbers = {kf.root()};
    std::set<uint32_t> met = {kf.root()};
    if (get_u32(&(*node(kf.root()))[files::kNodeParent]) != 0)
      problem("root node " + n(kf.root()) + " has a parent link");
    // Goes breadth first: the children gathered from one level, still in key order, are the
    // `numbers` of the next.
    for (uint32_t depth = 1; depth <= kf.levels(); ++depth) {
      bool leaves = depth == kf.levels();
      std::vector<uint32_t> below;
      if (!level(numbers, leaves, depth, met, entries, below)) return false;
      if (leaves) {
        if (numbers.back() != kf.last_leaf())
          problem("header: last leaf " + n(kf.last_leaf()) + ", but the rightmost leaf is " + n(numbers.back()));
        return true;
      }
      // Happens when no node of the level has an entry, for example an empty root under a header
      // that gives two levels. Going on would leave `numbers` empty for the back() above.
      if (below.empty()) {
        problem("level " + n(depth + 1) + " has no nodes, but the header gives " + n(kf.levels()) + " levels");
        return false;
      }
      numbers = below;
    }
    return false;
  }
};

// Unprintable bytes become dots before the trailing blanks are cut, so the bytes 41 00 show as
// "A." and a form of blanks only shows as "".
std::string shown(const std::string& form) {
  std::string s = form;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '.';
  size_t end = s.find_last_not_of(' ');
  return "\"" + (end == std::string::npos ? "" : s.substr(0, end + 1)) + "\"";
}

// Takes `found` in leaf order, which the order, duplicate and first/last tests need, and sorts a
// copy only afterwards. `expected` may come in any order.
void compare_entries(TreeCheck& t, const std::vector<Entry>& found, std::vector<Entry> expected) {
  for (size_t i = 1; i < found.size(); ++i)
    if (found[i] < found[i - 1])
      t.problem("entry for record " + n(found[i].number) + " " + shown(found[i].form) +
                " is out of order, after record " + n(found[i - 1].number));
  // Compares neighbours, which is enough when the leaves are in order; three records with one form
  // give two lines.
  if (!(t.kf.flags() & files::kKeyDuplicates))
    for (size_t i = 1; i < found.size(); ++i)
      if (found[i].form == found[i - 1].form)
        t.problem("records " + n(found[i - 1].number) + " and " + n(found[i].number) + " share the key form " +
                  shown(found[i].form) + " in a key that allows no duplicates");
  const files::KeyHeader& h = t.kf.header();
  if (h.entries != found.size()) t.problem("header: " + n(h.entries) + " entries, the leaves hold " + n(found.size()));
  uint32_t first = found.empty() ? 0 : found.front().number, last = found.empty() ? 0 : found.back().number;
  if (h.first_record != first)
    t.problem("header: first record " + n(h.first_record) + ", the leaves begin with " + n(first));
  if (h.last_record != last) t.problem("header: last record " + n(h.last_record) + ", the leaves end with " + n(last));
  // std::set_difference needs both sides sorted. Through the copy, an entry that is merely out of
  // order is not also reported as missing.
  std::vector<Entry> sorted = found;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  std::vector<Entry> missing, extra;
  // Repeated entries are counted: record 5 entered twice but expected once leaves one extra. A
  // record entered under an outdated form shows up twice, as missing with its present form and as
  // extra with the old one.
  std::set_difference(expected.begin(), expected.end(), sorted.begin(), sorted.end(), std::back_inserter(missing));
  std::set_difference(sorted.begin(), sorted.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  for (const Entry& e : missing) t.problem("no entry for record " + n(e.number) + " " + shown(e.form));
  for (const Entry& e : extra)
    t.problem("entry for record " + n(e.number) + " " + shown(e.form) + " matches no record");
}

}  // namespace

// Needs the live records that check_slots collected, as the entries are judged against them. A key
// that cannot be walked is skipped after its problems are named, and the next key is still
// checked.
void check_keys(Session& s, const SlotScan& scan, Problems& p) {
  files::FileEngine& e = s.engine();
  files::OpenFile& f = *s.target().file;
  for (size_t i = 0; i < f.keys.size(); ++i) {
    values::poll_break(s.machine());  // Ctrl-C between two keys
    files::KeyState& k = f.keys[i];
    std::string name = "key " + s.target().key_names[i] + " (" + k.path + ")";
    if (!k.file || !k.file->is_open()) {
      if (!k.is_index) p.push_back(name + ": not open");
      continue;
    }
    TreeCheck t{*k.file, name, p, {}, k.file->entry_size()};
    uint32_t size = 0;
    e.fs().size(k.file->handle(), size);
    // The file is one node size longer than its nodes, so 3 nodes need 4 times kNodeSize. A wrong
    // length is reported without ending the check of this key.
    if (size != (k.file->nodes() + 1) * files::kNodeSize)
      t.problem("the file holds " + n(size) + " bytes, not " + n((k.file->nodes() + 1) * files::kNodeSize) + " for " +
                n(k.file->nodes()) + " nodes");
    if (!t.header_sound(k)) continue;
    std::vector<Entry> found;
    if (!t.walk(found)) continue;
    std::vector<Entry> expected;
    for (const SlotScan::Live& r : scan.live) {
      // A record whose key is blank has no entry unless the declaration includes blanks; without
      // this test it would be reported as missing.
      if (!(k.declared_flags & files::kKeyBlanks) && files::key_blank(k, r.record.data())) continue;
      expected.push_back({files::key_form(e, k, r.record.data()), r.number});
    }
    compare_entries(t, found, expected);
  }
}

}  // namespace kestrel::tool
