/*
 * Turns process arguments into switch slots, loads the options file, and gives the switch values
 * their meaning. command_text builds one text in the form that split_command_line can take apart
 * again, and parse_command_line sorts the resulting parts into nine slots. load_options_file gets
 * its path from find_options_file and passes the bytes on to the locale tables only when length
 * and header fit. The small readers at the end depend only on the slots, so the command line has
 * to be parsed before they are asked.
 */
#include "runtime/values/startup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "runtime/values/storage.h"

namespace kestrel::values {
namespace {

bool is_separator(char c) { return c == ' ' || c == ','; }

int letter_slot(char c) {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < 9; ++i)
    if (Switches::kLetters[i] == upper) return i;
  return -1;
}

// The size test comes first because it makes indexes 1 and 2 valid. "/V=" is a switch with an
// empty value, while "/V" is an ordinary part.
bool is_switch(const std::string& part) { return part.size() >= 3 && part[0] == '/' && letter_slot(part[1]) >= 0 && part[2] == '='; }

std::string cut(const std::string& s) { return s.substr(0, kMaxSwitchValue); }

}  // namespace

std::vector<std::string> split_command_line(const std::string& text) {
  std::string s = text;
  // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and would
  // be blanked too.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < s.size()) {
    if (is_separator(s[i])) {
      ++i;
    } else if (s[i] == '"') {
      // A missing closing quote lets the part run to the end of the text. Quotes also split
      // without a blank: a"b c"d gives a, b c and d, and "" gives an empty part.
      size_t end = s.find('"', i + 1);
      if (end == std::string::npos) end = s.size();
      parts.push_back(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < s.size() && !is_separator(s[end]) && s[end] != '"') ++end;
      parts.push_back(s.substr(i, end - i));
      i = end;
    }
  }
  return parts;
}

CommandLine parse_command_line(const std::string& text) {
  CommandLine line;
  std::vector<std::string> parts = split_command_line(text);
  if (parts.size() > static_cast<size_t>(kMaxCommandLineParts)) {
    line.too_many = true;
    return line;
  }
  // Switches are placed in a first pass so that the other parts can skip their slots wherever the
  // switch stood. For "one /X=5 two", X gets 5, one goes to V, two to B, and the count is 3.
  std::array<bool, 9> by_switch{}, filled{};
  for (const std::string& part : parts) {
    if (!is_switch(part)) continue;
    int slot = letter_slot(part[1]);
    std::string value = part.substr(3);
    // A repeated letter overwrites the earlier value, so the last one counts.
    line.switches.slots[static_cast<size_t>(slot)] = value.empty() ? " " : cut(value);
    by_switch[static_cast<size_t>(slot)] = filled[static_cast<size_t>(slot)] = true;
  }
  size_t next = 0;
  for (const std::string& part : parts) {
    if (is_switch(part)) continue;
    while (next < 9 && by_switch[next]) ++next;
    // With all nine slots taken, the remaining parts are dropped without an error.
    if (next == 9) break;
    line.switches.slots[next] = cut(part);
    filled[next++] = true;
  }
  // Gaps below the last filled slot still count: "/B=Y" alone gives 3.
  for (int i = 0; i < 9; ++i)
    if (filled[static_cast<size_t>(i)]) line.switches.argument_count = i + 1;
  return line;
}

std::string command_text(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    // An argument that already holds a quote is passed as it is, because wrapping it would pair
    // the quotes differently when the text is split.
    std::string part = argv[i];
    // An empty argument stays a part of its own: "" between quotes.
    bool quote = part.find('"') == std::string::npos && (part.empty() || part.find_first_of(" ,") != std::string::npos);
    if (!text.empty()) text += ' ';
    text += quote ? "\"" + part + "\"" : part;
  }
  return text;
}

std::string find_options_file(platform::FileSystem& files, const std::string& path_variable) {
  std::vector<std::string> candidates{kOptionsFile};
  char separator = path_variable.find(';') != std::string::npos ? ';' : ':';
  size_t start = 0;
  // The bound includes the size, so the last entry is handled like the others; its end is the
  // size, and start then moves past it.
  while (start <= path_variable.size()) {
    size_t end = path_variable.find(separator, start);
    if (end == std::string::npos) end = path_variable.size();
    std::string dir = path_variable.substr(start, end - start);
    if (!dir.empty()) {
      char last = dir.back();
      candidates.push_back(dir + (last == '/' || last == '\\' ? "" : "/") + kOptionsFile);
    }
    start = end + 1;
  }
  for (const std::string& name : candidates) {
    std::string path = files.full_path(name);
    if (files.exists(path)) return path;
  }
  return "";
}

bool load_options_file(Machine& m) {
  platform::FileSystem& files = m.platform.files;
  std::string path = find_options_file(files, m.platform.env.get("PATH"));
  if (path.empty()) return false;
  platform::Handle h = platform::kNoHandle;
  if (files.open(path, platform::OpenMode::ReadOnly, h) != 0) return false;
  uint32_t size = 0;
  std::string bytes;
  // A failed size call, a short file or a failed read leaves too few bytes, and the length check
  // after the close rejects them, so the handle is closed on each of these paths.
  if (files.size(h, size) == 0 && size >= 4) {
    bytes.resize(std::min<uint32_t>(size, 4 + kLocaleSize));
    uint32_t got = 0;
    if (files.read(h, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), got) != 0) got = 0;
    bytes.resize(got);
  }
  files.close(h);
  if (bytes.size() < 4 + static_cast<size_t>(kLocaleSize)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // Both words are little-endian, so the file has to begin with the bytes 86 A7 00 00.
  if (get_u16(p) != 0xA786 || get_u16(p + 2) != 0) return false;
  return m.locale.load_options(bytes);
}

int blank_minutes(const Switches& s) {
  const std::string& v = s.slot('V');
  if (v.empty()) return 10;
  // Text that does not start with a number, a single blank included, reads as 0; "90" is held to
  // 60 and "-5" to 0.
  long minutes = std::strtol(v.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(minutes, 0, 60));
}

namespace {
bool is(const Switches& s, char letter, char value) {
  const std::string& v = s.slot(letter);
  return v.size() == 1 && std::toupper(static_cast<unsigned char>(v[0])) == value;
}
}  // namespace

// Any value other than N or one blank leaves the sound on, whereas manage_num_lock needs an
// explicit Y.
bool sound_on(const Switches& s) { return !(is(s, 'B', 'N') || s.slot('B') == " "); }
bool enhanced_keyboard(const Switches& s) { return s.yes_or_blank('E'); }
bool manage_num_lock(const Switches& s) { return is(s, 'L', 'Y'); }
bool diagnostic_paging(const Switches& s) { return !(is(s, 'S', 'N') || s.slot('S') == " "); }
bool fp_exceptions_fatal(const Switches& s) { return s.yes_or_blank('M'); }
bool stop_screen_off(const Switches& s) { return s.yes_or_blank('C'); }
bool skip_retrace_wait(const Switches& s) { return s.yes_or_blank('F'); }

}  // namespace kestrel::values
