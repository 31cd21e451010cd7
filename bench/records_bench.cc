// The record workloads of the address book, ours next to SQLite, both sides
// in the same run on the same generated addresses.
//
//   records_bench [--records=N] [--durable-records=N] [--rounds=R]
//                 [--only=NAME,NAME...] [--side=ours|sqlite]
//                 [--kestrel=PATH] [--sqlite3=PATH]
//
// Ours is the application's own ADDRESS file (175-byte slots, the name key,
// the memo file) worked through the engine's statements, one statement per
// operation; SQLite is one table of the same fields with an index on last and
// full name without case (COLLATE NOCASE), one statement per operation in
// autocommit. Workloads (microseconds per operation; ratio = SQLite / ours,
// so above 1 we are faster):
//
//   add        ADD without write-through     INSERT, WAL synchronous=OFF
//   durable    ADD with write-through        INSERT, WAL synchronous=FULL
//                                            (rollback journal FULL shown too)
//   get        GET by the name key           SELECT by last and full name
//   get-cache  the same after CACHE 0.25     (the same SELECT)
//   scan       SET key + NEXT, per row       SELECT * ORDER BY the index
//   put        GET, city and note, PUT       UPDATE city, notes by rowid
//   delete     GET, DELETE                   DELETE by rowid
//   build      BUILD of the name key         CREATE INDEX
//   import     `kestrel import` of a CSV     `sqlite3 .import` (indexed table)
//   export     `kestrel export` as CSV       `sqlite3 -csv SELECT *`
//
// Two floors beside them: "two pwrites" (a slot and a key node written with
// plain pwrite, what the add workload cannot go below) and "one fdatasync"
// (a slot written and synced, the floor of a durable statement).
//
// Each round runs both sides, alternating which goes first; the figure is the
// median of the rounds. With --records=10 --rounds=1 it is a smoke run.
// --side runs one side only (no floors), so that bench/syscalls.sh can count
// the system calls of each workload under strace.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/file_declarations.h"
#include "bench/bench_platform.h"
#include "runtime/files/file_engine.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/key_build.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"
#include "runtime/values/resolve.h"

