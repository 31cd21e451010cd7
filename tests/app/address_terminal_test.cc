// The address book in a real terminal (tmux, 80 x 25) while another process
// cuts its data or memo file short under it (the key's nodes the list walks
// are in its cache by then): the read that meets the cut ends in the file's
// fatal error in the halt window, as a headless run does, and a key then
// ends the program with 255; never a death by SIGBUS.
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

TEST_F(AddressTerminal, AFileCutShortWhileTheListReadsItEndsInTheFatalError) {
  if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  std::string csv = "FULL_NAME,LAST_NAME,CITY,NOTES\n";
  for (int i = 100; i < 400; ++i)
    csv += "Pat Name" + std::to_string(i) + ",Name" + std::to_string(i) + ",Springfield,Note " + std::to_string(i) + "\n";
  import("ADDRESS", csv);
  import("ADDRST", "STA:STATE_NAME,STA:STATE_ABBR\nTexas,TX\n");  // no offer of the shipped states at start
  for (const std::string name : {"ADDRESS.DAT", "ADDRESS.K01", "ADDRESS.MEM"})
    fs::copy_file(dir_ / name, dir_ / (name + ".whole"), fs::copy_options::overwrite_existing);
  // Each file cut after its first few records or notes; the next
  // page reads past the cut.
  const struct {
    const char* file;
    uintmax_t length;
    const char* shown;
  } cases[] = {
      {"ADDRESS.DAT", 2000, "ERROR CODE:36 INVALID DATA FILE"},
      {"ADDRESS.MEM", 2000, "ERROR CODE:60 INVALID MEMO FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const std::string name : {"ADDRESS.DAT", "ADDRESS.K01", "ADDRESS.MEM"})
      fs::copy_file(dir_ / (name + ".whole"), dir_ / name, fs::copy_options::overwrite_existing);
    fs::remove(dir_ / "EXIT.TXT");
    socket_ = "kestrel-cut-" + std::to_string(::getpid());
    shell(tmux("new-session -d -x 80 -y 25 -s t \"cd '" + dir_.string() + "' && LANG=C.UTF-8 TERM=tmux-256color '" +
               KESTREL_BINARY_DIR + "/app/address'; echo \\$? > EXIT.TXT\""));
    if (shell(tmux("list-sessions")).empty()) GTEST_SKIP() << "tmux cannot start a session here";
    ASSERT_TRUE(shows("Enter/Change Addresses")) << screen();
    shell(tmux("send-keys -t t Enter"));
    ASSERT_TRUE(shows("Pat Name100")) << screen();
    fs::resize_file(dir_ / c.file, c.length);
    shell(tmux("send-keys -t t NPage"));
    ASSERT_TRUE(shows(c.shown)) << screen() << read("EXIT.TXT");
    EXPECT_NE(screen().find("Program Halt"), std::string::npos);
    shell(tmux("send-keys -t t Enter"));
    ASSERT_TRUE(wait_until([&] { return !read("EXIT.TXT").empty(); }));
    EXPECT_EQ(read("EXIT.TXT"), "255\n");
    shell(tmux("kill-server"));
  }
}

}  // namespace
}  // namespace kestrel::test
