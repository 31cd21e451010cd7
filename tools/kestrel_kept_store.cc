#include "tools/kestrel_kept_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_form.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {

namespace {

files::FileDeclaration declare_store(values::DeclarationBuilder& b) {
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

const FieldLayout& field(Session& s, const char* name) {
  for (const FieldLayout& f : s.target().fields)
    if (f.name == name) return f;
  throw EngineFailure{values::kFileDoesNotMatch, std::string(kKeptStoreName) + " has no field " + name};
}

uint8_t* at(Session& s, const char* name) { return s.target().file->record + field(s, name).offset; }

void put_int(Session& s, const char* name, uint32_t v) { values::put_u32(at(s, name), v); }
uint32_t get_int(Session& s, const char* name) { return values::get_u32(at(s, name)); }

void put_text(Session& s, const char* name, const std::string& v) {
  const FieldLayout& f = field(s, name);
  uint8_t* p = s.target().file->record + f.offset;
  size_t n = std::min<size_t>(f.length, v.size());
  std::memcpy(p, v.data(), n);
  std::memset(p + n, ' ', f.length - n);
}

std::string get_text(Session& s, const char* name) {
  const FieldLayout& f = field(s, name);
  std::string v(reinterpret_cast<const char*>(s.target().file->record + f.offset), f.length);
  v.resize(v.find_last_not_of(' ') + 1);
  return v;
}

void check(Session& s) {
  int rc = s.machine().error_code;
  if (rc != 0) throw EngineFailure{rc, s.target().file->path};
}

std::string escaped(const std::string& v) { return vcard_escape(v); }

// "name;value" split at the first unescaped semicolon, the value unescaped.
bool named_value(const std::string& v, std::string& name, std::string& value) {
  size_t semi = v.find(';');
  if (semi == std::string::npos) return false;
  name = v.substr(0, semi);
  value = vcard_unescape(v.substr(semi + 1));
  return true;
}

}  // namespace

std::string encode_kept(const KeptEntry& e) {
  std::string out = "UID:" + escaped(e.uid) + "\nSOURCE:";
  for (size_t i = 0; i < kCardParts; ++i) out += (i ? "," : "") + std::to_string(e.source[i]);
  out += '\n';
  // A field stored blank needs no line: a field without one was blank.
  for (const auto& [f, v] : e.stored)
    if (!v.empty()) out += "STORED:" + f + ";" + escaped(v) + "\n";
  for (const auto& [f, v] : e.original) out += "ORIGINAL:" + f + ";" + escaped(v) + "\n";
  for (const std::string& a : e.added) out += "ADDED:" + escaped(a) + "\n";
  for (const KeptProperty& p : e.properties) out += "PROP:" + kept_line(p) + "\n";
  return out;
}

bool parse_kept_line(const std::string& line, KeptProperty& p) { return parse_property(line, p); }

bool decode_kept(const std::string& text, KeptEntry& e, bool head_only) {
  bool have_uid = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1), f, v;
    if (name == "UID") {
      e.uid = vcard_unescape(value);
      have_uid = true;
    } else if (name == "SOURCE") {
      std::vector<std::string> parts = vcard_split(value, ',');
      for (size_t i = 0; i < kCardParts && i < parts.size(); ++i) e.source[i] = std::atoi(parts[i].c_str());
    } else if (name == "STORED" && named_value(value, f, v)) {
      e.stored[f] = v;
    } else if (name == "ORIGINAL" && named_value(value, f, v)) {
      e.original[f] = v;
    } else if (name == "ADDED") {
      e.added.push_back(vcard_unescape(value));
    } else if (name == "PROP") {
      if (head_only) break;
      KeptProperty p;
      if (parse_property(value, p)) e.properties.push_back(std::move(p));
    }
  }
  return have_uid;
}

bool kept_entry_belongs(const KeptEntry& e, const std::string& full_name, const std::string& last_name) {
  auto stored = [&](const char* f) {
    auto it = e.stored.find(f);
    return it == e.stored.end() ? std::string() : it->second;
  };
  if (e.stored.empty()) return true;
  return stored("ADD:FULL_NAME") == full_name || stored("ADD:LAST_NAME") == last_name;
}

UidSource::UidSource() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
  bits_.seed(seed);
}

