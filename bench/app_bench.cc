// The address book's own speed: start-up to the menu's first wait for a
// key, and the list's actions from the key read to the screen updated
// (opening the list, a locator search, PgDn, the last page, the first page,
// a run of pages from the first, and Ctrl-F's search finding the next
// address at once and finding none), `kestrel query` as a whole process
// finding none and finding some, by default with 10,000 and 100,000
// addresses; the peak resident memory of a run at each count; and the peak
// with 10,000 addresses against one with an empty file. Beside the resident
// set (which counts pages of the mapped files, which the kernel can drop at
// will) it shows the memory the user pays for: the program's private memory
// (RssAnon) and its proportional set (PSS), the most over the waits for a
// key of a run that opens the list, searches and pages, above the same run
// over an empty file.
//
//   build/bench/app_bench [--records=N[,N...]]   (e.g. --records=10000,100000,1000000)
//
// The timed runs are in this process: the program is installed on a
// machine over the real files, with a keyboard that hands over one key at a
// time and notes when each was read and when the program next waited (as a
// person would: nothing is typed ahead, so every locator key searches). The
// memory runs start the `address` program under a key script and read its
// peak through /usr/bin/time. The files are made once per run with
// `kestrel create` and `kestrel import` in a temporary folder of this run
// (the time that took is shown: a million addresses take a while).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/address_book.h"
#include "bench/bench_platform.h"
#include "platform/key_names.h"
#include "runtime/values/program.h"
#include "runtime/values/program_end.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using kestrel::platform::KeyStroke;

const std::string kBuild = KESTREL_BINARY_DIR;

// The figure (kB) on the line of `file` that starts with `label`; -1 if none.
long proc_kib(const char* file, const char* label) {
  std::ifstream in(file);
  std::string line;
  const size_t n = std::strlen(label);
  while (std::getline(in, line))
    if (line.compare(0, n, label) == 0) return std::atol(line.c_str() + n);
  return -1;
}

// Hands over one key each time the program waits; notes the moments.
struct TimedKeys : kestrel::bench::BenchPlatform {
  std::vector<KeyStroke> keys;
  size_t next = 0;
  bool armed = false;  // the program has waited: the next key may come
  uint8_t shift = 0;
  kestrel::values::Machine* machine = nullptr;
  Steady::time_point started;
  std::vector<double> waits;  // microseconds from the start to each wait
  std::vector<Steady::time_point> read_at;
  bool sample_memory = false;  // note the private memory at each wait
  long most_anon_kib = 0, most_pss_kib = 0;

  bool key_waiting() override {
    if (next >= keys.size()) kestrel::values::end_program(*machine, 0, kestrel::values::kNormalEnd);
    return armed;
  }
  void idle() override {
    if (!armed) {
      waits.push_back(std::chrono::duration<double, std::micro>(Steady::now() - started).count());
      if (sample_memory) {
        most_anon_kib = std::max(most_anon_kib, proc_kib("/proc/self/status", "RssAnon:"));
        most_pss_kib = std::max(most_pss_kib, proc_kib("/proc/self/smaps_rollup", "Pss:"));
      }
    }
    armed = true;
  }
  kestrel::platform::RawKey read() override {
    armed = false;
    read_at.push_back(Steady::now());
    shift = keys[next].shift;
    return keys[next++].key;
  }
  uint8_t shift_state() override { return shift; }
};

KeyStroke key(const std::string& name) { return *kestrel::platform::key_by_name(name); }
KeyStroke typed(char c) { return *kestrel::platform::key_for_char(static_cast<uint8_t>(c)); }

// One in-process run in `dir`: the microseconds from the start to each wait
// for a key (waits[0] is the menu's first), and from each key read to the
// wait after it.
struct Timings {
  double start_up = 0;
  std::vector<double> per_key;
};

