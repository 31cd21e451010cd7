// The help state of one run: the help file's name, its index once read
// (with the link each topic had current when it was last left), the file's
// variant and the attribute of the help messages; and the rules for the
// name HELPFILE gives and for finding the file.
//
// The index is read at the first help request after the name was set and
// kept until the name changes; the file itself is open only while a help
// window is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/help/help_file.h"

namespace kestrel::help {

constexpr size_t kMaxHelpFileName = 78;
constexpr uint8_t kHelpMessageAttr = 0x4F;  // bright white on red

struct HelpState {
  std::string file_name;  // "" = none
  bool index_read = false;
  int variant = 1;
  std::vector<HelpIndexEntry> index;
  std::vector<int> remembered_link;  // per index entry; -1 = the first link
  uint8_t message_attr = kHelpMessageAttr;

  // HELPFILE's file: trailing blanks removed, ".HLP" added when the name
  // has no extension, cut to 78 characters; the index is dropped.
  void set_file_name(const std::string& value);
  void drop_index();
};

// The help file as named; else by its file name alone in the current
// directory; else in each directory of `path_variable` (separated by ";",
// or by ":" when there is no ";"). The full path, or "" when found nowhere.
std::string find_help_file(platform::FileSystem& files, const std::string& name, const std::string& path_variable);

}  // namespace kestrel::help
