// kestrel info: the header, descriptors and key file headers of a data file.
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/key_file.h"
#include "runtime/values/dates.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {

namespace {

// The mask keeps the low 16 bits, so the text is six characters and fits the buffer with its
// terminator: 0x12 becomes "0x0012", and 0x12345 becomes "0x2345".
std::string hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", v & 0xFFFF);
  return b;
}

std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
  return b;
}

// Names come out in table order, whatever the numeric values of the bits. A set bit that is
// missing from the table adds nothing, so a value with only such bits also reads "none"; header()
// prints the hex value beside the names, which still shows them.
std::string attribute_names(uint16_t a) {
  static const std::pair<uint16_t, const char*> names[] = {
      {files::kLocked, "locked"}, {files::kOwner, "owner password"}, {files::kEncrypt, "encrypted"},
      {files::kMemo, "memo"},     {files::kRefused, "refused"},      {files::kReclaim, "reuse deleted records"},
      {files::kSpare, "spare"},    {files::kCreate, "create"}};
  std::string out;
  for (const auto& [bit, name] : names)
    if (a & bit) out += (out.empty() ? "" : ", ") + std::string(name);
  return out.empty() ? "none" : out;
}

std::string key_flag_names(uint8_t f) {
  // The low four bits are compared as one value rather than tested as flags, so every value other
  // than kKeyIsIndex reads as "key".
  std::string out = (f & 0x0F) == files::kKeyIsIndex ? "index" : "key";
  if (f & files::kKeyDuplicates) out += ", duplicates allowed";
  if (f & files::kKeyNoCase) out += ", upper-cased";
  if (f & files::kKeyBlanks) out += ", blank entries";
  return out;
}

// Date and time are checked separately, so a bad one is shown as its raw number while the other is
// still formatted. Year 1998, month 3, day 5 with 9:07:02 and 50 hundredths gives "1998-03-05
// 09:07:02.50".
std::string stamp(uint32_t day, uint32_t time) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, hs = 0;
  std::ostringstream o;
  if (values::date_of(static_cast<int32_t>(day), y, mo, d)) {
    o << std::setfill('0') << y << "-" << std::setw(2) << mo << "-" << std::setw(2) << d;
  } else {
    o << "no date (" << day << ")";
  }
  if (values::is_time(static_cast<int32_t>(time))) {
    values::time_of(static_cast<int32_t>(time), h, mi, s, hs);
    // The fill is set again because the date branch that sets it may not have run. A width lasts
    // for one value only, hence a setw before each.
    o << " " << std::setfill('0') << std::setw(2) << h << ":" << std::setw(2) << mi << ":" << std::setw(2) << s << "."
      << std::setw(2) << hs;
  } else {
    o << " no time (" << time << ")";
  }
  return o.str();
}

// Values line up at column 16 as long as the label is shorter than that; a longer one is not cut
// and would touch its value. Left alignment stays set on the stream afterwards.
void line(std::ostream& out, const char* label, const std::string& value) {
  out << std::left << std::setw(16) << label << value << "\n";
}

// Works from the description that declare_existing() put in the session's target, so it needs no
// open file.
void header(std::ostream& out, Session& s) {
  const Target& t = s.target();
  const files::DataFileHeader& h = t.description.header;
  line(out, "File", s.files().full_path(t.dos_name));
  line(out, "Declared by",
       t.application ? "the address book's declaration of " + t.application_name : std::string("its own descriptors"));
  line(out, "Attributes", hex4(h.attributes) + " " + attribute_names(h.attributes));
  line(out, "Key count", std::to_string(h.key_count));
  // Slots include deleted records: 120 slots with 20 deleted give 100 live.
  line(out, "Records",
       std::to_string(h.records) + " slots, " + std::to_string(h.deleted) + " deleted, " +
           std::to_string(h.records - h.deleted) + " live");
  // The stored length includes the prefix, so with a prefix of 5 a length of 105 leaves 100 bytes
  // for the fields. The 5 in the text is a literal and has to change together with kPrefixSize.
  line(out, "Record length",
       std::to_string(h.record_length) + " (5-byte prefix and " + std::to_string(h.record_length - files::kPrefixSize) +
           ")");
  line(out, "Data offset", std::to_string(h.data_offset));
  line(out, "Highest live", std::to_string(h.highest));
  line(out, "Lowest live", std::to_string(h.lowest));
  line(out, "Free chain", std::to_string(h.free_head));
  line(out, "Record label", trimmed(h.record_label));
  line(out, "Memo label", trimmed(h.memo_label));
  line(out, "Prefix", trimmed(h.prefix));
  line(out, "Second prefix", trimmed(h.second_prefix));
  line(out, "Memo length", std::to_string(h.memo_length));
  line(out, "Changed", stamp(h.change_date, h.change_time));
  line(out, "Counts",
       std::to_string(h.field_count) + " fields, " + std::to_string(h.picture_count) + " pictures, " +
           std::to_string(h.array_count) + " arrays");
}

