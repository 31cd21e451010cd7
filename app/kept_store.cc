/*
 * Keeps a companion entry for an address record in a data file of its own, as text cut into
 * memo-sized pieces. encode_kept() and decode_kept() turn a KeptEntry into lines and back;
 * add_pieces() writes the pieces numbered from 1, and read_text() joins them again through a key.
 * Address 0 marks a sync record, what stays of a synced entry whose address was deleted. The
 * methods share one record buffer and one file position: key fields are filled in before a SET,
 * and a NEXT overwrites them. After open() has succeeded the reads and writes take effect; before
 * that they answer empty or do nothing.
 */
#include "app/kept_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_form.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"
#include "runtime/values/module_scope.h"
#include "runtime/values/resolve.h"

namespace kestrel::app {

namespace {

// "FILE NOT FOUND (2)": the system's text of an error code.
std::string error_words(int code) {
  // A code without a text of its own still shows its number, as "ERROR (n)".
  std::string text = values::error_text(code);
  if (text.empty() || text == "UNKNOWN ERROR") text = "ERROR";
  return text + " (" + std::to_string(code) + ")";
}

std::string escaped(const std::string& v) { return vcard_escape(v); }

// "name;value" split at the first unescaped semicolon, the value unescaped.
bool named_value(const std::string& v, std::string& name, std::string& value) {
  // The field name is written unescaped and the value escaped, so the first semicolon is taken as
  // the separator. "ADD:FULL_NAME;Ann" gives the name "ADD:FULL_NAME" and the value "Ann".
  size_t semi = v.find(';');
  if (semi == std::string::npos) return false;
  name = v.substr(0, semi);
  value = vcard_unescape(v.substr(semi + 1));
  return true;
}

}  // namespace

// Both keys have to allow duplicates: the first pieces of all sync records share address 0 and
// piece 1, and two long UIDs can agree in the 80 characters the field holds. PIECE as second key
// part brings the pieces of an address back in order. LENGTH counts the memo bytes in use, because
// the rest of the memo is filled with blanks that could not be told from text.
files::FileDeclaration declare_kept_store(values::DeclarationBuilder& b) {
  return files::declare_file(b, kKeptStoreName, "KPT")
      .attributes(files::kCreate | files::kReclaim | files::kMemo)
      .record_label("RECORD")
      .memo_label("KEPT")
      .int32("KPT:ADDRESS")
      .int32("KPT:PIECE")
      .text("KPT:UID", 80)
      .text("KPT:HREF", 120)
      .text("KPT:ETAG", 80)
      .text("KPT:HASH", 16)
      .text("KPT:TOKEN", 80)
      .int32("KPT:LENGTH")
      .memo("KPT:KEPT", kKeptPiece)
      .key("KPT:ADDR_KEY", files::kKeyDuplicates, {"KPT:ADDRESS", "KPT:PIECE"})
      .key("KPT:UID_KEY", files::kKeyDuplicates, {"KPT:UID", "KPT:PIECE"})
      .done();
}

// One line per item, ended by a newline, which is why values are escaped first. The order matters
// to readers that want the head only: they stop at the first PROP line, so anything they need has
// to be written before the properties.
std::string encode_kept(const KeptEntry& e) {
  std::string out = "UID:" + escaped(e.uid) + "\nSOURCE:";
  for (size_t i = 0; i < kCardParts; ++i) out += (i ? "," : "") + std::to_string(e.source[i]);
  out += '\n';
  // A field stored blank needs no line: a field without one was blank.
  for (const auto& [f, v] : e.stored)
    if (!v.empty()) out += "STORED:" + f + ";" + escaped(v) + "\n";
  // Unlike a stored value, an empty original is written too: that a field has an original at all
  // is information that a missing line would lose.
  for (const auto& [f, v] : e.original) out += "ORIGINAL:" + f + ";" + escaped(v) + "\n";
  for (const std::string& a : e.added) out += "ADDED:" + escaped(a) + "\n";
  for (const KeptProperty& p : e.properties) out += "PROP:" + kept_line(p) + "\n";
  return out;
}

bool parse_kept_line(const std::string& line, KeptProperty& p) { return parse_property(line, p); }

// Lists are appended to and maps added to, so `e` should come in without old contents. Lines
// without a colon and lines of unknown name are passed over. The result is false when no UID line
// was found. With `head_only` the properties stay out.
bool decode_kept(const std::string& text, KeptEntry& e, bool head_only) {
  bool have_uid = false;
  // The line's name is looked at in place; its value is copied into one
  // string whose room every line reuses.
  std::string value, f, v;
  const std::string_view all(text);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = all.substr(at, end - at);
    // Steps over the newline; after a last line without one, `at` lands past the size and the loop
    // ends.
    at = end + 1;
    // The first colon ends the line's name, though field names hold colons too:
    // "STORED:ADD:LAST_NAME;Lee" gives "STORED" and "ADD:LAST_NAME;Lee".
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    value.assign(line.substr(colon + 1));
    if (name == "UID") {
      e.uid = vcard_unescape(value);
      have_uid = true;
    } else if (name == "SOURCE") {
      std::vector<std::string> parts = vcard_split(value, ',');
      // Bounded on both sides: a shorter list leaves the remaining parts as they were, and surplus
      // numbers are ignored.
      for (size_t i = 0; i < kCardParts && i < parts.size(); ++i) e.source[i] = std::atoi(parts[i].c_str());
    } else if (name == "STORED" && named_value(value, f, v)) {
      e.stored[f] = v;
    } else if (name == "ORIGINAL" && named_value(value, f, v)) {
      e.original[f] = v;
    } else if (name == "ADDED") {
      e.added.push_back(vcard_unescape(value));
    } else if (name == "PROP") {
      // Leaves the whole loop, not just this line, which relies on encode_kept() writing the
      // properties last.
      if (head_only) break;
      KeptProperty p;
      if (parse_property(value, p)) e.properties.push_back(std::move(p));
    }
  }
  return have_uid;
}

