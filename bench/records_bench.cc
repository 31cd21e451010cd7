// The record workloads of the address book: ours next to LMDB and SQLite,
// every side in the same run on the same generated addresses.
//
//   records_bench [--records=N] [--durable-records=N] [--rounds=R]
//                 [--only=NAME,NAME...] [--side=NAME,NAME...]
//                 [--kestrel=PATH] [--sqlite3=PATH]
//
// The sides (--side picks some; all by default):
//
//   ours           the application's own ADDRESS file (175-byte slots, the
//                  name key, the memo file) worked through the engine's
//                  statements, one statement per operation
//   lmdb-writemap  LMDB opened with MDB_WRITEMAP: the record by number in
//   lmdb           one database, the upper-cased last name + full name +
//                  record number as the key of a second; one transaction
//                  per operation, MDB_NOSYNC when not durable; lmdb is the
//                  same without MDB_WRITEMAP
//   sqlite-best    SQLite opened without mutexes, page size 4096, WAL,
//                  locking_mode=EXCLUSIVE, mmap_size 2 GB, secure_delete
//                  off, its WAL grown before the durable commits
//   sqlite         SQLite at Debian's defaults but for WAL (synchronous=OFF
//                  when not durable, FULL when durable)
//
// SQLite's sides are one table of the same fields with an index on last and
// full name without case (COLLATE NOCASE), one statement per operation in
// autocommit. Workloads (microseconds per operation; a ratio is the other
// side's time / ours, so above 1 we are faster):
//
//   add         ADD without write-through, every record
//   durable     ADD with write-through (SQLite's rollback journal, FULL,
//               and two floors shown beside)
//   get         GET by the name key, every record in a random order
//   get-cache   the same after CACHE 0.25 (the others repeat their get)
//   scan        SET key + NEXT, per row, in key order
//   put         GET by number, city and note changed, PUT, on a random
//               tenth of the records (as a person changes addresses)
//   put-all     the same on every record in a random order
//   build       BUILD of the name key (the others drop their index first,
//               untimed, and time only the build)
//   delete      GET by number, DELETE, on another random tenth
//   delete-all  the same on every record left
//   import      `kestrel import` of a CSV; `sqlite3 .import` into the
//               indexed table, and into a bare table followed by CREATE
//               INDEX in the same process
//   export      `kestrel export` as CSV; `sqlite3 -csv SELECT *`
//
// Before put, put-all, delete and delete-all every side hands what it wrote
// to the disk and waits for it (ours flushes its files, LMDB syncs its map;
// SQLite's WAL pages lie in its own memory), as the system does on its own
// within half a minute: a change then finds its pages clean, as it does in
// a book that was filled long before. A writable shared mapping pays a
// fault for the first write to each clean page; the kernel would write the
// pages back all the same.
//
// Floors beside them: "two pwrites" (a slot and a key node written with
// plain pwrite, what the add workload cannot go below), "one fdatasync" (a
// slot appended and synced) and "overwrite+fdatasync" (a slot written over
// allocated bytes and synced: one device flush, no size change).
//
// Each round runs every side, rotating which goes first; the figure is the
// median of the rounds. With --records=50 --rounds=1 it is a smoke run.
// --side=ours (or any one side) runs that side only and no floors, so that
// bench/syscalls.sh can count the system calls of each workload under strace.
#include <fcntl.h>
#include <lmdb.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
#include <string_view>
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
  std::set<std::string> sides;  // empty: all
  bool wants(const std::string& name) const { return only.empty() || only.count(name) > 0; }
  bool runs(const std::string& which) const { return sides.empty() || sides.count(which) > 0; }
  bool all_sides() const { return sides.empty(); }
};

// ---------------------------------------------------------------------------
// The addresses: names with shared prefixes and repeated last names, every
// field filled to a realistic length, notes of every length up to 160.

struct Address {
  std::string fields[14];
  std::string notes;
};

const char* const kGiven[] = {"James",  "Mary",    "John",      "Patricia", "Robert",   "Jennifer", "Michael",
                              "Linda",  "William", "Elizabeth", "David",    "Barbara",  "Richard",  "Susan",
                              "Joseph", "Jessica", "Thomas",    "Sarah",    "Charles",  "Karen",    "Christopher",
                              "Nancy",  "Daniel",  "Lisa",      "Matthew",  "Margaret", "Anthony",  "Betty",
                              "Mark",   "Sandra",  "Donald",    "Ashley"};
