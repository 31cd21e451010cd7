// The views of a declared file's records and of its header image read back
// what the file declaration wrote: the file record names its record, name
// and memo; the memo and key records name their file; the key its fields.
#include <gtest/gtest.h>

#include "runtime/files/file_declaration.h"
#include "runtime/values/file_layout.h"
#include "runtime/values/resolve.h"
#include "tests/files/files_rig.h"

namespace kestrel::files {
namespace {

// The key lists CITY before NAME, the reverse of their order in the record, so a view that
// returned components in record order would fail here.
TEST(FileDeclarationViews, RecordsAndHeaderImageReadBackTheDeclaration) {
  test::FilesRig r;
  const FileDeclaration book = declare_file(r.g, "BOOK.DAT", "BOK")
                                   .attributes(static_cast<uint16_t>(kCreate | kReclaim | kMemo))
                                   .record_label("RECORD")
                                   .memo_label("NOTES")
                                   .text("BOK:NAME", 10)
                                   .text("BOK:CITY", 8)
                                   .memo("NOTES", 20)
                                   .key("BOK:CITY_NAME", kKeyNoCase, {"BOK:CITY", "BOK:NAME"})
                                   .done();
  // Operands are looked up only after this call, which closes the module and makes it the current
  // one.
  r.finish();
  auto record_of = [&r](values::OperandNumber op) { return values::declaration(r.m, op); };

  const values::FileRecord file(record_of(book.file));
  EXPECT_EQ(file.record(), book.record);
  EXPECT_EQ(file.memo(), book.memo);
  EXPECT_EQ(values::text_value(r.m, file.name()), "BOOK.DAT");

  const values::MemoRecord memo(record_of(book.memo));
  EXPECT_EQ(memo.file(), book.file);
  EXPECT_EQ(memo.length(), 20);
  EXPECT_EQ(memo.text(), book.memo_offset);

  const values::KeyRecord key(record_of(book.key("BOK:CITY_NAME")));
  EXPECT_EQ(key.file(), book.file);
  // The key's length is the sum of its components, 8 for CITY and 10 for NAME.
  EXPECT_EQ(key.length(), 18);
  ASSERT_EQ(key.component_count(), 2);
  EXPECT_EQ(key.component(0), book.field("BOK:CITY"));
  EXPECT_EQ(key.component(1), book.field("BOK:NAME"));
  // The control value is an offset into the module's data, where the key's flags are kept, not in
  // the key record itself.
  EXPECT_EQ(r.global.data[key.control() + kKeyControlFlags], kKeyNoCase);

  // The header image also lies in the module's data, at the offset the file record gives, so it
  // can be read before any file exists on disk.
  const HeaderImage image(r.global.data.data() + file.control());
  EXPECT_EQ(image.attributes(), kCreate | kReclaim | kMemo);
  EXPECT_EQ(image.descriptor_size(), book.descriptor_block_size);
  EXPECT_EQ(image.field_count(), 2);
  // The stored length includes the prefix in front of each record: 18 + 5 = 23.
  EXPECT_EQ(image.record_length(), 18 + kPrefixSize);
  EXPECT_EQ(image.key_count(), 1);
  // Labels are padded with blanks to twelve characters and compared with the padding.
  EXPECT_EQ(image.record_label(), "RECORD      ");
  EXPECT_EQ(image.memo_label(), "NOTES       ");
  EXPECT_EQ(image.prefix(), "BOK");
}

TEST(FileDeclarationViews, RecordPrefixRoundTrips) {
  uint8_t slot[kPrefixSize + 2] = {};
  // The status takes the first byte and the link the next four, lowest byte first, so 0x01020304
  // is stored as 04 03 02 01. Reading the link back in full covers the three bytes not checked
  // singly.
  write_prefix_bytes(slot, {kStatusDeleted, 0x01020304});
  EXPECT_EQ(slot[0], kStatusDeleted);
  EXPECT_EQ(slot[1], 0x04);  // little-endian
  const RecordPrefix back = read_prefix(slot);
  EXPECT_EQ(back.status, kStatusDeleted);
  EXPECT_EQ(back.link, 0x01020304u);
}

}  // namespace
}  // namespace kestrel::files