// One matching name is enough, so an address whose full name was edited but whose last name stayed
// still owns its entry. An entry with no stored values has nothing to compare and counts as
// belonging.
bool kept_entry_belongs(const KeptEntry& e, const std::string& full_name, const std::string& last_name) {
  auto stored = [&](const char* f) {
    auto it = e.stored.find(f);
    // encode_kept() leaves out blank values, so a missing field reads as blank and equals a blank
    // name.
    return it == e.stored.end() ? std::string() : it->second;
  };
  if (e.stored.empty()) return true;
  return stored("ADD:FULL_NAME") == full_name || stored("ADD:LAST_NAME") == last_name;
}

UidSource::UidSource() {
  std::random_device device;
  // Eight draws fill the seed sequence, since a single one would limit the generator to as many
  // starting states as one draw has values.
  std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
  bits_.seed(seed);
}

// Takes 128 random bits, overwrites six of them with the version and variant marks, and writes 32
// hex digits and 4 hyphens: 36 characters, well within the 80 of KPT:UID.
std::string UidSource::next() {
  uint8_t b[16];
  uint64_t high = bits_(), low = bits_();
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<uint8_t>(high >> (8 * i));
    b[8 + i] = static_cast<uint8_t>(low >> (8 * i));
  }
  // Only the high half of the byte is replaced: 0xAB becomes 0x4B. In the variant byte the top two
  // bits are replaced, so 0xFF becomes 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

const KeptStore::Field& KeptStore::field(const char* name) const {
  auto it = fields_.find(name);
  if (it == fields_.end()) raise(machine_, std::string(kKeptStoreName) + " has no field " + name, values::kFileDoesNotMatch);
  return it->second;
}

uint8_t* KeptStore::at(const char* name) { return file_->record + field(name).offset; }

void KeptStore::put_int(const char* name, uint32_t v) { values::put_u32(at(name), v); }
uint32_t KeptStore::get_int(const char* name) { return values::get_u32(at(name)); }

// Pads with blanks and cuts what does not fit. A UID of 90 characters keeps 80 here and is whole
// only in the kept text; HREF, ETAG, HASH and TOKEN are stored nowhere else, so their field
// lengths are their limits.
void KeptStore::put_text(const char* name, const std::string& v) {
  const Field& f = field(name);
  uint8_t* p = file_->record + f.offset;
  size_t n = std::min<size_t>(f.length, v.size());
  std::memcpy(p, v.data(), n);
  std::memset(p + n, ' ', f.length - n);
}

std::string KeptStore::get_text(const char* name) {
  const Field& f = field(name);
  std::string v(reinterpret_cast<const char*>(file_->record + f.offset), f.length);
  // For a field of blanks only, find_last_not_of() gives npos, and npos + 1 wraps to 0: the result
  // is empty.
  v.resize(v.find_last_not_of(' ') + 1);
  return v;
}

