// Durable statements: ADD, PUT and DELETE of an address with a note, each on
// the disk before it returns, against SQLite in WAL mode with
// synchronous=FULL (each statement its own transaction) and against one
// write and fdatasync of the same bytes appended to a file (the least a
// durable statement can cost).
//
//   durable_bench [--records=N] [benchmark flags]
//
// The table printed at the end gives microseconds per statement and the
// ratios: SQLite / ours (above 1 when ours is faster) and ours / one
// fdatasync. Run it on the disk the files will live on (the files go to
// $TMPDIR, else /tmp).
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/file_declarations.h"
#include "bench/bench_platform.h"
#include "runtime/files/file_engine.h"
#include "runtime/files/file_statements.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"
#include "runtime/values/resolve.h"

namespace {

using namespace kestrel;

int g_records = 1000;
std::map<std::string, double> g_us;  // microseconds per statement, by "PHASE system"

std::string temp_dir(const char* stem) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base ? base : "/tmp") + "/" + stem + "XXXXXX";
  return mkdtemp(tmpl.data());
}

struct Address {
  std::string name, last, city, notes;
};

Address make_address(int i, std::mt19937& rng) {
  std::string last = "Name" + std::to_string(rng() % 50000);
  std::string notes = "Met at the conference, number " + std::to_string(i) + "; ";
  while (notes.size() < 150) notes += "call after six. ";
  return {"First" + std::to_string(i) + " " + last, last, "Springfield", notes.substr(0, 150)};
}

// Our engine with the address file of the application, write-through on.
struct Engine {
  std::string dir = temp_dir("kd");
  bench::BenchPlatform bp;
  values::Machine m{bp.platform};
  values::Module& global = m.add_module("GLOBAL");
  app::AddressBookFiles files_;
  std::unique_ptr<files::FileEngine> e;

  Engine() {
    std::filesystem::current_path(dir);
    values::DeclarationBuilder b(global, true);
    files_ = app::declare_address_book_files(b, app::kDefaultOwnerPassword);
    b.finish();
    m.current.module = &global;
    e = std::make_unique<files::FileEngine>(m);
    e->set_write_through(true);
    files::CREATE(*e, files_.address.file);
  }
  ~Engine() {
    e.reset();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
  }
  void set(const char* field, const std::string& text) {
    values::OperandDesc d = values::resolve(m, files_.address.field(field), values::Access::Write);
    std::string s = text.substr(0, d.length);
    s.resize(d.length, ' ');
    std::memcpy(d.storage, s.data(), d.length);
  }
  void fill(const Address& a) {
    set("ADD:FULL_NAME", a.name);
    set("ADD:LAST_NAME", a.last);
    set("ADD:CITY", a.city);
    set_note(a.notes);
  }
  void set_note(const std::string& text) {
    files::OpenFile& f = e->file(files_.address.file, "bench");
    std::string n = text;
    n.resize(f.memo.length, ' ');
    std::memcpy(f.memo.buffer, n.data(), f.memo.length);
  }
  void get(int32_t r) {
    m.int32_stack.push(r);
    files::GET(*e, files_.address.file, values::kInt32Top);
  }
  uint32_t record_bytes() { return e->file(files_.address.file, "bench").record_length; }
};

