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

// A run that ends without CLOSE: the engine is destroyed with the file open,
// and its last checkpoint (the tails written, the files and the journal
// synced and emptied) can fail where no one hears of it. A failure injected
// at each operation of such a run in turn, in both write modes, must either
// end the stream with its code or lose nothing: the next OPEN finds every
// statement that returned, after a power cut (only what the flushes covered,
// a failed flush covering nothing) with write-through on, after a kill
// without it.
TEST(FaultInjection, ARunEndingWithoutCloseLosesNothingReturned) {
  const std::vector<Step> steps = make_stream(5, 24);
  for (bool through : {true, false}) {
    auto run_to_end = [&](Book& b) {
      b.e().set_write_through(through);
      StreamRun run = run_stream(b, steps);
      b.engine.reset();
      return run;
    };
    long total = 0;
    {
      Book b(std::make_unique<CrashDisk>());
      ASSERT_TRUE(run_to_end(b).finished);
      total = b.disk().operations;
    }
    long unheard = 0;
    for (long at = 1; at <= total; ++at) {
      Book b(std::make_unique<CrashDisk>());
      b.disk().fail_at = at;
      StreamRun run = run_to_end(b);
      std::string where = std::string(through ? "write-through" : "relaxed") + ", failure at operation " +
                          std::to_string(at) + " of " + std::to_string(total);
      if (run.finished) ++unheard;
      verify(through ? b.disk().after_power_cut(CrashDisk::Cut::Synced, 1) : b.disk().after_kill(), run, where);
      if (::testing::Test::HasFailure()) return;
    }
    // The run's last operations belong to the end without CLOSE.
    EXPECT_GT(unheard, 0) << through;
  }
}

}  // namespace
}  // namespace kestrel::test::crash
