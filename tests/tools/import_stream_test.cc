// kestrel import reading its input piece by piece: the records, the
// encoding and the errors are those of the whole text; an import into an
// empty file, whose keys are built at its end, leaves the files an import
// record by record leaves; the records stored before are found by their
// fingerprints and confirmed from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/files/file_statements.h"
#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_csv.h"
#include "tools/kestrel_vcard.h"
#include "tools/kestrel_input.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::test {
namespace {

using tool::CsvRow;

int live_records(const ToolFolder& folder) {
  ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1);
  tool::Session s(folder.dir().string(), true);
  int code = 0, count = 0;
  EXPECT_EQ(s.declare_existing("ADDRESS.DAT", code), "");
  EXPECT_EQ(tool::open_target(s, tool::Access::Read), "");
  tool::for_each_record(s, values::kNoOperand, [&](uint32_t) { ++count; });
  return count;
}

// The text given to a CsvStream `piece` bytes at a time.
std::vector<CsvRow> streamed(const std::string& text, size_t piece, std::string& error, char separator = ',') {
  size_t at = 0;
  tool::CsvStream csv(
      [&](std::string& more) {
        if (at >= text.size()) return false;
        more.append(text, at, piece);
        at += piece;
        return true;
      },
      separator);
  std::vector<CsvRow> rows;
  CsvRow row;
  while (csv.next(row)) rows.push_back(row);
  error = csv.error();
  return rows;
}

TEST(ImportStream, RecordsCutAnywhereBetweenPiecesReadAsTheWholeText) {
  const std::string texts[] = {
      "NAME,NOTE\r\nAnn,\"first, second\r\nthird\"\r\n\"Bo \"\"B\"\"\",x\r\n",
      "a,b\nc,\"d\ne\"\nf,g",           // bare line feeds, no last line break
      "a,b\r\nc\r\rd,e\r\n\r\n,\r\n",   // a CR alone is text; blank records
      "A,B\rc,\"d\re\"\r\r,\rf",          // bare CRs between records
      "\"\",\"\"\"\"\r\n\"q\"\r\n",     // empty and doubled quotes
      "a,b\r\nc,\"open\r\nstill open",  // not closed
      "a\n\"closed\"x,b\n",             // text after the closing quote
  };
  for (const std::string& text : texts) {
    tool::CsvParse whole = tool::parse_csv(text);
    for (size_t piece = 1; piece <= text.size(); ++piece) {
      std::string error;
      EXPECT_EQ(streamed(text, piece, error), whole.rows) << text << " in pieces of " << piece;
      EXPECT_EQ(error, whole.error) << text << " in pieces of " << piece;
    }
  }
}

// A separator found from the header row, however the row is cut.
TEST(ImportStream, TheSeparatorIsFoundFromTheHeaderRowCutAnywhere) {
  struct Case {
    std::string text;
    char separator;
  } cases[] = {
      {"First;Last;\"Notes; long\"\r\nAnn;Lee;\"a,b\"\r\n", ';'},
      {"First\tLast\r\nAnn\t\"Lee, Jr\"\r\n", '\t'},
      {"\"Name;\nfull\",Town\nAnn;Lee,Rome\n", ','},  // the header's line break inside quotes
      {"Name\nAnn;Lee\n", ','},
      {"A;B", ';'},                                   // a header without a line end
      {"A;B\rc,d;e\r", ';'},                          // the header ends at a CR too
  };
  for (const Case& c : cases) {
    tool::CsvParse whole = tool::parse_csv(c.text, c.separator);
    for (size_t piece = 1; piece <= c.text.size(); ++piece) {
      std::string error;
      EXPECT_EQ(streamed(c.text, piece, error, 0), whole.rows) << c.text << " in pieces of " << piece;
      EXPECT_EQ(error, whole.error) << c.text;
    }
  }
}

TEST(ImportStream, TextDecodedAcrossPiecesIsTheWholeTextDecoded) {
  struct Case {
    const char* what;
    std::string bytes;
    tool::Encoding chosen, guess;
  } cases[] = {
      {"UTF-8", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80!", tool::Encoding::Detect, tool::Encoding::Utf8},
      {"UTF-8 with its mark", "\xEF\xBB\xBFJ\xC3\xBC", tool::Encoding::Detect, tool::Encoding::Utf8},
      {"UTF-8 chosen, broken", "a\xC3(b\xE2\x82", tool::Encoding::Utf8, tool::Encoding::Utf8},
      {"UTF-16LE, a pair and a lone half", std::string("\xFF\xFEJ\0\x3D\xD8\x00\xDE\x00\xD8x\0z", 13),
       tool::Encoding::Detect, tool::Encoding::Utf8},
      {"UTF-16BE", std::string("\xFE\xFF\0J\0\xFC\x20\xAC", 8), tool::Encoding::Detect, tool::Encoding::Utf8},
      {"Windows-1252 found", "J\xFCrgen \x80\x81", tool::Encoding::Detect, tool::Encoding::Windows1252},
      {"Latin-1 chosen", "J\xFCrgen", tool::Encoding::Latin1, tool::Encoding::Utf8},
  };
  for (const Case& c : cases) {
    tool::Decoded whole = tool::decode_text(c.bytes, c.chosen);
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      tool::TextDecoder d(c.chosen, c.guess);
      std::string text;
      d.feed(c.bytes.substr(0, cut), text);
      d.feed(c.bytes.substr(cut), text);
      d.finish(text);
      EXPECT_EQ(text, whole.utf8) << c.what << " cut at " << cut;
      EXPECT_EQ(d.state().encoding, whole.encoding) << c.what;
      EXPECT_EQ(d.state().byte_order_mark, whole.byte_order_mark) << c.what;
      EXPECT_EQ(d.state().undecodable, whole.undecodable) << c.what << " cut at " << cut;
    }
  }
}