// Visits the records in the order of `key`, or in the file's own order without one. `visit` must
// not move the file position, so callers gather addresses here and read the entries afterwards.
// The error code that ended the pass is left for the caller to clear.
void KeptStore::walk(values::OperandNumber key, const std::function<void()>& visit) {
  if (key == values::kNoOperand) {
    files::SET(engine_, decl_.file);
  } else {
    files::SET(engine_, key);
  }
  while (true) {
    files::NEXT(engine_, decl_.file);
    if (machine_.error_code != 0) break;
    visit();
  }
}

void KeptStore::check() {
  int rc = machine_.error_code;
  if (rc != 0) raise(machine_, file_->path, rc);
}

// Remembers the module current at this moment, and the methods that take a turn enter it again, so
// the store has to be constructed while its own module is current.
KeptStore::KeptStore(files::FileEngine& engine, const files::FileDeclaration& decl, bool read_only)
    : engine_(engine), machine_(engine.machine()), module_(engine.machine().current.module), decl_(decl), read_only_(read_only) {
  file_ = &engine_.file(decl_.file, "ERROR IN OPEN");
  for (const auto& [name, op] : decl_.fields) {
    values::OperandDesc d = values::resolve(machine_, op, values::Access::Read);
    // Offsets are taken once from where the operands lie in the record buffer, so later access by
    // name needs no resolving.
    fields_[name] = Field{static_cast<uint16_t>(d.storage - file_->record), d.length};
  }
}

KeptStore::~KeptStore() {
  try {
    close();
  } catch (...) {
    // Closing after a fatal error: the files go with the engine.
  }
}

// An empty result means no error, not that the store is open: a missing file under `read_only_`
// gives an empty text while open_ stays false, and reads then find nothing.
std::string KeptStore::open() {
  values::ModuleScope scope(machine_, module_);
  files::FileEngine& e = engine_;
  values::OperandNumber file = decl_.file;
  if (!machine_.platform.files.exists(machine_.platform.files.full_path(kKeptStoreName))) {
    if (read_only_) return "";
    files::CREATE(e, file);
    if (int rc = machine_.error_code; rc != 0) return error_words(rc);
    open_ = true;
    return "";
  }
  files::OPEN(e, file);
  int rc = machine_.error_code;
  // Keys that do not match the data are rebuilt from the records, which needs writing. A read-only
  // store reports the error instead.
  if (rc == values::kKeyFileMustBeRebuilt && !read_only_) {
    files::BUILD(e, file);
    rc = machine_.error_code;
  }
  if (rc == values::kFileOpenedReadOnly && read_only_) rc = 0;
  if (rc != 0) return error_words(rc);
  open_ = true;
  return "";
}

// The caller has filled in the key's fields with piece 0, so SET stands before piece 1. `same` is
// asked after each NEXT whether the record still belongs to the entry.
bool KeptStore::read_text(values::OperandNumber key, KeptEntry& head, std::string& text, bool head_only,
                          const std::function<bool()>& same) {
  files::SET(engine_, key, key);
  bool found = false;
  while (true) {
    files::NEXT(engine_, decl_.file);
    if (machine_.error_code != 0 || !same()) break;
    uint32_t length = std::min<uint32_t>(get_int("KPT:LENGTH"), kKeptPiece);
    if (!found) {
      // Starts from a blank entry, so a caller may reuse one object for many reads. The sync
      // fields are taken from the first piece because add_pieces() leaves them blank in the
      // others.
      head = KeptEntry{};
      head.address = get_int("KPT:ADDRESS");
      head.href = get_text("KPT:HREF");
      head.etag = get_text("KPT:ETAG");
      head.hash = get_text("KPT:HASH");
      head.token = get_text("KPT:TOKEN");
      found = true;
    }
    text.append(reinterpret_cast<const char*>(file_->memo.buffer), length);
    // Only the last piece is short of the memo's length: nothing follows it
    // (no need to read the next record to see that it is another's).
    if (length < kKeptPiece) break;
    // Searching the joined text finds the marker even when it is split between two pieces.
    if (head_only && text.find("\nPROP:") != std::string::npos) break;
  }
  // Running out of records ends the loop with an error code, which is an ordinary end here.
  machine_.error_code = 0;
  return found;
}

