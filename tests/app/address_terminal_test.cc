// The address book in a real terminal (tmux, 80 x 25) while another process
// cuts its data or memo file short under it (the key's nodes the list walks
// are in its cache by then): the read that meets the cut ends in the file's
// fatal error in the halt window, as a headless run does, and a key then
// ends the program with 255; never a death by SIGBUS. And an address saved
// in the form, the program killed at once: its record and its entry in the
// companion store are one record of ADDRESS.JNL, which the next start-up
// replays.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "runtime/files/redo_journal.h"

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


TEST_F(AddressTerminal, AnAddressSavedInTheFormAndItsEntryAreOneJournalRecord) {
  if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  import("ADDRESS", "FULL_NAME,LAST_NAME,CITY,STATE\nAnn Able,Able,Austin,TX\n");
  import("ADDRST", "STA:STATE_NAME,STA:STATE_ABBR\nTexas,TX\n");
  socket_ = "kestrel-joint-" + std::to_string(::getpid());
  shell(tmux("new-session -d -x 80 -y 25 -s t \"cd '" + dir_.string() + "' && echo \\$\\$ > PID.TXT && exec env " +
             "LANG=C.UTF-8 TERM=tmux-256color '" + KESTREL_BINARY_DIR + "/app/address'\""));
  if (shell(tmux("list-sessions")).empty()) GTEST_SKIP() << "tmux cannot start a session here";
  ASSERT_TRUE(shows("Enter/Change Addresses")) << screen();
  shell(tmux("send-keys -t t Enter"));
  ASSERT_TRUE(shows("Ann Able")) << screen();
  shell(tmux("send-keys -t t IC"));
  ASSERT_TRUE(wait_until([&] { return screen().find("Ann Able") == std::string::npos; })) << screen();
  shell(tmux("send-keys -t t -l Cole") + " && " + tmux("send-keys -t t Enter") + " && " +
        tmux("send-keys -t t -l 'Cy Cole'") + " && " + tmux("send-keys -t t Enter Enter Enter Enter") + " && " +
        tmux("send-keys -t t -l TX") + " && " + tmux("send-keys -t t C-j"));
  // The names each record of the journal writes to, once one names the
  // store's files beside the address file's.
  std::vector<std::set<std::string>> records;
  auto joint_record = [&] {
    const std::string j = read("ADDRESS.JNL");
    records.clear();
    for (const auto& writes : files::decode_journal(std::vector<uint8_t>(j.begin(), j.end()))) {
      records.emplace_back();
      for (const files::JournalWrite& w : writes) records.back().insert(w.extension);
    }
    for (const std::set<std::string>& names : records)
      if (names.count(".DAT") && names.count("ADDRKEPT.DAT")) return true;
    return false;
  };
  ASSERT_TRUE(wait_until(joint_record)) << screen();
  const pid_t pid = std::stoi(read("PID.TXT"));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(wait_until([&] { return ::kill(pid, 0) != 0; }));
  joint_record();
  // One record: the address's slot, memo, header and key with the entry's
  // files; the store has no journal of its own.
  for (const std::set<std::string>& names : records)
    if (names.count("ADDRKEPT.DAT")) {
      EXPECT_TRUE(names.count(".DAT") && names.count(".K01") && names.count("ADDRKEPT.K01") &&
                  names.count("ADDRKEPT.MEM"));
    }
  EXPECT_FALSE(fs::exists(dir_ / "ADDRKEPT.JNL"));
  // A check of the store alone sees what the address file's journal holds
  // for it; a rebuild of the store alone replays it (in a copy).
  EXPECT_EQ(kestrel("check ADDRKEPT.DAT"), 1) << out_;
  EXPECT_NE(out_.find("ADDRESS.JNL holds statements a crash left"), std::string::npos) << out_;
  const fs::path copy = dir_ / "copy";
  fs::create_directories(copy);
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.is_regular_file()) fs::copy_file(e.path(), copy / e.path().filename());
  std::string rebuilt;
  EXPECT_EQ(run_kestrel(copy, "rebuild ADDRKEPT.DAT", rebuilt), 0) << rebuilt;
  EXPECT_NE(rebuilt.find("ADDRESS.DAT: replayed 1 statement(s)"), std::string::npos) << rebuilt;
  EXPECT_EQ(run_kestrel(copy, "dump ADDRKEPT.DAT --csv", rebuilt), 0) << rebuilt;
  EXPECT_NE(rebuilt.find("STORED:ADD:FULL_NAME;Cy Cole"), std::string::npos) << rebuilt;
  // The next start-up replays both.
  run("Esc");
  EXPECT_FALSE(fs::exists(dir_ / "ADDRESS.JNL"));
  ASSERT_EQ(kestrel("dump ADDRESS.DAT --csv"), 0) << out_;
  EXPECT_NE(out_.find("Cy Cole"), std::string::npos) << out_;
  ASSERT_EQ(kestrel("dump ADDRKEPT.DAT --csv"), 0) << out_;
  EXPECT_NE(out_.find("STORED:ADD:FULL_NAME;Cy Cole"), std::string::npos) << out_;
  EXPECT_EQ(kestrel("check ADDRESS.DAT"), 0) << out_;
}

}  // namespace
}  // namespace kestrel::test