// UTF-8 as UTF-16LE with its byte order mark (the characters here are all
// in the basic plane).
std::string utf16le(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<uint8_t>(utf8[i]);
    char32_t cp = b;
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
    if (n == 2) cp = (b & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
    if (n == 3) cp = (b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
    i += n;
  }
  return out;
}

TEST(ImportStream, AnInputOfManyPiecesWithANoteAcrossTheirBorderIsReadWhole) {
  // Enough people for several pieces, and a note whose quoted line break
  // lies on the border of the first two pieces of the UTF-8 file.
  std::string head = tool::csv_row({"FULL_NAME", "LAST_NAME", "CITY", "NOTES"});
  std::string body;
  int n = 0;
  while (head.size() + body.size() < tool::InputStream::kPiece - 100)
    body += tool::csv_row({"Pat Doe" + std::to_string(++n), "Doe" + std::to_string(n), "M\xC3\xBCnchen", ""});
  // The note's CR is the last byte of the first piece, its LF the first of
  // the second.
  const std::string lead = "Zoe Border,Border,Stra\xC3\x9F" "e,\"";
  const std::string xs(tool::InputStream::kPiece - 1 - head.size() - body.size() - lead.size(), 'x');
  body += lead + xs + "\r\nAcross\"\r\n";
  ASSERT_EQ((head + body).substr(tool::InputStream::kPiece - 1, 2), "\r\n");
  ++n;
  for (int i = 0; i < 4000; ++i)
    body += tool::csv_row({"Pat Doe" + std::to_string(++n), "Doe" + std::to_string(n), "Z\xC3\xBCrich", "n, " + std::to_string(i)});
  std::string csv = head + body;
  ASSERT_GT(csv.size(), 3 * tool::InputStream::kPiece);

  std::vector<std::string> dumps;
  for (const std::string& bytes : {csv, utf16le(csv)}) {
    ToolFolder folder;
    ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
    folder.write("in.csv", bytes);
    ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "in.csv"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "read " + std::to_string(n) + " record(s)")) << r.err;
    EXPECT_EQ(folder.run({"check", "ADDRESS.DAT"}).code, 0);
    ToolRun dump = folder.run({"dump", "ADDRESS.DAT", "--csv"});
    EXPECT_TRUE(contains(dump.out, ",Zoe Border,Border,")) << "the record across the border";
    EXPECT_TRUE(contains(dump.out, "\"" + xs + "\r\nAcross\"")) << "its note whole";
    dumps.push_back(dump.out);
  }
  EXPECT_EQ(dumps[0], dumps[1]) << "UTF-16 gives the records UTF-8 gives";

  // Through a pipe, which is read once: the same records.
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("in.csv", csv);
  std::string k = std::string(KESTREL_BINARY_DIR) + "/tools/kestrel";
  std::string line = "cd " + shell_quoted(folder.dir().string()) + " && KESTREL_CLOCK='2026-12-22 14:30:00' cat in.csv | " +
                     shell_quoted(k) + " import ADDRESS.DAT --format csv - --quiet 2>/dev/null";
  ASSERT_EQ(std::system(line.c_str()), 0);
  EXPECT_EQ(folder.run({"dump", "ADDRESS.DAT", "--csv"}).out, dumps[0]);
}

TEST(ImportStream, AFaultLateInAFileAddsNothingAndInvalidUtf8LateMakesItWindows1252) {
  std::string csv = person_csv(3000);
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("bad.csv", csv + "Last,\"open\r\n");
  ToolRun bad = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "bad.csv"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_TRUE(contains(bad.err, "bad.csv: line 3002: a quoted field is not closed")) << bad.err;
  EXPECT_EQ(live_records(folder), 0) << "found before anything is added";
  // A byte that is not UTF-8 long after the first piece: the whole file is
  // Windows-1252, as when it was read whole.
  folder.write("late.csv", csv + "J\xFCrgen,M\xFCller,,,,,\r\n");
  ToolRun late = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "late.csv"});
  EXPECT_EQ(late.code, 0) << late.err;
  EXPECT_TRUE(contains(late.err, "read 3001 record(s) (Windows-1252, as the text is not valid UTF-8)")) << late.err;
}

