// A rig for the run-time's own screens: a machine on the memory console with
// a keyboard that remembers the console at every key it hands out, and a
// file system held in memory (for the diagnostic file).
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/values/machine.h"
#include "tests/support/test_platform.h"

namespace kestrel::test {

// Files in memory, by full path; handles are indexes into `paths`.
class MemoryFiles : public platform::FileSystem {
 public:
  std::string full_path(const std::string& name) override { return "/dir/" + name; }
  int open(const std::string& path, platform::OpenMode, platform::Handle& out) override {
    if (!files.count(path)) return note(2);
    return give(path, out);
  }
  int create(const std::string& path, platform::Handle& out) override {
    files[path].clear();
    return give(path, out);
  }
  int close(platform::Handle h) override { return valid(h) ? note(0) : note(6); }
  int read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override {
    if (!valid(h)) return note(6);
    const std::string& f = files[paths[h]];
    got = offset >= f.size() ? 0 : static_cast<uint32_t>(std::min<size_t>(count, f.size() - offset));
    if (got) f.copy(static_cast<char*>(buffer), got, offset);
    return note(0);
  }
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override {
    if (!valid(h)) return note(6);
    std::string& f = files[paths[h]];
    if (f.size() < offset + count) f.resize(offset + count);
    f.replace(offset, count, static_cast<const char*>(buffer), count);
    return note(0);
  }
  int size(platform::Handle h, uint32_t& out) override {
    if (!valid(h)) return note(6);
    out = static_cast<uint32_t>(files[paths[h]].size());
    return note(0);
  }
  int truncate(platform::Handle h, uint32_t length) override {
    if (!valid(h)) return note(6);
    files[paths[h]].resize(length);
    return note(0);
  }
  int flush(platform::Handle h) override { return valid(h) ? note(0) : note(6); }
  int remove(const std::string& path) override { return files.erase(path) ? note(0) : note(2); }
  bool exists(const std::string& path) override { return files.count(path) != 0; }
  std::string current_directory() override { return "/dir"; }

  std::map<std::string, std::string> files;

 private:
  int note(int code) {
    set_last_error(code, code);
    return code;
  }
  int give(const std::string& path, platform::Handle& out) {
    paths.push_back(path);
    out = static_cast<platform::Handle>(paths.size() - 1);
    return note(0);
  }
  bool valid(platform::Handle h) const { return h >= 0 && static_cast<size_t>(h) < paths.size(); }
  std::vector<std::string> paths;
};

// Hands out queued keys; at every read it keeps a copy of the console grid
// and then runs `on_read` (which may, say, press the break key).
class SnapshotKeyboard : public platform::Keyboard {
 public:
  explicit SnapshotKeyboard(platform::Console& c) : console_(c) {}
  bool key_waiting() override { return !keys.empty(); }
  platform::RawKey read() override {
    if (keys.empty()) throw std::runtime_error("test keyboard has no key left");
    seen.push_back(console_.grid());
    shapes.push_back(console_.cursor_shape());
    auto k = keys.front();
    keys.pop_front();
    if (on_read) on_read();
    return k;
  }
  // Waiting with no key left ends the run, as reading does.
  void idle() override {
    if (keys.empty()) throw std::runtime_error("test keyboard has no key left");
  }
  uint8_t shift_state() override { return 0; }
  void set_num_lock(bool) override {}
  // Drops the queued keys; the keys of `after_flush` are typed next.
  void flush() override { keys = after_flush; }

  std::deque<platform::RawKey> keys;
  std::deque<platform::RawKey> after_flush;
  std::vector<platform::CellGrid> seen;
  std::vector<platform::CursorShape> shapes;
  std::function<void()> on_read;

 private:
  platform::Console& console_;
};

// Raw keys as the keyboard gives them.
constexpr platform::RawKey kEsc{0x01, 0x1B};
constexpr platform::RawKey kEnter{0x1C, 0x0D};
constexpr platform::RawKey kCtrlEnter{0x1C, 0x0A};
constexpr platform::RawKey kCtrlQ{0x10, 0x11};
constexpr platform::RawKey kF1{0x3B, 0x00};
constexpr platform::RawKey letter(char c) { return platform::RawKey{0x10, static_cast<uint8_t>(c)}; }

struct ErrorsRig {
  TestPlatform tp;
  MemoryFiles files;
  SnapshotKeyboard keyboard{tp.console};
  platform::Platform platform{tp.console, keyboard, tp.clock, files, tp.signals, tp.env, tp.devices};
  values::Machine m{platform};

  // Fills the console with a pattern, so that a restored area can be seen.
  ErrorsRig() {
    for (int r = 1; r <= platform::kRows; ++r)
      for (int c = 1; c <= platform::kCols; ++c)
        tp.console.put(r, c, platform::Cell{static_cast<uint8_t>('a' + (r + c) % 26), static_cast<uint8_t>(r % 8)});
  }
  void set_switch(char letter, const std::string& value) {
    for (int i = 0; i < 9; ++i)
      if (values::Switches::kLetters[i] == letter) m.switches.slots[i] = value;
  }
};

// The characters of one row of a grid from col, count long.
inline std::string text_at(const platform::CellGrid& g, int row, int col, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(g.at(row, col + i).ch);
  return s;
}

}  // namespace kestrel::test
