// Cost per operation of the value machine's moves: assignment through the
// table (with and without operand resolution), comparison, and picture
// formatting.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_platform.h"
#include "runtime/values/assign.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/picture.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/resolve.h"

namespace kestrel::values {
namespace {

// A machine with one variable of each kind the benchmarks move between.
struct Bench {
  Bench() : m(bp.platform), global(m.add_module("GLOBAL")) {
    m.current.module = &global;
    DeclarationBuilder b(global, true);
    i32 = b.int32_var();
    i16 = b.int16_var();
    f64 = b.float64_var();
    dec = b.decimal_var(7, 2);
    name = b.text_var(50);
    other = b.text_var(50);
    phone = b.pictured_var(b.picture(compile_picture("p(###) ###-####p")));
    b.finish();
    OperandDesc a = resolve(m, name, Access::Write), c = resolve(m, other, Access::Write);
    OperandDesc text = held_text("SMITH JOHN Q");
    assign_desc(m, text, a);
    // Both texts are equal, so BM_CompareTextOperands finds no early difference to stop at.
    assign_desc(m, text, c);
  }
  bench::BenchPlatform bp;
  Machine m;
  Module& global;
  OperandNumber i32, i16, f64, dec, name, other, phone;
};

// The destination is a pointer to member because the Bench it belongs to is made only inside. It
// is resolved once before the loop, which leaves just the conversion and the store to be timed.
void assign_desc_case(benchmark::State& state, OperandDesc src, OperandNumber Bench::*dst) {
  Bench b;
  OperandDesc d = resolve(b.m, b.*dst, Access::Write);
  for (auto _ : state) {
    // A fresh copy for each pass, so nothing done to the source descriptor can carry over into the
    // next.
    OperandDesc s = src;
    assign_desc(b.m, s, d);
    benchmark::DoNotOptimize(d.storage[0]);
  }
}

void BM_AssignTextToInt32(benchmark::State& s) { assign_desc_case(s, held_text("  12.76 "), &Bench::i32); }
// 70000 is above the 16-bit maximum of 32767, so this times a value that does not fit its
// destination.
void BM_AssignInt32ToInt16(benchmark::State& s) { assign_desc_case(s, held_int32(70000), &Bench::i16); }
void BM_AssignFloat64ToDecimal(benchmark::State& s) { assign_desc_case(s, held_float64(12345.678), &Bench::dec); }
void BM_AssignFloat64ToText(benchmark::State& s) { assign_desc_case(s, held_float64(0.25), &Bench::name); }
// The ten digits match the ten # places of the picture, and the number still fits an int32, whose
// maximum is 2147483647.
void BM_AssignInt32ToPictured(benchmark::State& s) { assign_desc_case(s, held_int32(2125551234), &Bench::phone); }
BENCHMARK(BM_AssignTextToInt32);
BENCHMARK(BM_AssignInt32ToInt16);
BENCHMARK(BM_AssignFloat64ToDecimal);
BENCHMARK(BM_AssignFloat64ToText);
BENCHMARK(BM_AssignInt32ToPictured);

// The whole operation: both operands resolved, then the table.
void BM_AssignOperands(benchmark::State& state) {
  // Each iteration makes two assignments, text to text and float to int16, so the reported time is
  // for the pair.
  Bench b;
  for (auto _ : state) {
    assign(b.m, b.name, b.other);
    assign(b.m, b.i16, b.f64);
  }
}
BENCHMARK(BM_AssignOperands);

void BM_CompareTextOperands(benchmark::State& state) {
  Bench b;
  // The outcome is left in the machine's compare_flag, which is why the next line keeps that field
  // alive for the optimiser.
  for (auto _ : state) {
    compare(b.m, b.name, b.other);
    benchmark::DoNotOptimize(b.m.compare_flag);
  }
}
BENCHMARK(BM_CompareTextOperands);

void BM_CompareInt16WithInt32(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    // 4464 is what remains of 70000 in 16 bits (70000 - 65536), so the two would look equal if the
    // wider value were cut down to the narrower type.
    OperandDesc x = held_int16(4464), y = held_int32(70000);
    compare_desc(b.m, x, y);
    benchmark::DoNotOptimize(b.m.compare_flag);
  }
}
BENCHMARK(BM_CompareInt16WithInt32);

void BM_CompareTextsRaw(benchmark::State& state) {
  const Locale locale;
  // The first 49 characters agree and the 50th decides, so nearly the whole text is scanned. The
  // second also has four trailing blanks, making the lengths 50 and 54.
  const std::string a = std::string(49, 'K') + "A", c = std::string(49, 'K') + "B    ";
  for (auto _ : state) {
    benchmark::DoNotOptimize(compare_texts(locale, reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                                           reinterpret_cast<const uint8_t*>(c.data()), c.size()));
  }
}
BENCHMARK(BM_CompareTextsRaw);

// The picture is compiled and the text built before the loop, so only picture_format and the
// result it returns are timed.
void format_case(benchmark::State& state, const char* notation, const char* value) {
  const Locale locale;
  const std::vector<uint8_t> picture = compile_picture(notation);
  const std::string text = value;
  for (auto _ : state) benchmark::DoNotOptimize(picture_format(locale, picture.data(), text));
}

void BM_FormatTelephone(benchmark::State& s) { format_case(s, "p(###) ###-####p", "2125551234"); }
// A negative value with three decimals against a picture with two places after the point, so sign,
// grouping and the surplus digit all come into play.
void BM_FormatCurrency(benchmark::State& s) { format_case(s, "n-$zzz,zz#.##n", "-12345.678"); }
void BM_FormatDate(benchmark::State& s) { format_case(s, "d2", "73000"); }
BENCHMARK(BM_FormatTelephone);
BENCHMARK(BM_FormatCurrency);
BENCHMARK(BM_FormatDate);

}  // namespace
}  // namespace kestrel::values

BENCHMARK_MAIN();