bool KeptStore::read_at_key(values::OperandNumber key, KeptEntry& out, bool head_only,
                            const std::function<bool()>& same) {
  std::string text;
  bool found = read_text(key, out, text, head_only, same);
  if (found) decode_kept(text, out, head_only);
  return found;
}

std::string KeptStore::kept_text(uint32_t address) {
  values::ModuleScope scope(machine_, module_);
  if (!open_) return "";
  put_int("KPT:ADDRESS", address);
  put_int("KPT:PIECE", 0);
  KeptEntry head;
  std::string text;
  read_text(decl_.keys[0], head, text, false, [&] { return get_int("KPT:ADDRESS") == address; });
  return text;
}

bool KeptStore::find(uint32_t address, KeptEntry& out, bool head_only) {
  values::ModuleScope scope(machine_, module_);
  if (!open_) return false;
  put_int("KPT:ADDRESS", address);
  put_int("KPT:PIECE", 0);
  return read_at_key(decl_.keys[0], out, head_only,
                     [&] { return get_int("KPT:ADDRESS") == address; });
}

// The entry found may be a sync record, with address 0. `out` is to be used only after true, since
// a candidate whose whole UID differs has already been read into it.
bool KeptStore::find_uid(const std::string& uid, KeptEntry& out, bool head_only) {
  values::ModuleScope scope(machine_, module_);
  if (!open_) return false;
  std::string key_part = uid.substr(0, field("KPT:UID").length);
  // Two UIDs that share their first 80 characters are told apart by the
  // whole UID in the kept text; the pieces of one entry share its address.
  files::FileEngine& e = engine_;
  values::OperandNumber key = decl_.keys[1];
  // Most UIDs asked for (each card of an import) are held by none: one
  // lookup of the key says so without reading a record.
  put_text("KPT:UID", key_part);
  // Every entry has a piece 1, so a miss on this exact key rules out all pieces.
  put_int("KPT:PIECE", 1);
  files::GET(e, decl_.file, key);
  if (machine_.error_code != 0) {
    machine_.error_code = 0;
    return false;
  }
  put_text("KPT:UID", key_part);
  put_int("KPT:PIECE", 0);
  files::SET(e, key, key);
  std::vector<uint32_t> addresses;
  while (true) {
    files::NEXT(e, decl_.file);
    if (machine_.error_code != 0 || get_text("KPT:UID") != key_part) break;
    if (get_int("KPT:PIECE") == 1) addresses.push_back(get_int("KPT:ADDRESS"));
  }
  machine_.error_code = 0;
  for (uint32_t a : addresses) {
    put_text("KPT:UID", key_part);
    put_int("KPT:PIECE", 0);
    // Read through the UID key and not by address, because address 0 is shared by all sync
    // records.
    bool found = read_at_key(key, out, head_only, [&] {
      return get_text("KPT:UID") == key_part && get_int("KPT:ADDRESS") == a;
    });
    if (found && out.uid == uid) return true;
  }
  return false;
}

// Deletes from the key position in the record buffer onward until `same` refuses a record or none
// is left. The caller fills in the key's fields first.
void KeptStore::erase_matching(values::OperandNumber key, const std::function<bool()>& same) {
  files::FileEngine& e = engine_;
  values::OperandNumber file = decl_.file;
  // NEXT overwrites the buffer that SET takes its key from, so the wanted key is kept aside and
  // put back before each round.
  std::vector<uint8_t> wanted(file_->record, file_->record + file_->record_buffer_length);
  while (true) {
    std::memcpy(file_->record, wanted.data(), wanted.size());
    files::SET(e, key, key);
    files::NEXT(e, file);
    if (machine_.error_code != 0 || !same()) break;
    files::DELETE(e, file);
    check();
  }
  machine_.error_code = 0;
}

