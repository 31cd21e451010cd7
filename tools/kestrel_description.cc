/*
 * Reads a data file's header and descriptor block into a FileDescription, and turns such a
 * description back into a declaration the engine can open. read_description() checks the header
 * first, because its counts and attributes steer the BlockReader that then walks the block from
 * front to back. declare_described() goes through fields, memo and keys in that order and stops at
 * the first one it cannot declare, giving the reason as text. The FileDescription is all the two
 * halves share, and the picture and field numbers in it stay as stored until the declaring half
 * checks them.
 */
#include "tools/kestrel_description.h"


#include "runtime/values/errors.h"
#include "runtime/values/storage.h"

namespace kestrel::tool {

using values::get_u16;

// Only the space character counts as a blank: "AB  " has its last other character at 1 and keeps
// two characters. A string of blanks alone has no such character and gives "".
std::string trimmed(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

const char* type_code_name(uint8_t code) {
  switch (code) {
    case 1:
      return "composite";
    case 3:
      return "text";
    case 4:
      return "pictured text";
    case 5:
      return "byte";
    case 6:
      return "16-bit integer";
    case 7:
      return "32-bit integer";
    case 8:
      return "floating point";
    case 9:
      return "packed decimal";
    default:
      return "unknown";
  }
}

// The locked bit is looked at first, so a header with both marks reports only the bit.
std::string held_mark(const FileDescription& d) {
  if (d.header.attributes & files::kLocked) return "the header's locked bit is set";
  if (d.header.busy != 0) return "the header's busy word is " + std::to_string(d.header.busy);
  return "";
}

namespace {

// Reads the descriptor block bytes one after another.
struct BlockReader {
  platform::FileSystem& fs;
  platform::Handle h;
  // The next offset to read. It starts just past the header and is moved by take() alone.
  uint32_t at = files::kHeaderSize;
  bool owner;
  uint16_t key;
  // Stays set once a read fails or comes up short. The loops in read_block() test it before each
  // round, and read_description() turns it into the error code.
  bool short_read = false;

  // The result has n bytes even after a short read, with zeroes where nothing was read, so callers
  // can build a descriptor from it without a test of their own. `cipher` false is for bytes stored
  // plain in owner files. encipher() gets just the bytes of this one take, so the block is taken
  // one descriptor at a time.
  std::vector<uint8_t> take(uint32_t n, bool cipher = true) {
    std::vector<uint8_t> b(n);
    uint32_t got = 0;
    if (fs.read(h, at, b.data(), n, got) != 0 || got < n) short_read = true;
    at += n;
    if (cipher && owner) files::encipher(b.data(), b.size(), key);
    return b;
  }
};

// The block has no index: the keys are found only by taking all the fields first, and the pictures
// by taking all the keys. On a short read the entry in hand is still appended, so the lists can
// end in an entry partly made of zeroes.
void read_block(BlockReader& r, FileDescription& d) {
  for (uint16_t i = 0; i < d.header.field_count && !r.short_read; ++i) {
    auto b = r.take(files::kFieldDescriptorSize);
    const files::FieldDescriptor f(b.data());
    d.fields.push_back({f.type_code(), trimmed(f.name()), f.offset(), f.length(), f.picture()});
  }
  for (uint8_t i = 0; i < d.header.key_count && !r.short_read; ++i) {
    auto b = r.take(files::kKeyDescriptorSize);
    const files::KeyDescriptor read(b.data());
    KeyDescriptor k{trimmed(read.name()), read.flags(), read.key_length(), {}};
    // The components lie directly behind their key, so the next key starts where they end: a key
    // of two components takes 19 + 2 * 6 = 31 bytes.
    for (uint8_t c = 0; c < read.component_count() && !r.short_read; ++c) {
      auto cb = r.take(files::kComponentDescriptorSize);
      const files::ComponentDescriptor component(cb.data());
      k.components.push_back({component.type_code(), component.field(), component.offset(), component.length()});
    }
    d.keys.push_back(std::move(k));
  }
  for (uint16_t i = 0; i < d.header.picture_count && !r.short_read; ++i) {
    // The length word is stored plain even in owner files; deciphering it would give a wrong
    // length and shift all that follows.
    auto length = r.take(2, false);
    uint16_t n = get_u16(length.data());
    auto text = r.take(n);
    // n counts the zero byte too: a picture of five characters has n = 6. With n = 0 the vector is
    // empty, and pop_back() on it would be undefined.
    if (n > 0) text.pop_back();  // the zero byte
    d.pictures.emplace_back(text.begin(), text.end());
  }
}

}  // namespace

// The lists in `out` are appended to and not cleared, so pass a fresh description. After the error
// for a short block, `out` still holds what had been read.
int read_description(platform::FileSystem& fs, const std::string& name, const std::string& password,
                     FileDescription& out) {
  platform::Handle h = platform::kNoHandle;
  int rc = fs.open(name, platform::OpenMode::ReadOnly, h);
  if (rc != 0) return rc;
  files::HeaderBytes bytes{};
  uint32_t got = 0;
  rc = fs.read(h, 0, bytes.data(), files::kHeaderSize, got);
  // The owner bit is taken from the raw bytes, because decode_header() must be told whether to
  // decipher before it can decode anything. The buffer was zeroed, so this reads defined bytes
  // even when the read failed; that failure is tested below.
  bool owner = get_u16(&bytes[2]) & files::kOwner;
  uint16_t key = owner ? files::cipher_key(password) : 0;
  if (rc != 0 || got < files::kHeaderSize ||
      files::decode_header(bytes, owner, key, out.header) != files::HeaderCheck::Ok) {
    fs.close(h);
    return values::kInvalidDataFile;
  }
  out.has_descriptors = out.header.attributes & files::kCreate;
  BlockReader r{fs, h, files::kHeaderSize, owner, key};
  if (out.has_descriptors) read_block(r, out);
  fs.close(h);
  return r.short_read ? values::kInvalidRecordDeclaration : 0;
}

namespace {

// The builder takes a key's components as a list written out; described
// keys have one to eight of them. "" or why the key cannot be declared.
std::string add_key(files::FileDeclarationBuilder& fb, const std::string& name, uint8_t flags,
                    const std::vector<std::string>& c) {
  switch (c.size()) {
    case 1:
      fb.key(name, flags, {c[0]});
      break;
    case 2:
      fb.key(name, flags, {c[0], c[1]});
      break;
    case 3:
      fb.key(name, flags, {c[0], c[1], c[2]});
      break;
    case 4:
      fb.key(name, flags, {c[0], c[1], c[2], c[3]});
      break;
    case 5:
      fb.key(name, flags, {c[0], c[1], c[2], c[3], c[4]});
      break;
    case 6:
      fb.key(name, flags, {c[0], c[1], c[2], c[3], c[4], c[5]});
      break;
    case 7:
      fb.key(name, flags, {c[0], c[1], c[2], c[3], c[4], c[5], c[6]});
      break;
    case 8:
      fb.key(name, flags, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
      break;
    // A damaged component count, 0 included, ends here as a message.
    default:
      return "key " + name + " has " + std::to_string(c.size()) + " components, not 1 to 8";
  }
  return "";
}

std::string add_field(files::FileDeclarationBuilder& fb, const FileDescription& d, const FieldDescriptor& f) {
  switch (f.type) {
    case 4:
      // Picture numbers count from 1, so 0, which means no picture, is refused here, and number 1
      // is pictures[0].
      if (f.picture < 1 || f.picture > d.pictures.size())
        return "field " + f.name + " names picture " + std::to_string(f.picture) + ", which is not in the file";
      fb.pictured(f.name, d.pictures[f.picture - 1]);
      break;
    case 6:
      fb.int16(f.name);
      break;
    case 7:
      fb.int32(f.name);
      break;
    case 9:
      // Packed decimal holds two digits a byte, less the half byte of the sign: 5 bytes give 2 * 5
      // - 1 = 9 digits. The caller has already refused length 0, so the count is at least 1.
      fb.decimal(f.name, 2 * f.length - 1, 0);
      break;
    default:
      // A damaged length is the file's fault, not a declaration to build.
      if (f.length > 255)
        return "field " + f.name + " has the length " + std::to_string(f.length) + ", more than a text field holds (255)";
      fb.text(f.name, f.length);
      break;  // text, and bytes shown as text
  }
  return "";
}

}  // namespace

// Fields are declared before keys, because keys refer to them by name. `out` is assigned only at
// the very end, so it is unchanged when a reason is returned.
std::string declare_described(values::DeclarationBuilder& b, const FileDescription& d, const std::string& dos_name,
                              const std::string& password, files::FileDeclaration& out) {
  const files::DataFileHeader& h = d.header;
  auto fb = files::declare_file(b, dos_name, trimmed(h.prefix));
  // The locked bit marks the state of the file at the moment, not its layout, so it is left out of
  // the declaration.
  fb.attributes(static_cast<uint16_t>(h.attributes & ~files::kLocked))
      .record_label(trimmed(h.record_label))
      .memo_label(trimmed(h.memo_label));
  if (h.attributes & files::kOwner) fb.owner(password);
  // Where the next field has to start. Fields of 4, 2 and 10 bytes must have the offsets 0, 4 and
  // 6; a gap or an overlap is refused, as the builder is given lengths but no offsets.
  uint16_t offset = 0;
  for (const FieldDescriptor& f : d.fields) {
    if (f.offset != offset) return "field " + f.name + " does not follow the field before it in the record";
    if (f.length == 0) return "field " + f.name + " has the length 0";
    std::string why = add_field(fb, d, f);
    if (!why.empty()) return why;
    offset = static_cast<uint16_t>(offset + f.length);
  }
  if (h.attributes & files::kMemo) {
    if (h.memo_length == 0) return "the header gives the memo the length 0";
    fb.memo(trimmed(h.memo_label), h.memo_length);
  }
  for (const KeyDescriptor& k : d.keys) {
    std::vector<std::string> names;
    // Only the field number of a component is used, counted from 1; its type, offset and length
    // play no part in the declaration.
    for (const ComponentDescriptor& c : k.components) {
      if (c.field < 1 || c.field > d.fields.size())
        return "key " + k.name + " names field " + std::to_string(c.field) + ", which is not in the file";
      names.push_back(d.fields[c.field - 1].name);
    }
    std::string why = add_key(fb, k.name, k.flags, names);
    if (!why.empty()) return why;
  }
  out = fb.done();
  return "";
}

}  // namespace kestrel::tool
