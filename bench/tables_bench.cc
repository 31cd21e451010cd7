// Memory tables at 10,000 entries: TABLEADD in key order, TABLEGET by key,
// TABLESORT, and reading the entries one after another. The rows are like
// the address list's: a 30-character name and a record number.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_platform.h"
#include "runtime/tables/table_declaration.h"
#include "runtime/tables/table_engine.h"
#include "runtime/tables/table_statements.h"
#include "runtime/values/resolve.h"

namespace kestrel::tables {
namespace {

constexpr int kEntries = 10000;

struct TableBench {
  TableBench() : m(p.platform), global(m.add_module("GLOBAL")) {
    values::DeclarationBuilder b(global, true);
    // Declarations made between this line and rows.end() belong to the table's row, so NAME and
    // NUMBER are its fields while POSITION stays outside.
    TableDeclaration rows(b, global);
    NAME = b.text_var(30);
    NUMBER = b.int32_var();
    ROWS = rows.end();
    POSITION = b.int32_var();
    b.finish();
    m.current.module = &global;
    engine = &install_table_engine(m);
    // Resolved once, so that set() and the position benchmark write straight to storage and no
    // operand resolution is timed there. The pointers are good only while that storage stays in
    // place.
    name = values::resolve(m, NAME, values::Access::Write).storage;
    number = values::resolve(m, NUMBER, values::Access::Write).storage;
    position = values::resolve(m, POSITION, values::Access::Write).storage;
    // A fixed seed gives the same names in the same order on each run, which keeps timings
    // comparable.
    std::mt19937 random(5);
    for (int i = 0; i < kEntries; ++i) {
      // The index at the end makes each name distinct even when the random part repeats. The
      // longest is 16 characters, so the resize to 30 only pads and never cuts the index off.
      std::string n = "NAME " + std::to_string(random() % 1000000) + " " + std::to_string(i);
      n.resize(30, ' ');
      names.push_back(n);
    }
  }
  void set(int i) {
    std::memcpy(name, names[static_cast<size_t>(i)].data(), 30);
    values::put_u32(number, static_cast<uint32_t>(i));
  }
  void fill_by_key() {
    for (int i = 0; i < kEntries; ++i) {
      set(i);
      TABLEADD(*engine, ROWS, NAME);
    }
  }
  void fill_at_end() {
    for (int i = 0; i < kEntries; ++i) {
      set(i);
      TABLEADD(*engine, ROWS);
    }
  }

  bench::BenchPlatform p;
  values::Machine m;
  values::Module& global;
  TableEngine* engine = nullptr;
  values::OperandNumber ROWS, NAME, NUMBER, POSITION;
  uint8_t *name, *number, *position;
  std::vector<std::string> names;
};

// Per entry added: the whole fill of 10,000 in key order, random names.
void BM_TableAddByKey(benchmark::State& state) {
  TableBench b;
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, a second pass would add keys the table already holds; it is paused so that
    // only the adds are timed.
    TABLEFREE(*b.engine, b.ROWS);
    state.ResumeTiming();
    b.fill_by_key();
  }
  state.counters["per_add"] = benchmark::Counter(kEntries, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_TableAddByKey)->Unit(benchmark::kMillisecond);

void BM_TableGetByKey(benchmark::State& state) {
  TableBench b;
  b.fill_by_key();
  int i = 0;
  for (auto _ : state) {
    b.set(i);
    TABLEGET(*b.engine, b.ROWS, b.NAME);
    benchmark::DoNotOptimize(b.number[0]);
    // 7919 shares no factor with 10,000, so the keys go 0, 7919, 5838, 3757 and on through all the
    // entries before one repeats, without walking them in the order they were added.
    i = (i + 7919) % kEntries;
  }
  if (b.m.error_code != 0) state.SkipWithError("a key was not found");
}
BENCHMARK(BM_TableGetByKey);

void BM_TableGetNextPosition(benchmark::State& state) {
  TableBench b;
  b.fill_at_end();
  int32_t p = 0;
  for (auto _ : state) {
    // Positions run from 1 to 10,000: 0 gives 1 at the start, and 10,000 wraps back to 1.
    p = p % kEntries + 1;
    values::put_u32(b.position, static_cast<uint32_t>(p));
    TABLEGET(*b.engine, b.ROWS, b.POSITION);
    benchmark::DoNotOptimize(b.number[0]);
  }
}
BENCHMARK(BM_TableGetNextPosition);

void BM_TableSort(benchmark::State& state) {
  TableBench b;
  for (auto _ : state) {
    state.PauseTiming();
    TABLEFREE(*b.engine, b.ROWS);
    // Refilled for each pass, since a sort leaves the rows ordered and the next one would
    // otherwise time sorted input.
    b.fill_at_end();
    state.ResumeTiming();
    TABLESORT(*b.engine, b.ROWS, b.NAME);
  }
}
BENCHMARK(BM_TableSort)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel::tables

BENCHMARK_MAIN();
