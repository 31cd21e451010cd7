// The screen engine: opening and painting a full 25 x 80 screen of about
// 50 items (a run-length coded frame, labels, areas, a repeat group and
// entry fields), and one keystroke in the one-line editor from the key to
// the updated cells, with the allocations each keystroke makes counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/bench_platform.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_builder.h"
#include "runtime/screen/screen_engine.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/values/picture_notation.h"

namespace {

// Allocations of the whole program, counted for the keystroke benchmark.
std::atomic<long> g_allocations{0};

}  // namespace

// The replacement pair below hands out malloc'd blocks; g++ 12 cannot see
// that the global new and delete are replaced together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kestrel::screen {
namespace {

using values::screen_layout::kRunLength;
using values::screen_layout::kSelectReverse;

// Keys typed without end: printable characters, with Home every 16 keys so
// the field never fills, and Enter after `per_accept` keys.
struct TypingPlatform : bench::BenchPlatform {
  int typed = 0, per_accept = 64;
  bool key_waiting() override { return true; }
  platform::RawKey read() override {
    const int n = typed++ % (per_accept + 1);
    if (n == per_accept) return {0x1C, 0x0D};
    if (n % 16 == 15) return {0x47, 0x00};
    return {0x1E, static_cast<uint8_t>('a' + n % 16)};
  }
};

struct ScreenRig {
  TypingPlatform p;
  values::Machine m{p.platform};
  values::Module& global = m.add_module("GLOBAL");
  ScreenEngine& e = install_screen_engine(m);
  OperandNumber full = kNoOperand, form = kNoOperand;

  ScreenRig() {
    values::DeclarationBuilder b(global, true);
    const OperandNumber text20 = b.picture(values::compile_picture("s20"));
    const OperandNumber phone = b.picture(values::compile_picture("p(###) ###-####p"));
    const OperandNumber index = b.int16_var();
    OperandNumber vars[10];
    for (OperandNumber& v : vars) v = b.text_var(20);
    const OperandNumber number = b.pictured_var(phone);
    {
      ScreenBuilder s(b, {.colour = 0x1F});
      full = s.screen();
      const std::string inside(78, '\0');
      s.area({.row = 2, .col = 2, .colour = 0x1F}, 22, 78);
      s.constant({.row = 1, .col = 1, .colour = 0x1F, .flags = kRunLength}, "\xC9" + std::string(78, '\xCD') + "\xBB");
      const OperandNumber sides = s.repeat({}, {.rows = 23});
      s.constant({.row = 2, .col = 1, .colour = 0x1F, .flags = kRunLength, .repeat = sides}, "\xBA" + inside + "\xBA");
      s.constant({.row = 25, .col = 1, .colour = 0x1F, .flags = kRunLength}, "\xC8" + std::string(78, '\xCD') + "\xBC");
      for (int i = 0; i < 20; ++i)
        s.constant({.row = 2 + i, .col = 3, .colour = 0x1E}, "Label number " + std::to_string(i) + ":");
      const OperandNumber rows = s.repeat({}, {.rows = 5, .columns = 2, .column_step = 30, .index = index});
      s.colour_run({.row = 18, .col = 5, .colour = 0x4F, .repeat = rows}, 25);
      for (int i = 0; i < 10; ++i)
        s.entry({.row = 2 + i, .col = 30, .colour = 0x1F, .flags = kSelectReverse}, {.picture = text20, .variable = vars[i]});
      s.entry({.row = 14, .col = 30, .colour = 0x1F, .flags = kSelectReverse}, {.picture = phone, .variable = number});
      for (int i = 0; i < 10; ++i) s.constant({.row = 2 + i, .col = 55, .colour = 0x17}, "[" + std::to_string(i) + "]");
      s.area({.row = 20, .col = 40, .colour = 0x70}, 3, 30);
      s.finish();
    }
    {
      ScreenBuilder s(b, {.colour = 0x70, .rows = 3, .cols = 30});
      form = s.screen();
      s.entry({.row = 2, .col = 3, .colour = 0x1F, .flags = kSelectReverse}, {.picture = text20, .variable = vars[0]});
      s.finish();
    }
    b.finish();
    m.current.module = &global;
  }
};

void BM_OpenAndPaintAFullScreen(benchmark::State& state) {
  ScreenRig r;
  for (auto _ : state) {
    OPENSCREEN(r.e, r.full);
    benchmark::DoNotOptimize(r.p.console.grid());
  }
  state.counters["items"] = static_cast<double>(r.e.top()->items.size());
}
BENCHMARK(BM_OpenAndPaintAFullScreen)->Unit(benchmark::kMicrosecond);

void BM_OneKeystrokeInTheLineEditor(benchmark::State& state) {
  ScreenRig r;
  OPENSCREEN(r.e, r.form);
  ACCEPT(r.e);  // the first field once, so every buffer has its size
  long keys = 0;
  const long before = g_allocations.load();
  for (auto _ : state) {
    ACCEPT(r.e);
    keys += r.p.per_accept + 1;
  }
  const long allocations = g_allocations.load() - before;
  state.SetItemsProcessed(keys);
  state.counters["allocations_per_key"] = keys ? static_cast<double>(allocations) / static_cast<double>(keys) : 0;
  state.counters["us_per_key"] =
      benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
}
BENCHMARK(BM_OneKeystrokeInTheLineEditor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel::screen

BENCHMARK_MAIN();
