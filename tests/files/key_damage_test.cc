// Damaged and mismatched key files: every fault ends in its own error code
// (returned or fatal), never a crash, a read past a node or a hang.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/files/key_file.h"
#include "tests/files/fault_file_system.h"
#include "tests/files/key_rig.h"

namespace kestrel::test::keys {
namespace {

using files::KeyFile;

constexpr uint16_t kLength = 15;

struct KeyDamageTest : ::testing::Test {
  KeyRig rig;
  std::string path = rig.path("D.K01");
  void SetUp() override {
    KeyFile k{rig.m, rig.fs()};
    k.create_empty(rig.request("D.K01", kLength, 0x10));
    for (uint32_t i = 1; i <= 80; ++i) k.add_entry(text_form(std::to_string(1000 + i), kLength), i);
    ASSERT_EQ(k.levels(), 2);
  }
  int open(KeyFile& k, uint16_t length = kLength, uint8_t flags = 0x10, bool index = false) {
    auto r = rig.request("D.K01", length, flags);
    r.is_index = index;
    return k.open(r);
  }
  // Runs `op` and returns the fatal code it raised (0 when none).
  static int fatal_code(const std::function<void()>& op) {
    try {
      op();
    } catch (const Fatal& f) {
      return f.code;
    }
    return 0;
  }
  void patch(uint32_t offset, const std::string& bytes) {
    std::string img = file_bytes(path);
    img.replace(offset, bytes.size(), bytes);
    write_file_bytes(path, img);
  }
  static std::string u32(uint32_t v) {
    std::string s(4, '\0');
    values::put_u32(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
  }
  // Walks the whole key forward.
  static void walk(KeyFile& k) {
    files::KeyCursor c;
    for (bool ok = k.first(c); ok; ok = k.next(c)) {
    }
  }
};

TEST_F(KeyDamageTest, OpeningReturnsTheCodeOfTheMismatch) {
  KeyFile k{rig.m, rig.fs()};
  EXPECT_EQ(open(k), 0);
  EXPECT_EQ(open(k, 14), 27);  // entry size of another key length
  EXPECT_FALSE(k.is_open());
  auto r = rig.request("D.K01", kLength, 0x10);
  r.already_open = [&](const std::string& p) { return p == path; };
  EXPECT_EQ(k.open(r), 51);
  EXPECT_FALSE(k.is_open());
  std::filesystem::rename(path, path + ".x");
  EXPECT_EQ(open(k), 46);                                 // a key must be rebuilt
  EXPECT_EQ(open(k, kLength, 0x11, true), 2);             // an index just stays closed
  std::filesystem::rename(path + ".x", path);
  write_file_bytes(path, file_bytes(path).substr(0, 34));  // short header
  EXPECT_EQ(open(k), 38);
  EXPECT_FALSE(k.is_open());
}

TEST_F(KeyDamageTest, DifferentFlagsAreAFatalKeyDeclarationError) {
  KeyFile k{rig.m, rig.fs()};
  const uint8_t flags[] = {0x00, 0x30, 0x50};
  for (uint8_t f : flags) {
    try {
      open(k, kLength, f);
      FAIL() << "no fatal error for flags " << int{f};
    } catch (const Fatal& e) {
      EXPECT_EQ(e.code, 42);
      EXPECT_EQ(e.detail, path);
    }
  }
  EXPECT_EQ(open(k, kLength, 0x11), 0);  // the key/index bits are not checked
}

TEST_F(KeyDamageTest, BrokenHeaderOrTreeGivesInvalidKeyFileOrRebuild) {
  const uint32_t root = files::decode_key_header(reinterpret_cast<const uint8_t*>(file_bytes(path).data())).root;
  const uint32_t first_leaf = values::get_u32(reinterpret_cast<const uint8_t*>(file_bytes(path).data()) + root * 512 + 13);
  const struct {
    const char* what;
    std::function<void(KeyDamageTest&)> damage;
    int open_code;   // returned by open
    int fatal;       // raised by the walk (0 none)
  } cases[] = {
      {"root beyond the nodes", [](KeyDamageTest& t) { t.patch(0, u32(99)); }, 38, 0},
      {"max entries differ", [](KeyDamageTest& t) { t.patch(29, std::string(1, '\x30')); }, 38, 0},
      // Node numbers past 32-bit offsets would wrap onto the front of the file.
      {"nodes beyond the offsets", [](KeyDamageTest& t) { t.patch(8, u32(0x00800001)); }, 38, 0},
      // A file shorter than its header says: OPEN asks for a rebuild rather
      // than let the key-order walk meet the missing node.
      {"truncated file", [](KeyDamageTest& t) { const std::string img = file_bytes(t.path);
         write_file_bytes(t.path, img.substr(0, img.size() - 512)); },
       46, 0},
      {"link out of range", [&](KeyDamageTest& t) { t.patch(first_leaf * 512 + 1, u32(1000)); }, 0, 38},
      {"link cycle", [&](KeyDamageTest& t) { t.patch(first_leaf * 512 + 1, u32(first_leaf)); }, 0, 46},
      {"child number 0", [&](KeyDamageTest& t) { t.patch(root * 512 + 13, u32(0)); }, 0, 38},
      {"count beyond the node", [&](KeyDamageTest& t) { t.patch(first_leaf * 512, std::string(1, '\xFF')); }, 0, 38},
  };
  const std::string good = file_bytes(path);
  for (const auto& c : cases) {
    write_file_bytes(path, good);
    c.damage(*this);
    KeyFile k{rig.m, rig.fs()};
    int code = -1;
    const int fatal = fatal_code([&] { code = open(k); });
    if (fatal) {
      EXPECT_EQ(fatal, c.open_code) << c.what;
      continue;
    }
    EXPECT_EQ(code, c.open_code) << c.what;
    if (code != 0) continue;
    EXPECT_EQ(fatal_code([&] { walk(k); }), c.fatal) << c.what;
  }
}

// A delete that must look at a neighbouring leaf for the new first or last
// record finds it empty (a damaged link leads there): 38, never a read of
// an entry the node does not hold. The leaf deleted from holds one entry.
TEST_F(KeyDamageTest, ADeleteBesideAnEmptyLeafIsInvalidKeyFile) {
  const std::string good = file_bytes(path);
  const auto* img = reinterpret_cast<const uint8_t*>(good.data());
  auto link = [&](uint32_t node, int field) { return values::get_u32(img + node * 512 + field); };
  const uint32_t last = values::get_u32(img + 12), first = link(values::get_u32(img), 13);
  const struct {
    const char* what;
    uint32_t leaf, empty;
  } cases[] = {
      {"the leaf before the last is empty", last, link(last, files::kNodePrevious)},
      {"the leaf after the first is empty", first, link(first, files::kNodeNext)},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.empty, 0u) << c.what;
    write_file_bytes(path, good);
    patch(c.leaf * 512, std::string(1, '\x01'));
    patch(c.empty * 512, std::string(1, '\x00'));
    const uint32_t record = link(c.leaf, 13);
    KeyFile k{rig.m, rig.fs()};
    ASSERT_EQ(open(k), 0) << c.what;
    EXPECT_EQ(fatal_code([&] { k.delete_entry(text_form(std::to_string(1000 + record), kLength), record); }), 38)
        << c.what;
  }
}

// A file cut short (in the root or anywhere) is one to build again: 46,
// which start-up answers with a rebuild.
TEST_F(KeyDamageTest, AFileCutShortMustBeRebuilt) {
  const std::string img = file_bytes(path);
  const uint32_t root = files::decode_key_header(reinterpret_cast<const uint8_t*>(img.data())).root;
  write_file_bytes(path, img.substr(0, root * 512 + 100));
  KeyFile k{rig.m, rig.fs()};
  EXPECT_EQ(open(k), 46);
  EXPECT_EQ(open(k, kLength, 0x11, true), 46);
  EXPECT_FALSE(k.is_open());
}

TEST_F(KeyDamageTest, UnreadableRootIsFatalForAKeyAndReturnedForAnIndex) {
  std::string img = file_bytes(path);
  const uint32_t root = files::decode_key_header(reinterpret_cast<const uint8_t*>(img.data())).root;
  img[root * 512] = static_cast<char>(0xFF);  // more entries than a node holds
  write_file_bytes(path, img);
  KeyFile k{rig.m, rig.fs()};
  EXPECT_EQ(fatal_code([&] { open(k); }), 38);
  EXPECT_EQ(open(k, kLength, 0x11, true), 38);
  EXPECT_FALSE(k.is_open());
}

// A file system whose reads of the key file header fail.
class FailingHeaderRead : public FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  int read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override {
    if (offset == 0 && count == files::kKeyHeaderSize) {
      got = 0;
      set_last_error(30, 30);
      return 30;
    }
    return FaultFileSystem::read(h, offset, buffer, count, got);
  }
};

TEST_F(KeyDamageTest, FailedHeaderReadIsFatalWithTheSystemsCode) {
  FailingHeaderRead fs(rig.fs());
  KeyFile k{rig.m, fs};
  try {
    k.open(rig.request("D.K01", kLength, 0x10));
    FAIL() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.code, 30);
    EXPECT_EQ(f.detail, path);
  }
  EXPECT_FALSE(k.is_open());
}

}  // namespace
}  // namespace kestrel::test::keys