void KeptStore::add_pieces(const KeptEntry& entry) {
  std::string text = encode_kept(entry);
  files::OpenFile& f = *file_;
  uint32_t piece = 1;
  // A text of exactly two full pieces makes two records and no empty third one; read_text() then
  // finds its end by the next record instead of a short piece.
  for (size_t at = 0; at == 0 || at < text.size(); at += kKeptPiece, ++piece) {
    std::memset(f.record, 0, f.record_buffer_length);
    put_int("KPT:ADDRESS", entry.address);
    put_int("KPT:PIECE", piece);
    put_text("KPT:UID", entry.uid);
    put_text("KPT:HREF", piece == 1 ? entry.href : "");
    put_text("KPT:ETAG", piece == 1 ? entry.etag : "");
    put_text("KPT:HASH", piece == 1 ? entry.hash : "");
    put_text("KPT:TOKEN", piece == 1 ? entry.token : "");
    size_t n = std::min<size_t>(kKeptPiece, text.size() - at);
    put_int("KPT:LENGTH", static_cast<uint32_t>(n));
    std::memcpy(f.memo.buffer, text.data() + at, n);
    std::memset(f.memo.buffer + n, ' ', f.memo.length - n);
    files::ADD(engine_, decl_.file);
    check();
    if (text.empty()) break;
  }
}

// Replaces the entry of this address. The address must not be 0: the first erase would then take
// all sync records with it. put_sync_record() is the way to write those.
void KeptStore::put(const KeptEntry& e) {
  values::ModuleScope scope(machine_, module_);
  if (!open_ || read_only_) return;
  // A bulk load starts on an empty store, so there is nothing to give way; its caller must bring
  // each address once.
  if (!bulk_) {
    uint32_t address = e.address;
    put_int("KPT:ADDRESS", address);
    put_int("KPT:PIECE", 0);
    erase_matching(decl_.keys[0], [&] { return get_int("KPT:ADDRESS") == address; });
    // The sync record of the same UID, left by a delete, gives way.
    std::string key_part = e.uid.substr(0, field("KPT:UID").length);
    put_text("KPT:UID", key_part);
    put_int("KPT:PIECE", 0);
    erase_matching(decl_.keys[1], [&] {
      return get_text("KPT:UID") == key_part && get_int("KPT:ADDRESS") == 0;
    });
  }
  add_pieces(e);
}

// Adds without looking for an older entry, so the caller must know that neither the address nor
// the UID is held yet.
void KeptStore::put_new(const KeptEntry& e) {
  values::ModuleScope scope(machine_, module_);
  if (!open_ || read_only_) return;
  add_pieces(e);
}

void KeptStore::remove(uint32_t address) {
  values::ModuleScope scope(machine_, module_);
  if (!open_ || read_only_ || address == 0) return;
  KeptEntry e;
  // The head is enough, as only the UID and the sync fields live on. The read has changed the
  // record buffer, so the key is filled in again below.
  if (!find(address, e, true)) return;
  put_int("KPT:ADDRESS", address);
  put_int("KPT:PIECE", 0);
  erase_matching(decl_.keys[0], [&] { return get_int("KPT:ADDRESS") == address; });
  // Without an HREF the entry was not synced, and no trace of it is kept.
  if (e.href.empty()) return;
  KeptEntry sync;
  sync.uid = e.uid;
  sync.href = e.href;
  sync.etag = e.etag;
  sync.hash = e.hash;
  sync.token = e.token;
  add_pieces(sync);
}

void KeptStore::for_each(const std::function<void(const KeptEntry&)>& visit, bool head_only) {
  values::ModuleScope scope(machine_, module_);
  if (!open_) return;
  std::vector<uint32_t> addresses;
  walk(decl_.keys[0], [&] {
    if (get_int("KPT:PIECE") == 1) addresses.push_back(get_int("KPT:ADDRESS"));
  });
  machine_.error_code = 0;
  // The key order puts equal addresses side by side, which unique() needs to drop repeats.
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  KeptEntry e;
  for (uint32_t a : addresses) {
    if (a == 0) {
      // Sync records: each one on its own.
      continue;
    }
    if (find(a, e, head_only)) visit(e);
  }
}

// Reads in file order, sparing a key lookup for each entry that fits in one piece. `visit` is
// called in the middle of the pass and must not use the store, which would move the position.
// Entries of several pieces come last, so the order is not that of the addresses.
void KeptStore::for_each_text(const std::function<void(uint32_t address, const std::string& text)>& visit) {
  values::ModuleScope scope(machine_, module_);
  if (!open_) return;
  // An entry of one piece is whole where it lies; one whose first piece is
  // full may have more, read by its key after the pass.
  std::vector<uint32_t> longer;
  std::string text;
  walk(values::kNoOperand, [&] {
    const uint32_t address = get_int("KPT:ADDRESS");
    if (address == 0 || get_int("KPT:PIECE") != 1) return;
    const uint32_t length = get_int("KPT:LENGTH");
    // A full piece may be the whole text or just its start; kept_text() settles both cases.
    if (length >= kKeptPiece) {
      longer.push_back(address);
      return;
    }
    text.assign(reinterpret_cast<const char*>(file_->memo.buffer), length);
    visit(address, text);
  });
  machine_.error_code = 0;
  for (uint32_t a : longer) visit(a, kept_text(a));
}

