// Key files next to SQLite on the same records and the same key: last name
// then full name, without case (SQLite: an index on both columns COLLATE
// NOCASE). Phases: adding entries one by one with the tree maintained
// (SQLite: INSERT in autocommit), lookup of every key in random order, a
// full walk in key order, and building the key from the records (SQLite:
// CREATE INDEX over the filled table). Nothing is flushed to the disk on
// either side (SQLite in WAL with synchronous=OFF). Lookups and the walk run
// after CACHE 0.25, as the application sets up its main keys.
//
//   keys_bench [--records=N] [--build-records=N,M,...] [benchmark flags]
//
// Each benchmark runs its phase once; the table printed at the end gives
// microseconds per record and the ratio ours / SQLite.
#include <sqlite3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/bench_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_form.h"
#include "runtime/values/machine.h"

namespace {

using namespace kestrel;

// The two parts give a key of 50 characters, the same layout as Person::bytes.
constexpr uint16_t kLast = 20, kFull = 30, kKeyLength = kLast + kFull;
// Used for the key forms as well as for the key file, and the two must agree. Duplicates are
// allowed because make_people may produce the same name twice.
constexpr uint8_t kFlags = files::kKeyNoCase | files::kKeyDuplicates;

int g_records = 100000;
std::vector<int> g_build_records = {100000, 1000000};
// A typical key is "add 100000 ours". print_ratios takes this text apart again, so the blanks and
// the side at the end matter.
std::map<std::string, double> g_us;  // microseconds per record, by "phase size side"

// SQLite gets the unpadded last and full; our side reads only the padded bytes.
struct Person {
  std::string last, full;
  std::string bytes;  // the record: last name (20) then full name (30), blank-padded
};

// The fixed seed gives both sides the same people. Three syllables make at most 12 letters, and
// "First4999 " adds 10, so neither the 20 nor the 30 character field ever cuts a name.
std::vector<Person> make_people(int n) {
  std::mt19937 rng(7);
  static const char* syllables[] = {"an", "ber", "cal", "dor", "el", "fin", "gar", "hol", "is", "jon",
                                    "kel", "lin", "mor", "nes", "or", "pet", "quin", "ros", "son", "tam"};
  std::vector<Person> people(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Person& p = people[static_cast<size_t>(i)];
    const unsigned parts = 2 + rng() % 2;
    for (unsigned s = 0; s < parts; ++s) p.last += syllables[rng() % 20];
    // Makes the first letter a capital in ASCII: 'b' is 98 and 98 - 32 is 'B'. This holds because
    // every syllable starts with a small letter.
    p.last[0] = static_cast<char>(p.last[0] - 32);
    // About one name in five is all capitals, which gives the case-blind comparison real work. It
    // must come before full is built, so that both fields carry the same spelling.
    if (rng() % 5 == 0) std::transform(p.last.begin(), p.last.end(), p.last.begin(), ::toupper);
    p.full = "First" + std::to_string(rng() % 5000) + " " + p.last;
    std::string l = p.last, f = p.full;
    l.resize(kLast, ' ');
    f.resize(kFull, ' ');
    p.bytes = l + f;
  }
  return people;
}

using bench::BenchPlatform;

// Owners declare it before whatever has files open in it. Destruction runs in reverse, so the
// directory is removed last.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/kkbXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Last name from byte 0 for 20 characters, full name from byte 20 for 30, matching how make_people
// lays out bytes.
const std::vector<files::KeyComponent> kComponents = {{values::StorageType::Text, 0, kLast},
                                                       {values::StorageType::Text, kLast, kFull}};

double time_us(const std::function<void()>& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Stores the mean under the key that print_ratios looks for: 500000 us for 100000 records becomes
// 5. The lookup and walk phases write to g_us directly, so the benchmark's own counter keeps the
// "add" figure.
void record(benchmark::State& state, const std::string& phase, int n, bool ours, double us) {
  g_us[phase + " " + std::to_string(n) + (ours ? " ours" : " sqlite")] = us / n;
  state.counters["us_per_record"] = us / n;
}

// Ours: the key file alone (its entries carry the record numbers).
void ours_maintained(benchmark::State& state) {
  const int n = g_records;
  const std::vector<Person> people = make_people(n);
  // Holds positions counted from 0, while record numbers in the key start at 1. The seed is the
  // same as in sqlite_maintained.
  std::vector<uint32_t> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  for (auto _ : state) {
    TempDir dir;
    BenchPlatform bp;
    values::Machine m{bp.platform};
    files::KeyFile k{m, bp.files};
    files::KeyOpenRequest r;
    r.path = dir.path + "/A.K01";
    r.declared_flags = kFlags;
    r.key_length = kKeyLength;
    r.components = 2;
    k.create_empty(r);
    std::vector<std::string> forms;
    // Keys are put into their stored form before the clock starts, so "add" measures the tree
    // alone.
    for (const Person& p : people)
      forms.push_back(files::key_form(kComponents, kFlags, reinterpret_cast<const uint8_t*>(p.bytes.data()), m.locale));
    record(state, "add", n, true, time_us([&] {
             // Entries go in by record number, not by key order, so they land all over the tree.
             for (int i = 0; i < n; ++i) k.add_entry(forms[static_cast<size_t>(i)], static_cast<uint32_t>(i + 1));
           }));
    // As the application does for its edited files: CACHE 0.25 of the room.
    k.cache(0.25, bp.available_memory());
    size_t found = 0;
    const double lookup = time_us([&] {
      // Each key was added, so each must be found. The total also keeps the result of the search
      // in use.
      for (uint32_t i : order) found += k.find_exact(forms[i]);
    });
    if (found != static_cast<size_t>(n)) state.SkipWithError("lookup missed");
    g_us["lookup " + std::to_string(n) + " ours"] = lookup / n;
    size_t walked = 0;
    const double walk = time_us([&] {
      files::KeyCursor c;
      // Every entry carries a number of 1 or more, so counting the nonzero ones must give n. A
      // lost entry or a walk that stops early shows up as an error below.
      for (bool ok = k.first(c); ok; ok = k.next(c)) walked += k.record_at(c) != 0;
    });
    if (walked != static_cast<size_t>(n)) state.SkipWithError("walk missed");
    g_us["walk " + std::to_string(n) + " ours"] = walk / n;
  }
}

// Times only build_key. The records come from memory through a callback, so no reading of a data
// file is included.
void ours_build(benchmark::State& state, int n) {
  const std::vector<Person> people = make_people(n);
  for (auto _ : state) {
    TempDir dir;
    BenchPlatform bp;
    values::Machine m{bp.platform};
    files::DuplicatesReport report(m, bp.files, dir.path + "/A.BLD");
    const files::KeyBuildTarget t{dir.path + "/A.K01", kComponents, kKeyLength, kFlags, false};
    // Calls the visitor once per person with numbers from 1, in record order. It holds people by
    // reference, which is valid because people outlives the loop.
    const files::RecordSource source = [&people](const files::RecordVisitor& visit) {
      for (size_t i = 0; i < people.size(); ++i)
        visit(static_cast<uint32_t>(i + 1), reinterpret_cast<const uint8_t*>(people[i].bytes.data()));
    };
    record(state, "build", n, true, time_us([&] { files::build_key(m, bp.files, t, source, report); }));
  }
}

// The destructor body closes the database first; the dir member is destroyed after it and removes
// the files.
struct Sql {
  TempDir dir;
  sqlite3* db = nullptr;
  Sql() {
    sqlite3_open((dir.path + "/a.db").c_str(), &db);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=OFF");
    exec("CREATE TABLE person(id INTEGER PRIMARY KEY, last_name TEXT, full_name TEXT)");
  }
  ~Sql() { sqlite3_close(db); }
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  // The caller owns the statement and must finalize it before this object goes, or sqlite3_close
  // will refuse to close.
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return s;
  }
  // Without one_transaction every INSERT commits on its own, which is what the "add" phase
  // measures. With it the table is filled quickly for a phase that times something else.
  void insert_all(const std::vector<Person>& people, bool one_transaction) {
    sqlite3_stmt* s = prepare("INSERT INTO person VALUES(?,?,?)");
    if (one_transaction) exec("BEGIN");
    for (size_t i = 0; i < people.size(); ++i) {
      sqlite3_bind_int(s, 1, static_cast<int>(i + 1));
      // SQLite may use the strings in place, since people stays unchanged until the statement is
      // finalized.
      sqlite3_bind_text(s, 2, people[i].last.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 3, people[i].full.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(s);
      // A statement that has been stepped must be reset before the next round can bind new values.
      sqlite3_reset(s);
    }
    if (one_transaction) exec("COMMIT");
    sqlite3_finalize(s);
  }
  // Shared by both benchmarks: sqlite_maintained runs it on the empty table, sqlite_build on the
  // filled one.
  static constexpr const char* kIndex =
      "CREATE INDEX name_key ON person(last_name COLLATE NOCASE, full_name COLLATE NOCASE)";
};

void sqlite_maintained(benchmark::State& state) {
  const int n = g_records;
  const std::vector<Person> people = make_people(n);
  std::vector<size_t> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = static_cast<size_t>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  for (auto _ : state) {
    Sql sql;
    // The index exists before the first row, so each INSERT has to maintain it.
    sql.exec(Sql::kIndex);
    record(state, "add", n, false, time_us([&] { sql.insert_all(people, false); }));
    // The columns compare with case by default, so the query must name NOCASE to match the index
    // and use it. LIMIT 1 stops at the first of several equal names.
    sqlite3_stmt* find = sql.prepare(
        "SELECT id FROM person WHERE last_name=?1 COLLATE NOCASE AND full_name=?2 COLLATE NOCASE LIMIT 1");
    size_t found = 0;
    const double lookup = time_us([&] {
      for (size_t i : order) {
        sqlite3_bind_text(find, 1, people[i].last.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(find, 2, people[i].full.c_str(), -1, SQLITE_STATIC);
        // The comparison adds 1 for a hit and 0 for a miss. The reset frees the statement for the
        // next pair of names.
        found += sqlite3_step(find) == SQLITE_ROW;
        sqlite3_reset(find);
      }
    });
    sqlite3_finalize(find);
    if (found != static_cast<size_t>(n)) state.SkipWithError("lookup missed");
    g_us["lookup " + std::to_string(n) + " sqlite"] = lookup / n;
    // Same columns and collation as the index, so SQLite can follow it without sorting. The id is
    // part of each index entry, so the table itself need not be read.
    sqlite3_stmt* walk = sql.prepare(
        "SELECT id FROM person ORDER BY last_name COLLATE NOCASE, full_name COLLATE NOCASE");
    size_t walked = 0;
    const double t = time_us([&] {
      while (sqlite3_step(walk) == SQLITE_ROW) walked += sqlite3_column_int(walk, 0) != 0;
    });
    sqlite3_finalize(walk);
    if (walked != static_cast<size_t>(n)) state.SkipWithError("walk missed");
    g_us["walk " + std::to_string(n) + " sqlite"] = t / n;
  }
}

void sqlite_build(benchmark::State& state, int n) {
  const std::vector<Person> people = make_people(n);
  for (auto _ : state) {
    Sql sql;
    // Filling the table stays outside the clock; only CREATE INDEX is timed.
    sql.insert_all(people, true);
    record(state, "build", n, false, time_us([&] { sql.exec(Sql::kIndex); }));
  }
}

// The outer loop sets the order of the phases. Within one phase the sizes come in the map's text
// order, so 100000 stands before 20000.
void print_ratios() {
  std::printf("\n%-8s %9s %12s %12s %8s\n", "phase", "records", "ours us", "sqlite us", "ratio");
  for (const char* phase : {"add", "lookup", "walk", "build"}) {
    for (const auto& [name, us] : g_us) {
      // Picks keys that start with the phase and end in " ours". From "build 100000 ours" the base
      // is "build 100000" and the count "100000". The length test keeps substr within the string.
      if (name.rfind(std::string(phase) + " ", 0) != 0 || name.size() < 5 || name.substr(name.size() - 5) != " ours")
        continue;
      const std::string base = name.substr(0, name.size() - 5);
      auto sql = g_us.find(base + " sqlite");
      if (sql == g_us.end()) continue;
      const std::string count = base.substr(base.find(' ') + 1);
      std::printf("%-8s %9s %12.3f %12.3f %8.2f\n", phase, count.c_str(), us, sql->second, us / sql->second);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) == 0) {
      g_records = std::atoi(argv[i] + 10);
    } else if (std::strncmp(argv[i], "--build-records=", 16) == 0) {
      // A list on the command line replaces the default sizes instead of adding to them.
      g_build_records.clear();
      // For "10,20" atoi reads 10 and stops at the comma, p moves behind it, and after 20 p lands
      // on the terminating zero, which ends the loop.
      for (const char* p = argv[i] + 16; *p;) {
        g_build_records.push_back(std::atoi(p));
        p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : p + std::strlen(p);
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  benchmark::RegisterBenchmark("ours/maintained", ours_maintained)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sqlite/maintained", sqlite_maintained)->Iterations(1)->Unit(benchmark::kMillisecond);
  // Runs after the flags are read, so each requested size gets its own pair of benchmarks. The
  // lambdas copy n because they are called later.
  for (int n : g_build_records) {
    benchmark::RegisterBenchmark(("ours/build/" + std::to_string(n)).c_str(),
                                 [n](benchmark::State& s) { ours_build(s, n); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("sqlite/build/" + std::to_string(n)).c_str(),
                                 [n](benchmark::State& s) { sqlite_build(s, n); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  // Initialize takes the library's flags out of rest and lowers this count to match.
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratios();
  return 0;
}
