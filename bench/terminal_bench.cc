// The terminal back end on one keystroke, through a pseudo-terminal: the
// key's bytes are read from the terminal and decoded, the keystroke
// changes the 20 cells of one field (a character typed at the front of
// an insert-mode field moves the rest along), and the frame that shows
// it is written back. Reported: the bytes written against the least any
// back end must send for those cells (their characters in UTF-8, one
// cursor move for the run, the cursor put back; no style change, as the
// field's style is the one in force), and
// the processor time from key bytes read to output written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_device.h"
#include "platform/terminal_input.h"
#include "platform/terminal_output.h"

namespace {

using namespace kestrel::platform;

constexpr int kFieldRow = 10, kFieldCol = 30, kFieldWidth = 20;
constexpr uint8_t kFieldAttr = 0x70;

void drain(int fd) {
  char buffer[4096];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

std::string field_text(int shift) {
  std::string s;
  for (int i = 0; i < kFieldWidth; ++i) s += static_cast<char>('a' + (i + shift) % 26);
  return s;
}

void paint_field(CellGrid& grid, const std::string& text) {
  for (int i = 0; i < kFieldWidth; ++i) grid.at(kFieldRow, kFieldCol + i) = Cell{static_cast<uint8_t>(text[i]), kFieldAttr};
}

void BM_KeystrokeChangesOneField(benchmark::State& state) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  std::optional<TerminalCaps> caps = load_terminal_caps("xterm-256color", true);
  if (!caps) {
    state.SkipWithError("no xterm-256color description");
    return;
  }
  TerminalDevice device(slave, slave);
  TerminalOutput output(*caps);
  CellGrid grid;
  for (auto& c : grid.cells) c = Cell{' ', 0x1F};
  paint_field(grid, field_text(0));
  device.write(output.frame(grid, kFieldRow, kFieldCol, CursorShape::Insert));
  drain(master);

  int shift = 0;
  size_t written = 0;
  std::string pending;
  for (auto _ : state) {
    state.PauseTiming();
    drain(master);
    ::write(master, "a", 1);
    state.ResumeTiming();
    pending.clear();
    device.read(pending, 100);
    DecodedInput in = decode_input(pending, 0);
    benchmark::DoNotOptimize(in.keys.data());
    paint_field(grid, field_text(++shift));
    const std::string bytes = output.frame(grid, kFieldRow, kFieldCol + 1, CursorShape::Insert);
    device.write(bytes);
    written += bytes.size();
  }
  // The least: the run's characters, a cursor move to it, a cursor move after it.
  const size_t minimum = kFieldWidth + std::string("\x1b[10;30H").size() + std::string("\x1b[10;31H").size();
  const double per_key = state.iterations() ? static_cast<double>(written) / static_cast<double>(state.iterations()) : 0;
  state.counters["bytes_per_key"] = per_key;
  state.counters["minimum_bytes"] = static_cast<double>(minimum);
  state.counters["ratio_to_minimum"] = per_key / static_cast<double>(minimum);
  ::close(master);
}
BENCHMARK(BM_KeystrokeChangesOneField);

}  // namespace

BENCHMARK_MAIN();
