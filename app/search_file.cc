/*
 * Reads, builds and extends the search file. SearchText gathers an address's folded pieces, and
 * append_entry() puts record number and length before them. build_search_file() feeds such texts
 * to a SearchFileWriter, which replaces the old file only once the new one is complete, while
 * note_search_change() appends to the file in place. scan_search_file() trusts the entries only
 * when the header's stamps equal the caller's, so both writing paths put the header on disk after
 * the entries.
 */
#include "app/search_file.h"

#include <algorithm>
#include <cstring>

#include "app/memo_text.h"
#include "app/vcard.h"
#include "platform/posix_errors.h"
#include "platform/transliteration.h"
#include "runtime/files/file_statements.h"
#include "runtime/values/storage.h"

namespace kestrel::app {

namespace {

constexpr uint32_t kHeaderSize = 48;
constexpr uint16_t kVersion = 1;
constexpr uint32_t kEntryHead = 8;  // record number, length
constexpr uint32_t kReadChunk = 256 * 1024;

void put_stamp(uint8_t* at, const FileStamp& s) {
  values::put_u32(at, s.time);
  values::put_u32(at + 4, s.date);
  values::put_u32(at + 8, s.records);
  values::put_u32(at + 12, s.deleted);
}

FileStamp get_stamp(const uint8_t* at) {
  return {values::get_u32(at), values::get_u32(at + 4), values::get_u32(at + 8), values::get_u32(at + 12)};
}

void encode_header(uint8_t* h, const SearchStamps& s, uint32_t built_bytes) {
  // Clearing first leaves the two unused places, at 6 and 44, zero in each header written.
  std::memset(h, 0, kHeaderSize);
  std::memcpy(h, "KFND", 4);
  values::put_u16(h + 4, kVersion);
  put_stamp(h + 8, s.book);
  put_stamp(h + 24, s.store);
  values::put_u32(h + 40, built_bytes);
}

// The header's stamps and build size; false when it is not a search file.
bool decode_header(const uint8_t* h, SearchStamps& s, uint32_t& built_bytes) {
  if (std::memcmp(h, "KFND", 4) != 0 || values::get_u16(h + 4) != kVersion) return false;
  s.book = get_stamp(h + 8);
  s.store = get_stamp(h + 24);
  built_bytes = values::get_u32(h + 40);
  return true;
}

void append_entry(std::string& out, uint32_t n, const SearchText& text) {
  uint8_t head[kEntryHead];
  values::put_u32(head, n);
  values::put_u32(head + 4, static_cast<uint32_t>(text.bytes().size()));
  out.append(reinterpret_cast<const char*>(head), kEntryHead);
  out += text.bytes();
}

// Offsets are 32 bits: a file that would grow past them is as good as a
// full disk (the search then reads the records one by one).
int write_all(platform::FileSystem& fs, platform::Handle h, uint32_t& at, const std::string& bytes) {
  if (bytes.empty()) return 0;
  // The sum is taken in 64 bits, since in 32 it would wrap round to a small offset and pass the
  // test.
  if (uint64_t{at} + bytes.size() > 0xFFFFFFFFu) return platform::kDiskFull;
  int rc = fs.write(h, at, bytes.data(), static_cast<uint32_t>(bytes.size()));
  // The offset moves on even when the write failed, so callers must look at the result before
  // using it.
  at += static_cast<uint32_t>(bytes.size());
  return rc;
}

}  // namespace

FileStamp stamp_of(const files::OpenFile& f) { return {f.change_time, f.change_date, f.records, f.deleted}; }

SearchStamps search_stamps(const files::OpenFile& book, KeptStore* store) {
  SearchStamps s;
  s.book = stamp_of(book);
  // Without an open store its stamp stays all zero, so a store that appears later makes the stamps
  // differ and the file out of date.
  if (store != nullptr && store->exists() && store->open_file() != nullptr) s.store = stamp_of(*store->open_file());
  return s;
}

void SearchText::add(const uint8_t* text, size_t length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  // A blank piece leaves no trace, not even its 0 byte, so empty() tells that an address has
  // nothing to search. A field "AB  " adds three bytes: two characters and the 0.
  if (length == 0) return;
  const size_t at = bytes_.size();
  bytes_.resize(at + length + 1);
  for (size_t i = 0; i < length; ++i) bytes_[at + i] = static_cast<char>(fold_cp437(text[i]));
  bytes_[at + length] = '\0';
}

void SearchText::add_utf8(const std::string& utf8) {
  std::string cp437 = platform::to_cp437_text(utf8).bytes;
  add(reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size());
}

// Takes the kept text line by line. A "PROP:" line gives its parsed value, an "ORIGINAL:" line
// what follows its first semicolon; lines of another kind, or that do not parse, add nothing.
void SearchText::add_kept(const std::string& kept_text) {
  for (size_t at = 0; at < kept_text.size();) {
    size_t end = kept_text.find('\n', at);
    if (end == std::string::npos) end = kept_text.size();
    std::string_view line(kept_text.data() + at, end - at);
    at = end + 1;
    if (line.substr(0, 5) == "PROP:") {
      KeptProperty p;
      if (parse_kept_line(std::string(line.substr(5)), p)) add_utf8(vcard_unescape(p.value));
    } else if (line.substr(0, 9) == "ORIGINAL:") {
      size_t semi = line.find(';');
      if (semi != std::string_view::npos) add_utf8(vcard_unescape(std::string(line.substr(semi + 1))));
    }
  }
}

void add_record_text(SearchText& out, const files::OpenFile& f, const std::vector<TextSpan>& fields) {
  for (const TextSpan& s : fields) out.add(f.record + s.offset, s.length);
  const files::MemoState& memo = f.memo;
  if (memo.buffer == nullptr || memo.length == 0) return;
  const uint8_t* b = memo.buffer;
  size_t used = memo.length;
  while (used > 0 && b[used - 1] == ' ') --used;
  if (used == 0) return;
  // `used` only tells a blank memo from a filled one; add() takes the trailing blanks off itself.
  out.add(b, memo.length);
  std::string lines = memo_rows_to_lines(std::string(reinterpret_cast<const char*>(b), memo.length));
  out.add(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
}

SearchScan scan_search_file(platform::FileSystem& fs, const std::string& path, const SearchStamps& now,
                            const SearchNeedle& needle) {
  SearchScan scan;
  platform::Handle h = platform::kNoHandle;
  if (fs.open(path, platform::OpenMode::ReadOnly, h) != 0) return scan;
  uint32_t size = 0, got = 0;
  uint8_t header[kHeaderSize];
  SearchStamps stamps;
  // The tests run in this order because each needs the one before: the header is decoded only
  // after all 48 bytes were read, and the stamps are compared only once decoded.
  bool ok = fs.size(h, size) == 0 && size >= kHeaderSize && fs.read(h, 0, header, kHeaderSize, got) == 0 &&
            got == kHeaderSize && decode_header(header, stamps, scan.built_bytes) && stamps == now;
  // Whole entries of each chunk read; the part of one that runs past the
  // chunk goes to the front of the next (which grows for an entry longer
  // than a chunk, a card's photo).
  std::vector<uint8_t> chunk;
  uint32_t at = kHeaderSize;
  size_t kept = 0;
  uint32_t last = 0;
  bool any = false;
  while (ok && at < size) {
    uint32_t want = std::min(kReadChunk, size - at);
    chunk.resize(kept + want);
    if (fs.read(h, at, chunk.data() + kept, want, got) != 0 || got != want) {
      ok = false;
      break;
    }
    at += want;
    const size_t have = kept + want;
    size_t p = 0;
    while (p + kEntryHead <= have) {
      const uint32_t n = values::get_u32(&chunk[p]);
      const size_t length = values::get_u32(&chunk[p + 4]);
      // An entry that is not whole waits for the next read. With 262144 bytes in hand and a
      // 300-byte text whose head is at 262000, the entry needs 308 bytes and 144 are there; these
      // move to the front and the next chunk is read in behind them.
      if (p + kEntryHead + length > have) break;
      // Skipping a repeat of the last number only keeps the list short; repeats further apart are
      // taken out by the sort and unique below.
      if (needle.found_in_folded(&chunk[p + kEntryHead], length) && (!any || n != last)) {
        scan.candidates.push_back(n);
        last = n;
        any = true;
      }
      p += kEntryHead + length;
    }
    kept = have - p;
    std::memmove(chunk.data(), chunk.data() + p, kept);
  }
  fs.close(h);
  // Bytes left over mean the last entry runs past the end of the file. The candidates found so far
  // are dropped too, as a partial list could miss an address.
  if (!ok || kept != 0) return SearchScan{};
  std::sort(scan.candidates.begin(), scan.candidates.end());
  scan.candidates.erase(std::unique(scan.candidates.begin(), scan.candidates.end()), scan.candidates.end());
  scan.entry_bytes = size - kHeaderSize;
  scan.current = true;
  return scan;
}

bool search_file_worth_rebuilding(const SearchScan& scan) {
  // A file built with 1,000,000 bytes of entries is rebuilt once it holds more than 3,048,576. The
  // fixed megabyte keeps a small book from being rebuilt after a few changes, and the 64-bit
  // product cannot overflow.
  return scan.current && scan.entry_bytes > 2 * uint64_t{scan.built_bytes} + (1u << 20);
}

SearchFileWriter::SearchFileWriter(platform::FileSystem& fs, const std::string& path)
    : fs_(fs), path_(path), temporary_(path + ".NEW"), at_(kHeaderSize) {
  rc_ = fs_.create(temporary_, handle_);
}

SearchFileWriter::~SearchFileWriter() {
  if (handle_ == platform::kNoHandle) return;
  fs_.close(handle_);
  fs_.remove(temporary_);
}

void SearchFileWriter::write_pending() {
  // The first error stays in rc_ and stops all later writes, so callers need to check only ok() or
  // finish().
  if (rc_ == 0) rc_ = write_all(fs_, handle_, at_, pending_);
  pending_.clear();
}

void SearchFileWriter::add(uint32_t record, const SearchText& text) {
  if (rc_ != 0 || text.empty()) return;
  append_entry(pending_, record, text);
  // Entries are gathered to about one chunk, so that a build makes few large writes.
  if (pending_.size() >= kReadChunk) write_pending();
}

bool SearchFileWriter::finish(const SearchStamps& stamps) {
  write_pending();
  uint8_t header[kHeaderSize];
  // at_ has moved past every entry by now, so less the header it is the size that later growth is
  // measured against.
  encode_header(header, stamps, at_ - kHeaderSize);
  if (rc_ == 0) rc_ = fs_.write(handle_, 0, header, kHeaderSize);
  if (rc_ == 0) rc_ = fs_.flush(handle_);
  // The handle is still set here, so the destructor closes and removes the temporary file.
  if (rc_ != 0) return false;
  fs_.close(handle_);
  // From here the destructor must do nothing: the file is closed, and its temporary name is about
  // to go.
  handle_ = platform::kNoHandle;
  rc_ = fs_.rename(temporary_, path_);
  if (rc_ != 0) fs_.remove(temporary_);
  return rc_ == 0;
}

bool build_search_file(files::FileEngine& e, values::OperandNumber file, const std::vector<TextSpan>& fields,
                       KeptStore* store, platform::FileSystem& fs, const std::string& path) {
  values::Machine& m = e.machine();
  files::OpenFile& f = e.file(file, "ERROR IN OPEN");
  if (f.encrypted()) return false;
  SearchFileWriter out(fs, path);
  SearchText text;
  const int saved_error = m.error_code;
  files::SET(e, file);
  while (out.ok()) {
    files::NEXT(e, file);
    if (m.error_code != 0) break;
    text.clear();
    add_record_text(text, f, fields);
    out.add(static_cast<uint32_t>(files::POINTER(e, file)), text);
  }
  // The pass ends by way of error_code, so the caller's value is put back before the store is
  // read.
  m.error_code = saved_error;
  if (store != nullptr && store->exists()) {
    // An address with kept text gets a second entry here, under the same record number; the scan
    // merges the two.
    store->for_each_text([&](uint32_t address, const std::string& kept) {
      text.clear();
      text.add_kept(kept);
      out.add(address, text);
    });
  }
  return out.finish(search_stamps(f, store));
}

void note_search_change(platform::FileSystem& fs, const std::string& path, const SearchStamps& before,
                        const SearchStamps& after, const std::vector<uint32_t>& changed,
                        const std::function<void(uint32_t, SearchText&)>& text) {
  // Without a search file nothing is started here; the next search builds it whole.
  if (!fs.exists(path)) return;
  platform::Handle h = platform::kNoHandle;
  if (fs.open(path, platform::OpenMode::ReadWrite, h) != 0) return;
  uint32_t size = 0, got = 0, built = 0;
  uint8_t header[kHeaderSize];
  SearchStamps stamps;
  if (fs.size(h, size) == 0 && size >= kHeaderSize && fs.read(h, 0, header, kHeaderSize, got) == 0 &&
      got == kHeaderSize && decode_header(header, stamps, built) && stamps == before) {
    std::string entries;
    SearchText t;
    for (uint32_t n : changed) {
      t.clear();
      text(n, t);
      if (!t.empty()) append_entry(entries, n, t);
    }
    // The entries first, the stamps after them: a file cut short between
    // the two keeps its old stamps, and so is rebuilt.
    uint32_t at = size;
    // With no entries to add this succeeds without writing, so a deletion still gets its new
    // stamps.
    if (write_all(fs, h, at, entries) == 0) {
      // The build size is carried over unchanged, so that appended entries count as growth.
      encode_header(header, after, built);
      fs.write(h, 0, header, kHeaderSize);
    }
  }
  fs.close(h);
}

}  // namespace kestrel::app