const char* const kFamily[] = {
    "Smith",     "Johnson", "Williams", "Brown",  "Jones",    "Garcia",  "Miller", "Davis",   "Rodriguez", "Martinez",
    "Hernandez", "Lopez",   "Gonzalez", "Wilson", "Anderson", "Thomas",  "Taylor", "Moore",   "Jackson",   "Martin",
    "Lee",       "Perez",   "Thompson", "White",  "Harris",   "Sanchez", "Clark",  "Ramirez", "Lewis",     "Robinson",
    "Walker",    "Young",   "Allen",    "King",   "Wright",   "Scott",   "Torres", "Nguyen",  "Hill",      "Flores"};
const char* const kStreet[] = {"Main Street", "Oak Avenue",           "Maple Drive",      "Cedar Lane",     "Pine Road",
                               "Elm Street",  "Washington Boulevard", "Lakeview Terrace", "Hillcrest Court"};
const char* const kCity[] = {"Springfield", "Riverside", "Franklin", "Greenville", "Bristol",   "Clinton",
                             "Fairview",    "Salem",     "Madison",  "Georgetown", "Arlington", "Ashland"};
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

double elapsed_us(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// ---------------------------------------------------------------------------
// A side: one engine holding the addresses, one operation per call.

struct Side {
  virtual ~Side() = default;
  virtual void add(const Address& a) = 0;
  virtual void get_by_name(const Address& a) = 0;
  virtual void cache() {}
  virtual int scan() = 0;  // rows read, in key order
  // Record `id` (numbered from 1 in the order added): city and notes changed.
  virtual void put(int32_t id, const std::string& notes) = 0;
  virtual void remove(int32_t id) = 0;
  virtual void drop_key() {}  // before build, untimed
  virtual void build() = 0;
  virtual void settle() {}  // what was written handed to the disk and waited for
};

// ---------------------------------------------------------------------------
// Ours: the engine with the application's address file.

const char* const kFieldNames[14] = {"ADD:FULL_NAME", "ADD:LAST_NAME", "ADD:ADDRESS1",  "ADD:ADDRESS2", "ADD:CITY",
                                     "ADD:STATE",     "ADD:ZIP",       "ADD:HPHONE",    "ADD:WPHONE",   "ADD:CAT_ABBR1",
                                     "ADD:CAT_ABBR2", "ADD:CAT_ABBR3", "ADD:CAT_ABBR4", "ADD:CAT_ABBR5"};

struct Ours : Side {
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
  ~Ours() override {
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
  void add(const Address& a) override {
    fill(a);
    files::ADD(*e, file);
  }
  void get_record(int32_t r) {
    m.int32_stack.push(r);
    files::GET(*e, file, values::kInt32Top);
  }
  void get_by_name(const Address& a) override {
    set_field(0, a.fields[0]);
    set_field(1, a.fields[1]);
    files::GET(*e, file, key);
  }
  int scan() override {
    int rows = 0;
    files::SET(*e, key);
    for (;;) {
      files::NEXT(*e, file);
      if (m.error_code != 0 || files::EOF_(*e, file)) break;
      ++rows;
    }
    return rows;
  }
  void put(int32_t id, const std::string& notes) override {
    get_record(id);
    set_field(4, "Shelbyville");
    set_notes(notes);
    files::PUT(*e, file);
  }
  void remove(int32_t id) override {
    get_record(id);
    files::DELETE(*e, file);
  }
  void build() override { files::BUILD(*e, key); }
  void cache() override { files::CACHE(*e, key, share); }
  void settle() override { e->flush_all(); }
};

// ---------------------------------------------------------------------------
// LMDB: the record by number in one database, the name key (upper-cased last
// name, a zero byte, upper-cased full name, a zero byte, the record number
// big-endian) in a second with no value.

void check_mdb(int rc, const char* what) {
  if (rc != MDB_SUCCESS) {
    std::fprintf(stderr, "records_bench: %s: %s\n", what, mdb_strerror(rc));
    std::exit(70);
  }
}

struct Lmdb : Side {
  std::string dir = temp_dir("kbl");
  MDB_env* env = nullptr;
  MDB_dbi records = 0, names = 0;
  MDB_txn* reader = nullptr;     // reset between reads, renewed for the next
  MDB_cursor* cursor = nullptr;  // on names, renewed with the reader
  unsigned next_id = 1;
  std::string value, key;  // kept between operations
  std::vector<char> out;   // where a read copies its record

  Lmdb(bool writemap, bool durable, size_t records_expected) {
    check_mdb(mdb_env_create(&env), "mdb_env_create");
    mdb_env_set_maxdbs(env, 2);
    const size_t map = std::max<size_t>(size_t{1} << 30, records_expected * 2048);
    mdb_env_set_mapsize(env, map);
    unsigned flags = (writemap ? MDB_WRITEMAP : 0u) | (durable ? 0u : MDB_NOSYNC);
    check_mdb(mdb_env_open(env, dir.c_str(), flags, 0644), "mdb_env_open");
    MDB_txn* t = nullptr;
    check_mdb(mdb_txn_begin(env, nullptr, 0, &t), "mdb_txn_begin");
    check_mdb(mdb_dbi_open(t, "records", MDB_CREATE | MDB_INTEGERKEY, &records), "mdb_dbi_open");
    check_mdb(mdb_dbi_open(t, "names", MDB_CREATE, &names), "mdb_dbi_open");
    check_mdb(mdb_txn_commit(t), "mdb_txn_commit");
    check_mdb(mdb_txn_begin(env, nullptr, MDB_RDONLY, &reader), "mdb_txn_begin");
    check_mdb(mdb_cursor_open(reader, names, &cursor), "mdb_cursor_open");
    mdb_txn_reset(reader);
    out.resize(1024);
  }
  ~Lmdb() override {
    mdb_cursor_close(cursor);
    mdb_txn_abort(reader);
    mdb_env_close(env);
    std::filesystem::remove_all(dir);
  }
  // A record's value: each field and the notes as a length byte and text.
  static void encode(std::string& to, const std::string* fields, const std::string& notes) {
    to.clear();
    for (int i = 0; i < 14; ++i) {
      to += static_cast<char>(fields[i].size());
      to += fields[i];
    }
    to += static_cast<char>(notes.size());
    to += notes;
  }
  // The 15 texts of a stored value, where they lie.
  static void decode(const MDB_val& v, std::string_view (&texts)[15]) {
    const auto* p = static_cast<const unsigned char*>(v.mv_data);
    for (auto& t : texts) {
      const size_t n = *p++;
      t = std::string_view(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  static void upper_into(std::string& to, std::string_view s) {
    for (char c : s) to += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  void name_prefix(std::string_view last, std::string_view full) {
    key.clear();
    upper_into(key, last);
    key += '\0';
    upper_into(key, full);
    key += '\0';
  }
  void name_key(std::string_view last, std::string_view full, unsigned id) {
    name_prefix(last, full);
    for (int s = 24; s >= 0; s -= 8) key += static_cast<char>((id >> s) & 0xff);
  }
  static MDB_val val(std::string& s) { return {s.size(), s.data()}; }
  static MDB_val val(unsigned& id) { return {sizeof id, &id}; }
  void copy_out(const MDB_val& v) { std::memcpy(out.data(), v.mv_data, std::min(v.mv_size, out.size())); }
  void copy_record(MDB_txn* t, unsigned id) {
    MDB_val k = val(id), v;
    if (mdb_get(t, records, &k, &v) == MDB_SUCCESS) copy_out(v);
  }
  static unsigned id_of(const MDB_val& k) {
    const auto* p = static_cast<const unsigned char*>(k.mv_data) + k.mv_size - 4;
    return unsigned{p[0]} << 24 | unsigned{p[1]} << 16 | unsigned{p[2]} << 8 | p[3];
  }
  MDB_txn* writer() {
    MDB_txn* t = nullptr;
    check_mdb(mdb_txn_begin(env, nullptr, 0, &t), "mdb_txn_begin");
    return t;
  }

  void add(const Address& a) override {
    MDB_txn* t = writer();
    unsigned id = next_id++;
    encode(value, a.fields, a.notes);
    MDB_val k = val(id), v = val(value);
    check_mdb(mdb_put(t, records, &k, &v, MDB_APPEND), "mdb_put");
    name_key(a.fields[1], a.fields[0], id);
    MDB_val nk = val(key), empty{0, nullptr};
    check_mdb(mdb_put(t, names, &nk, &empty, 0), "mdb_put");
    check_mdb(mdb_txn_commit(t), "mdb_txn_commit");
  }
  void get_by_name(const Address& a) override {
    mdb_txn_renew(reader);
    mdb_cursor_renew(reader, cursor);
    name_prefix(a.fields[1], a.fields[0]);
    MDB_val k = val(key), v;
    if (mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE) == MDB_SUCCESS && k.mv_size == key.size() + 4 &&
        std::memcmp(k.mv_data, key.data(), key.size()) == 0)
      copy_record(reader, id_of(k));
    mdb_txn_reset(reader);
  }
  int scan() override {
    int rows = 0;
    mdb_txn_renew(reader);
    mdb_cursor_renew(reader, cursor);
    MDB_val k, v;
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == MDB_SUCCESS;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
      copy_record(reader, id_of(k));
      ++rows;
    }
    mdb_txn_reset(reader);
    return rows;
  }
  void put(int32_t id, const std::string& notes) override {
    MDB_txn* t = writer();
    unsigned u = static_cast<unsigned>(id);
    MDB_val k = val(u), v;
    if (mdb_get(t, records, &k, &v) == MDB_SUCCESS) {
      copy_out(v);
      std::string_view texts[15];
      decode(v, texts);
      texts[4] = "Shelbyville";
      texts[14] = notes;
      value.clear();
      for (std::string_view t : texts) {
        value += static_cast<char>(t.size());
        value += t;
      }
      MDB_val nv = val(value);
      check_mdb(mdb_put(t, records, &k, &nv, 0), "mdb_put");
    }
    check_mdb(mdb_txn_commit(t), "mdb_txn_commit");
  }
  void remove(int32_t id) override {
    MDB_txn* t = writer();
    unsigned u = static_cast<unsigned>(id);
    MDB_val k = val(u), v;
    if (mdb_get(t, records, &k, &v) == MDB_SUCCESS) {
      copy_out(v);
      std::string_view texts[15];
      decode(v, texts);
      name_key(texts[1], texts[0], u);
      MDB_val nk = val(key);
      check_mdb(mdb_del(t, names, &nk, nullptr), "mdb_del");
      check_mdb(mdb_del(t, records, &k, nullptr), "mdb_del");
    }
    check_mdb(mdb_txn_commit(t), "mdb_txn_commit");
  }
  // What was written reaches the disk: the map's pages (MDB_WRITEMAP) are
  // clean afterwards, as ours are after their flush.
  void settle() override { check_mdb(mdb_env_sync(env, 1), "mdb_env_sync"); }
  void drop_key() override {
    MDB_txn* t = writer();
    check_mdb(mdb_drop(t, names, 0), "mdb_drop");
    check_mdb(mdb_txn_commit(t), "mdb_txn_commit");
  }
  // The best build LMDB offers: every key made, sorted, appended in order
  // in one transaction.
  void build() override {
    MDB_txn* t = writer();
    std::vector<std::string> keys;
    MDB_cursor* c = nullptr;
    check_mdb(mdb_cursor_open(t, records, &c), "mdb_cursor_open");
    MDB_val k, v;
    for (int rc = mdb_cursor_get(c, &k, &v, MDB_FIRST); rc == MDB_SUCCESS; rc = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
      std::string_view texts[15];
      decode(v, texts);
      unsigned id = 0;
      std::memcpy(&id, k.mv_data, sizeof id);
      name_key(texts[1], texts[0], id);
      keys.push_back(key);
    }
    mdb_cursor_close(c);
    std::sort(keys.begin(), keys.end());
    MDB_val empty{0, nullptr};
    for (std::string& s : keys) {
      MDB_val nk = val(s);
      check_mdb(mdb_put(t, names, &nk, &empty, MDB_APPEND), "mdb_put");
    }
    check_mdb(mdb_txn_commit(t), "mdb_txn_commit");
  }
};

// ---------------------------------------------------------------------------
// SQLite: one table of the same fields and the name index.

struct Sql : Side {
  std::string dir = temp_dir("kbs");
  sqlite3* db = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements;  // found by name without a copy of it
  sqlite3_stmt* statement(const char* name) { return statements.find(name)->second; }

  // best: the settings above; otherwise Debian's defaults but for the
  // journal ("WAL" or "DELETE") and synchronous ("OFF" or "FULL").
  Sql(bool best, const char* journal, const char* synchronous) {
    const int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (best ? SQLITE_OPEN_NOMUTEX : 0);
    sqlite3_open_v2((dir + "/address.db").c_str(), &db, open_flags, nullptr);
    if (best) {
      exec("PRAGMA page_size=4096");
      exec("PRAGMA locking_mode=EXCLUSIVE");
      exec("PRAGMA mmap_size=2147418112");
      exec("PRAGMA secure_delete=OFF");
    }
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
  ~Sql() override {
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
  // A long-lived database's WAL: grown to `bytes` once, then restarted from
  // its beginning, so that commits write over allocated bytes.
  void grow_wal(const char* synchronous, size_t bytes) {
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA wal_autocheckpoint=0");
    exec("CREATE TABLE pad(b BLOB)");
    exec("BEGIN");
    for (size_t done = 0; done < bytes; done += 4000) exec("INSERT INTO pad VALUES(zeroblob(4000))");
    exec("COMMIT");
    exec("DROP TABLE pad");
    exec("PRAGMA wal_checkpoint(RESTART)");
    exec("PRAGMA wal_autocheckpoint=1000");
    exec(std::string("PRAGMA synchronous=") + synchronous);
  }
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
    sqlite3_bind_text(statement(name), index, v.c_str(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  void add(const Address& a) override {
    for (int i = 0; i < 14; ++i) text("insert", i + 1, a.fields[i]);
    text("insert", 15, a.notes);
    run("insert");
  }
  void get_by_name(const Address& a) override {
    text("by_name", 1, a.fields[1]);
    text("by_name", 2, a.fields[0]);
    run("by_name");
  }
  int scan() override { return run("scan"); }
  void put(int32_t id, const std::string& notes) override {
    static const std::string city = "Shelbyville";
    text("update", 1, city);
    text("update", 2, notes);
    sqlite3_bind_int(statement("update"), 3, id);
    run("update");
  }
  void remove(int32_t id) override {
    sqlite3_bind_int(statement("delete"), 1, id);
    run("delete");
  }
  void drop_key() override { exec("DROP INDEX name_key"); }
  void build() override { exec(create_index()); }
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

const char* const kSides[] = {"ours", "lmdb-writemap", "lmdb", "sqlite-best", "sqlite"};

std::unique_ptr<Side> make_side(const std::string& name, bool durable, size_t records) {
  if (name == "ours") return std::make_unique<Ours>(durable);
  if (name == "lmdb-writemap") return std::make_unique<Lmdb>(true, durable, records);
  if (name == "lmdb") return std::make_unique<Lmdb>(false, durable, records);
  if (name == "sqlite-best") {
    auto s = std::make_unique<Sql>(true, "WAL", durable ? "FULL" : "OFF");
    if (durable) s->grow_wal("FULL", size_t{16} << 20);
    return s;
  }
  return std::make_unique<Sql>(false, "WAL", durable ? "FULL" : "OFF");
}

// The record workloads on one side, in the order that keeps each one's
// input: add fills the file, the deletes empty it last.
void record_round(const Options& o, const std::string& name, const std::vector<Address>& data, Figures& fig) {
  const int n = static_cast<int>(data.size());
  const int tenth = std::max(1, n / 10);
  std::vector<int32_t> order = shuffled(n, 11);
  std::vector<int32_t> put_tenth(order.begin(), order.begin() + std::min(n, tenth));
  std::vector<int32_t> delete_tenth(order.begin() + std::min(n, tenth), order.begin() + std::min(n, 2 * tenth));
  std::vector<int32_t> rest(order.begin(), order.begin() + std::min(n, tenth));
  rest.insert(rest.end(), order.begin() + std::min(n, 2 * tenth), order.end());
  std::unique_ptr<Side> side = make_side(name, false, data.size());
  Side& s = *side;
  auto at = [&](const std::vector<int32_t>& v, int i) { return v[static_cast<size_t>(i)]; };
  auto notes = [&](int i) -> const std::string& { return data[static_cast<size_t>(n - 1 - i)].notes; };
  fig.add("add", name, per_op(n, [&](int i) { s.add(data[static_cast<size_t>(i)]); }));
  s.settle();
  std::vector<int32_t> probe = shuffled(n, 13);
  auto by_name = [&](int i) { s.get_by_name(data[static_cast<size_t>(at(probe, i) - 1)]); };
  if (o.wants("get")) fig.add("get", name, per_op(n, by_name));
  if (o.wants("get-cache")) {
    s.cache();
    fig.add("get-cache", name, per_op(n, by_name));
  }
  if (o.wants("scan")) {
    auto t0 = Clock::now();
    int rows = s.scan();
    fig.add("scan", name, rows > 0 ? elapsed_us(t0) / rows : 0);
  }
  if (o.wants("put")) {
    s.settle();
    fig.add("put", name, per_op(static_cast<int>(put_tenth.size()), [&](int i) { s.put(at(put_tenth, i), notes(i)); }));
  }
  if (o.wants("put-all")) {
    s.settle();
    fig.add("put-all", name, per_op(n, [&](int i) { s.put(at(order, i), notes(i)); }));
  }
  if (o.wants("build")) {
    s.drop_key();
    auto t0 = Clock::now();
    s.build();
    fig.add("build", name, elapsed_us(t0) / n);
  }
  if (o.wants("delete")) {
    s.settle();
    fig.add("delete", name,
            per_op(static_cast<int>(delete_tenth.size()), [&](int i) { s.remove(at(delete_tenth, i)); }));
  }
  if (o.wants("delete-all")) {
    s.settle();
    fig.add("delete-all", name, per_op(static_cast<int>(rest.size()), [&](int i) { s.remove(at(rest, i)); }));
  }
  s.settle();
}

void durable_round(const std::string& name, const std::vector<Address>& data, Figures& fig) {
  const int n = static_cast<int>(data.size());
  std::unique_ptr<Side> s = make_side(name, true, data.size());
  fig.add("durable", name, per_op(n, [&](int i) { s->add(data[static_cast<size_t>(i)]); }));
  if (name == "sqlite") {
    Sql rollback(false, "DELETE", "FULL");
    fig.add("durable", "sqlite rollback", per_op(n, [&](int i) { rollback.add(data[static_cast<size_t>(i)]); }));
  }
}

// The floors: a 175-byte slot and a 512-byte node appended with plain
// pwrite; a 175-byte slot appended and synced; the same written over bytes
// already allocated and synced.
void floor_round(int n, int durable_n, Figures& fig) {
  std::string dir = temp_dir("kbf");
  int data = open((dir + "/d").c_str(), O_RDWR | O_CREAT, 0644);
  int key = open((dir + "/k").c_str(), O_RDWR | O_CREAT, 0644);
  int over = open((dir + "/o").c_str(), O_RDWR | O_CREAT, 0644);
  std::vector<char> slot(175, 'x'), node(512, 'y');
  fig.add("add", "two pwrites", per_op(n, [&](int i) {
            if (pwrite(data, slot.data(), slot.size(), 85 + static_cast<off_t>(i) * 175) < 0) std::abort();
            if (pwrite(key, node.data(), node.size(), static_cast<off_t>(i % 64) * 512) < 0) std::abort();
          }));
  fig.add("durable", "one fdatasync", per_op(durable_n, [&](int i) {
            if (pwrite(data, slot.data(), slot.size(), 85 + static_cast<off_t>(i) * 175) < 0) std::abort();
            fdatasync(data);
          }));
  std::vector<char> zeros(static_cast<size_t>(durable_n) * 175 + 85, 0);
  if (pwrite(over, zeros.data(), zeros.size(), 0) < 0) std::abort();
  fsync(over);
  fig.add("durable", "overwrite+fdatasync", per_op(durable_n, [&](int i) {
            if (pwrite(over, slot.data(), slot.size(), 85 + static_cast<off_t>(i) * 175) < 0) std::abort();
            fdatasync(over);
          }));
  close(data);
  close(key);
  close(over);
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
    // The same rows into a bare table, the index made after them, in one
    // process: what a user of SQLite does with a large load.
    run_process(o.sqlite3 + " " + db + " '" + Sql::create_table(false) + ";'" + quiet);
    t0 = Clock::now();
    run_process(o.sqlite3 + " " + db + " '.import --csv " + sql_csv + " address' '" + Sql::create_index() + ";'" +
                quiet);
    fig.add("import", "sqlite then index", elapsed_us(t0) / n);
    std::filesystem::remove(db);
  };
  const bool run_ours = o.runs("ours"), run_sqlite = o.runs("sqlite");
  if (ours_first) {
    if (run_ours) ours();
    if (run_sqlite) sqlite();
  } else {
    if (run_sqlite) sqlite();
    if (run_ours) ours();
  }
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------

// Every side's time per operation, then every other side's time over ours
// (above 1: we are faster); the figures beside a workload after them.
void print(const Figures& fig) {
  std::printf("\n%-10s", "us/op");
  for (const char* s : kSides) std::printf(" %13s", s);
  std::printf("  |");
  for (const char* s : kSides)
    if (std::strcmp(s, "ours") != 0) std::printf(" %13s", (std::string("x ") + s).c_str());
  std::printf("\n");
  for (const char* w : {"add", "durable", "get", "get-cache", "scan", "put", "put-all", "build", "delete", "delete-all",
                        "import", "export"}) {
    bool any = false;
    for (const char* s : kSides) any = any || fig.get(w, s) > 0;
    if (!any) continue;
    const double ours = fig.get(w, "ours");
    std::printf("%-10s", w);
    for (const char* s : kSides) std::printf(" %13.2f", fig.get(w, s));
    std::printf("  |");
    for (const char* s : kSides)
      if (std::strcmp(s, "ours") != 0) std::printf(" %13.2f", ours > 0 ? fig.get(w, s) / ours : 0);
    std::printf("\n");
    for (const char* beside :
         {"two pwrites", "one fdatasync", "overwrite+fdatasync", "sqlite rollback", "sqlite then index"}) {
      const double f = fig.get(w, beside);
      if (f > 0) std::printf("%-10s   beside: %s %.2f us; it / ours %.2f\n", "", beside, f, ours > 0 ? f / ours : 0);
    }
  }
}

std::set<std::string> split(const std::string& list) {
  std::set<std::string> out;
  for (size_t p = 0; p <= list.size();) {
    size_t c = std::min(list.find(',', p), list.size());
    out.insert(list.substr(p, c - p));
    p = c + 1;
  }
  return out;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* flag) { return a.substr(std::strlen(flag)); };
    if (a.rfind("--records=", 0) == 0)
      o.records = std::atoi(value("--records=").c_str());
    else if (a.rfind("--durable-records=", 0) == 0)
      o.durable_records = std::atoi(value("--durable-records=").c_str());
    else if (a.rfind("--rounds=", 0) == 0)
      o.rounds = std::max(1, std::atoi(value("--rounds=").c_str()));
    else if (a.rfind("--kestrel=", 0) == 0)
      o.kestrel = value("--kestrel=");
    else if (a.rfind("--sqlite3=", 0) == 0)
      o.sqlite3 = value("--sqlite3=");
    else if (a.rfind("--side=", 0) == 0) {
      o.sides = split(value("--side="));
      for (const std::string& s : o.sides)
        if (std::find(std::begin(kSides), std::end(kSides), s) == std::end(kSides)) {
          std::fprintf(stderr, "records_bench: unknown side %s\n", s.c_str());
          std::exit(64);
        }
    } else if (a.rfind("--only=", 0) == 0) {
      o.only = split(value("--only="));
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
  std::vector<std::string> sides;
  for (const char* s : kSides)
    if (o.runs(s)) sides.emplace_back(s);
  const size_t k = sides.size();
  Figures fig;
  for (int round = 0; round < o.rounds; ++round) {
    std::fprintf(stderr, "round %d of %d\n", round + 1, o.rounds);
    const size_t first = static_cast<size_t>(round) % k;
    for (size_t i = 0; i < k; ++i) record_round(o, sides[(first + i) % k], data, fig);
    if (o.all_sides()) floor_round(o.records, static_cast<int>(durable.size()), fig);
    if (o.wants("durable"))
      for (size_t i = 0; i < k; ++i) durable_round(sides[(first + i) % k], durable, fig);
    if (o.wants("import") || o.wants("export")) transfer_round(o, data, fig, round % 2 == 0);
  }
  std::printf("%d records (%zu durable), %d rounds, median of rounds; x SIDE = SIDE's time / ours\n", o.records,
              durable.size(), o.rounds);
  print(fig);
  return 0;
}