Timings timed_run(const fs::path& dir, const std::vector<KeyStroke>& keys) {
  fs::current_path(dir);
  TimedKeys p;
  p.keys = keys;
  p.started = Steady::now();
  char name[] = "address";
  char* argv[] = {name, nullptr};
  int code = kestrel::values::start(p.platform, 1, argv, [&p](kestrel::values::Machine& m) {
    p.machine = &m;
    kestrel::app::install_address_book(m);
  });
  if (code != 0) std::fprintf(stderr, "app_bench: the program ended with exit code %d\n", code);
  Timings t;
  t.start_up = p.waits.empty() ? 0 : p.waits[0];
  for (size_t k = 0; k < p.read_at.size() && k + 1 < p.waits.size(); ++k) {
    double read = std::chrono::duration<double, std::micro>(p.read_at[k] - p.started).count();
    t.per_key.push_back(p.waits[k + 1] - read);
  }
  return t;
}

int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds_since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// A folder under `root` named by the count, with the settings file and
// `records` addresses in a mixed order.
fs::path make_book(const fs::path& root, int records) {
  fs::path dir = root / std::to_string(records);
  fs::create_directories(dir);
  std::ofstream csv(dir / "in.csv");
  csv << "ADD:FULL_NAME,ADD:LAST_NAME,ADD:ADDRESS1,ADD:CITY,ADD:STATE,ADD:ZIP\n";
  uint32_t x = 12345;
  for (int i = 0; i < records; ++i) {
    x = x * 1103515245u + 12345u;
    unsigned n = (x >> 8) % 1000000u;
    csv << "Person " << n << ",Name" << n << "," << i << " Main Street,Springfield,IL,62701\n";
  }
  csv.close();
  std::string tool = "'" + kBuild + "/tools/kestrel'";
  std::string in = "cd '" + dir.string() + "' && KESTREL_WRITE_THROUGH=0 ";
  if (shell(in + tool + " create ADDRDEF >/dev/null") != 0 || shell(in + tool + " create ADDRESS >/dev/null") != 0 ||
      (records > 0 && shell(in + tool + " import ADDRESS.DAT --format csv in.csv >/dev/null") != 0)) {
    std::fprintf(stderr, "app_bench: the files could not be made in %s\n", dir.c_str());
    std::exit(1);
  }
  fs::remove(dir / "in.csv");
  return dir;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The peak resident memory (KiB) of the program run under `script` in `dir`,
// as /usr/bin/time reports it (the peak of a child of this process would
// count this process's own memory, which the child's start inherits).
long peak_kib(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "keys.txt") << script;
  fs::remove(dir / "peak.txt");
  shell("cd '" + dir.string() +
        "' && KESTREL_SCRIPT=keys.txt KESTREL_SCREEN=/dev/null /usr/bin/time -f %M -o peak.txt '" + kBuild +
        "/app/address' >/dev/null 2>&1");
  long kib = -1;
  std::ifstream(dir / "peak.txt") >> kib;
  return kib;
}

// Private memory of a run over `keys` in the current folder, in this
// process started afresh for it (a heap that earlier runs freed would hide
// this one's): the most RssAnon and PSS at the waits for a key, less the
// process's own before the program starts.
struct Private {
  long anon_kib = -1, pss_kib = -1;
};

Private private_run(const std::vector<KeyStroke>& keys) {
  const long anon0 = proc_kib("/proc/self/status", "RssAnon:");
  const long pss0 = proc_kib("/proc/self/smaps_rollup", "Pss:");
  TimedKeys p;
  p.keys = keys;
  p.sample_memory = true;
  p.started = Steady::now();
  char name[] = "address";
  char* argv[] = {name, nullptr};
  kestrel::values::start(p.platform, 1, argv, [&p](kestrel::values::Machine& m) {
    p.machine = &m;
    kestrel::app::install_address_book(m);
  });
  return {p.most_anon_kib - anon0, p.most_pss_kib - pss0};
}

