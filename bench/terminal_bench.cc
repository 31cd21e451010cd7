// The terminal back end on one keystroke, through a pseudo-terminal: the
// key's bytes are read from the terminal and decoded, the keystroke
// changes some cells (a field being typed in; a point bar moving), and
// the frame that shows it is written back. Reported: the bytes written
// against the least any back end must send for those cells (their
// characters in UTF-8, one cursor move per run of changed cells, one
// style change where the style changes, the cursor put back), and the
// processor time from key bytes read to output written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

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

// A pseudo-terminal with the program's side in raw mode, and the output
// of an xterm-compatible terminal on it.
struct PtyTerminal {
  int master = -1, slave = -1;
  std::optional<TerminalDevice> device;
  std::optional<TerminalOutput> output;

  bool open(benchmark::State& state) {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      state.SkipWithError("no pseudo-terminal");
      return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::optional<TerminalCaps> caps = load_terminal_caps("xterm-256color", true);
    if (!caps) {
      state.SkipWithError("no xterm-256color description");
      return false;
    }
    device.emplace(slave, slave);
    output.emplace(*caps);
    return true;
  }
  ~PtyTerminal() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
};

// Runs keystrokes: each sends `key`, reads and decodes it, lets `change`
// alter the grid (its argument counts the keystrokes) and writes the
// frame. Reports the bytes per keystroke against `minimum`.
void keystrokes(benchmark::State& state, CellGrid grid, const std::string& key, size_t minimum,
                const std::function<void(CellGrid&, int)>& change, int cursor_row, int cursor_col,
                CursorShape shape) {
  PtyTerminal pty;
  if (!pty.open(state)) return;
  pty.device->write(pty.output->frame(grid, cursor_row, cursor_col, shape));
  drain(pty.master);
  int count = 0;
  size_t written = 0;
  std::string pending;
  for (auto _ : state) {
    state.PauseTiming();
    drain(pty.master);
    ::write(pty.master, key.data(), key.size());
    state.ResumeTiming();
    pending.clear();
    pty.device->read(pending, 100);
    DecodedInput in = decode_input(pending, 0);
    benchmark::DoNotOptimize(in.keys.data());
    change(grid, ++count);
    const std::string bytes = pty.output->frame(grid, cursor_row, cursor_col, shape);
    pty.device->write(bytes);
    written += bytes.size();
  }
  const double per_key = state.iterations() ? static_cast<double>(written) / static_cast<double>(state.iterations()) : 0;
  state.counters["bytes_per_key"] = per_key;
  state.counters["minimum_bytes"] = static_cast<double>(minimum);
  state.counters["ratio_to_minimum"] = per_key / static_cast<double>(minimum);
}

CellGrid blue_grid() {
  CellGrid grid;
  for (auto& c : grid.cells) c = Cell{' ', 0x1F};
  return grid;
}

// A character typed at the front of an insert-mode field: its 20 cells
// change, in the style in force. The least: the characters, a cursor move
// to the run and one after it.
void BM_KeystrokeChangesOneField(benchmark::State& state) {
  CellGrid grid = blue_grid();
  paint_field(grid, field_text(0));
  const size_t minimum = kFieldWidth + std::string("\x1b[10;30H").size() + std::string("\x1b[10;31H").size();
  keystrokes(state, grid, "a", minimum, [](CellGrid& g, int n) { paint_field(g, field_text(n)); }, kFieldRow,
             kFieldCol + 1, CursorShape::Insert);
}
BENCHMARK(BM_KeystrokeChangesOneField);

// Down and Up move a 30-cell point bar (black on white) between rows 5
// and 6 of a list (bright white on blue), the cursor hidden. The least:
// 60 characters, a cursor move to each row and one style change (the
// other row's style is the one in force).
void BM_KeystrokeMovesThePointBar(benchmark::State& state) {
  constexpr int kBarCol = 20, kBarWidth = 30;
  auto paint_bar = [](CellGrid& g, int bar_row) {
    for (int r = 5; r <= 6; ++r)
      for (int c = kBarCol; c < kBarCol + kBarWidth; ++c)
        g.at(r, c) = Cell{static_cast<uint8_t>('A' + (c - kBarCol) % 26), static_cast<uint8_t>(r == bar_row ? 0x70 : 0x1F)};
  };
  CellGrid grid = blue_grid();
  paint_bar(grid, 5);
  const size_t minimum = 2 * kBarWidth + 2 * std::string("\x1b[5;20H").size() + std::string("\x1b[30;47m").size();
  keystrokes(state, grid, "\x1b[B", minimum, [&](CellGrid& g, int n) { paint_bar(g, n % 2 == 1 ? 6 : 5); }, 1, 1,
             CursorShape::Hidden);
}
BENCHMARK(BM_KeystrokeMovesThePointBar);

}  // namespace

BENCHMARK_MAIN();
