/*
 * Runs the signal, environment, file-limit and printer services against the real operating system,
 * with real signals, pipes and commands. Process-wide state such as the floating-point flags,
 * environment variables and resource limits is touched directly, so the refusal to start is
 * provoked in a forked child, which reports back through a pipe and its exit status. Printer
 * output is checked by reading back the files it ends up in.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfenv>
#include <csignal>
#include <cstdlib>

#include "platform/file_table.h"
#include "platform/memory_figures.h"
#include "platform/posix_devices.h"
#include "platform/posix_environment.h"
#include "platform/posix_signals.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/test_platform.h"

namespace kestrel::platform {
namespace {

TEST(PosixSignals, InterruptOnlySetsTheBreakFlag) {
  PosixSignals signals;
  EXPECT_FALSE(signals.break_pending());
  // raise() does not return until a handler has finished, so the flag can be tested on the next
  // line without waiting.
  std::raise(SIGINT);  // the process goes on
  EXPECT_TRUE(signals.break_pending());
  signals.clear_break();
  EXPECT_FALSE(signals.break_pending());
  signals.raise_break();
  EXPECT_TRUE(signals.break_pending());
  signals.clear_break();
}

TEST(PosixSignals, ReportsFloatingPointExceptions) {
  PosixSignals signals;
  signals.clear_fp_exception();
  EXPECT_FALSE(signals.fp_exception());
  // volatile forces the arithmetic to happen at run time; folded by the compiler, it would set no
  // floating-point flags.
  volatile double zero = 0.0, big = 1e308;
  volatile double r = 1.0 / zero;
  EXPECT_TRUE(signals.fp_exception());
  signals.clear_fp_exception();
  // 1e308 squared is far above the largest double, about 1.8e308, so this one overflows where the
  // division above divided by zero.
  r = big * big;
  EXPECT_TRUE(signals.fp_exception());
  signals.clear_fp_exception();
  r = zero / zero;
  EXPECT_TRUE(signals.fp_exception());
  signals.clear_fp_exception();
  r = 1.0 / 3.0;  // inexact only: not an exception here
  EXPECT_FALSE(signals.fp_exception());
  (void)r;
}

TEST(PosixEnvironment, DescribesTheMachine) {
  PosixEnvironment env;
  ::setenv("KESTREL_TEST_VAR", "value", 1);
  EXPECT_EQ(env.get("KESTREL_TEST_VAR"), "value");
  ::unsetenv("KESTREL_TEST_VAR");
  EXPECT_EQ(env.get("KESTREL_TEST_VAR"), "");
  EXPECT_GE(env.os_major_version(), 2);  // what start-up requires
  EXPECT_NE(env.os_description(), "");
  EXPECT_NE(env.processor_description(), "");
  EXPECT_GT(env.available_memory(), 0u);

  test::TestEnvironment big;
  EXPECT_EQ(free_virtual_memory(big), 64 << 20);
  struct Huge : test::TestEnvironment {
    uint64_t available_memory() override { return 1ull << 40; }
  } huge;
  // 2^40 bytes does not fit the signed 32-bit figure, so it is capped at 2147483647 rather than
  // wrapping.
  EXPECT_EQ(free_virtual_memory(huge), INT32_MAX);
}

TEST(FileTable, RoomForTheRunTimesFiles) {
  ASSERT_TRUE(ensure_open_file_limit(kMinOpenFiles));
  rlimit lim{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  EXPECT_GE(lim.rlim_cur, static_cast<rlim_t>(kMinOpenFiles));
  EXPECT_EQ(check_file_table(), 0);
}

TEST(FileTable, StartUpRefusesWhenTheTableCannotGrow) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  // The lowered limit and the changed user id die with the child; in the parent they would spoil
  // later tests.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    // Soft and hard limit are both 64, since a process may raise its soft limit up to the hard
    // one.
    rlimit small{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &small);
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(1);  // root could raise it again
    ::_exit(check_file_table());
  }
  ::close(out[1]);
  std::string printed;
  char buf[256];
  // The loop ends when read() returns 0, which needs every write end closed: the parent's copy
  // above and the child's by its exit.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // An exit status keeps the low eight bits, so a result of -1 arrives here as 255.
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(printed, "\r\nUNABLE TO ALLOCATE FILE TABLE\r\n");
}

TEST(PosixDevices, PrinterGoesToTheNamedFileOrCommand) {
  test::TempDir dir;
  PosixDevices to_file(dir.path() + "/printer.out");
  EXPECT_EQ(to_file.write("LPT1", "line 1\r\n"), 0);
  EXPECT_EQ(to_file.write("prn:", "\x0C"), 0);
  EXPECT_EQ(to_file.write("", "raw\x1B"), 0);  // the standard printer stream
  // All three names append to one file in call order, and the bytes are there while the devices
  // object still exists.
  EXPECT_EQ(dir.read("printer.out"), "line 1\r\n\x0Craw\x1B");
  EXPECT_EQ(to_file.write("LPT9", "x"), 2);

  PosixDevices unset("");
  EXPECT_NE(unset.write("LPT1", "x"), 0);  // not ready: the caller asks the operator
  PosixDevices bad_path(dir.path() + "/no/such/dir/printer");
  EXPECT_EQ(bad_path.write("LPT1", "x"), 2);

  {
    PosixDevices to_command("|cat > '" + dir.path() + "/piped.out'");
    EXPECT_EQ(to_command.write("LPT1", "first "), 0);
    EXPECT_EQ(to_command.write("LPT1", "second"), 0);
  }  // the command ends with the devices
  EXPECT_EQ(dir.read("piped.out"), "first second");

  PosixDevices quitter("|exit 0");
  int code = 0;
  // Early writes can succeed while the command is still ending or the pipe has room, so up to 50
  // blocks of 64 KiB are tried.
  for (int i = 0; i < 50 && code == 0; ++i) code = quitter.write("PRN", std::string(65536, 'x'));
  EXPECT_NE(code, 0);  // a command that stopped fails the write; the process goes on
}

}  // namespace
}  // namespace kestrel::platform
