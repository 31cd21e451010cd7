// The undo copies of bulk work (bulk_tails.h): what statements wrote over
// inside the files comes back as it was before the first of them, however
// many copies an earlier run held and forgot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/files/bulk_tails.h"
#include "tests/files/crash_disk.h"

namespace kestrel::test {
namespace {

void write_text(CrashDisk& disk, platform::Handle h, uint32_t offset, const std::string& text) {
  ASSERT_EQ(disk.write(h, offset, text.data(), static_cast<uint32_t>(text.size())), 0);
}

// Each round keeps a copy of some four-byte places, overwrites them and
// puts the copies back: the file must be as before the round. The first
// round holds thousands of copies (the table grows large), the later ones
// a few, among them places the first round copied, so a place forgotten
// badly would be taken as copied already, or lead to a copy since gone.
TEST(UndoCopies, EachRoundAfterForgettingPutsBackWhatItsOwnCopiesHeld) {
  CrashDisk disk;
  platform::Handle h = platform::kNoHandle;
  ASSERT_EQ(disk.create("/DISK/U.DAT", h), 0);
  constexpr uint32_t kPlaces = 5000;
  std::vector<uint8_t> start(kPlaces * 4);
  for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>('a' + i % 26);
  ASSERT_EQ(disk.write(h, 0, start.data(), static_cast<uint32_t>(start.size())), 0);

  files::UndoCopies undo;
  const std::vector<std::vector<uint32_t>> rounds = {
      [] {
        std::vector<uint32_t> all;
        for (uint32_t p = 0; p < kPlaces; ++p) all.push_back(p);
        return all;
      }(),
      {7, 4999, 7, 12},
      {12, 300},
      {4999},
  };
  for (size_t r = 0; r < rounds.size(); ++r) {
    const std::vector<uint8_t> before = disk.bytes("/DISK/U.DAT");
    for (uint32_t place : rounds[r]) {
      ASSERT_EQ(undo.keep(disk, h, place * 4, 4), 0);
      write_text(disk, h, place * 4, "R" + std::to_string(r) + "!!");
    }
    ASSERT_TRUE(undo.put_back(disk));
    EXPECT_EQ(disk.bytes("/DISK/U.DAT"), before) << "round " << r;
    undo.forget();
    // The next round starts from a changed file, so a copy left from this
    // round would put back the wrong bytes.
    for (uint32_t place : rounds[r]) write_text(disk, h, place * 4, "n" + std::to_string(r) + "..");
  }
}

}  // namespace
}  // namespace kestrel::test