// The same in a new process of this program: `kind` is "paging" or "empty".
Private private_kib(const fs::path& dir, const char* kind) {
  std::string command =
      "cd '" + dir.string() + "' && '" + fs::read_symlink("/proc/self/exe").string() + "' --private-run=" + kind;
  Private r;
  if (FILE* f = popen(command.c_str(), "r")) {
    if (std::fscanf(f, "%ld %ld", &r.anon_kib, &r.pss_kib) != 2) r = {};
    pclose(f);
  }
  return r;
}

// The keys of the private-memory runs: the list opened, a search, 50 pages;
// over an empty file the list opened and left.
std::vector<KeyStroke> paging_keys() {
  std::vector<KeyStroke> k = {key("Enter")};
  for (char c : std::string("name5")) k.push_back(typed(c));
  for (int i = 0; i < 50; ++i) k.push_back(key("PgDn"));
  k.push_back(key("Esc"));
  k.push_back(key("Esc"));
  return k;
}
std::vector<KeyStroke> empty_keys() { return {key("Enter"), key("Ctrl-Esc"), key("Esc")}; }

// The microseconds of a whole run of the program that quits at the menu's
// first wait (process start, start-up, Esc, end): an upper bound of the
// start-up as a person meets it.
double whole_run_us(const fs::path& dir) {
  std::ofstream(dir / "keys.txt") << "Esc";
  std::string program = kBuild + "/app/address";
  std::vector<double> runs;
  for (int r = 0; r < 11; ++r) {
    Steady::time_point t = Steady::now();
    pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("KESTREL_SCRIPT", "keys.txt", 1);
      setenv("KESTREL_SCREEN", "/dev/null", 1);
      execl(program.c_str(), "address", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    runs.push_back(std::chrono::duration<double, std::micro>(Steady::now() - t).count());
  }
  return median(runs);
}

// The key script of the memory runs: the list opened, a search, two pages.
const char* const kMemoryScript = "Enter | \"name5\" | PgDn | PgDn | Esc | Esc";

// The timed keys of a run, each with the figure its time goes into.
enum Action { kOpenList, kLocator, kPgDn, kLastPage, kFirstPage, kScroll, kFindNext, kFindNone, kOther, kActions };

void measure(const fs::path& dir, int records) {
  std::vector<KeyStroke> keys;
  std::vector<Action> action;
  auto push = [&](KeyStroke k, Action a) { keys.push_back(k), action.push_back(a); };
  push(key("Enter"), kOpenList);
  for (char c : std::string("name5")) push(typed(c), kLocator);
  for (int i = 0; i < 5; ++i) push(key("PgDn"), kPgDn);
  push(key("Ctrl-PgDn"), kLastPage);
  push(key("Ctrl-PgUp"), kFirstPage);
  const int scroll = 50;  // pages paged through from the first
  for (int i = 0; i < scroll; ++i) push(key("PgDn"), kScroll);
  // Ctrl-F: a text every address holds (the next match at once), Ctrl-F
  // Enter again, then a text none holds (the whole file searched).
  push(key("Ctrl-F"), kOther);
  for (char c : std::string("springfield")) push(typed(c), kOther);
  push(key("Enter"), kFindNext);
  push(key("Ctrl-F"), kOther);
  push(key("Enter"), kFindNext);
  push(key("Ctrl-F"), kOther);
  push(key("Ctrl-Home"), kOther);
  for (char c : std::string("nowhere")) push(typed(c), kOther);
  push(key("Enter"), kFindNone);
  const size_t timed = keys.size();
  keys.push_back(key("Esc"));  // the run ends at the wait after it
  const int runs = 7;
  std::vector<double> start_up, per[kActions];
  for (int r = 0; r < runs; ++r) {
    Timings t = timed_run(dir, keys);
    fs::current_path(dir.parent_path());
    start_up.push_back(t.start_up);
    if (t.per_key.size() < timed) {
      std::fprintf(stderr, "app_bench: the run stopped early\n");
      std::exit(1);
    }
    double scrolled = 0;
    for (size_t k = 0; k < timed; ++k) {
      if (action[k] == kScroll)
        scrolled += t.per_key[k];
      else
        per[action[k]].push_back(t.per_key[k]);
    }
    per[kScroll].push_back(scrolled);
  }
  std::printf(
      "%9d addresses: start-up %7.1f us (whole run %7.1f us), open list %7.1f us, locator key %6.1f us, PgDn %6.1f "
      "us,\n%29s last page %6.1f us, first page %6.1f us, %d PgDn from the first page %8.1f us; peak %ld KiB\n"
      "%29s Ctrl-F next match %7.1f us, Ctrl-F no match %9.1f us\n",
      records, median(start_up), whole_run_us(dir), median(per[kOpenList]), median(per[kLocator]),
      median(per[kPgDn]), "", median(per[kLastPage]), median(per[kFirstPage]), scroll, median(per[kScroll]),
      peak_kib(dir, kMemoryScript), "", median(per[kFindNext]), median(per[kFindNone]));
  // kestrel query as a mail program starts it, a whole process: the first
  // run after the book was made builds the search file, the others read it.
  std::string query = "cd '" + dir.string() + "' && '" + kBuild + "/tools/kestrel' query ADDRESS.DAT ";
  auto query_us = [&](const std::string& text, int times) {
    std::vector<double> runs;
    for (int r = 0; r < times; ++r) {
      Steady::time_point t = Steady::now();
      shell(query + text + " >/dev/null 2>&1");
      runs.push_back(std::chrono::duration<double, std::micro>(Steady::now() - t).count());
    }
    return median(runs);
  };
  fs::remove(dir / "ADDRFIND.IDX");
  const double building = query_us("nowhere", 1);
  std::printf("%29s kestrel query: no match %9.1f us, a street (\"12345 main street\") %9.1f us; the first, "
              "building the search file, %9.1f us\n",
              "", query_us("nowhere", 7), query_us("'12345 main street'", 7), building);
  const Private mine = private_kib(dir, "paging");
  const Private empty = private_kib(dir.parent_path() / "0", "empty");
  std::printf(
      "%29s private memory listing and paging: RssAnon %+ld KiB, PSS %+ld KiB; above an empty file %+ld KiB, %+ld "
      "KiB\n",
      "", mine.anon_kib, mine.pss_kib, mine.anon_kib - empty.anon_kib, mine.pss_kib - empty.pss_kib);
}

// "--records=N[,N...]": the address counts, in order.
std::vector<int> parse_counts(const std::string& list) {
  std::vector<int> counts;
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    int n = std::atoi(list.substr(at, comma - at).c_str());
    if (n < 0) n = 0;
    counts.push_back(n);
    at = comma + 1;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]).rfind("--private-run=", 0) == 0) {
    const Private r = private_run(std::string(argv[1] + 14) == "empty" ? empty_keys() : paging_keys());
    std::printf("%ld %ld\n", r.anon_kib, r.pss_kib);
    return 0;
  }
  std::vector<int> counts = {10000, 100000};
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--records=", 0) == 0) counts = parse_counts(argv[i] + 10);

  std::string pattern = (fs::temp_directory_path() / "kestrel-app-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("app_bench: mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  // Each folder once: the counts asked for, the empty file and 10,000 of the
  // memory comparison.
  std::vector<int> folders = counts;
  folders.push_back(0);
  folders.push_back(10000);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (int n : folders) {
    Steady::time_point t = Steady::now();
    make_book(root, n);
    if (n > 0) std::printf("made %d addresses with kestrel create and import in %.1f s\n", n, seconds_since(t));
  }

  std::printf("medians of 7 runs; the list actions from the key read to the next wait for a key\n");
  for (int n : counts) measure(root / std::to_string(n), n);

  long empty_kib = peak_kib(root / "0", "Enter | Ctrl-Esc | Esc");
  long full_kib = peak_kib(root / "10000", kMemoryScript);
  std::printf("peak resident memory: %ld KiB with an empty file, %ld KiB with 10,000 addresses (%+ld KiB)\n", empty_kib,
              full_kib, full_kib - empty_kib);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(root);
  return 0;
}
