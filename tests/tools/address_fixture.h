// Data files for the tool's tests, made by the engine: an address file of
// n people (names that spread over several key leaves, a memo for every
// third), and deletions done through DELETE.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/files/file_statements.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_csv.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_session.h"

namespace kestrel::test {

inline std::string person_csv(int n) {
  std::string csv = tool::csv_row({"FULL_NAME", "LAST_NAME", "CITY", "STATE", "HPHONE", "CAT_ABBR1", "NOTES"});
  for (int i = 1; i <= n; ++i) {
    std::string last = "Name" + std::string(1, static_cast<char>('A' + (i * 7) % 26)) + std::to_string(i);
    std::string note = i % 3 == 0 ? "Note of person " + std::to_string(i) + ", long enough to take two rows of it" : "";
    csv += tool::csv_row({"Pat " + last, last, "Springfield", "IL", "555-201-" + std::to_string(1000 + i), "FR", note});
  }
  return csv;
}

// ADDRESS.DAT with n people, made by `kestrel create` and `kestrel import`.
inline void make_address_book(const ToolFolder& folder, int n) {
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("people.csv", person_csv(n));
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "people.csv"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
}

// Deletes the records with these numbers, one after another, with DELETE.
// The session takes the same fixed clock as the tool's runs.
inline void delete_records(const ToolFolder& folder, const std::string& file, const std::vector<uint32_t>& numbers) {
  ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1);
  tool::Session s(folder.dir().string());
  int code = 0;
  ASSERT_EQ(s.declare_existing(file, code), "");
  ASSERT_EQ(tool::open_target(s, tool::Access::Write), "");
  for (uint32_t wanted : numbers) {
    bool found = false;
    files::SET(s.engine(), s.target().decl.file);
    while (!found) {
      files::NEXT(s.engine(), s.target().decl.file);
      ASSERT_EQ(s.machine().error_code, 0) << "record " << wanted << " not found";
      found = static_cast<uint32_t>(files::POINTER(s.engine(), s.target().decl.file)) == wanted;
    }
    files::DELETE(s.engine(), s.target().decl.file);
    ASSERT_EQ(s.machine().error_code, 0);
  }
  files::CLOSE(s.engine(), s.target().decl.file);
}

}  // namespace kestrel::test
