// The printer through the system's print queue, with a stand-in for the
// queue's client that keeps each job it is given in a file of its own and
// records its arguments, and through a command started once per job.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix_devices.h"
#include "tests/platform/temp_dir.h"

namespace kestrel::platform {
namespace {

// A queue client that stores its standard input as job.N and its
// arguments in args, prints a message (which must not reach the
// terminal) and exits with the code in the file "refuse" when it exists.
std::string fake_queue(test::TempDir& dir) {
  const std::string script = dir.path() + "/fake-lp";
  std::ofstream(script) << "#!/bin/sh\n"
                           "cd '" << dir.path() << "'\n"
                           "n=$(ls | grep -c '^job\\.')\n"
                           "echo \"$@\" > args\n"
                           "echo 'request id is fake-1 (1 file(s))'\n"
                           "if [ -f refuse ]; then cat > /dev/null; exit 1; fi\n"
                           "cat > job.$n\n";
  ::chmod(script.c_str(), 0755);
  return script;
}

TEST(PosixDevicesQueue, EachJobReachesTheQueueOnceWhenItEnds) {
  test::TempDir dir;
  PosixDevices devices("", PrintQueue::System, PrintBytes::Raw);
  devices.queue_program = fake_queue(dir);
  EXPECT_EQ(devices.write("LPT1", "first "), 0);
  EXPECT_EQ(devices.write("", "report\r\n"), 0);  // the standard printer is the same printer
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/job.0"));               // nothing submitted before the job ends
  EXPECT_EQ(devices.end_job("PRN"), 0);
  EXPECT_EQ(dir.read("job.0"), "first report\r\n");
  EXPECT_EQ(dir.read("args"), "-o raw\n");
  EXPECT_EQ(devices.end_job("LPT1"), 0);  // an empty job is not submitted
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/job.1"));
  EXPECT_EQ(devices.write("LPT1", "second\x0C"), 0);
  EXPECT_EQ(devices.end_job("CON"), 0);  // not a printer: the job stays open
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/job.1"));
  EXPECT_EQ(devices.end_job("LPT1"), 0);
  EXPECT_EQ(dir.read("job.1"), "second\x0C");
}

// By default the queue gets the report's text as an ordinary job; a job of
// carriage returns alone (a report's first band) goes with the next job.
TEST(PosixDevicesQueue, TheQueueGetsTextAndOneJobPerReport) {
  struct Case {
    const char* name;
    const char* printer;
    PrintBytes bytes;
    const char* job;
    const char* args;
  };
  const Case cases[] = {
      {"text, the default destination", "", PrintBytes::Text, "Anton\xC3\xADn\n\fM\xC3\xBCller\n", "\n"},
      {"text, a named destination", "@office", PrintBytes::Text, "Anton\xC3\xADn\n\fM\xC3\xBCller\n", "-d office\n"},
      {"raw: the bytes unchanged", "@", PrintBytes::Raw, "\rAnton\xA1n\n\rM\x81ller\r\n", "-o raw\n"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    PosixDevices devices(c.printer, PrintQueue::System, c.bytes);
    devices.queue_program = fake_queue(dir);
    EXPECT_EQ(devices.write("LPT1", "\r"), 0) << c.name;
    EXPECT_EQ(devices.end_job("LPT1"), 0) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/job.0")) << c.name;
    EXPECT_EQ(devices.write("LPT1", "Anton\xA1n\n\r"), 0) << c.name;
    EXPECT_EQ(devices.page_break("LPT1"), 0) << c.name;
    EXPECT_EQ(devices.write("LPT1", "M\x81ller\r\n"), 0) << c.name;
    EXPECT_EQ(devices.end_job("LPT1"), 0) << c.name;
    EXPECT_EQ(dir.read("job.0"), c.job) << c.name;
    EXPECT_EQ(dir.read("args"), c.args) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/job.1")) << c.name;
  }
}

TEST(PosixDevicesQueue, ARefusedJobStaysForTheRetry) {
  test::TempDir dir;
  PosixDevices devices("", PrintQueue::System);
  devices.queue_program = fake_queue(dir);
  dir.write("refuse", "");
  EXPECT_EQ(devices.write("LPT1", "page"), 0);
  EXPECT_EQ(devices.end_job("LPT1"), 2);  // not ready
  std::remove((dir.path() + "/refuse").c_str());
  EXPECT_EQ(devices.end_job("LPT1"), 0);
  EXPECT_EQ(dir.read("job.0"), "page");
  // Given up (the operator's Fail), a refused job is dropped, not sent with the next.
  dir.write("refuse", "");
  EXPECT_EQ(devices.write("LPT1", "lost"), 0);
  EXPECT_EQ(devices.end_job("LPT1"), 2);
  devices.abandon_job("LPT1");
  std::remove((dir.path() + "/refuse").c_str());
  EXPECT_EQ(devices.write("LPT1", "next"), 0);
  EXPECT_EQ(devices.end_job("LPT1"), 0);
  EXPECT_EQ(dir.read("job.1"), "next");
}

TEST(PosixDevicesQueue, APendingJobIsSubmittedWhenTheDevicesEnd) {
  test::TempDir dir;
  {
    PosixDevices devices("", PrintQueue::System);
    devices.queue_program = fake_queue(dir);
    EXPECT_EQ(devices.write("LPT1", "last"), 0);
  }
  EXPECT_EQ(dir.read("job.0"), "last");
}

TEST(PosixDevicesQueue, WithoutAQueueOrOutsideInteractiveRunsThePrinterIsNotReady) {
  test::TempDir dir;
  PosixDevices no_client("", PrintQueue::System);
  no_client.queue_program = "kestrel-no-such-print-client";
  EXPECT_EQ(no_client.write("LPT1", "x"), 2);
  PosixDevices scripted("");
  scripted.queue_program = fake_queue(dir);
  EXPECT_EQ(scripted.write("LPT1", "x"), 2);
  EXPECT_EQ(scripted.end_job("LPT1"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/job.0"));
}

TEST(PosixDevicesQueue, KestrelPrinterOverridesTheQueue) {
  test::TempDir dir;
  PosixDevices devices(dir.path() + "/printer.out", PrintQueue::System);
  devices.queue_program = fake_queue(dir);
  EXPECT_EQ(devices.write("LPT1", "to the file"), 0);
  EXPECT_EQ(dir.read("printer.out"), "to the file");  // appended at once
  EXPECT_EQ(devices.end_job("LPT1"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/job.0"));
}

TEST(PosixDevicesCommand, ACommandRunsOncePerJob) {
  test::TempDir dir;
  PosixDevices devices("|cat >> '" + dir.path() + "/jobs'; echo end >> '" + dir.path() + "/jobs'");
  EXPECT_EQ(devices.write("LPT1", "one "), 0);
  EXPECT_EQ(devices.write("LPT1", "job\n"), 0);
  EXPECT_EQ(devices.end_job("LPT1"), 0);
  EXPECT_EQ(devices.write("PRN", "two\n"), 0);
  EXPECT_EQ(devices.end_job("PRN"), 0);
  EXPECT_EQ(dir.read("jobs"), "one job\nend\ntwo\nend\n");
  // Carriage returns alone start no command: they go with the next job.
  EXPECT_EQ(devices.write("LPT1", "\r"), 0);
  EXPECT_EQ(devices.end_job("LPT1"), 0);
  EXPECT_EQ(dir.read("jobs"), "one job\nend\ntwo\nend\n");
  EXPECT_EQ(devices.write("LPT1", "three\n"), 0);
  EXPECT_EQ(devices.end_job("LPT1"), 0);
  EXPECT_EQ(dir.read("jobs"), "one job\nend\ntwo\nend\n\rthree\nend\n");
  PosixDevices failing("|cat > /dev/null; exit 3");
  EXPECT_EQ(failing.write("LPT1", "x"), 0);
  EXPECT_NE(failing.end_job("LPT1"), 0);  // the command's failure is the job's
}

}  // namespace
}  // namespace kestrel::platform
