/*
 * Keeps the help file's name and cached index together, and looks the file up on disk. A new name
 * drops the index, so the next help request reads it afresh.
 */
#include "runtime/help/help_state.h"

namespace kestrel::help {

namespace {

size_t name_start(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? 0 : cut + 1;
}

// Only dots after the last separator count, so docs.v1/guide still has no extension.
bool has_extension(const std::string& path) { return path.find('.', name_start(path)) != std::string::npos; }

std::vector<std::string> path_directories(const std::string& variable) {
  const char separator = variable.find(';') != std::string::npos ? ';' : ':';
  std::vector<std::string> dirs;
  size_t start = 0;
  while (start <= variable.size()) {
    size_t end = variable.find(separator, start);
    if (end == std::string::npos) end = variable.size();
    // Empty pieces are skipped, which lets the caller look at a directory's last character.
    if (end > start) dirs.push_back(variable.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

}  // namespace

void HelpState::set_file_name(const std::string& value) {
  // For an all-blank value the search gives npos, and npos + 1 wraps to 0, leaving an empty name.
  std::string name = value.substr(0, value.find_last_not_of(' ') + 1);
  if (!name.empty() && !has_extension(name)) name += ".HLP";
  file_name = name.substr(0, kMaxHelpFileName);
  drop_index();
}

void HelpState::drop_index() {
  index_read = false;
  index.clear();
  // Its entries match the index by position, so the two are cleared together.
  remembered_link.clear();
}

std::string find_help_file(platform::FileSystem& files, const std::string& name, const std::string& path_variable) {
  const std::string alone = name.substr(name_start(name));
  std::vector<std::string> candidates{name, alone};
  for (const std::string& dir : path_directories(path_variable)) {
    const char last = dir.back();
    candidates.push_back(dir + (last == '/' || last == '\\' ? "" : "/") + alone);
  }
  for (const std::string& candidate : candidates) {
    const std::string path = files.full_path(candidate);
    if (files.exists(path)) return path;
  }
  return "";
}

}  // namespace kestrel::help
