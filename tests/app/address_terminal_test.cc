// The address book in a real terminal (tmux, 80 x 25) while another process
// cuts its data file short under it: the read that meets the cut ends in the
// fatal error INVALID DATA FILE in the halt window, as a headless run does,
// and a key then ends the program with 255; never a death by SIGBUS.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/app/book_run.h"

namespace kestrel::test {
namespace {

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

class AddressTerminal : public BookRun {
 protected:
  void TearDown() override {
    if (!socket_.empty()) shell(tmux("kill-server"));
    BookRun::TearDown();
  }
  std::string tmux(const std::string& args) const { return "LANG=C.UTF-8 tmux -u -L " + socket_ + " -f /dev/null " + args; }
  std::string screen() { return shell(tmux("capture-pane -p -t t")); }
  // Waits (at most ten seconds) until `done` holds.
  bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  }
  bool shows(const std::string& text) {
    return wait_until([&] { return screen().find(text) != std::string::npos; });
  }
  std::string socket_;
};

TEST_F(AddressTerminal, ADataFileCutShortWhileTheListReadsItEndsInTheFatalError) {
  if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  std::string csv = "FULL_NAME,LAST_NAME,CITY\n";
  for (int i = 100; i < 400; ++i) csv += "Pat Name" + std::to_string(i) + ",Name" + std::to_string(i) + ",Springfield\n";
  import("ADDRESS", csv);
  socket_ = "kestrel-cut-" + std::to_string(::getpid());
  shell(tmux("new-session -d -x 80 -y 25 -s t \"cd '" + dir_.string() +
             "' && LANG=C.UTF-8 TERM=tmux-256color '" + KESTREL_BINARY_DIR + "/app/address'; echo \\$? > EXIT.TXT\""));
  if (shell(tmux("list-sessions")).empty()) GTEST_SKIP() << "tmux cannot start a session here";
  ASSERT_TRUE(shows("Enter/Change Addresses")) << screen();

  shell(tmux("send-keys -t t Enter"));
  ASSERT_TRUE(shows("Pat Name100")) << screen();
  // Another process cuts the file after its first few records; the next
  // page reads records past the cut.
  fs::resize_file(dir_ / "ADDRESS.DAT", 2000);
  shell(tmux("send-keys -t t NPage"));
  ASSERT_TRUE(shows("ERROR CODE:36 INVALID DATA FILE")) << screen() << read("EXIT.TXT");
  EXPECT_NE(screen().find("Program Halt"), std::string::npos);
  shell(tmux("send-keys -t t Enter"));
  ASSERT_TRUE(wait_until([&] { return !read("EXIT.TXT").empty(); }));
  EXPECT_EQ(read("EXIT.TXT"), "255\n");
}

}  // namespace
}  // namespace kestrel::test
