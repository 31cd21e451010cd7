// The reports through a real print system: a private cupsd (its own
// configuration folder and socket, CUPS_SERVER naming it; never the
// machine's own) with a raw queue whose backend saves each job it gets.
// The real program prints the address listing, the cards and the labels
// to it; each report must arrive as one job whose text is the same report
// written to a File as UTF-8 (with KESTREL_PRINTER_RAW=1: the same bytes
// as the File). A queue that refuses jobs gives the "Device not ready"
// prompt, and Retry sends the job once. Skipped where no cupsd can start.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/app/book_run.h"

namespace kestrel::test {
namespace {

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void write_file(const fs::path& p, const std::string& text,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, perms);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A cupsd of the test's own in `root`, stopped by its process id.
class PrivateCups {
 public:
  explicit PrivateCups(const fs::path& root) : root_(root) {}
  ~PrivateCups() { stop(); }

  // "" when it runs with the queue "capture", else why it cannot.
  std::string start() {
    const char* cupsd = "/usr/sbin/cupsd";
    if (::access(cupsd, X_OK) != 0) return "no cupsd (install cups)";
    if (std::system("command -v lp >/dev/null && command -v lpadmin >/dev/null") != 0)
      return "no lp or lpadmin (install cups-client)";
    for (const char* d : {"spool", "cache", "state", "log", "tmp", "bin/backend", "jobs"})
      fs::create_directories(root_ / d);
    fs::permissions(root_ / "jobs", fs::perms::all);
    for (const char* d : {"daemon", "filter", "cgi-bin", "notifier", "monitor", "driver"})
      if (fs::exists(fs::path("/usr/lib/cups") / d))
        fs::create_directory_symlink(fs::path("/usr/lib/cups") / d, root_ / "bin" / d);
    // The backend: without arguments it describes itself; else it saves the
    // job (standard input, or the file of its sixth argument) as job.N.
    write_file(root_ / "bin/backend/capture",
               "#!/bin/sh\n"
               "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"capture\"'; exit 0; fi\n"
               "dir=${DEVICE_URI#capture:}\n"
               "n=$(ls \"$dir\" | grep -c '^job\\.')\n"
               "if [ $# -ge 6 ]; then cat \"$6\" > \"$dir/.part\"; else cat > \"$dir/.part\"; fi\n"
               "mv \"$dir/.part\" \"$dir/job.$n\"\n",
               fs::perms::owner_all);
    const std::string r = root_.string();
    write_file(root_ / "cupsd.conf", "Listen " + socket() +
                                         "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                         "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                         "  </Limit>\n</Policy>\n");
    write_file(root_ / "cups-files.conf", "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r +
                                              "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nServerBin " +
                                              r + "/bin\nDataDir /usr/share/cups\nAccessLog " + r +
                                              "/log/access_log\n"
                                              "ErrorLog " +
                                              r + "/log/error_log\nPageLog " + r +
                                              "/log/page_log\n"
                                              "Sandboxing Relaxed\n");
    pid_ = ::fork();
    if (pid_ < 0) return "cannot fork";
    if (pid_ == 0) {
      // It ends with the test, even when the test itself is killed.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const std::string out = r + "/log/cupsd.out";
      if (std::freopen(out.c_str(), "w", stdout) == nullptr || std::freopen(out.c_str(), "a", stderr) == nullptr)
        ::_exit(127);
      ::execl(cupsd, cupsd, "-f", "-c", (r + "/cupsd.conf").c_str(), "-s", (r + "/cups-files.conf").c_str(), nullptr);
      ::_exit(127);
    }
    // Up when it answers; it may take a moment to start.
    for (int i = 0; i < 200 && !run("lpstat -r >/dev/null 2>&1"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!run("lpstat -r >/dev/null 2>&1")) return "the private cupsd did not start: " + slurp(root_ / "log/cupsd.out");
    if (!run("lpadmin -p capture -v capture:" + quoted((root_ / "jobs").string()) + " -E >/dev/null 2>&1"))
      return "lpadmin cannot add the queue: " + slurp(root_ / "log/error_log");
    return "";
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::string socket() const { return (root_ / "cups.sock").string(); }
  // The environment that points the clients at this cupsd.
  std::string environment() const { return "CUPS_SERVER=" + quoted(socket()); }
  // Runs a shell command against this cupsd; true when it exits with 0.
  bool run(const std::string& command) const {
    return std::system((environment() + " sh -c " + quoted(command)).c_str()) == 0;
  }

  // The jobs saved so far, waiting until the queue has none left.
  std::vector<std::string> jobs() const {
    for (int i = 0; i < 600; ++i) {
      if (run("test -z \"$(lpstat -o capture 2>/dev/null)\"") && !fs::exists(root_ / "jobs/.part")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<std::string> saved;
    for (int n = 0; fs::exists(root_ / "jobs" / ("job." + std::to_string(n))); ++n)
      saved.push_back(slurp(root_ / "jobs" / ("job." + std::to_string(n))));
    return saved;
  }
  void forget_jobs() const {
    for (int n = 0; fs::remove(root_ / "jobs" / ("job." + std::to_string(n))); ++n) {
    }
  }

 private:
  fs::path root_;
  pid_t pid_ = -1;
};

// Twelve addresses, "Antonín" among them: the listing takes two pages.
std::string addresses() {
  std::string csv = "ADD:FULL_NAME,ADD:LAST_NAME,ADD:ADDRESS1,ADD:CITY,ADD:STATE,ADD:ZIP,ADD:CAT_ABBR1,NOTES\n";
  csv += "Antonín Müller,Müller,1 Elm St,Austin,TX,78701,AB,Composer\n";
  for (int i = 2; i <= 12; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    csv += "Person " + n + ",Name" + n + "," + n + " Main St,Dallas,TX,752" + n + ",WK,\n";
  }
  return csv;
}

class PrintQueue : public BookRun {
 protected:
  void SetUp() override {
    BookRun::SetUp();
    import("ADDRESS", addresses());
    import("ADDRCAT", "CAT:CAT_ABBR,CAT:CATEGORY\nAB,Alphabet\n");
    cups_ = std::make_unique<PrivateCups>(dir_ / "cups");
    const std::string why = cups_->start();
    if (!why.empty()) GTEST_SKIP() << "printing through CUPS not tested: " << why;
  }
  void TearDown() override {
    cups_.reset();
    BookRun::TearDown();
  }
  std::string printer_environment(const std::string& more = "") const {
    return cups_->environment() + " KESTREL_PRINTER=@capture " + more;
  }
  std::unique_ptr<PrivateCups> cups_;
};

struct Report {
  const char* name;
  const char* menu_keys;  // from the main menu to the device dialog
};
const Report kReports[] = {
    {"listing", "Down Down Down Enter"},
    {"cards", "Down Down Enter"},
    {"labels", "Down Enter | \"ab\" Enter"},
};

TEST_F(PrintQueue, EachReportIsOneJobOfTheTextTheFileGets) {
  for (const Report& r : kReports) {
    for (bool raw : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (raw ? " raw" : " text"));
      cups_->forget_jobs();
      const std::string bytes = raw ? "KESTREL_PRINTER_RAW=1" : "";
      run(std::string(r.menu_keys) + " | Enter | Space | Space | Esc", printer_environment(bytes));
      EXPECT_EQ(exit_code_, 0);
      const std::vector<std::string> jobs = cups_->jobs();
      fs::remove(dir_ / "REPORT.TXT");
      run(std::string(r.menu_keys) + " | Right Right Enter | \"REPORT.TXT\" Enter | Space | Space | Esc",
          raw ? "" : "KESTREL_REPORT_BYTES=utf8");
      const std::string file = read("REPORT.TXT");
      ASSERT_EQ(jobs.size(), 1u) << "one job per report";
      EXPECT_EQ(jobs[0], file);
      EXPECT_NE(file.find(raw ? "Anton\xA1n M\x81ller" : "Antonín Müller"), std::string::npos) << file;
      EXPECT_EQ(file.find('\r') == std::string::npos, !raw) << "text has LF line ends alone";
      // The listing's two pages: one form feed between them in the text.
      const long breaks = std::count(file.begin(), file.end(), '\f');
      EXPECT_EQ(breaks, !raw && std::string(r.name) == "listing" ? 1 : 0);
    }
  }
}

TEST_F(PrintQueue, ARefusingQueueAsksAndRetrySendsTheJobOnce) {
  ASSERT_TRUE(cups_->run("cupsreject capture"));
  // The operator's fix between the prompt and Retry: the queue client
  // that the program finds first accepts jobs again before it submits the
  // second time.
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  write_file(bin / "lp",
             "#!/bin/sh\n"
             "if [ -f '" +
                 (dir_ / "refused").string() +
                 "' ]; then cupsaccept capture; fi\n"
                 "touch '" +
                 (dir_ / "refused").string() +
                 "'\n"
                 "exec \"$(PATH=/usr/bin:/bin command -v lp)\" \"$@\"\n",
             fs::perms::owner_all);
  std::vector<Snapshot> screens = run("Down Down Down Enter | Enter | Space | Space | snap \"r\" | snap Esc",
                                      printer_environment("PATH=" + quoted(bin.string()) + ":/usr/sbin:/usr/bin:/bin"));
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_TRUE(screens[0].shows("Device not ready")) << screens[0].row(10);
  EXPECT_TRUE(screens[1].shows("Print Address List")) << "back on the menu";
  EXPECT_FALSE(screens[1].shows("Device not ready"));
  const std::vector<std::string> jobs = cups_->jobs();
  ASSERT_EQ(jobs.size(), 1u);
  run("Down Down Down Enter | Right Right Enter | \"REPORT.TXT\" Enter | Space | Space | Esc",
      "KESTREL_REPORT_BYTES=utf8");
  EXPECT_EQ(jobs[0], read("REPORT.TXT"));
}

}  // namespace
}  // namespace kestrel::test
