// Opening a help topic: F1 to the window on the console and Esc, with the
// file opened, the topic read and decoded, the window drawn and the console
// put back (goal: under 1 ms); and the decoding of one topic alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_platform.h"
#include "runtime/help/help_file_writer.h"
#include "runtime/help/help_viewer.h"
#include "runtime/screen/key_codes.h"

namespace kestrel::help {
namespace {

// A 20 x 60 window of text with a frame and eight links, among 40 topics.
std::vector<HelpTopic> sample_topics() {
  std::vector<HelpTopic> topics;
  for (int n = 0; n < 40; ++n) {
    HelpTopic t;
    t.name = "HLP_" + std::to_string(100 + n);
    t.height = 20;
    t.width = 60;
    t.fixed = true;
    t.row = 3;
    t.col = 10;
    const size_t cells = static_cast<size_t>(t.cells());
    t.chars.assign(cells, ' ');
    t.attrs.assign(cells, 0x1F);
    t.flags.assign(cells, 0);
    for (size_t i = 0; i < cells; ++i)
      if (i % 7 == 0) t.chars[i] = static_cast<uint8_t>('a' + i % 26);
    for (int l = 0; l < 8; ++l)
      t.links.push_back({4 + 2 * l, 12, 10, 0x70, 0x1E, static_cast<uint8_t>('A' + l), "HLP_" + std::to_string(101 + l)});
    topics.push_back(t);
  }
  return topics;
}

struct HelpBench {
  HelpBench() {
    path = (std::filesystem::temp_directory_path() / "kestrel_help_bench.hlp").string();
    bytes = write_help_file(sample_topics(), {});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    state.set_file_name(path);
    io.console = &p.console;
    io.files = &p.files;
    io.env = &p;
    io.locale = &locale;
    io.read_key = [] { return screen::kKeyEsc; };
    io.beep = [] {};
    io.num_lock_off = [] {};
    io.restore_num_lock = [] {};
    io.free_memory = [] { return 500000; };
    io.held_bytes = &held;
  }
  ~HelpBench() { std::filesystem::remove(path); }

  bench::BenchPlatform p;
  values::Locale locale;
  HelpState state;
  HelpServices io;
  int64_t held = 0;
  std::string path;
  std::vector<uint8_t> bytes;
};

void BM_OpenHelpTopic(benchmark::State& s) {
  HelpBench b;
  for (auto _ : s) benchmark::DoNotOptimize(show_help(b.state, b.io, 10, 10, 5, "HLP_120"));
  s.SetLabel(std::to_string(b.bytes.size()) + "-byte file, 20 x 60 window, 8 links");
}
BENCHMARK(BM_OpenHelpTopic)->Unit(benchmark::kMicrosecond);

void BM_DecodeHelpTopic(benchmark::State& s) {
  HelpBench b;
  HelpHeader h;
  parse_help_header(b.bytes, h);
  const std::vector<HelpIndexEntry> index = parse_help_index(Bytes(b.bytes).subspan(h.index_offset));
  const uint32_t offset = index[find_help_topic(index, "HLP_120 ")].offset;
  for (auto _ : s) {
    HelpTopic t;
    benchmark::DoNotOptimize(decode_help_topic(Bytes(b.bytes).subspan(offset), h.variant, t));
  }
}
BENCHMARK(BM_DecodeHelpTopic)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel::help

BENCHMARK_MAIN();