// The import as it was before bulk adding: record by record through ADD,
// the keys kept all along.
void import_record_by_record(const std::string& directory, const std::string& csv) {
  ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1);
  tool::Session s(directory);
  int code = 0;
  ASSERT_EQ(s.declare_existing("ADDRESS.DAT", code), "");
  ASSERT_EQ(tool::open_target(s, tool::Access::Write), "");
  s.engine().set_write_through(false);
  tool::NameTables names;
  tool::StoredRecords none;
  tool::RecordBuilder::Rules rules;
  rules.names = &names;
  rules.existing = &none;
  tool::RecordBuilder r(s, rules);
  tool::CsvParse parsed = tool::parse_csv(csv);
  const CsvRow& header = parsed.rows[0];
  for (size_t i = 1; i < parsed.rows.size(); ++i) {
    r.start("record " + std::to_string(i));
    for (size_t c = 0; c < header.size(); ++c) {
      if (header[c] == "NOTES") {
        r.set_memo(parsed.rows[i][c]);
      } else {
        r.set("ADD:" + header[c], parsed.rows[i][c]);
      }
    }
    ASSERT_TRUE(r.add()) << i;
  }
  s.engine().flush_all();
  files::CLOSE(s.engine(), s.target().decl.file);
}

TEST(ImportStream, AnImportIntoAnEmptyFileLeavesTheFilesOfOneRecordByRecord) {
  std::string csv = person_csv(3000);
  ToolFolder folder;
  std::filesystem::create_directories(folder.dir() / "one");
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  ASSERT_EQ(folder.run({"create", "ADDRESS", "--dir", "one"}).code, 0);
  folder.write("people.csv", csv);
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "people.csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  import_record_by_record((folder.dir() / "one").string(), csv);
  EXPECT_EQ(folder.read("ADDRESS.DAT"), folder.read("one/ADDRESS.DAT"));
  EXPECT_EQ(folder.read("ADDRESS.MEM"), folder.read("one/ADDRESS.MEM"));
  // The key built once is packed where the grown one is not: the same
  // entries in the same order, and both sound.
  for (const char* file : {"ADDRESS.DAT", "one/ADDRESS.DAT"}) {
    ToolRun check = folder.run({"check", file});
    EXPECT_EQ(check.code, 0) << file << "\n" << check.out << check.err;
  }
  ToolRun bulk_order = folder.run({"dump", "ADDRESS.DAT", "--order", "NAME_KEY", "--csv"});
  ASSERT_EQ(bulk_order.code, 0) << bulk_order.err;
  EXPECT_EQ(bulk_order.out, folder.run({"dump", "one/ADDRESS.DAT", "--order", "NAME_KEY", "--csv"}).out);
  EXPECT_NE(bulk_order.out.find("\r\n1,"), std::string::npos) << "the records are listed";
}

TEST(ImportStream, ARecordAlreadyStoredIsFoundByItsFingerprintAndConfirmedFromTheFile) {
  ToolFolder folder;
  make_address_book(folder, 500);
  std::string again = tool::csv_row({"FULL_NAME", "LAST_NAME", "CITY", "STATE", "HPHONE", "CAT_ABBR1", "NOTES"});
  std::string stored = person_csv(7).substr(person_csv(6).size());  // person 7, stored with a memo
  again += stored + tool::csv_row({"New Person", "Person", "", "", "", "", ""}) + stored;
  folder.write("again.csv", again);
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "again.csv"});
  EXPECT_EQ(r.code, 1);
  for (const char* said : {"again.csv record 1: not added: the same as a record already in the file",
                           "again.csv record 3: not added: the same as a record already in the file",
                           "read 3 record(s) (UTF-8), added 1, skipped 2"})
    EXPECT_TRUE(contains(r.err, said)) << said << "\n" << r.err;
  EXPECT_EQ(live_records(folder), 501);
  ToolRun allowed = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "--allow-duplicates", "again.csv"});
  EXPECT_TRUE(contains(allowed.err, "added 3, skipped 0")) << allowed.err;
  EXPECT_EQ(folder.run({"check", "ADDRESS.DAT"}).code, 0);

  // A fingerprint that names the wrong record is no match: the record read
  // back from the file decides.
  ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1);
  tool::Session s(folder.dir().string(), true);
  int code = 0;
  ASSERT_EQ(s.declare_existing("ADDRESS.DAT", code), "");
  ASSERT_EQ(tool::open_target(s, tool::Access::Read), "");
  std::vector<std::string> images;
  tool::StoredRecords misnamed, named;
  tool::for_each_record(s, values::kNoOperand, [&](uint32_t n) {
    images.push_back(tool::record_image(s));
    if (n == 7) misnamed.add(s, 8);  // record 7's fingerprint with record 8's number
    if (n == 7) named.add(s, 7);
  });
  misnamed.seal();
  named.seal();
  ASSERT_GT(images.size(), 8u);
  EXPECT_FALSE(misnamed.holds(s, images[6]));
  EXPECT_TRUE(named.holds(s, images[6]));
  EXPECT_FALSE(named.holds(s, images[7]));
}

}  // namespace
}  // namespace kestrel::test
