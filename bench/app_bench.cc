// The address book's own speed: start-up to the menu's first wait for a
// key, and the list's actions from the key read to the screen updated
// (opening the list, a locator search, PgDn), with 10,000 and 100,000
// addresses; and the peak resident memory of a whole run with 10,000
// addresses against one with an empty file.
//
//   build/bench/app_bench [--records=N]   (N instead of both counts)
//
// The timed runs are in this process: the program is installed on a
// machine over the real files, with a keyboard that hands over one key at a
// time and notes when each was read and when the program next waited (as a
// person would: nothing is typed ahead, so every locator key searches). The
// memory runs start the `address` program under a key script and read its
// peak through /usr/bin/time. The files are made with `kestrel create` and
// `kestrel import` in a temporary folder.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Hands over one key each time the program waits; notes the moments.
struct TimedKeys : kestrel::bench::BenchPlatform {
  std::vector<KeyStroke> keys;
  size_t next = 0;
  bool armed = false;  // the program has waited: the next key may come
  uint8_t shift = 0;
  kestrel::values::Machine* machine = nullptr;
  Steady::time_point started;
  std::vector<double> waits;     // microseconds from the start to each wait
  std::vector<Steady::time_point> read_at;

  bool key_waiting() override {
    if (next >= keys.size()) kestrel::values::end_program(*machine, 0, kestrel::values::kNormalEnd);
    return armed;
  }
  void idle() override {
    if (!armed) waits.push_back(std::chrono::duration<double, std::micro>(Steady::now() - started).count());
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

// A folder with the settings file and `records` addresses in a mixed order.
fs::path make_book(int records) {
  fs::path dir = fs::temp_directory_path() / ("kestrel-app-bench-" + std::to_string(records));
  fs::remove_all(dir);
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
  fs::current_path(dir);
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
  shell("cd '" + dir.string() + "' && KESTREL_SCRIPT=keys.txt KESTREL_SCREEN=/dev/null /usr/bin/time -f %M -o peak.txt '" +
        kBuild + "/app/address' >/dev/null 2>&1");
  long kib = -1;
  std::ifstream(dir / "peak.txt") >> kib;
  return kib;
}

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

void measure(int records) {
  fs::path dir = make_book(records);
  std::vector<KeyStroke> keys = {key("Enter")};  // opens the list
  for (char c : std::string("name5")) keys.push_back(typed(c));
  for (int i = 0; i < 5; ++i) keys.push_back(key("PgDn"));
  const size_t timed = keys.size();
  keys.push_back(key("Esc"));  // the run ends at the wait after it
  const int runs = 7;
  std::vector<double> start_up, open_list, search, page_down;
  for (int r = 0; r < runs; ++r) {
    Timings t = timed_run(dir, keys);
    start_up.push_back(t.start_up);
    if (t.per_key.size() < timed) {
      std::fprintf(stderr, "app_bench: the run stopped early\n");
      std::exit(1);
    }
    open_list.push_back(t.per_key[0]);
    for (size_t k = 1; k <= 5; ++k) search.push_back(t.per_key[k]);
    for (size_t k = 6; k <= 10; ++k) page_down.push_back(t.per_key[k]);
  }
  std::printf(
      "%9d addresses: start-up %7.1f us (whole run %7.1f us), open list %8.1f us, locator key %6.1f us, PgDn %6.1f us\n",
      records, median(start_up), whole_run_us(dir), median(open_list), median(search), median(page_down));
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts = {10000, 100000};
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--records=", 0) == 0) counts = {std::atoi(argv[i] + 10)};
  std::printf("medians of 7 runs; the list actions from the key read to the next wait for a key\n");
  for (int n : counts) measure(n);

  const std::string script = "Enter | \"name5\" | PgDn | PgDn | Esc | Esc";
  fs::path empty = make_book(0);
  long empty_kib = peak_kib(empty, "Enter | Ctrl-Esc | Esc");
  fs::path full = make_book(10000);
  long full_kib = peak_kib(full, script);
  std::printf("peak resident memory: %ld KiB with an empty file, %ld KiB with 10,000 addresses (%+ld KiB)\n", empty_kib,
              full_kib, full_kib - empty_kib);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(empty);
  fs::remove_all(full);
  return 0;
}
