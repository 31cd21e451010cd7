// The record-file engine next to SQLite on the same address records: ADD,
// GET by record number, PUT and DELETE, each statement on its own (SQLite in
// autocommit), first without flushing to the disk (our relaxed write-through
// against journal_mode=WAL, synchronous=OFF), then with every statement
// flushed (our write-through against synchronous=FULL), on fewer records.
//
//   files_bench [--records=N] [--flushed-records=N] [benchmark flags]
//
// Each benchmark runs one whole phase once; the table printed at the end
// gives microseconds per statement and the ratio ours / SQLite.
#include <sqlite3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/bench_platform.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/file_declarations.h"
#include "platform/posix_file_system.h"
#include "runtime/files/file_engine.h"
#include "runtime/files/file_statements.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"
#include "runtime/values/resolve.h"

namespace {

using namespace kestrel;

// Read inside run_phases, after main has parsed its flags, so a count given on the command line
// replaces this default in time.
int g_records = 100000;
int g_flushed_records = 2000;
// Keys look like "ADD ours/relaxed". run_phases builds them and print_ratios builds the same text
// again, so a change of spelling must be made in both.
std::map<std::string, double> g_us;  // microseconds per statement, by name

// The order of fields is shared by Engine::fields and by the columns of the SQLite table.
// make_address leaves entries 10 to 13 empty.
struct Address {
  std::string fields[14];
  std::string notes;
};

// Draws from rng once per record, so equal seeds give both systems equal data. For i = 1000 the
// street is "3 Main Street" (1000 % 997) and the suite is "Suite 8" (1000 % 31).
Address make_address(int i, std::mt19937& rng) {
  Address a;
  std::string last = "Name" + std::to_string(rng() % 50000);
  a.fields[0] = "First" + std::to_string(i) + " " + last;
  a.fields[1] = last;
  a.fields[2] = std::to_string(i % 997) + " Main Street";
  a.fields[3] = "Suite " + std::to_string(i % 31);
  a.fields[4] = "Springfield";
  a.fields[5] = "IL";
  a.fields[6] = "62701";
  a.fields[7] = "(217) 555-0100";
  a.fields[8] = "(217) 555-0199";
  a.fields[9] = "FR";
  a.notes = "Met at the conference, number " + std::to_string(i);
  return a;
}

using bench::BenchPlatform;

// Our engine with the address file of the application.
struct Engine {
  std::string dir;
  // Declared before the machine because m is constructed from bp.platform. Members are destroyed
  // in reverse order, so the platform also outlives the machine.
  BenchPlatform bp;
  values::Machine m{bp.platform};
  values::Module& global = m.add_module("GLOBAL");
  app::AddressBookFiles files_;
  std::unique_ptr<files::FileEngine> e;
  std::vector<values::OperandNumber> fields;

