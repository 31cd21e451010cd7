// A process killed in the middle of a stream of ADD, PUT and DELETE: the
// file opens again and holds every record whose statement had returned.
//
// A child process runs a seeded stream of statements on a file with a memo
// and a key, telling the parent through a pipe before and after each one.
// The parent kills it with SIGKILL at a different point in each round, then
// opens the file and compares every record with what the returned
// statements left. Only the record of the statement in flight may be in
// either state (or, for an ADD, one extra live record may exist).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "runtime/values/errors.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

struct Report {
  char op = 0;      // 'A', 'P', 'D'
  char done = 0;    // 0 before the statement, 1 after it returned
  uint32_t record = 0;
  char name[10] = {};
  char memo[40] = {};
};

struct Journal : FilesRig {
  files::FileDeclaration j;
  explicit Journal(const std::string& dir) : FilesRig(dir) {
    j = files::declare_file(g, "JOURNAL.DAT", "JOU")
            .attributes(files::kCreate | files::kReclaim | files::kMemo)
            .memo_label("NOTES")
            .text("JOU:NAME", 10)
            .memo("NOTES", 300)
            .key("JOU:NAME_KEY", files::kKeyNoCase | files::kKeyDuplicates, {"JOU:NAME"})
            .done();
    finish();
  }
  files::OpenFile& state() { return e().file(j.file, "test"); }
};

std::string fixed(const char* p, size_t n) { return std::string(p, n); }

// The child: statements until killed.
[[noreturn]] void run_stream(const std::string& dir, int fd, unsigned seed) {
  Journal r(dir);
  files::OPEN(r.e(), r.j.file);
  std::mt19937 rng(seed);
  std::vector<uint32_t> live;
  for (int i = 0;; ++i) {
    Report rep;
    int pick = live.empty() ? 0 : static_cast<int>(rng() % 3);
    std::string name = "N" + std::to_string(rng() % 1000);
    std::string memo = std::string(1 + rng() % 3, static_cast<char>('a' + i % 26)) + std::to_string(i);
    memo.resize(40, ' ');
    name.resize(10, ' ');
    std::memcpy(rep.name, name.data(), 10);
    std::memcpy(rep.memo, memo.data(), 40);
    rep.op = pick == 0 ? 'A' : pick == 1 ? 'P' : 'D';
    if (pick != 0) {
      size_t at = rng() % live.size();
      rep.record = live[at];
      r.m.int32_stack.push(static_cast<int32_t>(rep.record));
      files::GET(r.e(), r.j.file, values::kInt32Top);
      if (pick == 2) live.erase(live.begin() + static_cast<long>(at));
    }
    if (write(fd, &rep, sizeof rep) != sizeof rep) _exit(2);
    r.set_text(r.j.field("JOU:NAME"), name);
    files::OpenFile& s = r.state();
    std::string long_memo = memo + std::string(260, static_cast<char>('A' + i % 26));  // two blocks
    std::memcpy(s.memo.buffer, long_memo.data(), 300);
    if (pick == 0) files::ADD(r.e(), r.j.file);
    if (pick == 1) files::PUT(r.e(), r.j.file);
    if (pick == 2) files::DELETE(r.e(), r.j.file);
    if (r.m.error_code != 0) _exit(3);
    if (pick == 0) {
      rep.record = s.in_buffer;
      live.push_back(rep.record);
    }
    rep.done = 1;
    if (write(fd, &rep, sizeof rep) != sizeof rep) _exit(2);
  }
}

TEST(CrashSafety, KilledMidStreamKeepsEveryReturnedStatement) {
  TempDir base;
  int killed_in_flight = 0;
  for (int round = 0; round < 24; ++round) {
    std::string dir = base.path + "/r" + std::to_string(round);
    std::filesystem::create_directory(dir);
    {
      Journal maker(dir);
      files::CREATE(maker.e(), maker.j.file);
      ASSERT_EQ(maker.m.error_code, 0);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      run_stream(dir, fds[1], static_cast<unsigned>(round));
    }
    close(fds[1]);
    // Let the child run for a time that grows with the round, kill it
    // wherever it is, then read every report it managed to send.
    std::map<uint32_t, std::pair<std::string, std::string>> model;
    Report in_flight;
    bool pending = false;
    auto take = [&](const Report& rep) {
      if (!rep.done) {
        in_flight = rep;
        pending = true;
        return;
      }
      pending = false;
      if (rep.op == 'D')
        model.erase(rep.record);
      else
        model[rep.record] = {fixed(rep.name, 10), fixed(rep.memo, 40)};
    };
    int wanted = 3 + round * 5;
    for (int got = 0; got < wanted; ++got) {
      Report rep;
      ASSERT_EQ(read(fds[0], &rep, sizeof rep), static_cast<ssize_t>(sizeof rep)) << "child ended early";
      take(rep);
    }
    if (round % 3 == 1) usleep(200 * static_cast<useconds_t>(round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    Report rep;
    while (read(fds[0], &rep, sizeof rep) == static_cast<ssize_t>(sizeof rep)) take(rep);
    close(fds[0]);
    if (pending) ++killed_in_flight;

    Journal check(dir);
    files::OPEN(check.e(), check.j.file);
    ASSERT_EQ(check.m.error_code, 0) << "round " << round;
    uint32_t flight = pending && in_flight.op != 'A' ? in_flight.record : 0;
    int extra_live = 0;
    for (uint32_t rec = 1; rec <= check.state().records; ++rec) {
      check.m.int32_stack.push(static_cast<int32_t>(rec));
      files::GET(check.e(), check.j.file, values::kInt32Top);
      bool found = check.m.error_code == 0;
      auto it = model.find(rec);
      if (rec == flight) continue;
      if (it == model.end()) {
        if (found) ++extra_live;
        continue;
      }
      ASSERT_TRUE(found) << "round " << round << " record " << rec << " lost";
      EXPECT_EQ(check.text(check.j.field("JOU:NAME")), it->second.first) << "round " << round << " record " << rec;
      std::string memo(reinterpret_cast<char*>(check.state().memo.buffer), 40);
      EXPECT_EQ(memo, it->second.second) << "round " << round << " record " << rec;
    }
    EXPECT_LE(extra_live, pending && in_flight.op == 'A' ? 1 : 0) << "round " << round;
    for (auto& [rec, value] : model) EXPECT_LE(rec, check.state().records) << "round " << round;
  }
  // The kills must have met statements in flight, or nothing was shown.
  EXPECT_GT(killed_in_flight, 0);
}

}  // namespace
}  // namespace kestrel::test
