#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix_errors.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/test_platform.h"

namespace kestrel::platform {
namespace {

using test::TempDir;

// Runs `child` in a forked process; its return value is the exit status.
int in_child(const std::function<int()>& child) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST(PosixFileSystem, AnotherProcessCannotWriteWhileTheFileIsHeldButMayRead) {
  TempDir dir;
  dir.write("ADDRESS.DAT", "held");
  PosixFileSystem fs;
  Handle h = kNoHandle;
  ASSERT_EQ(fs.open("ADDRESS.DAT", OpenMode::ReadWrite, h), 0);

  // The child reports: 1 the read-write open was refused with 5/32, 2 also
  // the read-only open worked and read the data.
  int seen = in_child([] {
    PosixFileSystem other;
    Handle rw = kNoHandle, ro = kNoHandle;
    int score = 0;
    if (other.open("ADDRESS.DAT", OpenMode::ReadWrite, rw) == 5 && other.last_error().extended == 32 && rw == kNoHandle)
      score = 1;
    if (other.create("ADDRESS.DAT", rw) != 5) return 0;
    char buf[4] = {};
    uint32_t got = 0;
    if (other.open("ADDRESS.DAT", OpenMode::ReadOnly, ro) == 0 && other.read(ro, 0, buf, 4, got) == 0 && got == 4 &&
        std::string(buf, 4) == "held")
      score += 1;
    return score;
  });
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(dir.read("ADDRESS.DAT"), "held");  // the refused create truncated nothing

  ASSERT_EQ(fs.close(h), 0);
  int after = in_child([] {
    PosixFileSystem other;
    Handle rw = kNoHandle;
    return other.open("ADDRESS.DAT", OpenMode::ReadWrite, rw);
  });
  EXPECT_EQ(after, 0);
}

TEST(PosixFileSystem, OpensInOneProcessExcludeEachOtherLikeTwoProcesses) {
  TempDir dir;
  dir.write("A.DAT", "x");
  PosixFileSystem fs;
  Handle first = kNoHandle, second = kNoHandle, reader = kNoHandle;
  ASSERT_EQ(fs.open("A.DAT", OpenMode::ReadWrite, first), 0);
  EXPECT_EQ(fs.open("A.DAT", OpenMode::ReadWrite, second), 5);
  EXPECT_EQ(fs.last_error().code, 5);
  EXPECT_EQ(fs.last_error().extended, 32);
  EXPECT_EQ(fs.open("A.DAT", OpenMode::ReadOnly, reader), 0);
  EXPECT_EQ(fs.last_error().code, 0);
  fs.close(reader);
  fs.close(first);

  // A reader that came first keeps writers out until it closes.
  ASSERT_EQ(fs.open("A.DAT", OpenMode::ReadOnly, reader), 0);
  EXPECT_EQ(fs.open("A.DAT", OpenMode::ReadWrite, second), 5);
  fs.close(reader);
  EXPECT_EQ(fs.open("A.DAT", OpenMode::ReadWrite, second), 0);
}

TEST(PosixFileSystem, FailuresGiveDosCodes) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/SUB");
  PosixFileSystem fs;
  Handle h = kNoHandle;
  EXPECT_EQ(fs.open("MISSING.DAT", OpenMode::ReadOnly, h), 2);
  EXPECT_EQ(h, kNoHandle);
  EXPECT_EQ(fs.last_error().code, 2);
  EXPECT_EQ(fs.last_error().extended, 2);
  EXPECT_EQ(fs.open("NODIR\\X.DAT", OpenMode::ReadWrite, h), 3);  // a missing directory is not a missing file
  EXPECT_EQ(fs.create("NODIR\\X.DAT", h), 3);
  EXPECT_FALSE(fs.exists("NODIR\\X.DAT"));
  EXPECT_EQ(fs.last_error().code, 3);
  dir.write("FILE", "");
  EXPECT_EQ(fs.open("FILE/X.DAT", OpenMode::ReadWrite, h), 3);
  EXPECT_EQ(fs.open("SUB", OpenMode::ReadOnly, h), 5);
  EXPECT_EQ(fs.create("SUB", h), 5);
  EXPECT_EQ(fs.remove("GONE.DAT"), 2);
  EXPECT_FALSE(fs.exists("GONE.DAT"));
  EXPECT_EQ(fs.last_error().code, 2);

