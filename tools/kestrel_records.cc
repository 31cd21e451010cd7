/*
 * Opens the session's file through the engine and hands its records to the commands one at a time
 * in the file's record buffer. open_target has to succeed before a walk; for_each_record and
 * for_each_deleted then fill the buffer and call back, and field_value reads whatever record lies
 * there at that moment. find_key turns a key's name or number into the operand that
 * for_each_record walks by.
 */
#include "tools/kestrel_records.h"

#include <cctype>
#include <cstring>

#include "platform/cp437.h"
#include "runtime/files/data_file_format.h"
#include "runtime/files/file_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/errors.h"
#include "runtime/values/stop_screen.h"

namespace kestrel::tool {

std::string open_target(Session& s, Access access) {
  if (!s.held().empty()) return "held by another program, or left so by one that did not finish: " + s.held();
  files::OPEN(s.engine(), s.target().decl.file);
  int rc = s.machine().error_code;
  if (rc == 0) return "";
  // With this code the file is open all the same, so refusing write access has to CLOSE it first.
  if (rc == values::kFileOpenedReadOnly) {
    if (access == Access::Read) return "";
    files::CLOSE(s.engine(), s.target().decl.file);
    return "the file is in use by another program or cannot be written: " + error_words(rc);
  }
  if (rc == values::kKeyFileMustBeRebuilt) return error_words(rc) + "; \"kestrel rebuild\" builds the key files anew";
  return error_words(rc);
}

std::string field_value(Session& s, const FieldLayout& f) {
  if (!f.text) return trimmed(values::text_value(s.machine(), f.op));
  // Text is cut from the raw record bytes and trimmed before the conversion, while one byte is
  // still one character.
  const uint8_t* p = s.target().file->record + f.offset;
  return platform::cp437_to_utf8(trimmed(std::string(reinterpret_cast<const char*>(p), f.length)));
}

namespace {

std::string upper(std::string v) {
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}

}  // namespace

values::OperandNumber find_key(Session& s, const std::string& name) {
  const Target& t = s.target();
  std::string wanted = upper(name);
  for (size_t k = 0; k < t.key_names.size(); ++k) {
    std::string full = upper(t.key_names[k]);
    size_t colon = full.find(':');
    std::string bare = colon == std::string::npos ? full : full.substr(colon + 1);
    // Both sides are in capitals, so "name_key" finds "ADD:NAME_KEY"; numbers count from 1, so "1"
    // gives decl.keys[0]. The first match wins.
    if (wanted == full || wanted == bare || wanted == std::to_string(k + 1)) return t.decl.keys[k];
  }
  return values::kNoOperand;
}

void for_each_record(Session& s, values::OperandNumber key, const std::function<void(uint32_t)>& visit) {
  files::FileEngine& e = s.engine();
  values::OperandNumber file = s.target().decl.file;
  if (key == values::kNoOperand) {
    files::SET(e, file);
  } else {
    files::SET(e, key);
  }
  while (true) {
    // Ctrl-C between two records: the session's break hook ends the walk.
    values::poll_break(s.machine());
    files::NEXT(e, file);
    // Any error ends the walk, not just the end of the file; its code stays in error_code.
    if (s.machine().error_code != 0) break;
    visit(static_cast<uint32_t>(files::POINTER(e, file)));
  }
}

void for_each_deleted(Session& s, const std::function<void(uint32_t)>& visit) {
  files::FileEngine& e = s.engine();
  files::OpenFile& f = *s.target().file;
  files::FileEngine::SavedBuffer saved = e.save_record_buffer(f);
  std::vector<uint8_t> memo_saved;
  if (f.memo.buffer != nullptr) memo_saved.assign(f.memo.buffer, f.memo.buffer + f.memo.length);
  std::vector<uint8_t> slot;
  // A damaged header may count more slots than the file holds: the walk
  // ends at the first slot that cannot be read whole.
  for (uint32_t n = 1; n <= f.records && e.read_slot(f, n, slot); ++n) {
    if (!(slot[0] & files::kStatusDeleted)) continue;
    std::memcpy(f.record, slot.data() + files::kPrefixSize, f.record_buffer_length);
    // A deleted slot's link belongs to the free chain and leads to no note, so blanks keep the
    // previous record's memo from showing.
    if (f.memo.buffer != nullptr) std::memset(f.memo.buffer, ' ', f.memo.length);
    visit(n);
  }
  e.restore_record_buffer(f, saved);
  if (!memo_saved.empty()) std::memcpy(f.memo.buffer, memo_saved.data(), memo_saved.size());
}

}  // namespace kestrel::tool
