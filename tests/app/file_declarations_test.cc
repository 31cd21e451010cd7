// The address book's four file declarations against the bytes they make on
// disk: sizes, header, descriptors, the empty key and memo files, and the
// settings file's owner cipher.
#include "app/file_declarations.h"

#include <gtest/gtest.h>

#include "runtime/files/data_file_format.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

using values::get_u16;
using values::get_u32;

// Builds the rig with the address book's four files already declared, so that a test can compare
// the declarations with the bytes the file engine writes. A test calls finish() before it uses the
// engine through r.e(), and any further declaration goes in between, as the settings twin does.
// The outcome of a file call is read from r.m.error_code, which the next call may change, so it is
// checked straight away.
struct AppFiles : FilesRig {
  app::AddressBookFiles f;
  AppFiles() { f = app::declare_address_book_files(g, app::kDefaultOwnerPassword); }
};

// The range at to at + n must lie inside b, as nothing here checks it; callers settle the size
// first.
std::string text_at(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

TEST(AddressBookFiles, DescriptorBlocksAndRecordLengths) {
  AppFiles r;
  r.finish();
  struct Case {
    files::FileDeclaration* decl;
    uint32_t descriptors;
    uint16_t attributes, record_length;
  } cases[] = {{&r.f.address, 427, 0x00A8, 175},
               {&r.f.states, 104, 0x00A0, 22},
               {&r.f.categories, 79, 0x00A0, 32},
               {&r.f.settings, 0, 0x0066, 45}};
  for (const Case& c : cases) {
    files::OpenFile& state = r.e().file(c.decl->file, "test");
    EXPECT_EQ(c.decl->descriptor_block_size, c.descriptors);
    EXPECT_EQ(state.descriptor_size(), c.descriptors);
    EXPECT_EQ(state.declared_attributes(), c.attributes);
    // The record length on disk is the record buffer plus 5 bytes: 170 + 5 = 175 for the
    // addresses, 40 + 5 = 45 for the settings.
    EXPECT_EQ(state.record_buffer_length + 5, c.record_length);
  }
}

TEST(AddressBookFiles, FreshAddressFileIsByteForByte) {
  AppFiles r;
  r.finish();
  files::CREATE(r.e(), r.f.address.file);
  ASSERT_EQ(r.m.error_code, 0);
  std::vector<uint8_t> b = file_bytes("ADDRESS.DAT");
  // An ASSERT, because the checks below index up to the last byte, 512. The size is one more than
  // 85 + 427 = 512: the fields take 14 x 27 = 378 bytes, the key 31 and the picture 19 on disk,
  // 428 in all.
  ASSERT_EQ(b.size(), 513u);  // the file ends where record 1 would start
  EXPECT_EQ(get_u16(&b[0]), 0x3343);
  EXPECT_EQ(get_u16(&b[2]), 0x00A8);
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(get_u32(&b[5]), 0u);
  EXPECT_EQ(get_u16(&b[13]), 14);
  EXPECT_EQ(get_u16(&b[15]), 1);
  EXPECT_EQ(get_u16(&b[19]), 175);
  EXPECT_EQ(get_u32(&b[21]), 513u);
  EXPECT_EQ(text_at(b, 37, 12), "RECORD      ");
  EXPECT_EQ(text_at(b, 49, 12), "NOTES       ");
  EXPECT_EQ(text_at(b, 61, 6), "ADD   ");
  EXPECT_EQ(get_u16(&b[67]), 160);
  EXPECT_EQ(get_u16(&b[83]), 0);
  // First and eighth field descriptors.
  std::vector<uint8_t> full_name = {3};
  for (char c : std::string("ADD:FULL_NAME   ")) full_name.push_back(static_cast<uint8_t>(c));
  // These ten bytes complete the descriptor: 1 type byte + 16 for the padded name + 10 = 27, the
  // step used for the offsets below.
  for (uint8_t x : {0, 0, 30, 0, 0, 0, 0, 0, 0, 0}) full_name.push_back(x);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 85, b.begin() + 112), full_name);
  // Descriptors start at 85 and are 27 bytes each, so the eighth is at 85 + 7 x 27 = 274.
  size_t hphone = 85 + 7 * 27;
  EXPECT_EQ(b[hphone], 4);
  EXPECT_EQ(text_at(b, hphone + 1, 16), "ADD:HPHONE      ");
  EXPECT_EQ(get_u16(&b[hphone + 17]), 132);
  EXPECT_EQ(get_u16(&b[hphone + 19]), 14);
  EXPECT_EQ(get_u16(&b[hphone + 25]), 1);
  // The key descriptor and its two components.
  size_t key = 85 + 14 * 27;
  EXPECT_EQ(b[key], 2);
  EXPECT_EQ(text_at(b, key + 1, 16), "ADD:NAME_KEY    ");
  EXPECT_EQ(b[key + 17], 0x30);
  EXPECT_EQ(b[key + 18], 50);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + static_cast<long>(key + 19), b.begin() + static_cast<long>(key + 31)),
            (std::vector<uint8_t>{3, 2, 0, 30, 0, 20, 3, 1, 0, 0, 0, 30}));
  // The picture in disk form: length + 1, the text, a zero byte.
  size_t pic = key + 31;
  EXPECT_EQ(get_u16(&b[pic]), 17);
  EXPECT_EQ(text_at(b, pic + 2, 16), "p(###) ###-####p");
  EXPECT_EQ(b[pic + 18], 0);
  EXPECT_EQ(file_bytes("ADDRESS.K01").size(), 1024u);
  std::vector<uint8_t> memo = file_bytes("ADDRESS.MEM");
  EXPECT_EQ(memo, (std::vector<uint8_t>{0x4D, 0x33, 0, 0, 0, 0}));
}