namespace {

using namespace kestrel;
using Clock = std::chrono::steady_clock;

struct Options {
  int records = 100000;
  int durable_records = 2000;
  int rounds = 3;
  std::set<std::string> only;
  std::string kestrel = KESTREL_BINARY_DIR "/tools/kestrel";
  std::string sqlite3 = "sqlite3";
  std::string side = "both";
  bool wants(const std::string& name) const { return only.empty() || only.count(name) > 0; }
  bool runs(const char* which) const { return side == "both" || side == which; }
};

// ---------------------------------------------------------------------------
// The addresses: names with shared prefixes and repeated last names, every
// field filled to a realistic length, notes of every length up to 160.

struct Address {
  std::string fields[14];
  std::string notes;
};

const char* const kGiven[] = {"James", "Mary", "John", "Patricia", "Robert", "Jennifer", "Michael", "Linda",
                              "William", "Elizabeth", "David", "Barbara", "Richard", "Susan", "Joseph", "Jessica",
                              "Thomas", "Sarah", "Charles", "Karen", "Christopher", "Nancy", "Daniel", "Lisa",
                              "Matthew", "Margaret", "Anthony", "Betty", "Mark", "Sandra", "Donald", "Ashley"};
const char* const kFamily[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis",
                               "Rodriguez", "Martinez", "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson",
                               "Thomas", "Taylor", "Moore", "Jackson", "Martin", "Lee", "Perez", "Thompson",
                               "White", "Harris", "Sanchez", "Clark", "Ramirez", "Lewis", "Robinson", "Walker",
                               "Young", "Allen", "King", "Wright", "Scott", "Torres", "Nguyen", "Hill", "Flores"};
const char* const kStreet[] = {"Main Street", "Oak Avenue", "Maple Drive", "Cedar Lane", "Pine Road",
                               "Elm Street", "Washington Boulevard", "Lakeview Terrace", "Hillcrest Court"};
const char* const kCity[] = {"Springfield", "Riverside", "Franklin", "Greenville", "Bristol", "Clinton",
                             "Fairview", "Salem", "Madison", "Georgetown", "Arlington", "Ashland"};
const char* const kState[] = {"IL", "CA", "TX", "NY", "OH", "PA", "MI", "GA", "NC", "WA"};
const char* const kCategory[] = {"FR", "FA", "WK", "CL", "DR", "SC"};

template <size_t N>
const char* pick(const char* const (&list)[N], std::mt19937& rng) {
  return list[rng() % N];
}

std::string digits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

Address make_address(int i, std::mt19937& rng) {
  Address a;
  // Last names repeat (a family name a few hundred times); a suffix number
  // makes the variety of a real book while keeping long shared prefixes.
  std::string family = std::string(pick(kFamily, rng)) + (rng() % 3 ? "" : "-" + std::string(pick(kFamily, rng)));
  std::string given = std::string(pick(kGiven, rng)) + " " + static_cast<char>('A' + rng() % 26) + ".";
  a.fields[0] = given + " " + family + " " + std::to_string(i % 1000);
  a.fields[1] = family;
  a.fields[2] = std::to_string(1 + rng() % 9999) + " " + pick(kStreet, rng);
  a.fields[3] = rng() % 2 ? "Apartment " + std::to_string(1 + rng() % 400) : "";
  a.fields[4] = pick(kCity, rng);
  a.fields[5] = pick(kState, rng);
  a.fields[6] = digits(rng, 5) + (rng() % 2 ? "-" + digits(rng, 4) : "");
  a.fields[7] = "(" + digits(rng, 3) + ") " + digits(rng, 3) + "-" + digits(rng, 4);
  a.fields[8] = rng() % 3 ? "(" + digits(rng, 3) + ") " + digits(rng, 3) + "-" + digits(rng, 4) : "";
  for (int c = 0, n = static_cast<int>(rng() % 4); c < n; ++c) a.fields[9 + c] = pick(kCategory, rng);
  static const std::string words =
      "Met at the spring conference; prefers calls after six. Birthday in March, two children, "
      "works at the hospital on Elm. Send the newsletter by post, not e-mail. Owes us a visit.";
  a.notes = words.substr(0, rng() % 161);
  return a;
}

std::vector<Address> make_addresses(int n) {
  std::mt19937 rng(7);
  std::vector<Address> v;
  v.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v.push_back(make_address(i, rng));
  return v;
}

std::vector<int32_t> shuffled(int n, unsigned seed) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i + 1;
  std::shuffle(v.begin(), v.end(), std::mt19937(seed));
  return v;
}

std::string temp_dir(const char* tag) {
  std::string t = std::string("/tmp/") + tag + "XXXXXX";
  return mkdtemp(t.data());
}