void descriptors(std::ostream& out, Session& s) {
  const FileDescription& d = s.target().description;
  out << "Fields\n";
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const FieldDescriptor& f = d.fields[i];
    // Alignment persists on the stream, so each column sets its own before its width. Widths are
    // minimums: a long name shifts the rest of its row but is not cut.
    out << "  " << std::right << std::setw(2) << i + 1 << "  " << std::left << std::setw(17) << f.name << std::setw(16)
        << type_code_name(f.type) << "offset " << std::right << std::setw(4) << f.offset << "  length " << std::setw(3)
        << f.length;
    // Zero means the field has no picture, so nothing is added to the row.
    if (f.picture) out << "  picture " << f.picture;
    out << "\n";
  }
  out << "Keys\n";
  for (size_t i = 0; i < d.keys.size(); ++i) {
    const KeyDescriptor& k = d.keys[i];
    out << "  " << std::right << std::setw(2) << i + 1 << "  " << std::left << std::setw(17) << k.name << "flags "
        << hex2(k.flags) << " (" << key_flag_names(k.flags) << "), length " << int(k.length) << "\n";
    for (const ComponentDescriptor& c : k.components) {
      // Component field numbers start at 1, like the printed list. With three fields, 3 reads
      // fields[2], while 0 or 4 gives "?" instead of an index outside the vector.
      std::string field = c.field >= 1 && c.field <= d.fields.size() ? d.fields[c.field - 1].name : "?";
      out << "        component: field " << c.field << " " << field << ", " << type_code_name(c.type) << ", offset "
          << c.offset << ", length " << int(c.length) << "\n";
    }
  }
  out << "Pictures\n";
  for (size_t i = 0; i < d.pictures.size(); ++i)
    out << "  " << std::right << std::setw(2) << i + 1 << "  \"" << d.pictures[i] << "\"\n";
}

// Files without descriptors: the layout the application declares.
void declared_layout(std::ostream& out, Session& s) {
  out << "Fields (from the declaration; the file carries no descriptors)\n";
  // Takes the target's own field list, not description.fields, which descriptors() prints.
  const Target& t = s.target();
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const FieldLayout& f = t.fields[i];
    out << "  " << std::right << std::setw(2) << i + 1 << "  " << std::left << std::setw(17) << f.name << std::setw(16)
        << (f.text ? "text" : "number") << "offset " << std::right << std::setw(4) << f.offset << "  length "
        << std::setw(3) << f.length << "\n";
  }
}

// Dereferences the target's file, so open_target() must have succeeded first. Keys and key_names
// are read with the same index and must keep the same order and length.
void key_files(std::ostream& out, Session& s) {
  files::OpenFile& f = *s.target().file;
  for (size_t i = 0; i < f.keys.size(); ++i) {
    files::KeyState& k = f.keys[i];
    out << "Key file " << k.number << " " << s.target().key_names[i] << ": " << k.path << "\n";
    // A key file that is not open keeps its title line and does not stop the listing of the rest.
    if (!k.file || !k.file->is_open()) {
      out << "  not open\n";
      continue;
    }
    const files::KeyFile& kf = *k.file;
    out << "  " << kf.entries() << " entries, " << kf.nodes() << " nodes, " << kf.levels() << " levels, "
        << int(kf.max_entries()) << " entries per node, entry size " << kf.entry_size() << ", flags "
        << hex2(kf.flags()) << "\n  root " << kf.root() << ", last leaf " << kf.last_leaf() << ", first record "
        << kf.first_record() << ", last record " << kf.last_record() << "\n";
  }
}

}  // namespace

int command_info(const Invocation& in, std::ostream& out, std::ostream& err) {
  FileArgument file = split_file_argument(in.args[0]);
  Session s(file.directory, true);
  int code = 0;
  std::string why = s.declare_existing(file.name, code);
  if (!why.empty()) {
    err << "kestrel info: " << in.args[0] << ": " << why << "\n";
    return kExitUnreadable;
  }
  try {
    header(out, s);
    if (s.target().description.has_descriptors) {
      descriptors(out, s);
    } else {
      declared_layout(out, s);
    }
    // The key headers are shown as they are, also when their counts do not
    // fit the records.
    s.engine().set_key_counts_checked(false);
    why = open_target(s, Access::Read);
    if (!why.empty()) {
      out << "Key files: the file does not open: " << why << "\n";
      return kExitProblems;
    }
    key_files(out, s);
  } catch (const EngineFailure& failure) {
    err << "kestrel info: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  return kExitOk;
}

}  // namespace kestrel::tool
