// A report of 10,000 detail bands to a file: the address listing's shape,
// a 4-line record band of four fields and a separator under a 3-line page
// header, 56 body lines a page, with a footer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_platform.h"
#include "runtime/reports/report_declaration.h"
#include "runtime/reports/report_engine.h"
#include "runtime/reports/report_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/resolve.h"

namespace kestrel::reports {
namespace {

constexpr int kBands = 10000;

struct ReportBench {
  ReportBench() : m(p.platform), global(m.add_module("GLOBAL")) {
    values::DeclarationBuilder b(global, true);
    NAME = b.text_var(30);
    ADDRESS = b.text_var(25);
    CITY = b.text_var(36);
    LINE = b.int32_var();
    PAGE = b.int32_var();
    TARGET = b.text_var(60);
    // At 56 body lines a page the 4-line records go 14 to a page, so 10,000 bands fill 714 pages
    // and leave 4 bands for one more.
    ReportDeclaration report(b, global, {LINE, PAGE, TARGET, 56});
    REPORT = report.report();
    // The height given to a band matches its line ends, three here and four in the record; the
    // closing carriage return puts the first record back at the left edge.
    BandDeclaration header(b, global, REPORT, 3);
    header.at(29).text("Address Database Listing").line_end(kLfCr);
    header.at(37).text("Page ");
    header.field(PAGE, 4);
    header.line_end(kCrLf).line_end("\n").text("\r");
    report.set_header(header.end());
    BandDeclaration record(b, global, REPORT, 4);
    record.field(NAME, 30);
    record.at(36).field(ADDRESS, 25);
    record.line_end(kLfCr).text("Home:").at(36).field(CITY, 36);
    // CITY and NAME are printed a second time from here on, so three variables fill the whole
    // band.
    record.line_end(kLfCr).text("Work:").at(36).field(CITY, 36);
    record.line_end(kLfCr).text("Categories:").at(36).field(NAME, 30);
    record.line_end("\r\n\r");
    RECORD = record.end();
    BandDeclaration footer(b, global, REPORT, 1);
    footer.text("\x0C");
    report.set_footer(footer.end());
    b.finish();
    m.current.module = &global;
    engine = &install_report_engine(m);
    set(NAME, "SMITH JOHN Q");
    set(ADDRESS, "12 MAIN STREET");
    set(CITY, "SPRINGFIELD, IL  62701");
    // The process id keeps simultaneous runs from sharing a file. With a 7-digit id the path is 38
    // characters, within the 60 of TARGET.
    path = "/tmp/kestrel-reports-bench-" + std::to_string(::getpid()) + ".txt";
    set(TARGET, path);
  }
  ~ReportBench() { std::remove(path.c_str()); }
  void set(values::OperandNumber op, const std::string& text) {
    values::OperandDesc src = values::held_text(text);
    values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
    values::assign_desc(m, src, dst);
  }

  // Must stay above m: members are initialised in declaration order, and m is built from
  // p.platform.
  bench::BenchPlatform p;
  values::Machine m;
  values::Module& global;
  ReportEngine* engine = nullptr;
  values::OperandNumber NAME, ADDRESS, CITY, LINE, PAGE, TARGET, REPORT, RECORD;
  std::string path;
};

void BM_ReportOf10000BandsToAFile(benchmark::State& state) {
  ReportBench b;
  for (auto _ : state) {
    REPORTOPEN(*b.engine, b.REPORT);
    for (int i = 0; i < kBands; ++i) REPORTPRINT(*b.engine, b.RECORD);
    REPORTCLOSE(*b.engine, b.REPORT);
  }
  if (b.m.error_code != 0) state.SkipWithError("the report failed");
  // The rate multiplies kBands by the iterations and divides by the time, and kInvert turns it
  // into seconds per band: a 20 ms iteration shows as 2 us. Opening and closing the report are
  // part of that share.
  state.counters["per_band"] =
      benchmark::Counter(kBands, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReportOf10000BandsToAFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel::reports

BENCHMARK_MAIN();
