/*
 * Packs a statement's writes into numbered records with a check value and, at recovery, puts the
 * writes of whole records back into their files. recover_journal() reads the journal into memory,
 * decode_journal() cuts it into records and decode_body() turns each body into writes;
 * ReplayTargets then keeps one handle per name while they are applied. The order at the end
 * matters: writes, flushes, and only then removal of the journal.
 */
#include "runtime/files/redo_journal.h"

#include <cstring>
#include <map>

#include "runtime/files/crc32.h"
#include "runtime/files/file_names.h"
#include "runtime/values/storage.h"

namespace kestrel::files {

using values::get_u32;
using values::put_u32;

namespace {

// A name's length from the first byte of a write's head, 0 when the byte
// names no kind of name.
uint32_t name_length(uint8_t kind) {
  // For an extension the byte is the length itself, so 4 stands for a name like .K01; 0x8C gives
  // 12 for a whole name. 0x80 alone would be a name of no length and ends at 0 together with
  // 5..0x7F.
  if (kind >= 1 && kind <= 4) return kind;
  if (kind > kJournalWholeName) return kind - kJournalWholeName;
  return 0;
}

// A whole name must stay in the data file's folder and be told from an
// extension: no separator, no colon, no dot first.
bool whole_name_sound(const std::string& name) {
  // An empty name would pass these tests, so both callers rule it out first.
  return name[0] != '.' && name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

// The writes of one record body; false when the body is not well formed.
bool decode_body(const uint8_t* p, uint32_t length, std::vector<JournalWrite>& out) {
  uint32_t at = 0;
  while (at < length) {
    const uint8_t kind = p[at];
    const uint32_t name = name_length(kind);
    if (name == 0 || length - at < 1u + name + 8u) return false;
    JournalWrite w;
    w.extension.assign(reinterpret_cast<const char*>(p + at + 1), name);
    if (kind <= 4 ? w.extension[0] != '.' : !whole_name_sound(w.extension)) return false;
    w.offset = get_u32(p + at + 1 + name);
    uint32_t count = get_u32(p + at + 5 + name);
    at += 9u + name;
    // The sum is taken in 64 bits because in 32 it could wrap: offset 0xFFFFFFF0 with count 0x20
    // would come out as 0x10 and pass.
    if (count > length - at || uint64_t{w.offset} + count > 0xFFFFFFFFu) return false;
    w.bytes.assign(p + at, p + at + count);
    at += count;
    out.push_back(std::move(w));
  }
  return true;
}

}  // namespace

std::vector<uint8_t> encode_journal_record(uint32_t sequence, const std::vector<JournalWrite>& writes) {
  // Sized first and filled in place (g++ 12 misreads range inserts into a
  // growing vector at -O3).
  std::vector<uint8_t> out;
  size_t total = kJournalRecordHeader;
  for (const JournalWrite& w : writes) total += journal_write_head(w.extension.size()) + w.bytes.size();
  out.resize(total);
  size_t at = kJournalRecordHeader;
  for (const JournalWrite& w : writes) {
    put_journal_write_head(out.data() + at, w.extension, w.offset, static_cast<uint32_t>(w.bytes.size()));
    at += journal_write_head(w.extension.size());
    if (!w.bytes.empty()) std::memcpy(out.data() + at, w.bytes.data(), w.bytes.size());
    at += w.bytes.size();
  }
  seal_journal_record(out.data(), out.size(), sequence);
  return out;
}

// The check value covers sequence, length and body but not the signature, and decode_journal()
// chains its two crc32() calls the same way. The body must be final here: a byte changed later
// makes the record, and those after it, unreadable to decode_journal().
void seal_journal_record(uint8_t* record, size_t size, uint32_t sequence) {
  put_u32(record, kJournalSignature);
  put_u32(record + 4, sequence);
  put_u32(record + 8, static_cast<uint32_t>(size - kJournalRecordHeader));
  uint32_t crc = crc32(record + 4, 8);
  crc = crc32(record + kJournalRecordHeader, size - kJournalRecordHeader, crc);
  put_u32(record + 12, crc);
}

std::vector<std::vector<JournalWrite>> decode_journal(const std::vector<uint8_t>& bytes, uint32_t* next) {
  std::vector<std::vector<JournalWrite>> records;
  size_t at = 0;
  uint32_t expected = 0;
  // Rounding up can put the next start beyond the end of the bytes: after a lone record ending at
  // 116 it is 4096. The first test stops the loop there, before the unsigned subtraction could
  // wrap to a huge remainder.
  while (at <= bytes.size() && bytes.size() - at >= kJournalRecordHeader) {
    const uint8_t* p = bytes.data() + at;
    uint32_t sequence = get_u32(p + 4);
    uint32_t length = get_u32(p + 8);
    if (get_u32(p) != kJournalSignature || length > bytes.size() - at - kJournalRecordHeader) break;
    // The first record may carry any number; from then on a gap, or an older number left from
    // earlier use, ends the journal even if its CRC would match.
    if (!records.empty() && sequence != expected) break;
    uint32_t crc = crc32(p + 4, 8);
    if (crc32(p + kJournalRecordHeader, length, crc) != get_u32(p + 12)) break;
    std::vector<JournalWrite> writes;
    if (!decode_body(p + kJournalRecordHeader, length, writes)) break;
    records.push_back(std::move(writes));
    expected = sequence + 1;
    at = journal_record_end(static_cast<uint32_t>(at) + kJournalRecordHeader + length);
  }
  if (next) *next = expected;
  return records;
}

// Rounds up to a multiple of 4096 and leaves exact multiples alone: 116 gives 4096, 4096 stays,
// 4097 gives 8192.
uint32_t journal_record_end(uint32_t end) { return (end + kJournalAlign - 1) / kJournalAlign * kJournalAlign; }

std::string journal_path(const std::string& data_path) { return with_extension(data_path, kJournalExtension); }

namespace {

size_t folder_end(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

}  // namespace

std::string journal_target_path(const std::string& data_path, const std::string& name) {
  if (journal_name_is_extension(name)) return with_extension(data_path, name);
  return data_path.substr(0, folder_end(data_path)) + name;
}

// Folders are compared as text, so two spellings of one folder give "". The length limit keeps the
// name's size within the seven bits that the kind byte has left beside kJournalWholeName.
std::string journal_companion_name(const std::string& data_path, const std::string& path) {
  const size_t folder = folder_end(data_path);
  if (folder_end(path) != folder || path.compare(0, folder, data_path, 0, folder) != 0) return "";
  std::string name = path.substr(folder);
  if (name.empty() || name.size() > kJournalNameMost || !whole_name_sound(name)) return "";
  return name;
}

namespace {

int read_all(platform::FileSystem& fs, platform::Handle h, std::vector<uint8_t>& out) {
  uint32_t size = 0;
  if (int rc = fs.size(h, size); rc != 0) return rc;
  out.resize(size);
  uint32_t got = 0;
  if (int rc = fs.read(h, 0, out.data(), size, got); rc != 0) return rc;
  // The read may deliver less than the size asked for; cutting to what came keeps the zeros of
  // resize() from passing as journal bytes.
  out.resize(got);
  return 0;
}

// The files a replay writes, opened once each.
class ReplayTargets {
 public:
  ReplayTargets(platform::FileSystem& fs, const std::string& data_path) : fs_(fs), data_path_(data_path) {}
  ~ReplayTargets() {
    for (auto& [ext, h] : handles_)
      if (h != platform::kNoHandle) fs_.close(h);
  }
  ReplayTargets(const ReplayTargets&) = delete;
  ReplayTargets& operator=(const ReplayTargets&) = delete;