std::string UidSource::next() {
  uint8_t b[16];
  uint64_t high = bits_(), low = bits_();
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<uint8_t>(high >> (8 * i));
    b[8 + i] = static_cast<uint8_t>(low >> (8 * i));
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

KeptStore::KeptStore(const std::string& directory, bool read_only)
    : s_(std::make_unique<Session>(directory, read_only)), read_only_(read_only) {
  s_->declare_own(kKeptStoreName, declare_store);
}

KeptStore::~KeptStore() {
  try {
    close();
  } catch (const EngineFailure&) {
  }
}

std::string KeptStore::open() {
  files::FileEngine& e = s_->engine();
  values::OperandNumber file = s_->target().decl.file;
  if (!s_->files().exists(s_->files().full_path(kKeptStoreName))) {
    if (read_only_) return "";
    files::CREATE(e, file);
    if (int rc = s_->machine().error_code; rc != 0) return error_words(rc);
    open_ = true;
    return "";
  }
  files::OPEN(e, file);
  int rc = s_->machine().error_code;
  if (rc == values::kKeyFileMustBeRebuilt && !read_only_) {
    files::BUILD(e, file);
    rc = s_->machine().error_code;
  }
  if (rc == values::kFileOpenedReadOnly && read_only_) rc = 0;
  if (rc != 0) return error_words(rc);
  open_ = true;
  return "";
}

bool KeptStore::read_at_key(values::OperandNumber key, KeptEntry& out, bool head_only,
                            const std::function<bool()>& same) {
  files::FileEngine& e = s_->engine();
  values::OperandNumber file = s_->target().decl.file;
  files::SET(e, key, key);
  std::string text;
  bool found = false;
  while (true) {
    files::NEXT(e, file);
    if (s_->machine().error_code != 0 || !same()) break;
    uint32_t length = std::min<uint32_t>(get_int(*s_, "KPT:LENGTH"), kKeptPiece);
    if (!found) {
      out = KeptEntry{};
      out.address = get_int(*s_, "KPT:ADDRESS");
      out.href = get_text(*s_, "KPT:HREF");
      out.etag = get_text(*s_, "KPT:ETAG");
      out.hash = get_text(*s_, "KPT:HASH");
      out.token = get_text(*s_, "KPT:TOKEN");
      found = true;
    }
    text.append(reinterpret_cast<const char*>(s_->target().file->memo.buffer), length);
    if (head_only && text.find("\nPROP:") != std::string::npos) break;
  }
  s_->machine().error_code = 0;
  if (found) decode_kept(text, out, head_only);
  return found;
}

bool KeptStore::find(uint32_t address, KeptEntry& out, bool head_only) {
  if (!open_) return false;
  put_int(*s_, "KPT:ADDRESS", address);
  put_int(*s_, "KPT:PIECE", 0);
  return read_at_key(s_->target().decl.keys[0], out, head_only,
                     [&] { return get_int(*s_, "KPT:ADDRESS") == address; });
}

bool KeptStore::find_uid(const std::string& uid, KeptEntry& out, bool head_only) {
  if (!open_) return false;
  std::string key_part = uid.substr(0, field(*s_, "KPT:UID").length);
  // Two UIDs that share their first 80 characters are told apart by the
  // whole UID in the kept text; the pieces of one entry share its address.
  files::FileEngine& e = s_->engine();
  values::OperandNumber key = s_->target().decl.keys[1];
  put_text(*s_, "KPT:UID", key_part);
  put_int(*s_, "KPT:PIECE", 0);
  files::SET(e, key, key);
  std::vector<uint32_t> addresses;
  while (true) {
    files::NEXT(e, s_->target().decl.file);
    if (s_->machine().error_code != 0 || get_text(*s_, "KPT:UID") != key_part) break;
    if (get_int(*s_, "KPT:PIECE") == 1) addresses.push_back(get_int(*s_, "KPT:ADDRESS"));
  }
  s_->machine().error_code = 0;
  for (uint32_t a : addresses) {
    put_text(*s_, "KPT:UID", key_part);
    put_int(*s_, "KPT:PIECE", 0);
    bool found = read_at_key(key, out, head_only, [&] {
      return get_text(*s_, "KPT:UID") == key_part && get_int(*s_, "KPT:ADDRESS") == a;
    });
    if (found && out.uid == uid) return true;
  }
  return false;
}

void KeptStore::erase_matching(values::OperandNumber key, const std::function<bool()>& same) {
  files::FileEngine& e = s_->engine();
  values::OperandNumber file = s_->target().decl.file;
  std::vector<uint8_t> wanted(s_->target().file->record, s_->target().file->record + s_->target().file->record_buffer_length);
  while (true) {
    std::memcpy(s_->target().file->record, wanted.data(), wanted.size());
    files::SET(e, key, key);
    files::NEXT(e, file);
    if (s_->machine().error_code != 0 || !same()) break;
    files::DELETE(e, file);
    check(*s_);
  }
  s_->machine().error_code = 0;
}

void KeptStore::add_pieces(const KeptEntry& entry) {
  std::string text = encode_kept(entry);
  files::OpenFile& f = *s_->target().file;
  uint32_t piece = 1;
  for (size_t at = 0; at == 0 || at < text.size(); at += kKeptPiece, ++piece) {
    std::memset(f.record, 0, f.record_buffer_length);
    put_int(*s_, "KPT:ADDRESS", entry.address);
    put_int(*s_, "KPT:PIECE", piece);
    put_text(*s_, "KPT:UID", entry.uid);
    put_text(*s_, "KPT:HREF", piece == 1 ? entry.href : "");
    put_text(*s_, "KPT:ETAG", piece == 1 ? entry.etag : "");
    put_text(*s_, "KPT:HASH", piece == 1 ? entry.hash : "");
    put_text(*s_, "KPT:TOKEN", piece == 1 ? entry.token : "");
    size_t n = std::min<size_t>(kKeptPiece, text.size() - at);
    put_int(*s_, "KPT:LENGTH", static_cast<uint32_t>(n));
    std::memcpy(f.memo.buffer, text.data() + at, n);
    std::memset(f.memo.buffer + n, ' ', f.memo.length - n);
    files::ADD(s_->engine(), s_->target().decl.file);
    check(*s_);
    if (text.empty()) break;
  }
}

void KeptStore::put(const KeptEntry& e) {
  if (!open_ || read_only_) return;
  if (!bulk_) {
    uint32_t address = e.address;
    put_int(*s_, "KPT:ADDRESS", address);
    put_int(*s_, "KPT:PIECE", 0);
    erase_matching(s_->target().decl.keys[0], [&] { return get_int(*s_, "KPT:ADDRESS") == address; });
    // The sync record of the same UID, left by a delete, gives way.
    std::string key_part = e.uid.substr(0, field(*s_, "KPT:UID").length);
    put_text(*s_, "KPT:UID", key_part);
    put_int(*s_, "KPT:PIECE", 0);
    erase_matching(s_->target().decl.keys[1], [&] {
      return get_text(*s_, "KPT:UID") == key_part && get_int(*s_, "KPT:ADDRESS") == 0;
    });
  }
  add_pieces(e);
}

void KeptStore::remove(uint32_t address) {
  if (!open_ || read_only_ || address == 0) return;
  KeptEntry e;
  if (!find(address, e, true)) return;
  put_int(*s_, "KPT:ADDRESS", address);
  put_int(*s_, "KPT:PIECE", 0);
  erase_matching(s_->target().decl.keys[0], [&] { return get_int(*s_, "KPT:ADDRESS") == address; });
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
  if (!open_) return;
  std::vector<uint32_t> addresses;
  for_each_record(*s_, s_->target().decl.keys[0], [&](uint32_t) {
    if (get_int(*s_, "KPT:PIECE") == 1) addresses.push_back(get_int(*s_, "KPT:ADDRESS"));
  });
  s_->machine().error_code = 0;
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

uint32_t KeptStore::count() {
  if (!open_) return 0;
  uint32_t n = 0;
  for_each_record(*s_, values::kNoOperand, [&](uint32_t) {
    if (get_int(*s_, "KPT:PIECE") == 1) ++n;
  });
  s_->machine().error_code = 0;
  return n;
}

void KeptStore::begin_bulk() {
  if (!open_ || read_only_ || count() != 0) return;
  s_->engine().set_write_through(false);
  s_->engine().begin_bulk_add(*s_->target().file);
  bulk_ = true;
}

void KeptStore::end_bulk() {
  if (!bulk_) return;
  s_->engine().end_bulk_add();
  bulk_ = false;
  s_->machine().platform.signals.clear_break();
  files::KeyBuildLimits limits;
  limits.sort_bytes = size_t{2} << 20;
  files::BUILD(s_->engine(), s_->target().decl.file, limits);
  check(*s_);
}

void KeptStore::close() {
  if (!open_) return;
  end_bulk();
  s_->engine().flush_all();
  files::CLOSE(s_->engine(), s_->target().decl.file);
  open_ = false;
}

}  // namespace kestrel::tool