  // Makes a fresh temporary directory the working directory, declares the files, starts the engine
  // and creates the address file. The working directory belongs to the whole process, so only one
  // Engine should live at a time.
  explicit Engine(bool flushed) {
    char tmpl[] = "/tmp/kbXXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
    values::DeclarationBuilder b(global, true);
    files_ = app::declare_address_book_files(b, app::kDefaultOwnerPassword);
    b.finish();
    m.current.module = &global;
    e = std::make_unique<files::FileEngine>(m);
    e->set_write_through(flushed);
    // Same order as Address::fields, since fill pairs the two by index. PUT in run_phases also
    // relies on ADD:CITY being number 4.
    for (const char* n : {"ADD:FULL_NAME", "ADD:LAST_NAME", "ADD:ADDRESS1", "ADD:ADDRESS2", "ADD:CITY", "ADD:STATE",
                          "ADD:ZIP", "ADD:HPHONE", "ADD:WPHONE", "ADD:CAT_ABBR1", "ADD:CAT_ABBR2", "ADD:CAT_ABBR3",
                          "ADD:CAT_ABBR4", "ADD:CAT_ABBR5"})
      fields.push_back(files_.address.field(n));
    files::CREATE(*e, files_.address.file);
  }
  ~Engine() {
    // The engine must go while its directory still exists. Left to member destruction, it would be
    // released only after the body had removed the files.
    e.reset();
    std::filesystem::current_path("/tmp");
    std::filesystem::remove_all(dir);
  }
  // Puts an address into the record and memo buffers, from which ADD takes it. Every field is
  // written to its full length, so nothing of the record before it remains.
  void fill(const Address& a) {
    for (size_t i = 0; i < fields.size(); ++i) {
      values::OperandDesc d = values::resolve(m, fields[i], values::Access::Write);
      // The cut and the padding together give exactly d.length bytes: with a length of 5, "62701"
      // stays whole and "IL" becomes "IL" and three blanks.
      std::string s = a.fields[i].substr(0, d.length);
      s.resize(d.length, ' ');
      std::memcpy(d.storage, s.data(), d.length);
    }
    files::OpenFile& f = e->file(files_.address.file, "bench");
    std::string n = a.notes;
    // This resize does both jobs, cutting a long note and padding a short one to the memo length.
    n.resize(f.memo.length, ' ');
    std::memcpy(f.memo.buffer, n.data(), f.memo.length);
  }
  // Hands the record number over on the machine's integer stack, and kInt32Top tells GET to look
  // there. Nothing may be pushed between the two lines.
  void get(int32_t r) {
    m.int32_stack.push(r);
    files::GET(*e, files_.address.file, values::kInt32Top);
  }
};

// SQLite with one table of the same fields and the name index.
struct Sql {
  std::string dir;
  sqlite3* db = nullptr;
  sqlite3_stmt *insert = nullptr, *select = nullptr, *update = nullptr, *remove = nullptr;
  explicit Sql(bool flushed) {
    char tmpl[] = "/tmp/ksXXXXXX";
    dir = mkdtemp(tmpl);
    sqlite3_open((dir + "/address.db").c_str(), &db);
    // Flushed mode sets only synchronous and leaves the journal mode at SQLite's default. The
    // relaxed mode uses WAL and turns syncing off on the next line.
    exec(flushed ? "PRAGMA synchronous=FULL" : "PRAGMA journal_mode=WAL");
    if (!flushed) exec("PRAGMA synchronous=OFF");
    exec("CREATE TABLE address(id INTEGER PRIMARY KEY, full_name TEXT, last_name TEXT, address1 TEXT, address2 TEXT,"
         " city TEXT, state TEXT, zip TEXT, hphone TEXT, wphone TEXT, cat1 TEXT, cat2 TEXT, cat3 TEXT, cat4 TEXT,"
         " cat5 TEXT, notes TEXT)");
    // Created before the first INSERT, so the ADD phase pays for keeping the index up to date.
    exec("CREATE INDEX name_key ON address(last_name COLLATE NOCASE, full_name COLLATE NOCASE)");
    // A NULL id lets SQLite number the rows itself. In a new table that gives 1, 2, 3 and so on,
    // the numbers that shuffled() later asks for.
    sqlite3_prepare_v2(db, "INSERT INTO address VALUES(NULL,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM address WHERE id=?", -1, &select, nullptr);
    sqlite3_prepare_v2(db, "UPDATE address SET city=?, notes=? WHERE id=?", -1, &update, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM address WHERE id=?", -1, &remove, nullptr);
  }
  ~Sql() {
    // Statements go first, because sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    for (sqlite3_stmt* s : {insert, select, update, remove}) sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  }
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  // Steps to the end and drops the rows without reading their columns. The reset makes the
  // statement ready for new bindings and ends its hold on the database.
  static void run(sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
  }
  void add(const Address& a) {
    // SQLite counts parameters from 1, so fields[0] goes to parameter 1, fields[13] to 14 and the
    // notes to 15.
    for (int i = 0; i < 14; ++i) sqlite3_bind_text(insert, i + 1, a.fields[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 15, a.notes.c_str(), -1, SQLITE_TRANSIENT);
    run(insert);
  }
};

// Returns 1 to n, each once, in an order fixed by the seed. Since no number repeats, the DELETE
// phase meets each record exactly once.
std::vector<int32_t> shuffled(int n, unsigned seed) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i + 1;
  std::shuffle(v.begin(), v.end(), std::mt19937(seed));
  return v;
}

// One whole run: the four phases for both systems, timed per statement.
void run_phases(benchmark::State& state, bool ours, bool flushed) {
  int n = flushed ? g_flushed_records : g_records;
  std::string tag = std::string(ours ? "ours" : "sqlite") + (flushed ? "/flushed" : "/relaxed");
  for (auto _ : state) {
    // Fixed seeds here and for the order give both sides the same records and the same access
    // pattern. Both are prepared before any clock starts.
    std::mt19937 rng(7);
    std::vector<Address> data;
    for (int i = 0; i < n; ++i) data.push_back(make_address(i, rng));
    std::vector<int32_t> order = shuffled(n, 11);
    // Times the whole loop and divides, so the figure is a mean: 200000 us over 100000 records is
    // stored as 2. A second run under the same name overwrites the first.
    auto time = [&](const char* phase, const std::function<void(int)>& step) {
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i) step(i);
      double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      g_us[std::string(phase) + " " + tag] = us / n;
      state.counters[phase] = benchmark::Counter(us / n);
    };
    if (ours) {
      Engine en(flushed);
      // Filling the buffers is part of the timed step, as binding the parameters is on the SQLite
      // side.
      time("ADD", [&](int i) { en.fill(data[static_cast<size_t>(i)]); files::ADD(*en.e, en.files_.address.file); });
      time("GET", [&](int i) { en.get(order[static_cast<size_t>(i)]); });
      time("PUT", [&](int i) {
        // PUT rewrites the record last fetched, so this figure covers a GET and a PUT, while
        // SQLite needs one UPDATE.
        en.get(order[static_cast<size_t>(i)]);
        values::OperandDesc d = values::resolve(en.m, en.fields[4], values::Access::Write);
        // "Shelbyville" has 11 letters, as has the "Springfield" it replaces, so the blanks behind
        // it stay correct. A shorter name would need padding.
        std::memcpy(d.storage, "Shelbyville", 11);
        files::PUT(*en.e, en.files_.address.file);
      });
      time("DELETE", [&](int i) {
        en.get(order[static_cast<size_t>(i)]);
        files::DELETE(*en.e, en.files_.address.file);
      });
      // Runs after the last timed phase, so its cost appears in none of the figures.
      if (!flushed) en.e->flush_all();
    } else {
      Sql sql(flushed);
      time("ADD", [&](int i) { sql.add(data[static_cast<size_t>(i)]); });
      time("GET", [&](int i) {
        sqlite3_bind_int(sql.select, 1, order[static_cast<size_t>(i)]);
        Sql::run(sql.select);
      });
      time("PUT", [&](int i) {
        // SQLITE_STATIC spares a copy, which is allowed because a literal outlives the statement.
        sqlite3_bind_text(sql.update, 1, "Shelbyville", -1, SQLITE_STATIC);
        sqlite3_bind_text(sql.update, 2, data[static_cast<size_t>(i)].notes.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(sql.update, 3, order[static_cast<size_t>(i)]);
        Sql::run(sql.update);
      });
      time("DELETE", [&](int i) {
        sqlite3_bind_int(sql.remove, 1, order[static_cast<size_t>(i)]);
        Sql::run(sql.remove);
      });
    }
  }
}

// Below 1 our side is faster: 5 us against 10 us prints 0.50.
void print_ratios() {
  std::printf("\n%-8s %-8s %12s %12s %8s\n", "phase", "mode", "ours us", "sqlite us", "ratio");
  for (const char* mode : {"relaxed", "flushed"})
    for (const char* phase : {"ADD", "GET", "PUT", "DELETE"}) {
      std::string suffix = std::string("/") + mode;
      auto ours = g_us.find(std::string(phase) + " ours" + suffix);
      auto sql = g_us.find(std::string(phase) + " sqlite" + suffix);
      // A benchmark filter may have left out one side. Without both figures there is no ratio, so
      // the row is dropped.
      if (ours == g_us.end() || sql == g_us.end()) continue;
      std::printf("%-8s %-8s %12.2f %12.2f %8.2f\n", phase, mode, ours->second, sql->second, ours->second / sql->second);
    }
}

}  // namespace

// Takes out its own flags and passes the rest on, including argv[0], which the benchmark library
// expects first.
int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) == 0)
      g_records = std::atoi(argv[i] + 10);
    else if (std::strncmp(argv[i], "--flushed-records=", 18) == 0)
      g_flushed_records = std::atoi(argv[i] + 18);
    else
      rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  // Registers the four combinations. The lambdas copy both flags because they run long after these
  // loops have ended. One iteration is enough, as a single run already goes through all records.
  for (bool flushed : {false, true})
    for (bool ours : {true, false})
      benchmark::RegisterBenchmark(
          (std::string(ours ? "ours" : "sqlite") + (flushed ? "/flushed" : "/relaxed")).c_str(),
          [ours, flushed](benchmark::State& s) { run_phases(s, ours, flushed); })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Must follow the runs, since they are what fills g_us.
  print_ratios();
  return 0;
}