  // A file opened for reading only is not changed through its handle.
  dir.write("READ.DAT", "kept");
  ASSERT_EQ(fs.open("READ.DAT", OpenMode::ReadOnly, h), 0);
  EXPECT_EQ(fs.write(h, 0, "lost", 4), 5);
  EXPECT_EQ(fs.truncate(h, 0), 5);
  EXPECT_EQ(fs.last_error().code, 5);
  fs.close(h);
  EXPECT_EQ(dir.read("READ.DAT"), "kept");

  // Handles this file system did not open are refused, standard output too.
  uint32_t n = 0;
  EXPECT_EQ(fs.write(1, 0, "x", 1), 6);
  EXPECT_EQ(fs.read(1, 0, &n, 1, n), 6);
  EXPECT_EQ(fs.close(1), 6);
  EXPECT_EQ(fs.last_error().code, 6);
}

// Every call refuses with 6 a handle this object does not hold: one it never
// opened (negative, standard output, far beyond its own), and one it closed.
// A number a later open takes again then works as the new file, nothing of
// the old one (its length, its mapping) left over.
TEST(PosixFileSystem, HandlesNotHeldAreRefusedEverywhere) {
  TempDir dir;
  PosixFileSystem fs;
  Handle kept = kNoHandle, closed = kNoHandle;
  ASSERT_EQ(fs.create("KEPT.DAT", kept), 0);
  ASSERT_EQ(fs.write(kept, 0, "kept", 4), 0);
  ASSERT_EQ(fs.create("GONE.DAT", closed), 0);
  ASSERT_EQ(fs.write(closed, 0, "gone", 4), 0);
  ASSERT_EQ(fs.close(closed), 0);
  const Handle refused[] = {kNoHandle, -1000, 1, closed, kept + 1000, 1 << 30};
  const std::function<int(Handle)> calls[] = {
      [&](Handle h) {
        uint32_t got = 7;
        char b[4];
        return fs.read(h, 0, b, 4, got) + (got == 0 ? 0 : 100);
      },
      [&](Handle h) { return fs.write(h, 0, "x", 1); },
      [&](Handle h) {
        uint32_t n = 7;
        return fs.size(h, n) + (n == 0 ? 0 : 100);
      },
      [&](Handle h) { return fs.truncate(h, 0); },
      [&](Handle h) { return fs.flush(h); },
      [&](Handle h) { return fs.close(h); },
  };
  for (Handle h : refused) {
    for (size_t c = 0; c < std::size(calls); ++c) {
      ASSERT_EQ(fs.write(kept, 0, "kept", 4), 0);  // the last error is cleared before each
      EXPECT_EQ(calls[c](h), kInvalidHandle) << "handle " << h << ", call " << c;
      EXPECT_EQ(fs.last_error().code, kInvalidHandle) << "handle " << h << ", call " << c;
    }
  }
  EXPECT_EQ(dir.read("GONE.DAT"), "gone");

  Handle again = kNoHandle;
  ASSERT_EQ(fs.create("NEW.DAT", again), 0);
  ASSERT_EQ(again, closed);  // the system hands out the lowest free number
  char buf[8] = {};
  uint32_t got = 0, size = 7;
  ASSERT_EQ(fs.size(again, size), 0);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(fs.read(again, 0, buf, 4, got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(fs.write(again, 0, "new", 3), 0);
  ASSERT_EQ(fs.read(kept, 0, buf, 8, got), 0);
  EXPECT_EQ(std::string(buf, got), "kept");
  EXPECT_EQ(fs.close(again), 0);
  EXPECT_EQ(fs.close(kept), 0);
  EXPECT_EQ(dir.read("NEW.DAT"), "new");
  EXPECT_EQ(dir.read("GONE.DAT"), "gone");
}

TEST(PosixFileSystem, ReadWriteSizeTruncateFlushRoundTrip) {
  TempDir dir;
  PosixFileSystem fs;
  Handle h = kNoHandle;
  ASSERT_EQ(fs.create("NEW.DAT", h), 0);
  ASSERT_EQ(fs.write(h, 0, "header", 6), 0);
  ASSERT_EQ(fs.write(h, 10, "tail", 4), 0);  // leaves a hole of zeros
  uint32_t size = 0;
  ASSERT_EQ(fs.size(h, size), 0);
  EXPECT_EQ(size, 14u);
  char buf[20] = {};
  uint32_t got = 0;
  ASSERT_EQ(fs.read(h, 4, buf, 20, got), 0);
  EXPECT_EQ(got, 10u);  // short at the end, not an error
  EXPECT_EQ(std::string(buf, got), std::string("er\0\0\0\0tail", 10));
  ASSERT_EQ(fs.read(h, 100, buf, 4, got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(fs.truncate(h, 3), 0);
  ASSERT_EQ(fs.flush(h), 0);
  ASSERT_EQ(fs.size(h, size), 0);
  EXPECT_EQ(size, 3u);
  ASSERT_EQ(fs.close(h), 0);
  EXPECT_EQ(dir.read("NEW.DAT"), "hea");
  EXPECT_EQ(fs.close(h), 6);  // closed once only

  // Create truncates an existing file.
  ASSERT_EQ(fs.create("new.dat", h), 0);  // same file, found without regard to case
  ASSERT_EQ(fs.size(h, size), 0);
  EXPECT_EQ(size, 0u);
  fs.close(h);
  EXPECT_TRUE(fs.exists("NEW.DAT"));
  EXPECT_EQ(fs.remove("New.Dat"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/NEW.DAT"));
}

TEST(PosixFileSystem, WritesBeyondFourGigabytesFailWhole) {
  TempDir dir;
  PosixFileSystem fs;
  Handle h = kNoHandle;
  ASSERT_EQ(fs.create("BIG.DAT", h), 0);
  EXPECT_EQ(fs.write(h, 0xFFFFFFFEu, "abcd", 4), kDiskFull);
  uint32_t size = 1;
  ASSERT_EQ(fs.size(h, size), 0);
  EXPECT_EQ(size, 0u);
  fs.close(h);
}

TEST(PosixFileSystem, AFullDiskFailsTheWrite) {
  PosixFileSystem fs;
  Handle h = kNoHandle;
  if (fs.open("/dev/full", OpenMode::ReadWrite, h) != 0) GTEST_SKIP() << "no writable /dev/full";
  EXPECT_EQ(fs.write(h, 0, "record", 6), kDiskFull);
  EXPECT_EQ(fs.last_error().code, kDiskFull);
  fs.close(h);
}

// A write-protected disk: a read-only file system in a mount namespace of a
// child process (needs the right to mount; skipped without it).
TEST(PosixFileSystem, WriteProtectAsksTheOperatorAndRetries) {
  constexpr int kSkip = 77;
  int result = in_child([] {
    const char* dir = "/tmp/kestrel-write-protect";
    ::mkdir(dir, 0777);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir, "tmpfs", MS_RDONLY, nullptr) != 0)
      return kSkip;
    test::TestSignals signals;
    std::vector<DeviceError> asked;
    DeviceAnswer answer = DeviceAnswer::Fail;
    signals.on_device_error = [&](const DeviceError& e) {
      asked.push_back(e);
      if (answer == DeviceAnswer::Retry) ::mount(nullptr, dir, nullptr, MS_REMOUNT, nullptr);  // the tab moved
      return answer;
    };
    PosixFileSystem fs;
    fs.signals = &signals;
    Handle h = kNoHandle;
    std::string name = std::string(dir) + "/NEW.DAT";
    if (fs.create(name, h) != kWriteProtect || fs.last_error().code != kWriteProtect) return 1;
    if (asked.size() != 1 || !asked[0].disk || !asked[0].writing || asked[0].cause != 0) return 2;
    answer = DeviceAnswer::Ignore;  // not offered for disks: still a failure
    if (fs.create(name, h) != kWriteProtect) return 3;
    answer = DeviceAnswer::Retry;
    if (fs.create(name, h) != 0 || asked.size() != 3) return 4;
    return fs.write(h, 0, "ok", 2);
  });
  ::rmdir("/tmp/kestrel-write-protect");
  if (result == kSkip) GTEST_SKIP() << "cannot mount a read-only file system here";
  EXPECT_EQ(result, 0);
}

TEST(PosixFileSystem, FullPathExpandsDosNames) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/Data/Old");
  dir.write("address.dat", "");
  dir.write("Data/Old/addrst.dat", "");
  PosixFileSystem fs;
  const std::string& d = dir.path();
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"ADDRESS.DAT", d + "/address.dat"},            // existing file, other case
      {"C:ADDRESS.DAT", d + "/address.dat"},          // drive letter ignored
      {"c:\\address.dat", "/address.dat"},            // from the root
      {"DATA\\OLD\\ADDRST.DAT", d + "/Data/Old/addrst.dat"},
      {"data/old/../../ADDRESS.DAT", d + "/address.dat"},
      {".\\DATA\\.\\OLD", d + "/Data/Old"},
      {"NEWFILE.DAT", d + "/NEWFILE.DAT"},            // new name kept as given
      {"DATA\\NEWDIR\\New.Dat", d + "/Data/NEWDIR/New.Dat"},
      {"ADDRESS.DAT   ", d + "/address.dat"},         // trailing blanks of a text field
      {"\\..\\..\\TMP", "/tmp"},                      // ".." stops at the root
      {"", d},
  };
  for (const auto& c : cases) EXPECT_EQ(fs.full_path(c.name), c.want) << c.name;
}

TEST(PosixFileSystem, FullPathPrefersTheExactNameAmongCaseVariants) {
  TempDir dir;
  dir.write("Mixed.txt", "");
  dir.write("MIXED.TXT", "");
  PosixFileSystem fs;
  EXPECT_EQ(fs.full_path("MIXED.TXT"), dir.path() + "/MIXED.TXT");
  EXPECT_EQ(fs.full_path("Mixed.txt"), dir.path() + "/Mixed.txt");
  EXPECT_EQ(fs.full_path("mixed.txt"), dir.path() + "/MIXED.TXT");  // first in byte order
}

// Reads of a file held for writing come from its mapping: they see every
// write at once, stop at the end, and a file cut short from outside (which
// the lock is meant to prevent) reads short instead of ending the program.
TEST(PosixFileSystem, ReadsOfAHeldFileSeeWritesAndTheEnd) {
  TempDir dir;
  PosixFileSystem fs;
  Handle h = kNoHandle;
  ASSERT_EQ(fs.create("NOTES.MEM", h), 0);
  std::string page(8192, 'a');
  ASSERT_EQ(fs.write(h, 0, page.data(), static_cast<uint32_t>(page.size())), 0);
  char buf[16] = {};
  uint32_t got = 0;
  ASSERT_EQ(fs.read(h, 8190, buf, 16, got), 0);
  EXPECT_EQ(got, 2u);
  ASSERT_EQ(fs.write(h, 8190, "bcdef", 5), 0);
  ASSERT_EQ(fs.read(h, 8189, buf, 16, got), 0);
  EXPECT_EQ(std::string(buf, got), "abcdef");
  ASSERT_EQ(fs.read(h, 9000, buf, 16, got), 0);
  EXPECT_EQ(got, 0u);
  // A large read (made with pread) sees what writes below the end put in
  // the mapping, and stops at the end.
  ASSERT_EQ(fs.write(h, 100, "xyz", 3), 0);
  std::string whole(kLargeRead + 100, '?');
  ASSERT_EQ(fs.read(h, 0, whole.data(), static_cast<uint32_t>(whole.size()), got), 0);
  EXPECT_EQ(got, 8195u);
  EXPECT_EQ(whole.substr(99, 5), "axyza");
  EXPECT_EQ(whole.substr(8189, 6), "abcdef");

  ASSERT_EQ(::truncate((dir.path() + "/NOTES.MEM").c_str(), 10), 0);
  ASSERT_EQ(fs.read(h, 4100, buf, 16, got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(fs.close(h), 0);
}

// The whole file as a plain read(2) on a descriptor of its own sees it.
std::string read_plainly(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(cannot open)";
  std::vector<char> buf(1 << 16);
  ssize_t n;
  while ((n = ::read(fd, buf.data(), buf.size())) > 0) out.append(buf.data(), static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// Writes below the end of a held file go into its mapping, the others
// through pwrite (and so do all writes of a file flushed after every few);
// either way a plain reader must see the file exactly as the writes say,
// across the end, after the file is cut and grown again (over the step in
// which mappings grow), and after a flush.
TEST(PosixFileSystem, WritesLeaveTheFileAsAnotherDescriptorReadsIt) {
  constexpr uint32_t kStep = 1u << 24;
  enum Kind { Write, Truncate, Flush };
  const struct Step {
    Kind kind;
    uint32_t offset, count;  // a truncate's length is its offset
    char fill;
  } steps[] = {
      {Write, 0, 3 * 4096 + 100, 'a'},     // appended
      {Write, 10, 5, 'b'},                 // inside the first page
      {Write, 4090, 20, 'c'},              // across a page boundary
      {Write, 3 * 4096 + 99, 1, 'd'},      // the last byte
      {Write, 20000, 0, 'z'},              // nothing, past the end: the length stays
      {Write, 3 * 4096 + 90, 30, 'e'},     // part inside, part beyond the end
      {Truncate, 5000, 0, 0},              // cut within a page
      {Write, 4990, 10, 'f'},              // up to the new end
      {Write, 6000, 4, 'g'},               // beyond it: what the cut took reads as zeros
      {Write, 5500, 8, 'h'},               // into that hole
      {Truncate, kStep + 8192, 0, 0},      // grown past the first mapping step
      {Write, kStep - 10, 20, 'i'},        // across the step
      {Write, kStep + 8000, 192, 'j'},     // up to the end
      {Write, 7000, 3, 'k'},
      {Flush, 0, 0, 0},
      {Write, 7001, 1, 'l'},
      {Truncate, 0, 0, 0},
      {Write, 0, 5, 'm'},
      {Write, 1, 3, 'n'},
  };
  for (bool flush_each : {false, true}) {
    TempDir dir;
    PosixFileSystem fs;
    Handle h = kNoHandle;
    ASSERT_EQ(fs.create("KEYS.K01", h), 0);
    const std::string path = dir.path() + "/KEYS.K01";
    std::string model;
    for (size_t i = 0; i < std::size(steps); ++i) {
      const Step& s = steps[i];
      switch (s.kind) {
        case Write: {
          const std::string bytes(s.count, s.fill);
          ASSERT_EQ(fs.write(h, s.offset, bytes.data(), s.count), 0) << i;
          if (s.count == 0) break;
          if (model.size() < s.offset + s.count) model.resize(s.offset + s.count, '\0');
          model.replace(s.offset, s.count, bytes);
          break;
        }
        case Truncate:
          ASSERT_EQ(fs.truncate(h, s.offset), 0) << i;
          model.resize(s.offset, '\0');
          break;
        case Flush:
          break;
      }
      if (s.kind == Flush || flush_each) {
        ASSERT_EQ(fs.flush(h), 0) << i;
      }
      uint32_t size = 0;
      ASSERT_EQ(fs.size(h, size), 0);
      EXPECT_EQ(size, model.size()) << i;
      EXPECT_TRUE(read_plainly(path) == model) << "step " << i << (flush_each ? ", flushed each time" : "");
      std::string seen(model.size() + 16, '?');
      uint32_t got = 0;
      ASSERT_EQ(fs.read(h, 0, seen.data(), static_cast<uint32_t>(seen.size()), got), 0);
      seen.resize(got);
      EXPECT_TRUE(seen == model) << "step " << i << (flush_each ? ", flushed each time" : "");
    }
    ASSERT_EQ(fs.close(h), 0);
    EXPECT_TRUE(read_plainly(path) == model);
  }
}

// A write below the end this object knows, over pages that a file cut short
// from outside no longer has, fails with 31 instead of ending the program;
// the handle then knows the true length and goes on working.
TEST(PosixFileSystem, AWriteOverWhatWasCutFromOutsideFails) {
  TempDir dir;
  PosixFileSystem fs;
  Handle h = kNoHandle;
  ASSERT_EQ(fs.create("DATA.DAT", h), 0);
  const std::string page(4096, 'a');
  for (uint32_t at = 0; at < 3 * 4096; at += 4096) ASSERT_EQ(fs.write(h, at, page.data(), 4096), 0);
  const std::string path = dir.path() + "/DATA.DAT";
  ASSERT_EQ(::truncate(path.c_str(), 10), 0);

  EXPECT_EQ(fs.write(h, 8192, "xyz", 3), kGeneralFailure);
  EXPECT_EQ(fs.last_error().code, kGeneralFailure);
  uint32_t size = 0;
  ASSERT_EQ(fs.size(h, size), 0);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(fs.write(h, 2, "xyz", 3), 0);
  EXPECT_EQ(fs.write(h, 8192, "xyz", 3), 0);  // now past the end: the file grows
  EXPECT_TRUE(read_plainly(path) == "aaxyzaaaaa" + std::string(8192 - 10, '\0') + "xyz");
  ASSERT_EQ(fs.close(h), 0);
}

// A write below the end into a hole of a full disk: the page cannot be had,
// so the write fails with 112 as a pwrite would, and works once there is
// room. A small tmpfs in a mount namespace of a child process is the full
// disk (needs the right to mount; skipped without it).
TEST(PosixFileSystem, AWriteIntoAHoleOfAFullDiskFailsAsAFullDisk) {
  constexpr int kSkip = 77;
  char pattern[] = "/tmp/kestrel-full-disk-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  int result = in_child([&dir] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
      return kSkip;
    PosixFileSystem fs;
    Handle h = kNoHandle;
    const std::string name = dir + "/HOLE.DAT", fill = dir + "/FILL";
    constexpr uint32_t kLength = 1u << 20, kAt = kLength / 2;
    if (fs.create(name, h) != 0 || fs.write(h, 0, "head", 4) != 0 || fs.truncate(h, kLength) != 0) return 1;
    int fd = ::open(fill.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    const std::string block(4096, 'z');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    if (errno != ENOSPC) return 2;
    ::close(fd);
    if (fs.write(h, kAt, "record", 6) != kDiskFull || fs.last_error().code != kDiskFull) return 3;
    if (fs.write(h, 0, "HEAD", 4) != 0) return 4;  // a page the file has still takes writes
    ::unlink(fill.c_str());
    if (fs.write(h, kAt, "record", 6) != 0) return 5;
    const std::string seen = read_plainly(name);
    if (seen.size() != kLength || seen.compare(0, 4, "HEAD") != 0 || seen.compare(kAt, 6, "record") != 0) return 6;
    return fs.close(h) == 0 ? 0 : 7;
  });
  ::rmdir(dir.c_str());
  if (result == kSkip) GTEST_SKIP() << "cannot mount a small file system here";
  EXPECT_EQ(result, 0);
}

TEST(PosixErrors, ErrnoMapsToDosCodes) {
  struct Case {
    int err, code, extended;
  } cases[] = {
      {0, 0, 0},        {ENOENT, 2, 2},   {ENOTDIR, 3, 3},      {EMFILE, 4, 4},   {ENFILE, 4, 4},
      {EACCES, 5, 5},   {EPERM, 5, 5},    {EAGAIN, 5, 32},      {EBADF, 6, 6},    {ENOSPC, kDiskFull, kDiskFull},
      {EDQUOT, kDiskFull, kDiskFull},     {EROFS, kWriteProtect, kWriteProtect}, {EIO, kGeneralFailure, kGeneralFailure},
  };
  for (const auto& c : cases) {
    OsError e = os_error_from_errno(c.err);
    EXPECT_EQ(e.code, c.code) << c.err;
    EXPECT_EQ(e.extended, c.extended) << c.err;
  }
}

}  // namespace
}  // namespace kestrel::platform
