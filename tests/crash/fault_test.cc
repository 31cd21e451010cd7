// A failure injected at each write, flush, open, create, rename, remove and
// directory sync of the stream (crash_stream.h) in turn, CREATE included:
// every one ends the stream with the operating system's code (never a
// success that lost a write), and the files, opened again, hold every
// statement that had returned and none or all of the failed one.
#include "tests/crash/crash_stream.h"

namespace kestrel::test::crash {
namespace {

TEST(FaultInjection, EveryFailingOperationIsReportedAndLosesNothingReturned) {
  const std::vector<Step> steps = make_stream(11, 45);
  long total = 0;
  {
    Book b(std::make_unique<CrashDisk>());
    ASSERT_TRUE(run_stream(b, steps).finished);
    total = b.disk().operations;
  }
  for (long at = 1; at <= total; ++at) {
    Book b(std::make_unique<CrashDisk>());
    b.disk().fail_at = at;
    StreamRun run = run_stream(b, steps);
    std::string where = "failure at operation " + std::to_string(at) + " of " + std::to_string(total);
    EXPECT_FALSE(run.finished) << where;
    // The code itself, or what a file opened read-only after a failed
    // open gives: 67 from OPEN, then 5 from the first write.
    EXPECT_TRUE(run.failed == b.disk().fail_code || run.failed == values::kFileOpenedReadOnly ||
                run.failed == values::kAccessDenied)
        << where << ": " << run.failed;
    verify(b.disk().after_kill(), run, where);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace kestrel::test::crash