  // The handle of a member file, or kNoHandle when it cannot be opened.
  platform::Handle handle(const std::string& extension, Recovery& done) {
    auto it = handles_.find(extension);
    if (it != handles_.end()) return it->second;
    platform::Handle h = platform::kNoHandle;
    std::string path = journal_target_path(data_path_, extension);
    if (fs_.open(path, platform::OpenMode::ReadWrite, h) != 0) {
      h = platform::kNoHandle;
      done.missing.push_back(extension);
    }
    // A failed open is remembered too, so later writes to that name are skipped without another
    // try and the name enters the missing list once.
    handles_[extension] = h;
    return h;
  }
  int flush_all() {
    for (auto& [ext, h] : handles_)
      if (h != platform::kNoHandle)
        if (int rc = fs_.flush(h); rc != 0) return rc;
    return 0;
  }

 private:
  platform::FileSystem& fs_;
  std::string data_path_;
  std::map<std::string, platform::Handle> handles_;
};

}  // namespace

int recover_journal(platform::FileSystem& fs, const std::string& data_path, Recovery* result) {
  Recovery local;
  Recovery& done = result ? *result : local;
  std::string path = journal_path(data_path);
  if (!fs.exists(path)) return 0;
  done.found = true;
  platform::Handle h = platform::kNoHandle;
  if (int rc = fs.open(path, platform::OpenMode::ReadWrite, h); rc != 0) return rc;
  std::vector<uint8_t> bytes;
  int rc = read_all(fs, h, bytes);
  fs.close(h);
  if (rc != 0) return rc;
  std::vector<std::vector<JournalWrite>> records = decode_journal(bytes);
  {
    // The inner block ends the life of targets, which closes its handles before the journal is
    // removed; an early return closes them as well.
    ReplayTargets targets(fs, data_path);
    for (const std::vector<JournalWrite>& record : records) {
      for (const JournalWrite& w : record) {
        platform::Handle t = targets.handle(w.extension, done);
        if (t == platform::kNoHandle) continue;
        rc = fs.write(t, w.offset, w.bytes.data(), static_cast<uint32_t>(w.bytes.size()));
        if (rc != 0) return rc;
      }
      ++done.records;
    }
    // The replayed bytes reach the disk before the journal that holds them
    // goes.
    if (rc = targets.flush_all(); rc != 0) return rc;
  }
  return fs.remove(path);
}

}  // namespace kestrel::files
