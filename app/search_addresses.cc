/*
 * Ties the open address book to the search file code: the functions here reach the address file
 * through the book and hand on its path, stamps and text spans. A committed change goes through
 * note_address_search(), which adds to the search file. A search goes through
 * address_search_candidates(), which scans that file and builds it first when needed. Both leave
 * an enciphered book alone and put error_code back after work that may change it.
 */
#include "app/search_addresses.h"

#include "runtime/values/resolve.h"

namespace kestrel::app {

namespace {

files::OpenFile& address_file(AddressBook& book) { return book.files.file(book.declared.address.file, "ERROR IN OPEN"); }

}  // namespace

std::vector<TextSpan> address_text_spans(AddressBook& book) {
  values::Machine& m = book.files.machine();
  const files::OpenFile& f = address_file(book);
  std::vector<TextSpan> spans;
  for (const auto& [name, op] : book.declared.address.fields) {
    values::OperandDesc d = values::resolve(m, op, values::Access::Read);
    if (!values::is_text_kind(d.kind)) continue;
    // The offset is counted from the start of the record buffer, so one list of spans serves every
    // record read into it.
    spans.push_back({static_cast<uint16_t>(d.storage - f.record), d.length});
  }
  return spans;
}

std::string search_file_path(AddressBook& book) {
  const std::string& data = address_file(book).path;
  size_t slash = data.find_last_of("/\\");
  // The separator is kept: "BOOK/ADDRESS.DAT" gives "BOOK/" and the search file's name; a path
  // without one gives the bare name.
  return (slash == std::string::npos ? std::string() : data.substr(0, slash + 1)) + kSearchFileName;
}

SearchStamps address_search_stamps(AddressBook& book) { return search_stamps(address_file(book), book.kept.get()); }

void note_address_search(AddressBook& book, const SearchStamps& before, uint32_t address, bool deleted) {
  values::Machine& m = book.files.machine();
  files::OpenFile& f = address_file(book);
  if (f.encrypted()) return;
  const std::vector<TextSpan> spans = address_text_spans(book);
  KeptStore* store = book.kept.get();
  std::vector<uint32_t> changed;
  // A deleted address adds no entry, yet the call below still renews the stamps, so the file stays
  // current.
  if (!deleted) changed.push_back(address);
  const int error = m.error_code;
  note_search_change(m.platform.files, search_file_path(book), before, address_search_stamps(book), changed,
                     [&](uint32_t n, SearchText& text) {
                       add_record_text(text, f, spans);
                       if (store != nullptr && store->exists()) text.add_kept(store->kept_text(n));
                     });
  m.error_code = error;
}

bool address_search_candidates(AddressBook& book, const SearchNeedle& needle, std::vector<uint32_t>& candidates) {
  values::Machine& m = book.files.machine();
  files::OpenFile& f = address_file(book);
  if (f.encrypted()) return false;
  const std::string path = search_file_path(book);
  SearchScan scan = scan_search_file(m.platform.files, path, address_search_stamps(book), needle);
  if (!scan.current || search_file_worth_rebuilding(scan)) {
    const int error = m.error_code;
    const bool built = build_search_file(book.files, book.declared.address.file, address_text_spans(book),
                                         book.kept.get(), m.platform.files, path);
    m.error_code = error;
    if (!built) return false;
    // The first scan describes the old file, so the new one is scanned before any candidates are
    // handed out.
    scan = scan_search_file(m.platform.files, path, address_search_stamps(book), needle);
    if (!scan.current) return false;
  }
  candidates = std::move(scan.candidates);
  return true;
}

}  // namespace kestrel::app