double elapsed_us(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// ---------------------------------------------------------------------------
// Ours: the engine with the application's address file.

const char* const kFieldNames[14] = {"ADD:FULL_NAME", "ADD:LAST_NAME", "ADD:ADDRESS1",  "ADD:ADDRESS2",
                                     "ADD:CITY",      "ADD:STATE",     "ADD:ZIP",       "ADD:HPHONE",
                                     "ADD:WPHONE",    "ADD:CAT_ABBR1", "ADD:CAT_ABBR2", "ADD:CAT_ABBR3",
                                     "ADD:CAT_ABBR4", "ADD:CAT_ABBR5"};

struct Ours {
  std::string dir = temp_dir("kbo");
  bench::BenchPlatform bp;
  values::Machine m{bp.platform};
  values::Module& global = m.add_module("GLOBAL");
  app::AddressBookFiles decl;
  std::unique_ptr<files::FileEngine> e;
  std::vector<values::OperandNumber> fields;
  values::OperandNumber file = values::kNoOperand, key = values::kNoOperand, share = values::kNoOperand;

  explicit Ours(bool durable) {
    std::filesystem::current_path(dir);
    values::DeclarationBuilder b(global, true);
    decl = app::declare_address_book_files(b, app::kDefaultOwnerPassword);
    share = b.float64_const(0.25);
    b.finish();
    m.current.module = &global;
    e = std::make_unique<files::FileEngine>(m);
    e->set_write_through(durable);
    for (const char* n : kFieldNames) fields.push_back(decl.address.field(n));
    file = decl.address.file;
    key = decl.address.key("ADD:NAME_KEY");
    files::CREATE(*e, file);
  }
  ~Ours() {
    e.reset();
    std::filesystem::current_path("/tmp");
    std::filesystem::remove_all(dir);
  }
  void set_field(size_t i, const std::string& value) {
    values::OperandDesc d = values::resolve(m, fields[i], values::Access::Write);
    put_padded(d.storage, d.length, value);
  }
  void set_notes(const std::string& notes) {
    files::OpenFile& f = e->file(file, "bench");
    put_padded(f.memo.buffer, f.memo.length, notes);
  }
  // A text into a field of `length` characters, cut or blank-padded.
  static void put_padded(uint8_t* to, size_t length, const std::string& value) {
    const size_t n = std::min(length, value.size());
    std::memcpy(to, value.data(), n);
    std::memset(to + n, ' ', length - n);
  }
  void fill(const Address& a) {
    for (size_t i = 0; i < fields.size(); ++i) set_field(i, a.fields[i]);
    set_notes(a.notes);
  }
  void add(const Address& a) {
    fill(a);
    files::ADD(*e, file);
  }
  void get_record(int32_t r) {
    m.int32_stack.push(r);
    files::GET(*e, file, values::kInt32Top);
  }
  void get_by_name(const Address& a) {
    set_field(0, a.fields[0]);
    set_field(1, a.fields[1]);
    files::GET(*e, file, key);
  }
  int scan() {
    int rows = 0;
    files::SET(*e, key);
    for (;;) {
      files::NEXT(*e, file);
      if (m.error_code != 0 || files::EOF_(*e, file)) break;
      ++rows;
    }
    return rows;
  }
  void build() { files::BUILD(*e, key); }
  void cache() { files::CACHE(*e, key, share); }
};

// ---------------------------------------------------------------------------
// SQLite: one table of the same fields and the name index.

struct Sql {
  std::string dir = temp_dir("kbs");
  sqlite3* db = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements;  // found by name without a copy of it
  sqlite3_stmt* statement(const char* name) { return statements.find(name)->second; }

  // journal: "WAL" or "DELETE"; synchronous: "OFF" or "FULL".
  Sql(const char* journal, const char* synchronous) {
    sqlite3_open((dir + "/address.db").c_str(), &db);
    exec(std::string("PRAGMA journal_mode=") + journal);
    exec(std::string("PRAGMA synchronous=") + synchronous);
    exec(create_table());
    exec(create_index());
    prepare("insert", "INSERT INTO address VALUES(NULL,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    prepare("by_name", "SELECT * FROM address WHERE last_name=? COLLATE NOCASE AND full_name=? COLLATE NOCASE");
    prepare("scan", "SELECT * FROM address ORDER BY last_name COLLATE NOCASE, full_name COLLATE NOCASE");
    prepare("update", "UPDATE address SET city=?, notes=? WHERE id=?");
    prepare("delete", "DELETE FROM address WHERE id=?");
  }
  ~Sql() {
    for (auto& [name, s] : statements) sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  }
  static std::string create_table(bool with_id = true) {
    return std::string("CREATE TABLE address(") + (with_id ? "id INTEGER PRIMARY KEY, " : "") +
           "full_name TEXT, last_name TEXT, address1 TEXT, address2 TEXT, city TEXT, state TEXT, zip TEXT,"
           " hphone TEXT, wphone TEXT, cat1 TEXT, cat2 TEXT, cat3 TEXT, cat4 TEXT, cat5 TEXT, notes TEXT)";
  }
  static std::string create_index() {
    return "CREATE INDEX name_key ON address(last_name COLLATE NOCASE, full_name COLLATE NOCASE)";
  }
  void exec(const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
  void prepare(const char* name, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statements[name], nullptr); }
  // Steps a statement to its end, reading every column of every row.
  int run(const char* name) {
    sqlite3_stmt* s = statement(name);
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) sqlite3_column_text(s, c);
      ++rows;
    }
    sqlite3_reset(s);
    return rows;
  }
  void text(const char* name, int index, const std::string& v) {
    sqlite3_bind_text(statement(name), index, v.c_str(), -1, SQLITE_TRANSIENT);
  }
  void add(const Address& a) {
    for (int i = 0; i < 14; ++i) text("insert", i + 1, a.fields[i]);
    text("insert", 15, a.notes);
    run("insert");
  }
  void get_by_name(const Address& a) {
    text("by_name", 1, a.fields[1]);
    text("by_name", 2, a.fields[0]);
    run("by_name");
  }
  void put(int32_t id, const std::string& notes) {
    text("update", 1, "Shelbyville");
    text("update", 2, notes);
    sqlite3_bind_int(statement("update"), 3, id);
    run("update");
  }
  void remove(int32_t id) {
    sqlite3_bind_int(statement("delete"), 1, id);
    run("delete");
  }
  void build() {
    exec("DROP INDEX name_key");
    exec(create_index());
  }
};

