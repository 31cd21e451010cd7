/*
 * Picks the program's data directory, fills it from the shipped files and makes it the current
 * directory. data_directory_inputs gathers the option, environment and current directory;
 * choose_data_directory decides from those values alone, without touching the system.
 * enter_data_directory then takes that choice and the result of shipped_directory, where an empty
 * string means there is nothing to copy from. Steps that can fail return an empty string on
 * success and a message otherwise.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/data_directory.h"

#ifndef KESTREL_SHARED_FROM_BIN
// Joined to the executable's directory with the path operator /, so an absolute value replaces
// that directory instead of extending it.
#define KESTREL_SHARED_FROM_BIN "../share/kestrel"
#endif

namespace kestrel::platform {

namespace fs = std::filesystem;

namespace {

constexpr char kSettingsFile[] = "ADDRDEF.DAT";
constexpr char kHelpFile[] = "ADDRESS.HLP";

// An unset variable and an empty one look alike to callers, so an empty KESTREL_DATA does not
// select a directory.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// Only `a` is folded to upper case, so `b` must already be upper case: "address.dat" matches
// "ADDRESS.DAT", but not with the arguments swapped.
bool same_name(std::string a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) return false;
  return true;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string copy_shipped(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
  return "";
}

// Copies `name` from the shipped files unless `to` has it (or, with
// `refresh`, has it with the same bytes).
std::string seed(const fs::path& shipped, const fs::path& to, const std::string& name, bool refresh) {
  const fs::path source = shipped / name, target = to / name;
  std::error_code ec;
  // A file absent from the shipped set is skipped, not reported.
  if (!fs::exists(source, ec)) return "";
  if (fs::exists(target, ec) && (!refresh || slurp(source) == slurp(target))) return "";
  return copy_shipped(source, target);
}

}  // namespace

DataDirectory choose_data_directory(const DataDirectoryInputs& in) {
  if (!in.option.empty()) return {in.option, DataSource::Option};
  if (!in.environment.empty()) return {in.environment, DataSource::Environment};
  if (in.current_holds_book) return {in.current, DataSource::Current};
  // A relative XDG_DATA_HOME is ignored: with "data" and HOME "/home/u" the result is
  // "/home/u/.local/share/kestrel".
  const std::string base =
      !in.xdg_data_home.empty() && in.xdg_data_home[0] == '/' ? in.xdg_data_home : in.home + "/.local/share";
  return {base + "/kestrel", DataSource::Home};
}

bool holds_address_book(const std::string& directory) {
  std::error_code ec;
  // A directory that cannot be opened, or a scan that fails midway, ends the loop through `ec`
  // without throwing.
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (same_name(name, "ADDRESS.DAT") || same_name(name, kSettingsFile)) return true;
  }
  return false;
}

DataDirectoryInputs data_directory_inputs(const std::string& option) {
  DataDirectoryInputs in;
  in.option = option;
  in.environment = env("KESTREL_DATA");
  in.xdg_data_home = env("XDG_DATA_HOME");
  in.home = env("HOME");
  std::error_code ec;
  in.current = fs::current_path(ec).string();
  in.current_holds_book = holds_address_book(".");
  return in;
}

std::string shipped_directory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  // The first candidate holding the settings file wins; "/usr/bin/../share/kestrel" comes back as
  // "/usr/share/kestrel".
  for (const fs::path& candidate : {exe.parent_path() / KESTREL_SHARED_FROM_BIN, exe.parent_path() / "../shipped"})
    if (fs::exists(candidate / kSettingsFile, ec)) return fs::weakly_canonical(candidate, ec).string();
  return "";
}

// The order matters: enter_data_directory tests only the first name to decide whether the whole
// set is missing.
const std::vector<std::string>& shipped_state_files() {
  static const std::vector<std::string> files = {"ADDRST.DAT", "ADDRST.K01", "ADDRST.K02"};
  return files;
}

// The targets are bare names, so they land in the current directory, overwriting what is there;
// enter the data directory first.
std::string copy_shipped_states(const std::string& shipped) {
  for (const std::string& name : shipped_state_files())
    if (std::string why = copy_shipped(fs::path(shipped) / name, name); !why.empty()) return why;
  return "";
}

std::string enter_data_directory(const DataDirectory& dir, const std::string& shipped) {
  if (dir.source != DataSource::Current) {
    std::error_code ec;
    fs::create_directories(dir.path, ec);
    if (ec) return "cannot make the data directory " + dir.path + ": " + ec.message();
    if (!shipped.empty()) {
      const fs::path to(dir.path);
      const bool states_missing = !fs::exists(to / shipped_state_files()[0], ec);
      for (const auto& [name, refresh] : {std::pair{kSettingsFile, false}, std::pair{kHelpFile, true}})
        if (std::string why = seed(shipped, to, name, refresh); !why.empty()) return why;
      // The state files are replaced as a set: when the first is missing, the other two are
      // overwritten even if present, so files of different sets are not mixed.
      if (states_missing)
        for (const std::string& name : shipped_state_files())
          if (std::string why = copy_shipped(fs::path(shipped) / name, to / name); !why.empty()) return why;
    }
  }
  // Comes last because relative `dir.path` and `shipped` would resolve differently after the
  // change.
  if (::chdir(dir.path.c_str()) != 0)
    return "cannot enter the data directory " + dir.path + ": " + std::strerror(errno);
  return "";
}

}  // namespace kestrel::platform
