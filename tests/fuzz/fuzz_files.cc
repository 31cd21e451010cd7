// Fuzz target for OPEN and the reading and writing of a damaged file: the
// first byte chooses which file of a small, valid address file the rest of
// the input replaces (0 the data file with its header and descriptors, 1 the
// key file, 2 the memo file, 3 a journal a crash left, whose records may
// also write to the files of the companion SIDE.DAT joined to it); then
// OPEN, every record in file order and in key order, a PUT, an ADD and a
// DELETE, the companion's OPEN, its records, an ADD of a record with its
// entry in one statement, and CLOSE run over it. Damage must end as an error code or a fatal error
// (which the rig throws), never as a crash, a hang or a sanitizer report.
#include <cstdint>
#include <cstring>

#include "runtime/files/data_file_format.h"
#include "runtime/files/redo_journal.h"
#include "runtime/values/errors.h"
#include "tests/files/crash_disk.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

struct Address : FilesRig {
  files::FileDeclaration d;
  explicit Address(std::unique_ptr<CrashDisk> disk)
      : FilesRig("", [&disk](TestPlatform&) -> std::unique_ptr<platform::FileSystem> { return std::move(disk); }) {
    d = files::declare_file(g, "FUZZ.DAT", "FUZ")
            .attributes(files::kCreate | files::kReclaim | files::kMemo)
            .memo_label("NOTES")
            .text("FUZ:NAME", 30)
            .memo("NOTES", 600)
            .key("FUZ:NAME_KEY", files::kKeyNoCase, {"FUZ:NAME"})
            .done();
    side = files::declare_file(g, "SIDE.DAT", "SID")
               .attributes(files::kCreate | files::kReclaim)
               .int32("SID:ADDRESS")
               .key("SID:ADDR_KEY", files::kKeyDuplicates, {"SID:ADDRESS"})
               .done();
    finish();
    e().join(state(), e().file(side.file, "fuzz"));
  }
  files::FileDeclaration side;
  // A record of the companion for record n.
  void add_entry(uint32_t n) {
    values::put_u32(storage(side.field("SID:ADDRESS")), n);
    files::ADD(e(), side.file);
  }
  CrashDisk& disk() { return static_cast<CrashDisk&>(*own_files); }
  files::OpenFile& state() { return e().file(d.file, "fuzz"); }
  void fill(int i) {
    set_text(d.field("FUZ:NAME"), "NAME" + std::to_string(i * 7919 % 1000));
    std::memset(state().memo.buffer, 'a' + i % 26, static_cast<size_t>(i * 37 % 600));
  }
};

// The valid files: 40 records, some deleted, notes up to three blocks.
const CrashDisk::Names& base() {
  static const CrashDisk::Names names = [] {
    Address a(std::make_unique<CrashDisk>());
    files::CREATE(a.e(), a.d.file);
    files::CREATE(a.e(), a.side.file);
    for (int i = 1; i <= 40; ++i) {
      a.fill(i);
      files::ONE_STATEMENT(a.e(), a.d.file, [&] {
        files::ADD(a.e(), a.d.file);
        a.add_entry(static_cast<uint32_t>(i));
      });
    }
    for (int r : {3, 17, 18, 30}) {
      a.m.int32_stack.push(r);
      files::GET(a.e(), a.d.file, values::kInt32Top);
      files::DELETE(a.e(), a.d.file);
    }
    files::CLOSE(a.e(), a.d.file);
    files::CLOSE(a.e(), a.side.file);
    return a.disk().after_kill()->names();
  }();
  return names;
}

void exercise(Address& a) {
  files::OPEN(a.e(), a.d.file);
  if (a.m.error_code != 0 && a.m.error_code != values::kFileOpenedReadOnly) return;
  uint32_t records = a.state().records;
  for (uint32_t n = 1; n <= records && n <= 200; ++n) {
    a.m.int32_stack.push(static_cast<int32_t>(n));
    files::GET(a.e(), a.d.file, values::kInt32Top);
  }
  files::SET(a.e(), a.d.key("FUZ:NAME_KEY"));
  for (int steps = 0; steps < 200; ++steps) {
    files::NEXT(a.e(), a.d.file);
    if (a.m.error_code != 0) break;
    if (steps == 5) {
      a.fill(steps);
      files::PUT(a.e(), a.d.file);
    }
  }
  a.fill(99);
  files::ADD(a.e(), a.d.file);
  if (a.m.error_code == 0) files::DELETE(a.e(), a.d.file);
  files::OPEN(a.e(), a.side.file);
  if (a.m.error_code == 0) {
    files::SET(a.e(), a.side.key("SID:ADDR_KEY"));
    for (int steps = 0; steps < 60; ++steps) {
      files::NEXT(a.e(), a.side.file);
      if (a.m.error_code != 0) break;
    }
    a.fill(98);
    files::ONE_STATEMENT(a.e(), a.d.file, [&] {
      files::ADD(a.e(), a.d.file);
      if (a.m.error_code == 0) a.add_entry(a.state().in_buffer);
    });
  }
  files::CLOSE(a.e(), a.side.file);
  files::CLOSE(a.e(), a.d.file);
}

}  // namespace
}  // namespace kestrel::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrel::test;
  if (size < 1) return 0;
  static const char* const names[] = {"/DISK/FUZZ.DAT", "/DISK/FUZZ.K01", "/DISK/FUZZ.MEM", "/DISK/FUZZ.JNL"};
  CrashDisk::Names files;
  for (const auto& [name, f] : base()) {
    auto copy = std::make_shared<CrashDisk::File>(*f);
    files[name] = copy;
  }
  auto replaced = std::make_shared<CrashDisk::File>();
  replaced->data.assign(data + 1, data + size);
  // A data file marked as held by another program (the locked bit, the busy
  // word) is waited for, by design, until the program lets go or the user
  // breaks: not a hang to look for here.
  if (data[0] % 4 == 0 && replaced->data.size() >= 75) {
    replaced->data[2] &= static_cast<uint8_t>(~kestrel::files::kLocked);
    std::memset(replaced->data.data() + 71, 0, 4);
  }
  replaced->durable = replaced->data;
  files[names[data[0] % 4]] = replaced;
  try {
    Address a(std::make_unique<CrashDisk>(std::move(files)));
    try {
      exercise(a);
    } catch (const FilesFatal&) {
    }
  } catch (const FilesFatal&) {
  }
  return 0;
}
