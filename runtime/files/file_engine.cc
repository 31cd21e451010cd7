/*
 * Turns file, key, index and memo declarations into run-time state and runs disk access,
 * statements, bulk adds and closing on that state. An operand is resolved to its declaration, and
 * file_of finds or builds the one OpenFile kept for that declaration's address. A changing
 * statement gathers the group's open handles, begins the journal, writes through write_at and then
 * commits or abandons. A joint statement wraps several of these, so inner commits wait for the
 * outermost one. Bulk adds hold writes back, and must end before the file is checkpointed and
 * closed.
 */
#include "runtime/files/file_engine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/posix_errors.h"
#include "runtime/files/data_file_format.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/file_keys.h"
#include "runtime/files/file_names.h"
#include "runtime/files/memo_file.h"
#include "runtime/values/assign.h"
#include "runtime/values/dates.h"
#include "runtime/values/errors.h"
#include "runtime/values/resolve.h"
#include "runtime/values/stop_screen.h"

namespace kestrel::files {

namespace layout = values::file_layout;

using values::get_offset24;
using values::get_u16;
using values::get_u32;
using values::OperandNumber;
using values::raise;

FileEngine::FileEngine(values::Machine& m)
    : m_(m),
      gathered_(m.platform.files),
      journal_(gathered_),
      write_through_(write_through_from_environment(m.platform.env)),
      alive_(std::make_shared<FileEngine*>(this)) {
  // The hook outlives nothing: an engine destroyed before the machine's end
  // leaves a hook that does nothing.
  std::shared_ptr<FileEngine*> alive = alive_;
  // The hook copies the shared cell instead of capturing the engine, so the cell outlives the
  // engine. The destructor sets the cell to null, and the hook tests that before calling.
  m_.at_end.push_back([alive] {
    if (*alive) (*alive)->close_all();
  });
  m_.keyboard_wait.before_wait.push_back([alive] {
    if (*alive) (*alive)->write_tails();
  });
  // This hook captures the engine itself, without the shared cell, so the destructor has to clear
  // it.
  m_.open_file_names = [this] { return open_names(); };
}

// Closes whatever handles are still held, with no journal checkpoint and with the close results
// dropped. The full, reporting close is close_all, run from the at_end hook.
FileEngine::~FileEngine() {
  *alive_ = nullptr;
  for (auto& [decl, f] : files_) {
    // A destructor must not end the program: the key files close without
    // reporting (KeyFile's own destructor).
    for (KeyState& k : f->keys) k.file.reset();
    if (f->memo.handle != platform::kNoHandle) fs().close(f->memo.handle);
    if (f->handle != platform::kNoHandle) fs().close(f->handle);
  }
  m_.open_file_names = nullptr;
}

// Write-through is on by default; the exact value "0" turns it off, and any other value leaves it
// on.
bool write_through_from_environment(platform::Environment& env) { return env.get("KESTREL_WRITE_THROUGH") != "0"; }

// --- Declarations ----------------------------------------------------------

namespace {

// Describes one key component by its type, its width and its place in the record. An operand
// without a declaration gives a default component.
KeyComponent component_of(values::Machine& m, OperandNumber op, uint32_t record_offset) {
  values::Module* owner = nullptr;
  const uint8_t* d = values::declaration(m, op, &owner);
  KeyComponent c;
  if (!d) return c;
  const values::VariableRecord field(d);
  // Declarations hold offsets in the data area, while keys need offsets in the record. With the
  // record at 200 and the field at 230, the component starts at 30.
  c.offset = static_cast<uint16_t>(field.data_offset() - record_offset);
  switch (field.type()) {
    case values::kTextVar: c.type = values::StorageType::Text; c.length = field.text_length(); break;
    case values::kPicturedVar: {
      const uint8_t* pic = values::declaration(m, field.picture());
      c.type = values::StorageType::PicturedText;
      // A pictured field is as wide as its picture, which is a separate constant; if that constant
      // is not found the length is 0.
      c.length = pic ? values::ConstantRecord(pic).picture_width() : 0;
      break;
    }
    case values::kCompositeVar: c.type = values::StorageType::Composite; c.length = field.group_length(); break;
    case values::kUInt8Var: c.type = values::StorageType::UInt8; c.length = 1; break;
    case values::kInt16Var: c.type = values::StorageType::Int16; c.length = 2; break;
    case values::kInt32Var: c.type = values::StorageType::Int32; c.length = 4; break;
    case values::kFloat64Var: c.type = values::StorageType::Float64; c.length = 8; break;
    case values::kDecimalVar:
      c.type = values::StorageType::Decimal;
      c.digits = field.digits();
      c.fraction = field.fraction();
      // The stored width of a decimal is derived from its digits and fraction, and both are kept
      // as well because the width alone does not give them back.
      c.length = static_cast<uint16_t>(values::decimal_width(c.digits, c.fraction));
      break;
    default: c.length = 0; break;  // contributes nothing
  }
  return c;
}

}  // namespace

// The declaration an operand names, following a reference parameter to the
// argument's declaration and module.
const uint8_t* FileEngine::declaration_of(OperandNumber op, values::Module** owner) {
  // Special operands name no declaration, except kElement, which goes on to the normal lookup.
  if (is_special_operand(op) && op != values::kElement) return nullptr;
  const uint8_t* d = values::declaration(m_, op, owner);
  if (d && d[0] == values::kReferenceParam) {
    values::ContextSwitch argument(m_, op);
    // Declaration and module are replaced together, because operand numbers inside a declaration
    // are read in that declaration's own module. The owner pointer is written without a test, so
    // callers must pass one.
    d = argument.decl;
    *owner = argument.module;
  }
  return d;
}

KeyState::KeyState() = default;
KeyState::~KeyState() = default;
KeyState::KeyState(KeyState&&) noexcept = default;
KeyState& KeyState::operator=(KeyState&&) noexcept = default;

OpenFile& FileEngine::file(OperandNumber op, const char* statement) {
  values::Module* owner = nullptr;
  const uint8_t* d = declaration_of(op, &owner);
  return file_of(d, owner, op, statement);
}

// Accepts a file, key, index or memo declaration. The last three lead to their owning file by one
// more call, and anything else raises. The OpenFile is built on first use and stays in files_
// after close_file, so references to it hold across closing and reopening.
OpenFile& FileEngine::file_of(const uint8_t* d, values::Module* owner, OperandNumber op, const char* statement) {
  if (d && (d[0] == values::kKeyDecl || d[0] == values::kIndexDecl || d[0] == values::kMemoDecl)) {
    // The owning file, named in the record's own module.
    ModuleScope scope(m_, owner);
    return file(d[0] == values::kMemoDecl ? values::MemoRecord(d).file() : values::KeyRecord(d).file(), statement);
  }
  if (!d || d[0] != values::kFileDecl) raise(m_, statement, values::kInvalidRecordDeclaration);
  // Consecutive statements on the same file skip the map lookup. The shortcut is set on a map hit,
  // so it starts to work from the second lookup of a file.
  if (d == last_decl_) return *last_file_;
  if (auto it = files_.find(d); it != files_.end()) {
    last_decl_ = d;
    last_file_ = it->second.get();
    return *last_file_;
  }
  // The name, record, memo and component operands below are numbers of the file's own module,
  // which may differ from the module now running.
  ModuleScope scope(m_, owner);

  auto f = std::make_unique<OpenFile>();
  f->decl = d;
  f->module = owner;
  f->op = op;
  const values::FileRecord declared(d);
  f->name_op = declared.name();
  f->owner_op = declared.owner_password();
  f->memo_op = declared.memo();
  // The image, record and memo pointers point straight into module data areas, so those areas must
  // not be reallocated while this OpenFile exists.
  f->image = owner->data.data() + declared.control();
  values::Module* record_owner = nullptr;
  const uint8_t* rd = values::declaration(m_, declared.record(), &record_owner);
  if (!rd || rd[0] != values::kCompositeVar) raise(m_, statement, values::kInvalidRecordDeclaration);
  const values::VariableRecord record(rd);
  const uint32_t record_offset = record.data_offset();
  f->record = record_owner->data.data() + record_offset;
  f->record_buffer_length = record.group_length();
  if (f->memo_op != values::kNoOperand) {
    values::Module* memo_owner = nullptr;
    const uint8_t* md = values::declaration(m_, f->memo_op, &memo_owner);
    if (!md || md[0] != values::kMemoDecl) raise(m_, statement, values::kInvalidRecordDeclaration);
    const values::MemoRecord memo(md);
    f->memo.buffer = memo_owner->data.data() + memo.text();
    f->memo.length = memo.length();
    f->declared_memo_length = f->memo.length;
  }
  // The keys and indexes follow the file record; memo records between them
  // are not counted.
  const uint8_t* p = d + layout::kFileSize;
  const uint8_t* table_end = owner->decls.data() + owner->decls.size();
  // The header image says how many keys to expect, and their records are found by walking the
  // declaration table. The position is checked against the table's end before the type byte is
  // read, and running out of key records raises.
  for (int k = 1; k <= HeaderImage(f->image).key_count(); ++k) {
    while (p < table_end && *p == values::kMemoDecl) p += layout::kMemoSize;
    if (p >= table_end || (*p != values::kKeyDecl && *p != values::kIndexDecl))
      raise(m_, statement, values::kInvalidRecordDeclaration);
    const values::KeyRecord declared_key(p);
    KeyState key;
    key.decl = p;
    // An operand number is the byte offset of the record in the declaration table, marked with
    // kGlobalBit when the module is the global one. A key record 300 bytes into a local table gets
    // operand 300.
    key.op = static_cast<OperandNumber>((p - owner->decls.data()) | (owner == m_.global() ? values::kGlobalBit : 0));
    key.number = k;
    key.is_index = declared_key.type() == values::kIndexDecl;
    // The flags come from the key control block in the data area, at its third byte, and not from
    // the key record.
    key.declared_flags = owner->data[declared_key.control() + kKeyControlFlags];
    key.length = declared_key.length();
    for (int c = 0; c < declared_key.component_count(); ++c)
      key.components.push_back(component_of(m_, declared_key.component(c), record_offset));
    f->keys.push_back(std::move(key));
    p += declared_key.size();
  }
  // The extent covers the record buffer and the components of each key, but not those of indexes.
  // With a buffer of 100 and a key reaching to 106 the extent is 106; an index reaching further
  // leaves it there.
  f->as_read_extent = f->record_buffer_length;
  for (const KeyState& k : f->keys)
    if (!k.is_index) f->as_read_extent = std::max(f->as_read_extent, key_components_extent(k.components));
  OpenFile& ref = *f;
  // The entry is made last, so a declaration rejected above leaves no half-filled file in the
  // table.
  files_[d] = std::move(f);
  return ref;
}

KeyState* FileEngine::key(OperandNumber op, OpenFile** owner) {
  values::Module* module = nullptr;
  const uint8_t* d = declaration_of(op, &module);
  return key_of(d, module, op, owner);
}

// Returns null for an operand that is neither key nor index, which is how file_or_key knows to
// treat it as a file. Keys are matched by declaration address, so two keys with equal names stay
// distinct.
KeyState* FileEngine::key_of(const uint8_t* d, values::Module* module, OperandNumber op, OpenFile** owner) {
  if (!d || (d[0] != values::kKeyDecl && d[0] != values::kIndexDecl)) return nullptr;
  OpenFile& f = file_of(d, module, op, "ERROR IN SET");
  for (KeyState& k : f.keys)
    if (k.decl == d) {
      if (owner) *owner = &f;
      return &k;
    }
  return nullptr;
}

OpenFile& FileEngine::file_or_key(OperandNumber op, const char* statement, KeyState** key) {
  values::Module* module = nullptr;
  const uint8_t* d = declaration_of(op, &module);
  OpenFile* owner = nullptr;
  *key = key_of(d, module, op, &owner);
  return *key ? *owner : file_of(d, module, op, statement);
}

// Checks the name, completes it to a full path and then checks the extension. The path argument is
// written on success alone, so after an error code the caller still has its old value.
int FileEngine::data_file_name(OpenFile& f, std::string& path) {
  ModuleScope scope(m_, f.module);
  std::string name = values::text_value(m_, f.name_op);
  std::string with_ext;
  int rc = check_dos_name(name, with_ext);
  if (rc != 0) return rc;
  std::string full = fs().full_path(with_ext);
  rc = check_extension(full);
  if (rc != 0) return rc;
  path = full;
  return 0;
}

// Derived from the data file's path, so f.path must be set before a key's path is asked for.
std::string FileEngine::key_file_path(OpenFile& f, const KeyState& k) {
  return with_extension(f.path, key_extension(k.number, k.is_index));
}

// --- Disk access -------------------------------------------------------------

bool FileEngine::retry_write(int rc) {
  // A journal kept for the next OPEN (journaled_files.h, rule 6) refuses
  // every later write: trying again cannot help.
  if (journal_.keeping_journal()) return false;
  // Write protection and a full disk are the two causes a user can put right. Any other code, or a
  // missing device-error handler, means no retry.
  bool correctable = rc == platform::kWriteProtect || rc == platform::kDiskFull;
  if (!correctable || !m_.platform.signals.on_device_error) return false;
  platform::DeviceError err;
  err.disk = true;
  err.writing = true;
  err.cause = rc == platform::kWriteProtect ? 0 : 12;
  err.os_error = rc;
  // Retry repeats the write. Ignore is taken as Fail: going on would report
  // a write that never reached the disk as done.
  return m_.platform.signals.on_device_error(err) == platform::DeviceAnswer::Retry;
}

// Returns once the write has succeeded, repeating the same bytes at the same offset while the user
// chooses Retry; otherwise it raises.
void FileEngine::write_at(platform::Handle h, const std::string& path, uint32_t offset, const uint8_t* bytes,
                          uint32_t count) {
  while (true) {
    int rc = fs().write(h, offset, bytes, count);
    if (rc == 0) return;
    if (!retry_write(rc)) raise(m_, path, rc);
  }
}

// A short read is not an error here: the caller must compare got with what it asked for.
void FileEngine::read_at(platform::Handle h, const std::string& path, uint32_t offset, uint8_t* bytes, uint32_t count,
                         uint32_t& got) {
  int rc = fs().read(h, offset, bytes, count, got);
  if (rc != 0) raise(m_, path, rc);
}

// Reads record n with its prefix and returns false if the file ends inside the slot, in which case
// the slot's content must not be used.
bool FileEngine::read_slot(OpenFile& f, uint32_t n, std::vector<uint8_t>& slot) {
  slot.resize(f.record_length);
  uint32_t got = 0;
  read_at(f.handle, f.path, f.slot_offset(n), slot.data(), f.record_length, got);
  if (got < f.record_length) return false;
  // The prefix is stored in plain form, so deciphering starts after it. In a slot of 105 bytes
  // with a 5-byte prefix, the last 100 are deciphered.
  if (f.encrypted()) encipher(slot.data() + kPrefixSize, f.record_length - kPrefixSize, f.cipher_key);
  return true;
}

// Reading one byte is enough, with no deciphering, because the status byte lies in the plain
// prefix.
uint8_t FileEngine::read_status(OpenFile& f, uint32_t n) {
  uint8_t status = 0;
  uint32_t got = 0;
  read_at(f.handle, f.path, f.slot_offset(n), &status, 1, got);
  if (got < 1) raise(m_, f.path, values::kInvalidDataFile);
  return status;
}

void FileEngine::write_header(OpenFile& f, bool renew_stamp) {
  if (renew_stamp) {
    platform::DateTime now = m_.platform.clock.now();
    uint32_t t = static_cast<uint32_t>(values::now_time(now));
    uint32_t d = static_cast<uint32_t>(values::today(now));
    // The new stamp must differ from the one it replaces even when the clock has not moved on. If
    // time 5000 is already stored for today, 5001 is written.
    if (t == f.change_time && d == f.change_date) ++t;
    f.change_time = t;
    f.change_date = d;
  }
  // The whole header is encoded afresh from the OpenFile, so a caller must bring the counts, the
  // free head and the other fields up to date there before calling.
  DataFileHeader h;
  h.attributes = f.attributes;
  h.key_count = f.key_count;
  h.records = f.records;
  h.deleted = f.deleted;
  h.field_count = f.field_count;
  h.picture_count = f.picture_count;
  h.array_count = f.array_count;
  h.record_length = f.record_length;
  h.data_offset = f.data_offset;
  h.highest = f.highest;
  h.lowest = f.lowest;
  h.free_head = f.free_head;
  h.record_label = f.record_label;
  h.memo_label = f.memo_label;
  h.prefix = f.prefix;
  h.second_prefix = f.second_prefix;
  h.memo_length = f.memo_length;
  h.reserved = f.reserved;
  h.change_time = f.change_time;
  h.change_date = f.change_date;
  HeaderBytes b = encode_header(h, f.owner(), f.cipher_key);
  write_at(f.handle, f.path, 0, b.data(), kHeaderSize);
}

// Does nothing unless write-through is on. A file without a memo passes kNoHandle, which is
// skipped.
void FileEngine::flush_changes(OpenFile& f) {
  if (!write_through_) return;
  auto flush = [this](platform::Handle h, const std::string& path) {
    if (h == platform::kNoHandle) return;
    int rc = fs().flush(h);
    if (rc != 0) raise(m_, path, rc);
  };
  flush(f.handle, f.path);
  flush(f.memo.handle, f.memo.path);
  for (KeyState& k : f.keys) flush_key_file(*this, k);
}

// --- Statements and joint statements ---------------------------------------

void FileEngine::join(OpenFile& primary, OpenFile& companion) { primaries_[&companion] = &primary; }

// The map leads from companion to primary, so the opposite direction needs a search. The cast is
// needed because the map's key pointers are const.
OpenFile* FileEngine::companion_of(const OpenFile& primary) const {
  for (const auto& [companion, p] : primaries_)
    if (p == &primary) return const_cast<OpenFile*>(companion);
  return nullptr;
}

namespace {

bool open_for_writing(const OpenFile& f) { return f.is_open() && !(f.open_state & kReadOnly); }

}  // namespace

// Gives the lead of the group f belongs to: the primary for a companion, f itself for a primary.
// Null means f is journaled alone, either because it is not joined or because the other file is
// not open for writing.
OpenFile* FileEngine::group_primary(OpenFile& f) {
  if (primaries_.empty()) return nullptr;
  if (auto it = primaries_.find(&f); it != primaries_.end())
    return open_for_writing(*it->second) ? it->second : nullptr;
  OpenFile* companion = companion_of(f);
  return companion && open_for_writing(*companion) ? &f : nullptr;
}

// Filled in place: the vectors and strings keep their room from the last
// statement. The files of f, the group's lead, by their extensions; a
// companion's (whose path is not the group's) by their whole names.
void FileEngine::add_members(OpenFile& f, const std::string& data_path, size_t& count) {
  // The addresses are compared, not the texts. gather_members passes the lead's own path string,
  // so identity tells the lead's files from a companion's.
  const bool own = &f.path == &data_path;
  auto add = [&](platform::Handle h, const std::string& path, const std::string& extension) {
    if (members_.size() == count) members_.emplace_back();
    JournalMember& member = members_[count++];
    member.handle = h;
    if (own) member.extension = extension;
    else member.extension = companion_name(data_path, path);
  };
  // The extension keeps its dot: ADDRESS.DAT gives .DAT. A path without a dot gives an empty
  // extension.
  const size_t dot = f.path.find_last_of('.');
  add(f.handle, f.path, dot == std::string::npos ? std::string() : f.path.substr(dot));
  if (f.memo.handle != platform::kNoHandle) add(f.memo.handle, f.memo.path, ".MEM");
  for (KeyState& k : f.keys)
    if (k.file && k.file->is_open()) add(k.file->handle(), k.path, key_extension(k.number, k.is_index));
}

// Builds the journal name for a pair of paths once and keeps it, so later statements on the same
// files find it by a short search.
const std::string& FileEngine::companion_name(const std::string& data_path, const std::string& path) {
  for (const CompanionName& c : companion_names_)
    if (c.path == path && c.data_path == data_path) return c.name;
  companion_names_.push_back({data_path, path, journal_companion_name(data_path, path)});
  return companion_names_.back().name;
}

void FileEngine::gather_members(OpenFile& f) {
  size_t count = 0;
  add_members(f, f.path, count);
  if (OpenFile* companion = companion_of(f); companion && open_for_writing(*companion))
    add_members(*companion, f.path, count);
  // Drops the entries left over when the last statement had more files than this one.
  members_.resize(count);
}

// Starts the journal statement under the lead's path, whichever file of the group f is, so both
// files' writes share one journal.
void FileEngine::start_statement(OpenFile& f) {
  OpenFile* primary = group_primary(f);
  OpenFile& lead = primary ? *primary : f;
  if (primary) {
    // The companion's own journal, left from a time it was journaled on its
    // own, is settled before its writes go to the primary's (at most one of
    // the two holds them).
    std::string failed;
    if (OpenFile* companion = companion_of(*primary))
      if (int rc = journal_.checkpoint(companion->path, true, write_through_, failed); rc != 0) raise(m_, failed, rc);
  }
  gather_members(lead);
  journal_.begin(lead.path, members_, write_through_);
}

// Outside a joint statement this starts a statement of its own. Inside one it regathers the
// members, since files may have opened since, and widens the running statement. With a joint
// statement on P, its companion C resolves to P and is accepted; an unrelated file raises.
void FileEngine::begin_statement(OpenFile& f) {
  if (joint_depth_ == 0) {
    start_statement(f);
    return;
  }
  OpenFile* primary = group_primary(f);
  if ((primary ? primary : &f) != joint_) raise(m_, f.path, values::kFileEngineInconsistency);
  gather_members(*joint_);
  journal_.widen(members_);
}

// Inside a joint statement this does nothing; the writes are committed together by the outermost
// commit_joint.
void FileEngine::commit_statement() {
  if (joint_depth_ == 0) finish_statement();
}

// Inside a joint statement this drops nothing either, because the journal holds the other
// statements' writes too; abandon_joint gives up the whole.
void FileEngine::abandon_statement() {
  if (joint_depth_ == 0) journal_.abandon();
}

void FileEngine::begin_joint(OpenFile& primary) {
  // Nested joint statements are counted and not started again.
  if (joint_depth_++ > 0) return;
  // Begun on the companion, the joint statement is its group's all the same.
  OpenFile* lead = group_primary(primary);
  joint_ = lead ? lead : &primary;
  start_statement(primary);
}

// After two begins the first commit takes the depth from 2 to 1 and returns, and the second
// reaches 0 and commits. A commit with no joint statement open is ignored.
void FileEngine::commit_joint() {
  if (joint_depth_ == 0 || --joint_depth_ > 0) return;
  joint_ = nullptr;
  finish_statement();
}

void FileEngine::abandon_joint() {
  // The depth goes straight to 0 from any nesting, so commits still due from outer levels find no
  // joint statement and do nothing.
  joint_depth_ = 0;
  joint_ = nullptr;
  journal_.abandon();
}

// Repeats the commit while the failure can be retried and the journal still holds the statement.
void FileEngine::finish_statement() {
  while (true) {
    std::string failed;
    int rc = journal_.commit(failed);
    if (rc == 0) return;
    // Held bytes that could not be written took the statement with them
    // (journaled_files.h): nothing is left to try again.
    if (!journal_.in_statement()) raise(m_, failed, rc);
    if (!retry_write(rc)) {
      // The statement is given up before raising, so that the journal is not left inside it.
      journal_.abandon();
      raise(m_, failed, rc);
    }
  }
}

void FileEngine::begin_bulk_add(OpenFile& f) {
  // One file at most is in bulk add, so an earlier one is ended first, even if it is the same
  // file.
  end_bulk_add();
  // The journal's records reach the files before their writes are held.
  std::string failed;
  if (int rc = journal_.checkpoint(f.path, false, write_through_, failed); rc != 0) raise(m_, failed, rc);
  // A file journaled with its group is just marked as the bulk file; its writes are not gathered,
  // because they must stay in the group's joint journal.
  bulk_journaled_ = group_primary(f) != nullptr;
  if (bulk_journaled_) {
    bulk_ = &f;
    return;
  }
  // Writes to the memo and data files are gathered; key files are not included.
  for (platform::Handle h : {f.memo.handle, f.handle}) {
    if (h == platform::kNoHandle) continue;
    if (int rc = gathered_.gather(h); rc != 0) raise(m_, h == f.handle ? f.path : f.memo.path, rc);
  }
  bulk_ = &f;
}

void FileEngine::end_bulk_add() {
  if (bulk_ == nullptr) return;
  // The path is copied and bulk_ cleared before the release, so if the release raises, a later
  // call does not try to end the same bulk add again.
  const std::string path = bulk_->path;
  bulk_ = nullptr;
  if (int rc = gathered_.release(); rc != 0) raise(m_, path, rc);
}

void FileEngine::write_tails() {
  while (true) {
    std::string failed;
    int rc = journal_.write_tails(failed);
    if (rc == 0) return;
    if (!retry_write(rc)) raise(m_, failed, rc);
  }
}

void FileEngine::flush_all() {
  // flush_changes returns at once when write-through is off, so it is switched on for this pass
  // and then put back.
  bool saved = write_through_;
  write_through_ = true;
  for (auto& [decl, f] : files_)
    if (f->is_open()) flush_changes(*f);
  write_through_ = saved;
}

// --- Services for key build ---------------------------------------------

void FileEngine::for_each_live_record(OpenFile& f,
                                      const std::function<void(uint32_t, const uint8_t*, size_t)>& visit) {
  // The wrapper returns true each time, so the scan runs to the last record and its result needs
  // no test.
  scan_live_records(f, [&visit](uint32_t n, const uint8_t* bytes, size_t length) {
    visit(n, bytes, length);
    return true;
  });
}

// Visits undeleted records in record order and returns false as soon as visit does. The bytes
// passed point into a block that the next read overwrites, so a visitor must copy what it wants to
// keep.
bool FileEngine::scan_live_records(OpenFile& f,
                                   const std::function<bool(uint32_t, const uint8_t*, size_t)>& visit) {
  // The slots are read a block at a time (one large read instead of one per
  // record); a slot cut short by the end of the file is fatal after the
  // whole ones before it.
  constexpr uint32_t kBlockBytes = uint32_t{1} << 16;
  const uint32_t length = f.record_length;
  // Records of 100 bytes give 655 per block, so 1000 records take two reads, of 655 and 345. The
  // record length must not be zero.
  const uint32_t per_block = std::max<uint32_t>(1, kBlockBytes / length);
  std::vector<uint8_t> block(size_t{per_block} * length);
  for (uint32_t n = 1; n <= f.records;) {
    const uint32_t count = std::min(per_block, f.records - n + 1);
    uint32_t got = 0;
    read_at(f.handle, f.path, f.slot_offset(n), block.data(), count * length, got);
    // Whole slots alone are visited: 250 bytes read with a length of 100 give two, and the check
    // after the loop then raises for the missing rest.
    const uint32_t whole = std::min(got / length, count);
    // The record number moves on here for deleted slots too, since they are skipped inside the
    // loop; it thus stays in step with the slot.
    for (uint32_t i = 0; i < whole; ++i, ++n) {
      uint8_t* slot = &block[size_t{i} * length];
      if (f.encrypted()) encipher(slot + kPrefixSize, length - kPrefixSize, f.cipher_key);
      if (slot[0] & kStatusDeleted) continue;
      if (!visit(n, slot + kPrefixSize, length - kPrefixSize)) return false;
    }
    if (whole < count) raise(m_, f.path, values::kInvalidDataFile);
  }
  return true;
}

FileEngine::SavedBuffer FileEngine::save_record_buffer(OpenFile& f) {
  SavedBuffer s;
  s.bytes.assign(f.record, f.record + f.record_buffer_length);
  s.flags = f.flags;
  s.in_buffer = f.in_buffer;
  return s;
}

void FileEngine::restore_record_buffer(OpenFile& f, const SavedBuffer& s) {
  std::memcpy(f.record, s.bytes.data(), std::min<size_t>(s.bytes.size(), f.record_buffer_length));
  // The kInBuffer bit alone is taken from the saved flags; the other bits may have changed since
  // the save and keep their present values.
  f.flags = static_cast<uint16_t>((f.flags & ~kInBuffer) | (s.flags & kInBuffer));
  f.in_buffer = s.in_buffer;
}

// The key file is closed even when the data file turns out not to be open, so after kFileNotOpen
// the key is closed as well.
int FileEngine::reopen_key(OpenFile& f, KeyState& k) {
  close_key_file(*this, k);
  if (!f.is_open()) return values::kFileNotOpen;
  return open_key_file(*this, f, k);
}

// --- The open-file table ----------------------------------------------------

std::vector<std::string> FileEngine::open_names() const {
  std::vector<std::string> names;
  for (auto& [decl, f] : files_) {
    // The handle decides here and not is_open(), so a file that holds a handle without counting as
    // open is listed too.
    if (f->handle == platform::kNoHandle) continue;
    names.push_back(f->path);
    if (f->memo.handle != platform::kNoHandle) names.push_back(f->memo.path);
    for (const KeyState& k : f->keys)
      if (k.file) names.push_back(k.path);
  }
  return names;
}

void FileEngine::close_all() {
  for (auto& [decl, f] : files_) {
    if (f->is_open()) {
      close_file(*f);
      continue;
    }
    // A file not counted as open may still hold handles, so each is closed directly, without the
    // checkpoint close_file makes.
    for (KeyState& k : f->keys) close_key_file(*this, k);
    if (f->memo.handle != platform::kNoHandle) close_memo_file(*this, f->memo);
    if (f->handle != platform::kNoHandle) fs().close(f->handle);
    f->handle = platform::kNoHandle;
  }
}

void FileEngine::open_implicitly(OpenFile& f, const char* statement) {
  if (f.is_open()) return;
  int rc = open_file(f);
  // Opening read-only is good enough here. Other codes raise, naming the statement when no path
  // has been worked out yet.
  if (rc != 0 && rc != values::kFileOpenedReadOnly) raise(m_, f.path.empty() ? statement : f.path, rc);
}

int FileEngine::close_file(OpenFile& f) {
  if (!f.is_open()) return values::kFileNotOpen;
  f.open_state = 0;
  f.set_mode = kNoSequence;
  f.set_key = nullptr;
  // Held writes must reach the file before the checkpoint and while its handle is still open.
  if (bulk_ == &f) end_bulk_add();
  // The files reach the disk and the journal goes before anything closes.
  std::string failed;
  int rc = journal_.checkpoint(f.path, true, write_through_, failed);
  if (rc != 0) raise(m_, failed, rc);
  journal_.end_view(f.path);
  // The result is kept until the memo and key files are closed too, so a failed close of the data
  // file does not leave them open.
  rc = fs().close(f.handle);
  f.handle = platform::kNoHandle;
  close_memo_file(*this, f.memo);
  for (KeyState& k : f.keys) close_key_file(*this, k);
  if (rc != 0) raise(m_, "ERROR IN CLOSE", values::kFileEngineInconsistency);
  return 0;
}

}  // namespace kestrel::files
