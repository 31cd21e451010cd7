// The BUILD statement over the file engine: which keys, opening the data
// file without its key files, the record buffer kept and emptied, the key
// files opened again.
#include <cstring>
#include <vector>

#include "runtime/files/file_engine.h"
#include "runtime/files/file_keys.h"
#include "runtime/files/file_names.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_file.h"
#include "runtime/values/errors.h"

namespace kestrel::files {
namespace {

constexpr const char* kBuildText = "ERROR IN BUILD";

// Opens a closed file as OPEN does, but without its key files (they may be
// the very files missing or damaged). Errors are fatal.
void open_without_keys(FileEngine& e, OpenFile& f) {
  std::vector<KeyState> keys = std::move(f.keys);  // element addresses stay
  f.keys.clear();
  const int rc = e.open_file(f);
  f.keys = std::move(keys);
  if (rc != 0 && rc != values::kFileOpenedReadOnly) values::raise(e.machine(), kBuildText, rc);
  for (KeyState& k : f.keys) k.path = e.key_file_path(f, k);
}

void build_one(FileEngine& e, OpenFile& f, KeyState& k, DuplicatesReport& report, const KeyBuildLimits& limits) {
  close_key_file(e, k);
  if (k.path.empty()) k.path = e.key_file_path(f, k);
  const FileEngine::SavedBuffer saved = e.save_record_buffer(f);
  // The new tree is built under a temporary name, synced, and renamed over
  // the old key file, so a crash leaves the old key file or the whole new
  // one, never a tree cut short. Without write-through a killed process
  // still leaves one or the other (the rename is atomic); the syncs are
  // left to the operating system.
  // A build that does not end here (a fatal error, a break the caller
  // stops at) leaves the old key file and removes the new one.
  const std::string temporary = k.path + "~";
  struct Unfinished {
    platform::FileSystem& fs;
    const std::string& path;
    bool renamed = false;
    ~Unfinished() {
      if (!renamed && fs.exists(path)) fs.remove(path);
    }
  } unfinished{e.fs(), temporary};
  KeyBuildTarget target{k.path, k.components, k.length, k.declared_flags, k.is_index, temporary, e.write_through()};
  const RecordSource records = [&e, &f](const RecordVisitor& visit) {
    e.for_each_live_record(f, [&visit](uint32_t n, const uint8_t* bytes, size_t) { visit(n, bytes); });
  };
  build_key(e.machine(), e.fs(), target, records, report, limits);
  if (const int rc = e.fs().rename(temporary, k.path); rc != 0) values::raise(e.machine(), k.path, rc);
  unfinished.renamed = true;
  if (limits.built) limits.built(k.path);
  const std::string directory = k.path.substr(0, k.path.find_last_of("/\\") + 1);
  if (e.write_through())
    if (const int rc = e.fs().sync_directory(directory); rc != 0) values::raise(e.machine(), k.path, rc);
  e.restore_record_buffer(f, saved);
  f.clear(kInBuffer);
  f.in_buffer = 0;
  const int rc = e.reopen_key(f, k);
  if (rc != 0) values::raise(e.machine(), k.path, rc);
  // A sequence in this key's order finds its position again in the new tree.
  if (f.set_mode == kKeyOrder && f.set_key == &k) f.set(kReposition);
}

}  // namespace

void BUILD(FileEngine& e, values::OperandNumber file_or_key) { BUILD(e, file_or_key, KeyBuildLimits{}); }

void BUILD(FileEngine& e, values::OperandNumber file_or_key, const KeyBuildLimits& limits) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  KeyState* only = nullptr;
  OpenFile& f = e.file_or_key(file_or_key, kBuildText, &only);
  if (!f.is_open()) open_without_keys(e, f);
  if (e.fs().exists(with_extension(f.path, ".LOG"))) values::raise(m, f.path, values::kLogoutAlreadyActive);
  if (!(f.open_state & kReadOnly)) e.remove_temporaries(f, f.path);
  DuplicatesReport report(m, e.fs(), with_extension(f.path, ".BLD"));
  if (only) {
    build_one(e, f, *only, report, limits);
  } else {
    for (KeyState& k : f.keys)
      if (!k.is_index) build_one(e, f, k, report, limits);
  }
  report.close();
  // Every key of an open file has its key file open again; one that cannot
  // be opened (BUILD of another key of a file opened here) closes the file.
  for (KeyState& k : f.keys) {
    if (k.is_index || k.file) continue;
    const int rc = e.reopen_key(f, k);
    if (rc == 0) continue;
    e.close_file(f);
    m.error_code = rc;
    return;
  }
  if (report.any()) m.error_code = values::kDuplicateKey;
}

}  // namespace kestrel::files
