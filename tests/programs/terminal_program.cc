// A small program on the platform and the value machine that the terminal
// tests start in a real terminal (tmux, GNU screen).
//
// It paints a framed window (title "Kestrel terminal test", yellow on
// blue) with a strip of the 16 foreground colours (row 10, column 5, the
// characters 0-F), the 8 backgrounds (row 11) and a blinking word (row 12),
// then reads keys: each key's raw word and shift state is shown on row 15
// ("key 1C0A shift 04") and appended to KEYS.TXT, written through to disk.
// Right moves the cursor (row 20, from column 10) one column on, Ins
// toggles the insert cursor, F9 blanks the display until the next key
// (which only wakes it, as the run-time's key reader does), F10 crashes
// the program (abort()). Esc ends the run normally. A restart
// procedure is registered that would append "restarted" to KEYS.TXT: no
// end by a signal may run it. The end hook appends "closed" and closes
// KEYS.TXT; the exit code goes to EXIT.TXT and the process id to PID.TXT.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/key_names.h"
#include "platform/make_platform.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/program.h"
#include "runtime/values/stop_screen.h"
#include "runtime/values/window_frame.h"

using namespace kestrel;
using platform::Console;
using values::Machine;

namespace {

constexpr int kCursorRow = 20, kCursorCol = 10;

void write_file(const char* name, const std::string& text) {
  if (std::FILE* f = std::fopen(name, "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

void append(std::FILE* f, const std::string& line) {
  std::fputs(line.c_str(), f);
  std::fflush(f);
  ::fsync(::fileno(f));
}

void paint(Machine& m) {
  Console& c = m.platform.console;
  c.write(4, 7, "Box, colours, keys", 0x1E);
  for (int i = 0; i < 16; ++i) c.put(10, 5 + i, platform::Cell{static_cast<uint8_t>("0123456789ABCDEF"[i]), static_cast<uint8_t>(i)});
  for (int i = 0; i < 8; ++i) c.put(11, 5 + i, platform::Cell{static_cast<uint8_t>('0' + i), static_cast<uint8_t>(i << 4 | 0x0F)});
  c.write(12, 5, "Blink", 0x8E);
}

platform::RawKey wait_key(Machine& m) {
  for (;;) {
    values::poll_break(m);
    if (m.platform.keyboard.key_waiting()) return m.platform.keyboard.read();
    m.platform.keyboard.idle();
  }
}

void run(Machine& m, std::FILE* keys) {
  Console& c = m.platform.console;
  c.fill(1, 1, platform::kRows, platform::kCols, platform::Cell{' ', 0x07});
  values::FramedWindow window(m, 2, 5, 7, 40, "Kestrel terminal test", 0x1E);
  paint(m);
  int col = kCursorCol;
  const uint16_t esc = platform::key_by_name("esc")->key.word();
  const uint16_t right = platform::key_by_name("right")->key.word();
  const uint16_t ins = platform::key_by_name("ins")->key.word();
  const uint16_t f9 = platform::key_by_name("f9")->key.word();
  const uint16_t f10 = platform::key_by_name("f10")->key.word();
  for (;;) {
    c.set_cursor(kCursorRow, col);
    c.present();
    const platform::RawKey key = wait_key(m);
    const uint8_t shift = m.platform.keyboard.shift_state();
    char line[40];
    std::snprintf(line, sizeof line, "key %04X shift %02X", key.word(), shift);
    c.write(15, 5, std::string(line) + "   ", 0x07);
    append(keys, std::string(line + 4) + "\n");
    if (key.word() == esc && (shift & 0x0F) == 0) break;
    if (key.word() == right && col < platform::kCols) ++col;
    if (key.word() == f10) std::abort();
    if (key.word() == f9) {
      c.blank();
      wait_key(m);
      c.unblank();
    }
    if (key.word() == ins)
      c.set_cursor_shape(c.cursor_shape() == platform::CursorShape::Insert ? platform::CursorShape::Normal
                                                                           : platform::CursorShape::Insert);
  }
  m.restart_procedure = values::kNoOperand;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto set = platform::make_platform(&error);
  if (!set) {
    std::fprintf(stderr, "terminal_program: %s\n", error.c_str());
    return 255;
  }
  write_file("PID.TXT", std::to_string(::getpid()) + "\n");
  std::FILE* keys = std::fopen("KEYS.TXT", "w");
  if (keys == nullptr) return 255;
  int code = values::start(set->platform(), argc, argv, [keys](Machine& m) {
    values::Module& global = m.add_module("TERMINAL");
    values::DeclarationBuilder g(global, true);
    values::OperandNumber again = g.procedure_record("AGAIN", 1);
    g.finish();
    values::Module& module = m.add_module("AGAIN");
    values::DeclarationBuilder b(module, false);
    b.procedure_header(again, 0);
    b.finish();
    module.entry = [keys](Machine&) { append(keys, "restarted\n"); };
    m.restart_procedure = again;
    m.at_end.push_back([keys] {
      append(keys, "closed\n");
      std::fclose(keys);
    });
    global.entry = [keys](Machine& machine) { run(machine, keys); };
  });
  set->end_display();
  write_file("EXIT.TXT", std::to_string(code) + "\n");
  return code;
}
