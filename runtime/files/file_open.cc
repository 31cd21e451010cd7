// OPEN and CREATE of a data file: the checks of the header and descriptors
// against the declaration, and the writing of a new, empty file.
#include <cstring>

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/file_engine.h"
#include "runtime/files/file_keys.h"
#include "runtime/files/file_names.h"
#include "runtime/files/journal_view.h"
#include "runtime/files/memo_file.h"
#include "runtime/files/redo_journal.h"
#include "runtime/values/assign.h"
#include "runtime/values/errors.h"
#include "runtime/values/stop_screen.h"

namespace kestrel::files {

using values::get_u16;
using values::get_u32;
using values::raise;

namespace {

constexpr uint16_t kCheckedBits = kMemo | kOwner | kEncrypt | kReclaim;
// The extended code of a file another program holds (platform/file_system.h).
constexpr int kSharingViolation = 32;

void copy_header(OpenFile& f, const DataFileHeader& h) {
  f.attributes = h.attributes;
  f.key_count = h.key_count;
  f.records = h.records;
  f.deleted = h.deleted;
  f.field_count = h.field_count;
  f.picture_count = h.picture_count;
  f.array_count = h.array_count;
  f.record_length = h.record_length;
  f.data_offset = h.data_offset;
  f.highest = h.highest;
  f.lowest = h.lowest;
  f.free_head = h.free_head;
  f.record_label = h.record_label;
  f.memo_label = h.memo_label;
  f.prefix = h.prefix;
  f.second_prefix = h.second_prefix;
  f.memo_length = h.memo_length;
  f.reserved = h.reserved;
  f.change_time = h.change_time;
  f.change_date = h.change_date;
  HeaderImage image(f.image);
  image.set_data_offset(h.data_offset);
  image.set_memo_length(h.memo_length);
}

void clear_run_state(OpenFile& f) {
  f.flags = kFlagsAfterOpen;
  f.reserved = 0;
  f.last_operation = 0;
  f.prefix_status = 0;
  f.prefix_link = 0;
  f.in_buffer = 0;
  f.position = 0;
  f.set_mode = kNoSequence;
  f.set_key = nullptr;
  for (KeyState& k : f.keys) {
    k.has_as_read = false;
    k.remembered_record = 0;
    k.remembered_form.clear();
  }
}

}  // namespace

// Reads the header, waiting while another program holds it locked or busy.
static DataFileHeader read_header(FileEngine& e, OpenFile& f) {
  values::Machine& m = e.machine();
  while (true) {
    HeaderBytes b{};
    uint32_t got = 0;
    e.read_at(f.handle, f.path, 0, b.data(), kHeaderSize, got);
    if (got < kHeaderSize || get_u16(&b[0]) != kDataSignature) raise(m, f.path, values::kInvalidDataFile);
    if ((get_u16(&b[2]) ^ f.declared_attributes()) & (kOwner | kEncrypt))
      raise(m, f.path, values::kInvalidRecordDeclaration);
    DataFileHeader h;
    if (decode_header(b, f.owner(), f.cipher_key, h) != HeaderCheck::Ok) raise(m, f.path, values::kInvalidDataFile);
    if (!(h.attributes & kLocked) && h.busy == 0) return h;
    // Another program holds the file: wait about a second and read again.
    // The keyboard's idle step waits a tick and lets the break key arrive
    // (a terminal delivers Ctrl-C as a key; a key script that has nothing
    // left ends the run instead of waiting for ever).
    uint32_t start = m.platform.clock.ticks();
    do {
      m.platform.keyboard.idle();
      values::poll_break(m);
    } while (m.platform.clock.ticks() - start < 18);
  }
}

// The header's counts against the file's length: every slot it counts lies
// within the file and within 32-bit offsets, and the counters that name
// slots name counted ones. A header that fails is damage (36), never a
// count to trust: a slot offset computed from it could wrap and land on
// another record.
static bool counts_fit(FileEngine& e, OpenFile& f) {
  uint32_t size = 0;
  if (int rc = e.fs().size(f.handle, size); rc != 0) values::raise(e.machine(), f.path, rc);
  uint64_t end = uint64_t{f.data_offset} + uint64_t{f.records} * f.record_length;
  return f.data_offset >= kHeaderSize && end <= size && f.deleted <= f.records && f.free_head <= f.records &&
         f.highest <= f.records && f.lowest <= f.highest;
}

// Slots past the header's count are what a bulk add wrote before it was
// stopped (its header is written after the records it counts, and it makes
// no journal record): never counted, never reported as added. A file held
// for writing drops them, so that the next slot ADD takes and the file's
// length agree again.
static void drop_uncounted_slots(FileEngine& e, OpenFile& f) {
  uint32_t size = 0;
  if (int rc = e.fs().size(f.handle, size); rc != 0) values::raise(e.machine(), f.path, rc);
  const uint32_t end = f.data_offset + f.records * f.record_length;
  if (size <= end) return;
  if (int rc = e.fs().truncate(f.handle, end); rc != 0) values::raise(e.machine(), f.path, rc);
}

// Reads and checks the key descriptors (files that carry a descriptor block).
static void check_key_descriptors(FileEngine& e, OpenFile& f) {
  values::Machine& m = e.machine();
  uint32_t pos = kHeaderSize + f.field_count * kFieldDescriptorSize;
  for (KeyState& k : f.keys) {
    std::string key_path = e.key_file_path(f, k);
    uint8_t d[kKeyDescriptorSize];
    uint32_t got = 0;
    e.read_at(f.handle, f.path, pos, d, kKeyDescriptorSize, got);
    if (got < kKeyDescriptorSize) raise(m, key_path, values::kInvalidKeyFile);
    if (f.owner()) encipher(d, kKeyDescriptorSize, f.cipher_key);
    const KeyDescriptor descriptor(d);
    uint32_t components = descriptor.component_count() * kComponentDescriptorSize;
    std::vector<uint8_t> c(components);
    e.read_at(f.handle, f.path, pos + kKeyDescriptorSize, c.data(), components, got);
    if (got < components) raise(m, key_path, values::kInvalidKeyFile);
    if (!k.is_index && (descriptor.key_length() != k.length || ((descriptor.flags() ^ k.declared_flags) & 0x70)))
      raise(m, key_path, values::kInvalidKeyDeclaration);
    pos += kKeyDescriptorSize + components;
  }
}

// Every key (not index) holds one entry per live record whose key form it
// takes. A key whose entry count cannot be that of its data file was left
// by work that never finished (a bulk add stopped before its keys were
// built, a key file from another set of files): KEY FILE MUST BE REBUILT.
// The header counts decide at once, except for a key with fewer entries
// than live records that skips blank forms: only then are the records read,
// and only until the key's entries are outnumbered.
static bool keys_fit_records(FileEngine& e, OpenFile& f) {
  const uint32_t live = f.records - f.deleted;
  std::vector<KeyState*> unsure;
  for (KeyState& k : f.keys) {
    if (k.is_index || !k.file || k.file->entries() == live) continue;
    if (k.file->entries() > live || (k.declared_flags & kKeyBlanks)) return false;
    unsure.push_back(&k);
  }
  if (unsure.empty()) return true;
  std::vector<uint32_t> taken(unsure.size(), 0);
  const bool whole = e.scan_live_records(f, [&](uint32_t, const uint8_t* record, size_t) {
    for (size_t i = 0; i < unsure.size(); ++i)
      if (key_takes_record(unsure[i]->components, unsure[i]->declared_flags, record) &&
          ++taken[i] > unsure[i]->file->entries())
        return false;
    return true;
  });
  if (!whole) return false;
  for (size_t i = 0; i < unsure.size(); ++i)
    if (taken[i] != unsure[i]->file->entries()) return false;
  return true;
}

// The name a file of CREATE or BUILD is written under until it is complete.
static std::string temporary_name(const std::string& path) { return path + "~"; }

void FileEngine::remove_temporaries(OpenFile& f, const std::string& path) {
  std::vector<std::string> names{path, with_extension(path, ".MEM")};
  for (KeyState& k : f.keys) names.push_back(key_file_path(f, k));
  for (const std::string& name : names)
    if (fs().exists(temporary_name(name))) fs().remove(temporary_name(name));
}

std::vector<std::string> FileEngine::held_elsewhere(OpenFile& f) {
  std::vector<std::string> held;
  std::string path;
  if (f.is_open() || data_file_name(f, path) != 0) return held;
  f.path = path;
  std::vector<std::string> names{path};
  if (f.has_memo()) names.push_back(with_extension(path, ".MEM"));
  for (KeyState& k : f.keys)
    if (!k.is_index) names.push_back(key_file_path(f, k));
  for (const std::string& name : names) {
    platform::Handle h = platform::kNoHandle;
    if (!fs().exists(name)) continue;
    if (fs().open(name, platform::OpenMode::ReadWrite, h) == 0) {
      fs().close(h);
    } else if (fs().last_error().extended == kSharingViolation) {
      held.push_back(name);
    }
  }
  return held;
}

uint16_t FileEngine::password_key(OpenFile& f) {
  ModuleScope scope(m_, f.module);
  return cipher_key(values::text_value(m_, f.owner_op));
}

// A joined companion (file_engine.h, join()) may have writes in its
// primary's journal: that journal is looked at before the companion's own,
// as the primary's OPEN looks at it. Once the primary is open here its OPEN
// has done so (and a view it laid reaches the companion's files too).
int FileEngine::settle_primary_journal(OpenFile& companion, const std::string& path) {
  OpenFile& primary = *primaries_.at(&companion);
  std::string primary_path = primary.path;
  if (!primary.is_open())
    if (int rc = data_file_name(primary, primary_path); rc != 0) return rc;
  if (journal_companion_name(primary_path, path).empty()) return values::kInvalidFilename;
  if (primary.is_open()) return 0;
  const std::string journal = journal_path(primary_path);
  journal_.end_view(primary_path);
  if (!fs().exists(journal)) return 0;
  if (fs().held_for_writing(journal)) {
    // A writer that closed in between took its journal with it.
    JournalView view;
    if (int rc = view.read(fs(), primary_path); rc != 0) return fs().exists(journal) ? rc : 0;
    journal_.view_journal(primary_path, std::move(view));
    return 0;
  }
  return recover_journal(fs(), primary_path);
}

int FileEngine::open_file(OpenFile& f) {
  if (f.is_open()) return values::kFileAlreadyOpen;
  std::string path;
  int rc = data_file_name(f, path);
  if (rc != 0) return rc;
  f.path = path;  // names the file in the fatal message of an implicit opening
  for (auto& [decl, other] : files_)
    if (other.get() != &f && other->handle != platform::kNoHandle && other->path == path) return values::kFileAlreadyOpen;
  if (primaries_.count(&f))
    if (rc = settle_primary_journal(f, path); rc != 0) return rc;
  platform::Handle h = platform::kNoHandle;
  bool read_only = false;
  // A journal beside the data file: one a living writer holds (its lock) is
  // no crash's, and is laid over this opener's reads, which can only be
  // read-only (journal_view.h); what a crash left reaches the files before
  // they are read. A writer gone between the two looks leaves the files to
  // this opener for writing: then the journal is looked at again.
  for (int look = 0;; ++look) {
    const std::string journal = journal_path(path);
    const bool viewing = look < 3 && fs().exists(journal) && fs().held_for_writing(journal);
    journal_.end_view(path);
    if (viewing) {
      JournalView view;
      if (rc = view.read(fs(), path); rc != 0) return rc;
      journal_.view_journal(path, std::move(view));
    } else if (rc = recover_journal(fs(), path); rc != 0) {
      return rc;
    }
    rc = fs().open(path, platform::OpenMode::ReadWrite, h);
    if (rc == 0 && viewing) {
      fs().close(h);
      journal_.end_view(path);
      continue;
    }
    if (rc != 0) {
      rc = fs().open(path, platform::OpenMode::ReadOnly, h);
      if (rc != 0) {
        journal_.end_view(path);
        return rc;
      }
      read_only = true;
    }
    break;
  }
  f.path = path;
  f.handle = h;
  f.open_state = read_only ? kReadOnly : 0;
  // Holding the file for writing, no other program is writing it: what a
  // CREATE or BUILD cut short left under a temporary name goes.
  if (!read_only) remove_temporaries(f, path);
  f.cipher_key = f.owner() ? password_key(f) : 0;
  DataFileHeader header = read_header(*this, f);
  auto fail = [&](int code) {
    for (KeyState& k : f.keys) close_key_file(*this, k);
    close_memo_file(*this, f.memo);
    fs().close(f.handle);
    f.handle = platform::kNoHandle;
    f.open_state = 0;
    return code;
  };
  if (header.attributes & kRefused) return fail(values::kFileDoesNotMatch);
  const HeaderImage image(f.image);
  if (header.record_length != image.record_length() || header.key_count != image.key_count() ||
      ((header.attributes ^ f.declared_attributes()) & kCheckedBits))
    raise(m_, f.path, values::kInvalidRecordDeclaration);
  copy_header(f, header);
  clear_run_state(f);
  if (f.record_buffer_length + kPrefixSize != f.record_length) raise(m_, f.path, values::kInvalidRecordDeclaration);
  bool descriptors = f.descriptor_size() != 0;
  if (descriptors) {
    std::vector<uint8_t> fields(f.field_count * kFieldDescriptorSize);
    uint32_t got = 0;
    read_at(f.handle, f.path, kHeaderSize, fields.data(), static_cast<uint32_t>(fields.size()), got);
    if (got < fields.size()) raise(m_, f.path, values::kInvalidRecordDeclaration);
  }
  if (f.has_memo()) {
    if (f.declared_memo_length != f.memo_length) raise(m_, f.path, values::kInvalidRecordDeclaration);
    f.memo.path = with_extension(f.path, ".MEM");
    f.memo.encrypt = f.encrypted();
    f.memo.key = f.cipher_key;
    rc = open_memo_file(*this, f.memo, read_only);
    if (rc != 0) return fail(rc);
  }
  if (descriptors) check_key_descriptors(*this, f);
  if (!counts_fit(*this, f)) raise(m_, f.path, values::kInvalidDataFile);
  if (!read_only) drop_uncounted_slots(*this, f);
  for (KeyState& k : f.keys) {
    k.path = key_file_path(f, k);
    if (k.is_index) continue;  // opened at first use
    rc = open_key_file(*this, f, k);
    if (rc != 0) return fail(rc);
  }
  if (key_counts_checked_ && !keys_fit_records(*this, f)) return fail(values::kKeyFileMustBeRebuilt);
  f.open_state = static_cast<uint8_t>(kOpen | (read_only ? kReadOnly : 0));
  if (!read_only && ((f.attributes ^ f.declared_attributes()) & kCreate)) {
    f.attributes = static_cast<uint16_t>((f.attributes & ~kCreate) | (f.declared_attributes() & kCreate));
    write_header(f, false);
  }
  return read_only ? values::kFileOpenedReadOnly : 0;
}

// Writes the descriptor block in disk form, creating the key files of keys.
static void write_descriptors(FileEngine& e, OpenFile& f) {
  const uint8_t* d = f.image + kImageSize;
  uint32_t pos = kHeaderSize;
  auto put = [&](const uint8_t* bytes, uint32_t count, bool cipher) {
    std::vector<uint8_t> b(bytes, bytes + count);
    if (cipher && f.owner()) encipher(b.data(), b.size(), f.cipher_key);
    e.write_at(f.handle, f.path, pos, b.data(), count);
    pos += count;
  };
  if (f.descriptor_size() == 0) {
    for (KeyState& k : f.keys)
      if (!k.is_index) create_key_file(e, f, k);
    return;
  }
  for (uint16_t i = 0; i < f.field_count; ++i, d += kFieldDescriptorSize) put(d, kFieldDescriptorSize, true);
  for (KeyState& k : f.keys) {
    uint8_t count = KeyDescriptor(d).component_count();
    put(d, kKeyDescriptorSize, true);
    d += kKeyDescriptorSize;
    for (uint8_t c = 0; c < count; ++c, d += kComponentDescriptorSize) put(d, kComponentDescriptorSize, true);
    if (!k.is_index) create_key_file(e, f, k);
  }
  for (uint16_t i = 0; i < f.picture_count; ++i) {
    uint16_t length = get_u16(d);
    uint8_t word[2];
    values::put_u16(word, static_cast<uint16_t>(length + 1));
    put(word, 2, false);
    std::vector<uint8_t> text(d + 2, d + 2 + length);
    text.push_back(0);
    put(text.data(), static_cast<uint32_t>(text.size()), true);
    d += 2 + length;
  }
}

namespace {

// The final names of the files CREATE makes: the memo and key files first,
// the data file last.
std::vector<std::string> created_names(OpenFile& f, const std::string& path) {
  std::vector<std::string> names;
  if (f.has_memo()) names.push_back(with_extension(path, ".MEM"));
  for (KeyState& k : f.keys)
    if (!k.is_index) names.push_back(k.path);
  names.push_back(path);
  return names;
}

}  // namespace

// Writes the new data file and its descriptors (creating the key files
// under their temporary names) and its memo file, each synced and closed.
void FileEngine::write_new_files(OpenFile& f, const std::string& path) {
  HeaderImage image(f.image);
  f.attributes = f.declared_attributes();
  f.key_count = image.key_count();
  f.field_count = image.field_count();
  f.picture_count = image.picture_count();
  f.array_count = image.array_count();
  f.record_length = image.record_length();
  f.record_label = image.record_label();
  f.memo_label = image.memo_label();
  f.prefix = image.prefix();
  f.second_prefix = image.second_prefix();
  f.memo_length = f.has_memo() ? f.declared_memo_length : 0;
  f.reserved = f.has_memo() ? image.reserved() : 0;
  f.records = f.deleted = f.free_head = f.highest = f.lowest = 0;
  f.data_offset = kHeaderSize + f.descriptor_size() + f.picture_count;
  image.set_data_offset(f.data_offset);
  image.set_memo_length(f.memo_length);
  for (KeyState& k : f.keys) k.path = temporary_name(key_file_path(f, k));
  platform::Handle h = platform::kNoHandle;
  std::string temporary = temporary_name(path);
  if (int rc = fs().create(temporary, h); rc != 0) raise(m_, path, rc);
  f.handle = h;
  write_header(f, true);
  write_descriptors(*this, f);
  int rc = fs().flush(f.handle);
  if (rc == 0) rc = fs().close(f.handle);
  else fs().close(f.handle);
  f.handle = platform::kNoHandle;
  if (rc != 0) raise(m_, path, rc);
  if (f.has_memo()) create_memo_file(*this, temporary_name(with_extension(path, ".MEM")));
  for (KeyState& k : f.keys) k.path = key_file_path(f, k);
}

// CREATE writes every file under a temporary name, syncs it, and only then
// renames it into place, the data file last and after any old data file and
// journal are gone; then the directory is synced. A failure at any step
// leaves either no data file (OPEN answers 2, and CREATE may be run again)
// or the complete empty file with its memo and key files; never a partial
// file under a final name. Temporary files a failed CREATE left are removed
// by the next one.
int FileEngine::create_file(OpenFile& f) {
  std::string path;
  int rc = data_file_name(f, path);
  if (rc != 0) return rc;
  if (!(f.declared_attributes() & kCreate)) return values::kNoCreateAttribute;
  if (fs().exists(with_extension(path, ".LOG"))) raise(m_, path, values::kLogoutAlreadyActive);
  if (f.is_open()) close_file(f);
  f.cipher_key = f.owner() ? password_key(f) : 0;
  f.path = path;
  for (KeyState& k : f.keys) k.path = key_file_path(f, k);
  std::vector<std::string> names = created_names(f, path);
  remove_temporaries(f, path);
  write_new_files(f, path);
  for (const std::string& old : {path, journal_path(path)})
    if (fs().exists(old))
      if (rc = fs().remove(old); rc != 0) raise(m_, old, rc);
  for (const std::string& name : names)
    if (rc = fs().rename(temporary_name(name), name); rc != 0) raise(m_, name, rc);
  std::string directory = path.substr(0, path.find_last_of("/\\") + 1);
  if (rc = fs().sync_directory(directory); rc != 0) raise(m_, path, rc);
  return open_file(f);
}

}  // namespace kestrel::files
