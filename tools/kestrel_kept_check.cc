// The companion store against its address file, for "kestrel check" and
// "kestrel rebuild" of ADDRESS.DAT (kestrel_kept_store.h): every live
// address has one entry, every entry (but a sync record) a live address,
// no two addresses share a UID.
#include <map>
#include <set>
#include <sstream>

#include "runtime/files/file_statements.h"
#include "runtime/files/key_build.h"
#include "tools/kestrel_check.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_kept_store.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::tool {

namespace {

std::string store_path(const std::string& directory) {
  return directory.empty() || directory == "." ? kKeptStoreName : directory + "/" + kKeptStoreName;
}

// What a pass over the address file finds of each live address.
struct LiveAddress {
  std::string full_name, last_name;
};

std::map<uint32_t, LiveAddress> live_addresses(Session& s) {
  std::map<uint32_t, LiveAddress> live;
  const FieldLayout *full = nullptr, *last = nullptr;
  for (const FieldLayout& f : s.target().fields) {
    if (f.name == "ADD:FULL_NAME") full = &f;
    if (f.name == "ADD:LAST_NAME") last = &f;
  }
  for_each_record(s, values::kNoOperand, [&](uint32_t n) {
    live[n] = {full ? field_value(s, *full) : "", last ? field_value(s, *last) : ""};
  });
  s.machine().error_code = 0;
  return live;
}

bool belongs(const KeptEntry& e, const LiveAddress& a) { return kept_entry_belongs(e, a.full_name, a.last_name); }

}  // namespace

void check_kept_store(Session& s, const std::string& directory, Problems& p) {
  if (!is_address_file(s.target())) return;
  std::string path = store_path(directory);
  KeptStore store(directory, true);
  // A book that nothing was imported into or exported from has none yet.
  if (!s.files().exists(s.files().full_path(kKeptStoreName))) return;
  // The store's own files, as "kestrel check ADDRKEPT.DAT" reads them.
  Invocation own;
  own.command = "check";
  own.args = {path};
  CheckPass pass = check_pass(own);
  if (pass.code != kExitOk) {
    std::istringstream lines(pass.out + pass.err);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) p.push_back(line);
    return;
  }
  if (std::string why = store.open(); !why.empty()) {
    p.push_back(std::string(kKeptStoreName) + ": " + why);
    return;
  }
  std::map<uint32_t, LiveAddress> live = live_addresses(s);
  std::set<uint32_t> kept;
  std::map<std::string, uint32_t> uids;
  size_t stale = 0, shared = 0;
  store.for_each(
      [&](const KeptEntry& e) {
        auto a = live.find(e.address);
        if (a == live.end() || !belongs(e, a->second)) {
          ++stale;
          return;
        }
        kept.insert(e.address);
        if (!uids.emplace(e.uid, e.address).second) ++shared;
      },
      true);
  // The entries of addresses the address book deleted stay until the next
  // import, export or rebuild removes them: no fault.
  (void)stale;
  if (shared > 0)
    p.push_back(std::string(kKeptStoreName) + ": " + std::to_string(shared) + " addresses share a UID with another");
  // Addresses the address book added get their UID at the next import,
  // export or rebuild: no fault either.
}

std::string rebuild_kept_store(const std::string& directory, std::ostream& out) {
  std::string path = store_path(directory);
  Session s(directory);
  int code = 0;
  if (std::string why = s.declare_existing("ADDRESS.DAT", code); !why.empty()) return why;
  if (std::string why = open_target(s, Access::Read); !why.empty()) return why;
  std::map<uint32_t, LiveAddress> live = live_addresses(s);
  Session* address = &s;
  bool existed = s.files().exists(s.files().full_path(kKeptStoreName));
  if (existed) {
    // Its own files first: the journal, the header, the memo chains, the keys.
    Invocation own;
    own.command = "rebuild";
    own.args = {path};
    std::ostringstream said, err;
    int rc = command_rebuild(own, said, err);
    out << said.str();
    if (rc == kExitUnreadable) return err.str();
    if (rc == kExitInterrupted) throw Interrupted();
  }
  KeptStore store(directory, false);
  if (std::string why = store.open(); !why.empty()) return why;
  std::vector<uint32_t> stale;
  std::set<uint32_t> kept;
  store.for_each(
      [&](const KeptEntry& e) {
        auto a = live.find(e.address);
        if (a == live.end() || !belongs(e, a->second)) {
          stale.push_back(e.address);
        } else {
          kept.insert(e.address);
        }
      },
      true);
  for (uint32_t n : stale) store.remove(n);
  size_t given = 0;
  for (const auto& [n, a] : live) {
    if (kept.count(n)) continue;
    files::SET(address->engine(), address->target().decl.file);
    address->machine().int32_stack.push(static_cast<int32_t>(n));
    files::GET(address->engine(), address->target().decl.file, values::kInt32Top);
    if (address->machine().error_code != 0) continue;
    KeptEntry e;
    e.address = n;
    e.uid = store.new_uid();
    for (const FieldLayout& f : address->target().fields) e.stored[f.name] = field_value(*address, f);
    if (!address->target().memo_label.empty()) e.stored[address->target().memo_label] = memo_lines(*address);
    store.put(e);
    ++given;
  }
  store.close();
  out << path << ": " << live.size() << " address(es) kept beside ADDRESS.DAT";
  if (!stale.empty()) out << "; removed the entries of " << stale.size() << " that no longer exist";
  if (given > 0) out << "; gave " << given << " address(es) a UID";
  out << "\n";
  return "";
}

}  // namespace kestrel::tool