// ---------------------------------------------------------------------------
// Figures: per workload and side, one value per round; the median is shown.

struct Figures {
  std::map<std::string, std::map<std::string, std::vector<double>>> us;  // workload -> side -> rounds
  void add(const std::string& workload, const std::string& side, double value) { us[workload][side].push_back(value); }
  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double get(const std::string& workload, const std::string& side) const {
    auto w = us.find(workload);
    if (w == us.end()) return 0;
    auto s = w->second.find(side);
    return s == w->second.end() ? 0 : median(s->second);
  }
};

// Times `step` over n operations; microseconds per operation.
double per_op(int n, const std::function<void(int)>& step) {
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) step(i);
  return n > 0 ? elapsed_us(t0) / n : 0;
}

// The record workloads on one side, in the order that keeps each one's
// input: add fills the file, delete empties it last.
void ours_round(const Options& o, const std::vector<Address>& data, Figures& fig) {
  const int n = static_cast<int>(data.size());
  std::vector<int32_t> order = shuffled(n, 11);
  Ours ours(false);
  fig.add("add", "ours", per_op(n, [&](int i) { ours.add(data[static_cast<size_t>(i)]); }));
  ours.e->flush_all();
  std::vector<int32_t> probe = shuffled(n, 13);
  auto by_name = [&](int i) { ours.get_by_name(data[static_cast<size_t>(probe[static_cast<size_t>(i)] - 1)]); };
  if (o.wants("get")) fig.add("get", "ours", per_op(n, by_name));
  if (o.wants("get-cache")) {
    ours.cache();
    fig.add("get-cache", "ours", per_op(n, by_name));
  }
  if (o.wants("scan")) {
    auto t0 = Clock::now();
    int rows = ours.scan();
    fig.add("scan", "ours", rows > 0 ? elapsed_us(t0) / rows : 0);
  }
  if (o.wants("put"))
    fig.add("put", "ours", per_op(n, [&](int i) {
              ours.get_record(order[static_cast<size_t>(i)]);
              ours.set_field(4, "Shelbyville");
              ours.set_notes(data[static_cast<size_t>(n - 1 - i)].notes);
              files::PUT(*ours.e, ours.file);
            }));
  if (o.wants("build")) {
    auto t0 = Clock::now();
    ours.build();
    fig.add("build", "ours", elapsed_us(t0) / n);
  }
  if (o.wants("delete"))
    fig.add("delete", "ours", per_op(n, [&](int i) {
              ours.get_record(order[static_cast<size_t>(i)]);
              files::DELETE(*ours.e, ours.file);
            }));
  ours.e->flush_all();
}

void sqlite_round(const Options& o, const std::vector<Address>& data, Figures& fig) {
  const int n = static_cast<int>(data.size());
  std::vector<int32_t> order = shuffled(n, 11);
  Sql sql("WAL", "OFF");
  fig.add("add", "sqlite", per_op(n, [&](int i) { sql.add(data[static_cast<size_t>(i)]); }));
  std::vector<int32_t> probe = shuffled(n, 13);
  auto by_name = [&](int i) { sql.get_by_name(data[static_cast<size_t>(probe[static_cast<size_t>(i)] - 1)]); };
  if (o.wants("get")) fig.add("get", "sqlite", per_op(n, by_name));
  if (o.wants("get-cache")) fig.add("get-cache", "sqlite", per_op(n, by_name));
  if (o.wants("scan")) {
    auto t0 = Clock::now();
    int rows = sql.run("scan");
    fig.add("scan", "sqlite", rows > 0 ? elapsed_us(t0) / rows : 0);
  }
  if (o.wants("put"))
    fig.add("put", "sqlite", per_op(n, [&](int i) {
              sql.put(order[static_cast<size_t>(i)], data[static_cast<size_t>(n - 1 - i)].notes);
            }));
  if (o.wants("build")) {
    auto t0 = Clock::now();
    sql.build();
    fig.add("build", "sqlite", elapsed_us(t0) / n);
  }
  if (o.wants("delete"))
    fig.add("delete", "sqlite", per_op(n, [&](int i) { sql.remove(order[static_cast<size_t>(i)]); }));
}