// SQLite: the same fields and the name index, WAL, synchronous=FULL.
struct Sql {
  std::string dir = temp_dir("ks");
  sqlite3* db = nullptr;
  sqlite3_stmt *insert = nullptr, *update = nullptr, *remove = nullptr;
  Sql() {
    sqlite3_open((dir + "/address.db").c_str(), &db);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE address(id INTEGER PRIMARY KEY, full_name TEXT, last_name TEXT, city TEXT, notes TEXT)");
    exec("CREATE INDEX name_key ON address(last_name COLLATE NOCASE, full_name COLLATE NOCASE)");
    sqlite3_prepare_v2(db, "INSERT INTO address VALUES(NULL,?,?,?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE address SET city=?, notes=? WHERE id=?", -1, &update, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM address WHERE id=?", -1, &remove, nullptr);
  }
  ~Sql() {
    for (sqlite3_stmt* s : {insert, update, remove}) sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  }
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  static void run(sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
  }
};

// One appended write of `bytes` and an fdatasync.
struct Sync {
  std::string dir = temp_dir("kf");
  int fd = ::open((dir + "/sync.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  off_t end = 0;
  ~Sync() {
    ::close(fd);
    std::filesystem::remove_all(dir);
  }
  void write(const std::vector<char>& bytes) {
    if (::pwrite(fd, bytes.data(), bytes.size(), end) != static_cast<ssize_t>(bytes.size()) || ::fdatasync(fd) != 0)
      std::abort();
    end += static_cast<off_t>(bytes.size());
  }
};

using Step = std::function<void(int)>;

// The three systems side by side: each phase runs in chunks of 50
// statements taking turns, so that a disk whose speed drifts (a shared
// machine) weighs on all three alike.
void run_all(benchmark::State& state) {
  for (auto _ : state) {
    std::mt19937 rng(7);
    std::vector<Address> data;
    for (int i = 0; i < g_records; ++i) data.push_back(make_address(i, rng));
    Engine en;
    Sql sql;
    Sync sync;
    std::vector<char> bytes(en.record_bytes() + 150, 'x');  // a record slot and its note
    g_us["bytes"] = static_cast<double>(bytes.size());
    std::map<std::string, double> total;
    auto phase = [&](const std::string& name, const Step& ours, const Step& theirs) {
      for (int from = 0; from < g_records; from += 50) {
        int to = std::min(g_records, from + 50);
        const std::pair<std::string, Step> runs[] = {
            {name + " ours", ours}, {name + " sqlite", theirs}, {"fdatasync", [&](int) { sync.write(bytes); }}};
        for (const auto& [key, step] : runs) {
          auto t0 = std::chrono::steady_clock::now();
          for (int i = from; i < to; ++i) step(i);
          total[key] += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        }
      }
    };
    phase(
        "ADD",
        [&](int i) {
          en.fill(data[static_cast<size_t>(i)]);
          files::ADD(*en.e, en.files_.address.file);
        },
        [&](int i) {
          const Address& a = data[static_cast<size_t>(i)];
          sqlite3_bind_text(sql.insert, 1, a.name.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(sql.insert, 2, a.last.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(sql.insert, 3, a.city.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(sql.insert, 4, a.notes.c_str(), -1, SQLITE_TRANSIENT);
          Sql::run(sql.insert);
        });
    phase(
        "PUT",
        [&](int i) {
          en.get(i + 1);
          en.set("ADD:CITY", "Shelbyville");
          en.set_note(data[static_cast<size_t>(g_records - 1 - i)].notes);
          files::PUT(*en.e, en.files_.address.file);
        },
        [&](int i) {
          sqlite3_bind_text(sql.update, 1, "Shelbyville", -1, SQLITE_STATIC);
          sqlite3_bind_text(sql.update, 2, data[static_cast<size_t>(g_records - 1 - i)].notes.c_str(), -1,
                            SQLITE_TRANSIENT);
          sqlite3_bind_int(sql.update, 3, i + 1);
          Sql::run(sql.update);
        });
    phase(
        "DELETE",
        [&](int i) {
          en.get(i + 1);
          files::DELETE(*en.e, en.files_.address.file);
        },
        [&](int i) {
          sqlite3_bind_int(sql.remove, 1, i + 1);
          Sql::run(sql.remove);
        });
    for (const auto& [key, us] : total) {
      double per = us / (key == "fdatasync" ? 3.0 * g_records : g_records);
      g_us[key] = per;
      state.counters[key] = benchmark::Counter(per);
    }
  }
}

void print_ratios() {
  double sync = g_us["fdatasync"];
  std::printf("\n%-8s %10s %10s %10s %16s %16s\n", "phase", "ours us", "sqlite us", "sync us", "sqlite / ours",
              "ours / sync");
  for (const char* phase : {"ADD", "PUT", "DELETE"}) {
    double ours = g_us[std::string(phase) + " ours"], sql = g_us[std::string(phase) + " sqlite"];
    std::printf("%-8s %10.1f %10.1f %10.1f %16.2f %16.2f\n", phase, ours, sql, sync, sql / ours, ours / sync);
  }
  std::printf("(one fdatasync of %.0f bytes appended)\n", g_us["bytes"]);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) == 0)
      g_records = std::atoi(argv[i] + 10);
    else
      rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  benchmark::RegisterBenchmark("durable", run_all)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratios();
  return 0;
}
