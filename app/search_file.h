// The search file beside the address book, "ADDRFIND.IDX": for each
// address the text a search looks in (its text fields, its note, and what
// the companion store keeps of it), folded as address_search.h folds, so
// that a search reads one file front to back instead of every record and
// store entry through the engine. It is derived: it is never the only copy
// of anything, it is rebuilt from the book whenever it may be out of date,
// and what it finds is only a list of candidates, each of which the caller
// checks against the address itself before taking it.
//
// What it promises: when it is current (its stamps are those of the files
// now), every address that holds a needle is among its candidates. The
// reverse need not hold: an address changed after its entry was written
// has its old entry too (entries are only ever added, until the next
// rebuild), and a deleted address keeps its entries; both only give
// candidates that the check turns away.
//
// Current means: the stamps in its header are those of ADDRESS.DAT and
// ADDRKEPT.DAT as they are open now. A stamp is what the data file header
// says of the file's last change (its change time and date, renewed by
// every ADD, PUT and DELETE and never the same twice in a row, and its
// record and deleted-slot counts). A program that changes the book adds
// the entries of the addresses it changed and then writes the new stamps,
// but only when the stamps were current before its change; anything else
// (a crash between the two, another program that changed the book, a tool
// that does not keep the file) leaves stamps that differ, and the next
// search rebuilds the file. A book whose data file is enciphered gets no
// search file (its text would lie in it in the clear).
//
// All numbers little-endian.
//
// Header (offset 0, 48 bytes)
//   OFFSET SIZE CONTENT
//   0      4    signature "KFND"
//   4      2    version, 1
//   6      2    0
//   8      16   stamp of ADDRESS.DAT: change time, change date, records,
//               deleted slots (each 4 bytes, as its header has them)
//   24     16   stamp of ADDRKEPT.DAT the same way; all 0 without a store
//   40     4    bytes of entries when the file was last built
//   44     4    0
// Entries from offset 48 to the end, in no particular order; one address
// may have several (its entries are read together)
//   OFFSET SIZE CONTENT
//   0      4    record number of the address in ADDRESS.DAT
//   4      4    length n of the text
//   8      n    the text: pieces, each folded (fold_cp437) with its
//               trailing blanks taken off and ended by a 0 byte, so that
//               no needle (which holds no 0) matches across two pieces
// A file shorter than its header, with another signature or version, or
// whose last entry runs past its end is not current.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/address_search.h"
#include "app/kept_store.h"
#include "platform/file_system.h"
#include "runtime/files/file_control.h"
#include "runtime/files/file_engine.h"

namespace kestrel::app {

constexpr const char* kSearchFileName = "ADDRFIND.IDX";

// What a data file header says of the file's last change.
struct FileStamp {
  uint32_t time = 0, date = 0, records = 0, deleted = 0;
  bool operator==(const FileStamp&) const = default;
};
struct SearchStamps {
  FileStamp book, store;
  bool operator==(const SearchStamps&) const = default;
};
FileStamp stamp_of(const files::OpenFile& f);
// The stamps of the address file and of the store (none when the store is
// null or not open).
SearchStamps search_stamps(const files::OpenFile& book, KeptStore* store);

// One address's text as the search file holds it.
class SearchText {
 public:
  void clear() { bytes_.clear(); }
  bool empty() const { return bytes_.empty(); }
  const std::string& bytes() const { return bytes_; }
  // A piece of code page 437 text.
  void add(const uint8_t* text, size_t length);
  // A piece of UTF-8 text, transliterated to code page 437 first.
  void add_utf8(const std::string& utf8);
  // What kept_entry_holds() looks in, from a kept text as encode_kept()
  // writes it: each property's value and each text given for a field.
  void add_kept(const std::string& kept_text);

 private:
  std::string bytes_;
};

// A text field of the address record: where it lies in the record buffer.
struct TextSpan {
  uint16_t offset = 0, length = 0;
};
// The record in `f`'s buffer: each text field, its memo as it is and as
// lines (memo_rows_to_lines()).
void add_record_text(SearchText& out, const files::OpenFile& f, const std::vector<TextSpan>& fields);

// Reads the file: whether it is current for `now`; when it is, the record
// numbers whose entries hold `needle` in `candidates` (ascending, each
// once). `entry_bytes` and `built_bytes` tell how much it has grown since
// it was built.
struct SearchScan {
  bool current = false;
  std::vector<uint32_t> candidates;
  uint32_t entry_bytes = 0, built_bytes = 0;
};
SearchScan scan_search_file(platform::FileSystem& fs, const std::string& path, const SearchStamps& now,
                            const SearchNeedle& needle);
// Whether a current file has grown so much since its build (old entries of
// changed addresses) that building it again is worth it.
bool search_file_worth_rebuilding(const SearchScan& scan);

// A new search file, written under a temporary name and renamed over the
// old one when finished; abandoned (the temporary removed) when destroyed
// unfinished.
class SearchFileWriter {
 public:
  SearchFileWriter(platform::FileSystem& fs, const std::string& path);
  ~SearchFileWriter();
  SearchFileWriter(const SearchFileWriter&) = delete;
  SearchFileWriter& operator=(const SearchFileWriter&) = delete;
  bool ok() const { return rc_ == 0; }
  void add(uint32_t record, const SearchText& text);
  // The header with `stamps`, the file flushed and renamed; false when any
  // write failed.
  bool finish(const SearchStamps& stamps);

 private:
  void write_pending();
  platform::FileSystem& fs_;
  std::string path_, temporary_;
  platform::Handle handle_ = platform::kNoHandle;
  std::string pending_;
  uint32_t at_ = 0;
  int rc_ = 0;
};

// Builds the file afresh from one pass over the address file (`file` on
// `e`, in file order, each record through add_record_text()) and one over
// the store (in file order), written under a temporary name and renamed
// over the old file through `fs`. The caller's module is the one `file`
// belongs to. False when it could not be written (no file is left half
// made) or the data file is enciphered.
bool build_search_file(files::FileEngine& e, values::OperandNumber file, const std::vector<TextSpan>& fields,
                       KeptStore* store, platform::FileSystem& fs, const std::string& path);

// After a program changed the addresses `changed` (records in
// ADDRESS.DAT), when the file's stamps were `before`: adds their entries
// (`text` gives each one's; an address that has none now, deleted, needs
// no entry) and writes the stamps `after`. A file whose stamps were not
// `before` is left as it is (it was out of date already, and stays so).
void note_search_change(platform::FileSystem& fs, const std::string& path, const SearchStamps& before,
                        const SearchStamps& after, const std::vector<uint32_t>& changed,
                        const std::function<void(uint32_t, SearchText&)>& text);

}  // namespace kestrel::app