void durable_round(const Options& opt, const std::vector<Address>& data, Figures& fig, bool ours_first) {
  const int n = static_cast<int>(data.size());
  auto ours = [&] {
    if (!opt.runs("ours")) return;
    Ours o(true);
    fig.add("durable", "ours", per_op(n, [&](int i) { o.add(data[static_cast<size_t>(i)]); }));
  };
  auto sqlite = [&] {
    if (!opt.runs("sqlite")) return;
    Sql wal("WAL", "FULL");
    fig.add("durable", "sqlite", per_op(n, [&](int i) { wal.add(data[static_cast<size_t>(i)]); }));
    Sql rollback("DELETE", "FULL");
    fig.add("durable", "sqlite rollback", per_op(n, [&](int i) { rollback.add(data[static_cast<size_t>(i)]); }));
  };
  if (ours_first) {
    ours();
    sqlite();
  } else {
    sqlite();
    ours();
  }
}

// The floors: a 175-byte slot and a 512-byte node appended with plain
// pwrite; a 175-byte slot appended and synced.
void floor_round(int n, int durable_n, Figures& fig) {
  std::string dir = temp_dir("kbf");
  int data = open((dir + "/d").c_str(), O_RDWR | O_CREAT, 0644);
  int key = open((dir + "/k").c_str(), O_RDWR | O_CREAT, 0644);
  std::vector<char> slot(175, 'x'), node(512, 'y');
  fig.add("add", "two pwrites", per_op(n, [&](int i) {
            if (pwrite(data, slot.data(), slot.size(), 85 + static_cast<off_t>(i) * 175) < 0) std::abort();
            if (pwrite(key, node.data(), node.size(), static_cast<off_t>(i % 64) * 512) < 0) std::abort();
          }));
  fig.add("durable", "one fdatasync", per_op(durable_n, [&](int i) {
            if (pwrite(data, slot.data(), slot.size(), 85 + static_cast<off_t>(i) * 175) < 0) std::abort();
            fdatasync(data);
          }));
  close(data);
  close(key);
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Import and export as whole processes.

int run_process(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string csv_cell(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string write_csv(const std::vector<Address>& data, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  for (int i = 0; i < 14; ++i) std::fprintf(f, "%s,", kFieldNames[i]);
  std::fprintf(f, "NOTES\r\n");
  for (const Address& a : data) {
    for (const std::string& v : a.fields) std::fprintf(f, "%s,", csv_cell(v).c_str());
    std::fprintf(f, "%s\r\n", csv_cell(a.notes).c_str());
  }
  std::fclose(f);
  return path;
}

void transfer_round(const Options& o, const std::vector<Address>& data, Figures& fig, bool ours_first) {
  const int n = static_cast<int>(data.size());
  std::string dir = temp_dir("kbt");
  std::string csv = write_csv(data, dir + "/in.csv");
  std::string sql_csv = dir + "/sql.csv";
  {  // SQLite's .import counts every line as a row: give it the rows only.
    FILE* in = std::fopen(csv.c_str(), "r");
    FILE* out = std::fopen(sql_csv.c_str(), "w");
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
    }
    while ((c = std::fgetc(in)) != EOF) std::fputc(c, out);
    std::fclose(in);
    std::fclose(out);
  }
  const std::string quiet = " >/dev/null 2>&1";
  auto ours = [&] {
    if (!o.runs("ours")) return;
    std::string d = dir + "/ours";
    std::filesystem::create_directories(d);
    run_process("cd " + d + " && " + o.kestrel + " create ADDRESS --dir ." + quiet);
    auto t0 = Clock::now();
    run_process(o.kestrel + " import " + d + "/ADDRESS.DAT --format csv " + csv + quiet);
    fig.add("import", "ours", elapsed_us(t0) / n);
    t0 = Clock::now();
    run_process(o.kestrel + " export " + d + "/ADDRESS.DAT --format csv > " + dir + "/out-ours.csv 2>/dev/null");
    fig.add("export", "ours", elapsed_us(t0) / n);
    std::filesystem::remove_all(d);
  };
  auto sqlite = [&] {
    if (!o.runs("sqlite")) return;
    std::string db = dir + "/s.db";
    std::string setup = Sql::create_table(false) + "; " + Sql::create_index() + ";";
    run_process(o.sqlite3 + " " + db + " '" + setup + "'" + quiet);
    auto t0 = Clock::now();
    run_process(o.sqlite3 + " " + db + " '.import --csv " + sql_csv + " address'" + quiet);
    fig.add("import", "sqlite", elapsed_us(t0) / n);
    t0 = Clock::now();
    run_process(o.sqlite3 + " -csv " + db + " 'SELECT * FROM address' > " + dir + "/out-sql.csv 2>/dev/null");
    fig.add("export", "sqlite", elapsed_us(t0) / n);
    std::filesystem::remove(db);
  };
  if (ours_first) {
    ours();
    sqlite();
  } else {
    sqlite();
    ours();
  }
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------

void print(const Figures& fig) {
  std::printf("\n%-10s %14s %14s %8s   %s\n", "workload", "ours us/op", "sqlite us/op", "ratio", "beside");
  for (const char* w : {"add", "durable", "get", "get-cache", "scan", "put", "delete", "build", "import", "export"}) {
    double ours = fig.get(w, "ours"), sql = fig.get(w, "sqlite");
    if (ours == 0 && sql == 0) continue;
    std::string beside;
    for (const char* floor : {"two pwrites", "one fdatasync", "sqlite rollback"}) {
      double f = fig.get(w, floor);
      if (f > 0) {
        char b[96];
        std::snprintf(b, sizeof b, "%s %.2f us (ours %.2fx)  ", floor, f, ours / f);
        beside += b;
      }
    }
    std::printf("%-10s %14.2f %14.2f %8.2f   %s\n", w, ours, sql, ours > 0 ? sql / ours : 0, beside.c_str());
  }
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* flag) { return a.substr(std::strlen(flag)); };
    if (a.rfind("--records=", 0) == 0) o.records = std::atoi(value("--records=").c_str());
    else if (a.rfind("--durable-records=", 0) == 0) o.durable_records = std::atoi(value("--durable-records=").c_str());
    else if (a.rfind("--rounds=", 0) == 0) o.rounds = std::max(1, std::atoi(value("--rounds=").c_str()));
    else if (a.rfind("--kestrel=", 0) == 0) o.kestrel = value("--kestrel=");
    else if (a.rfind("--sqlite3=", 0) == 0) o.sqlite3 = value("--sqlite3=");
    else if (a.rfind("--side=", 0) == 0) o.side = value("--side=");
    else if (a.rfind("--only=", 0) == 0) {
      std::string list = value("--only=");
      for (size_t p = 0; p <= list.size();) {
        size_t c = std::min(list.find(',', p), list.size());
        o.only.insert(list.substr(p, c - p));
        p = c + 1;
      }
    } else {
      std::fprintf(stderr, "records_bench: unknown argument %s\n", a.c_str());
      std::exit(64);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  std::vector<Address> data = make_addresses(o.records);
  std::vector<Address> durable(data.begin(), data.begin() + std::min(o.durable_records, o.records));
  Figures fig;
  for (int round = 0; round < o.rounds; ++round) {
    const bool ours_first = round % 2 == 0;
    std::fprintf(stderr, "round %d of %d\n", round + 1, o.rounds);
    auto ours = [&] {
      if (o.runs("ours")) ours_round(o, data, fig);
    };
    auto sqlite = [&] {
      if (o.runs("sqlite")) sqlite_round(o, data, fig);
    };
    if (ours_first) {
      ours();
      sqlite();
    } else {
      sqlite();
      ours();
    }
    if (o.side == "both") floor_round(o.records, static_cast<int>(durable.size()), fig);
    if (o.wants("durable")) durable_round(o, durable, fig, ours_first);
    if (o.wants("import") || o.wants("export")) transfer_round(o, data, fig, ours_first);
  }
  std::printf("%d records (%zu durable), %d rounds, median of rounds; ratio = sqlite / ours\n", o.records,
              durable.size(), o.rounds);
  print(fig);
  return 0;
}
