// A fault loop: the n-th write of a run of insertions and deletions fails.
// Each time the failure is fatal with the operating system's code naming the
// key file (never a crash or a success), and BUILD over the records gives a
// sound key file again.
#include <gtest/gtest.h>

#include "runtime/files/key_build.h"
#include "runtime/files/key_file.h"
#include "tests/files/fault_file_system.h"
#include "tests/files/key_rig.h"

namespace kestrel::test::keys {
namespace {

class FailNthWrite : public FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  int fail_at = -1;  // 0-based write to fail
  int seen = 0;
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override {
    if (seen++ == fail_at) {
      set_last_error(29, 29);  // write fault
      return 29;
    }
    return FaultFileSystem::write(h, offset, buffer, count);
  }
};

std::string form(int v) { return text_form("F" + std::to_string(v), 15); }

TEST(KeyFaults, EveryFailedWriteIsFatalAndBuildRepairs) {
  KeyRig rig;
  const std::string path = rig.path("F.K01");
  int total_writes = 0;
  for (int fail_at = 0;; ++fail_at) {
    FailNthWrite fs(rig.fs());
    files::KeyFile k{rig.m, fs};
    k.create_empty(rig.request("F.K01", 15));
    std::set<Entry> live;
    for (uint32_t r = 1; r <= 40; ++r) {
      k.add_entry(form(static_cast<int>((r * 13) % 40)), r);
      live.emplace(form(static_cast<int>((r * 13) % 40)), r);
    }
    fs.seen = 0;
    fs.fail_at = fail_at;
    bool failed = false;
    try {
      for (uint32_t r = 41; r <= 70; ++r) {
        k.add_entry(form(static_cast<int>(r % 7)), r);
        live.emplace(form(static_cast<int>(r % 7)), r);
        if (r % 3 == 0) {
          const Entry gone = *std::next(live.begin(), static_cast<long>(r % live.size()));
          k.delete_entry(gone.first, gone.second);
          live.erase(gone);
        }
      }
    } catch (const Fatal& f) {
      failed = true;
      EXPECT_EQ(f.code, 29);
      EXPECT_EQ(f.detail, path);
    }
    if (!failed) {
      total_writes = fs.seen;
      break;
    }
    // The records still say which entries belong in the key.
    std::vector<std::pair<uint32_t, std::string>> records;
    for (const Entry& e : live) records.emplace_back(e.second, e.first);
    files::DuplicatesReport report(rig.m, rig.fs(), rig.path("F.BLD"));
    k.close();
    files::build_key(rig.m, rig.fs(), {path, {{values::StorageType::Text, 0, 15}}, 15, 0, false},
                     [&records](const files::RecordVisitor& visit) {
                       std::sort(records.begin(), records.end());
                       for (const auto& [n, bytes] : records) visit(n, reinterpret_cast<const uint8_t*>(bytes.data()));
                     },
                     report);
    check_tree(path, std::vector<Entry>(live.begin(), live.end()), 26);
    if (::testing::Test::HasFailure()) FAIL() << "failing write " << fail_at;
  }
  EXPECT_GT(total_writes, 60);  // the loop went through every write of the run
}

}  // namespace
}  // namespace kestrel::test::keys