TEST(AddressBookFiles, TablesAndTheSettingsFile) {
  AppFiles r;
  r.finish();
  files::CREATE(r.e(), r.f.states.file);
  EXPECT_EQ(r.m.error_code, 0);
  // Without a picture the descriptor block has the same size on disk as in the declaration, so
  // header and block simply add up.
  EXPECT_EQ(file_bytes("ADDRST.DAT").size(), 85u + 104u);
  EXPECT_EQ(file_bytes("ADDRST.K01").size(), 1024u);
  EXPECT_EQ(file_bytes("ADDRST.K02").size(), 1024u);
  files::CREATE(r.e(), r.f.categories.file);
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_EQ(file_bytes("ADDRCAT.DAT").size(), 85u + 79u);
  files::CREATE(r.e(), r.f.settings.file);
  EXPECT_EQ(r.m.error_code, values::kNoCreateAttribute);
  // The refused CREATE must leave nothing behind, which the file-not-found error from OPEN
  // confirms.
  files::OPEN(r.e(), r.f.settings.file);
  EXPECT_EQ(r.m.error_code, values::kFileNotFound);
}

TEST(AddressBookFiles, SettingsFileWrittenWithThePasswordOpensAndReads) {
  AppFiles r;
  // A twin of the settings declaration that may create the file.
  files::FileDeclaration maker = files::declare_file(r.g, "ADDRDEF.DAT", "DEF")
                                     .attributes(files::kOwner | files::kEncrypt | files::kReclaim | files::kSpare | files::kCreate)
                                     .memo_label("NOTES")
                                     .owner(app::kDefaultOwnerPassword)
                                     .text("DEF:HEADING", 35)
                                     .int32("DEF:SPARE")
                                     .text("DEF:COLOR_MODE", 1)
                                     .done();
  // The twin has to match the real declaration in file name, owner password and field layout (35 +
  // 4 + 1 = 40 bytes), or the record could not be read back through it.
  r.finish();
  files::CREATE(r.e(), maker.file);
  ASSERT_EQ(r.m.error_code, 0);
  r.set_text(maker.field("DEF:HEADING"), "Kestrel Address Book");
  r.set_text(maker.field("DEF:COLOR_MODE"), "M");
  files::ADD(r.e(), maker.file);
  // Closed before the bytes are inspected and before the same file is opened through the other
  // declaration.
  files::CLOSE(r.e(), maker.file);
  std::vector<uint8_t> b = file_bytes("ADDRDEF.DAT");
  std::string all(b.begin(), b.end());
  EXPECT_EQ(all.find("Kestrel"), std::string::npos);  // enciphered
  files::OPEN(r.e(), r.f.settings.file);
  ASSERT_EQ(r.m.error_code, 0);
  // GET takes its record number from the top of the int32 stack, here record 1, the only one
  // added.
  r.m.int32_stack.push(1);
  files::GET(r.e(), r.f.settings.file, values::kInt32Top);
  ASSERT_EQ(r.m.error_code, 0);
  EXPECT_EQ(r.trimmed(r.f.settings.field("DEF:HEADING")), "Kestrel Address Book");
  EXPECT_EQ(r.text(r.f.settings.field("DEF:COLOR_MODE")), "M");
  // Opening with the real declaration dropped the create bit from the header.
  b = file_bytes("ADDRDEF.DAT");
  EXPECT_EQ(get_u16(&b[2]), 0x0066);
}

TEST(AddressBookFiles, OwnerPasswordSetting) {
  TestEnvironment env;
  // Checked while the variable is still unset; the test environment holds its own variables, so
  // the process environment is not touched.
  EXPECT_EQ(app::owner_password(env), app::kDefaultOwnerPassword);
  EXPECT_EQ(std::string(app::kDefaultOwnerPassword).size(), 11u);
  env.vars["KESTREL_OWNER_PASSWORD"] = "OTHER";
  EXPECT_EQ(app::owner_password(env), "OTHER");
}

TEST(AddressBookFiles, NoteLinesLieOverTheMemoBuffer) {
  AppFiles r;
  r.finish();
  files::OpenFile& address = r.e().file(r.f.address.file, "test");
  // Writes straight into the memo buffer, past the field assignments, to show that the note lines
  // share its storage and are not copies.
  std::memcpy(address.memo.buffer, std::string(40, 'a').append(40, 'b').data(), 80);
  r.m.int32_stack.push(2);
  values::subscript(r.m, r.f.note_lines, {values::kInt32Top});
  EXPECT_EQ(values::text_value(r.m, values::kElement), std::string(40, 'b'));
}

}  // namespace
}  // namespace kestrel::test