void KeptStore::for_each_sync_record(const std::function<void(const KeptEntry&)>& visit) {
  values::ModuleScope scope(machine_, module_);
  if (!open_) return;
  // Record 0's pieces in key order (piece 1 of every UID, then piece 2,
  // ...), gathered by UID.
  std::map<std::string, std::pair<KeptEntry, std::string>> records;
  put_int("KPT:ADDRESS", 0);
  put_int("KPT:PIECE", 0);
  files::SET(engine_, decl_.keys[0], decl_.keys[0]);
  while (true) {
    files::NEXT(engine_, decl_.file);
    if (machine_.error_code != 0 || get_int("KPT:ADDRESS") != 0) break;
    auto& [head, text] = records[get_text("KPT:UID")];
    if (get_int("KPT:PIECE") == 1) {
      head.href = get_text("KPT:HREF");
      head.etag = get_text("KPT:ETAG");
      head.hash = get_text("KPT:HASH");
      head.token = get_text("KPT:TOKEN");
    }
    uint32_t length = std::min<uint32_t>(get_int("KPT:LENGTH"), kKeptPiece);
    text.append(reinterpret_cast<const char*>(file_->memo.buffer), length);
  }
  machine_.error_code = 0;
  // The pass is over by now, so `visit` may use the store. The UID comes from the decoded text,
  // whole even where the key field cut it; a record without a UID line is left out.
  for (auto& [uid, record] : records)
    if (decode_kept(record.second, record.first)) visit(record.first);
}

void KeptStore::put_sync_record(const KeptEntry& e) {
  values::ModuleScope scope(machine_, module_);
  if (!open_ || read_only_) return;
  // Forgetting first keeps a second record of the same UID from piling up.
  forget(e.uid);
  KeptEntry record = e;
  record.address = 0;
  add_pieces(record);
}

void KeptStore::forget(const std::string& uid) {
  values::ModuleScope scope(machine_, module_);
  if (!open_ || read_only_) return;
  std::string key_part = uid.substr(0, field("KPT:UID").length);
  put_text("KPT:UID", key_part);
  put_int("KPT:PIECE", 0);
  erase_matching(decl_.keys[1], [&] { return get_text("KPT:UID") == key_part && get_int("KPT:ADDRESS") == 0; });
}

uint32_t KeptStore::count() {
  values::ModuleScope scope(machine_, module_);
  if (!open_) return 0;
  uint32_t n = 0;
  // Counting first pieces counts an entry once however long it is; sync records are included.
  walk(values::kNoOperand, [&] {
    if (get_int("KPT:PIECE") == 1) ++n;
  });
  machine_.error_code = 0;
  return n;
}

// Does nothing when the store already holds entries, so put() then goes on replacing them one by
// one. Once started, it has to be followed by end_bulk(), which close() also calls.
void KeptStore::begin_bulk() {
  values::ModuleScope scope(machine_, module_);
  if (!open_ || read_only_ || count() != 0) return;
  engine_.set_write_through(false);
  engine_.begin_bulk_add(*file_);
  bulk_ = true;
}

void KeptStore::end_bulk() {
  values::ModuleScope scope(machine_, module_);
  if (!bulk_) return;
  engine_.end_bulk_add();
  bulk_ = false;
  // A Ctrl-Break pressed during the load is dropped, so BUILD does not begin with one pending.
  machine_.platform.signals.clear_break();
  files::KeyBuildLimits limits;
  // 2 << 20 is 2,097,152 bytes, the room given to sorting the keys.
  limits.sort_bytes = size_t{2} << 20;
  files::BUILD(engine_, decl_.file, limits);
  check();
}

// Ends a bulk load first, so that the keys are built before the file closes. A second call finds
// open_ false and returns, which lets the destructor call it after an explicit close.
void KeptStore::close() {
  values::ModuleScope scope(machine_, module_);
  if (!open_) return;
  end_bulk();
  engine_.flush_all();
  files::CLOSE(engine_, decl_.file);
  open_ = false;
}

}  // namespace kestrel::app
