// Contacts kept whole, each figure beside a peer timed in the same run on
// the same addresses, all whole processes (wall-clock, the median of the
// rounds):
//
//   import   `kestrel import --format vcard` of N generated vCard 3.0 cards
//            (UID, FN, N, ORG, TITLE, two EMAIL, a home and a cell TEL,
//            ADR, URL, BDAY, NOTE) into an empty book, and its peak
//            resident set; peer: `sqlite3 .import` of a CSV of the same
//            addresses with each card's text in a column, into an empty
//            table
//   export   `kestrel export --format vcard` of that book; peer: `sqlite3
//            -csv "SELECT *"` of that table
//   query    `kestrel query` of a text no address holds, the search file
//            current (and the first one, which builds it); peer: a SELECT
//            of the rows whose card text holds it (LIKE, no index helps)
//
// A ratio is the peer's time / ours: above 1 we are faster.
//
//   build/bench/contacts_bench [--records=N] [--rounds=R]   (100,000 and 3 by default)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

const std::string kBuild = KESTREL_BINARY_DIR;

int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds(const std::function<void()>& run) {
  Steady::time_point t = Steady::now();
  run();
  return std::chrono::duration<double>(Steady::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A CSV field, quoted.
std::string quoted(const std::string& v) {
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The cards, and the same addresses as CSV rows with the card's text.
void make_inputs(const fs::path& dir, int records) {
  std::ofstream cards(dir / "cards.vcf"), rows(dir / "cards.csv");
  rows << "name,last,street,city,state,zip,phone,card\n";
  uint32_t x = 12345;
  for (int i = 0; i < records; ++i) {
    x = x * 1103515245u + 12345u;
    const std::string n = std::to_string((x >> 8) % 1000000u), k = std::to_string(i);
    char phone[16];
    std::snprintf(phone, sizeof phone, "%04d", i % 10000);
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:uid-" + k + "\r\nFN:Person " + n + "\r\nN:Name" + n +
                             ";Person;;;\r\nORG:Company " + std::to_string(i % 977) + "\r\nTITLE:Engineer " +
                             std::to_string(i % 13) + "\r\nEMAIL;TYPE=INTERNET:person" + n +
                             "@example.org\r\nEMAIL;TYPE=INTERNET:p" + k +
                             "@work.example.com\r\nTEL;TYPE=HOME:(415) 555-" + phone +
                             "\r\nTEL;TYPE=CELL:+44 20 7946 " + phone + "\r\nADR;TYPE=HOME:;;" + k +
                             " Main Street;Springfield;IL;62701;USA\r\nURL:https://example.org/" + k +
                             "\r\nBDAY:1980-01-" + std::to_string(10 + i % 18) + "\r\nNOTE:Met at the conference " +
                             std::to_string(i % 50) + "\r\nEND:VCARD\r\n";
    cards << card;
    rows << quoted("Person " + n) << "," << quoted("Name" + n) << "," << quoted(k + " Main Street")
         << ",Springfield,IL,62701," << quoted(std::string("(415) 555-") + phone) << "," << quoted(card) << "\n";
  }
}

struct Figures {
  std::vector<double> import, import_peer, exported, export_peer, query, query_peer, first_query;
  long peak_kib = 0;
};

void run_round(const fs::path& dir, Figures& f) {
  const std::string in = "cd '" + dir.string() + "' && ";
  const std::string tool = "'" + kBuild + "/tools/kestrel'";
  shell(in + "rm -f ADDR* KESTREL.DMP peer.db peak.txt");
  shell(in + tool + " create ADDRDEF >/dev/null 2>&1 && " + tool + " create ADDRESS >/dev/null 2>&1");
  f.import.push_back(seconds([&] {
    shell(in + "/usr/bin/time -f %M -o peak.txt " + tool +
          " import ADDRESS.DAT --format vcard cards.vcf >/dev/null 2>&1");
  }));
  // The last line (a line about the exit code may come first).
  long kib = 0;
  std::ifstream peak(dir / "peak.txt");
  for (std::string l; std::getline(peak, l);) kib = std::atol(l.c_str());
  f.peak_kib = std::max(f.peak_kib, kib);
  f.import_peer.push_back(seconds([&] { shell(in + "sqlite3 peer.db '.import --csv cards.csv t' >/dev/null 2>&1"); }));
  f.exported.push_back(
      seconds([&] { shell(in + tool + " export ADDRESS.DAT --format vcard --output out.vcf >/dev/null 2>&1"); }));
  f.export_peer.push_back(seconds([&] { shell(in + "sqlite3 -csv peer.db 'SELECT * FROM t' >out.csv"); }));
  shell(in + "rm -f ADDRFIND.IDX");
  f.first_query.push_back(seconds([&] { shell(in + tool + " query ADDRESS.DAT nowhere >/dev/null 2>&1"); }));
  f.query.push_back(seconds([&] { shell(in + tool + " query ADDRESS.DAT nowhere >/dev/null 2>&1"); }));
  f.query_peer.push_back(seconds(
      [&] { shell(in + "sqlite3 peer.db \"SELECT name, city FROM t WHERE card LIKE '%nowhere%'\" >/dev/null"); }));
}

}  // namespace

int main(int argc, char** argv) {
  int records = 100000, rounds = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--records=", 0) == 0) records = std::max(1, std::atoi(a.c_str() + 10));
    if (a.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(a.c_str() + 9));
  }
  std::string pattern = (fs::temp_directory_path() / "kestrel-contacts-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("contacts_bench: mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  make_inputs(dir, records);
  Figures f;
  for (int r = 0; r < rounds; ++r) run_round(dir, f);
  auto line = [](const char* what, const std::vector<double>& ours, const char* peer, const std::vector<double>& theirs) {
    const double a = median(ours), b = median(theirs);
    std::printf("%-34s %8.3f s   %-24s %8.3f s   ratio %5.2f\n", what, a, peer, b, a > 0 ? b / a : 0);
  };
  std::printf("%d cards (%.1f MB), median of %d rounds, whole processes\n", records,
              static_cast<double>(fs::file_size(dir / "cards.vcf")) / 1e6, rounds);
  line("kestrel import --format vcard", f.import, "sqlite3 .import", f.import_peer);
  line("kestrel export --format vcard", f.exported, "sqlite3 -csv SELECT *", f.export_peer);
  line("kestrel query, no match", f.query, "sqlite3 SELECT LIKE", f.query_peer);
  std::printf("the first kestrel query (building the search file) %.3f s; import peak resident set %ld KiB\n",
              median(f.first_query), f.peak_kib);
  fs::remove_all(dir);
  return 0;
}
