// Reports as declared: the report record (type 44), its control block, the
// band record (type 45) and the band members (types 47 and 48, and
// variables inside the band's buffer), with the builders that declare them
// so that a band reads like its band table.
//
// Report record (15 bytes):
//   OFFSET SIZE CONTENT
//   0      1    type, 44
//   1      2    line operand: receives the line number on the page; -1 none
//   3      2    page operand: receives the page number; -1 none
//   5      2    device operand: text naming the device or file; -1 the
//                standard printer
//   7      1    page length: lines of body per page; 0 no paging
//   8      2    header band; -1 none
//   10     2    footer band; -1 none
//   12     3    data offset of the report control block
//
// Report control block (4 bytes in the module's data area):
//   OFFSET SIZE CONTENT
//   0      2    output handle: -1 not open, 4 the standard printer, 5 and
//                above an output of the report engine (report_output.h)
//   2      2    lines printed on the current page since its header
//
// Band record (12 bytes, followed by its member records):
//   OFFSET SIZE CONTENT
//   0      1    type, 45
//   1      3    data offset of the band's buffer: its bytes as printed
//   4      2    report the band belongs to; -1 a free band
//   6      2    lines the band occupies on the page
//   8      2    number of member records that follow
//   10     2    bytes of the buffer written when the band is printed
//
// Band members, each lying inside the buffer:
//   47 text field (7 bytes): data offset, source operand u16 (-1 none),
//      width u8; printed as the source's text, cut or blank-padded
//   48 pictured field (8 bytes): data offset, source operand u16, picture
//      operand u16; printed as the source through the picture
//   22..28 variables: left alone by printing (the application assigns them)
//
// Declaring (the records and storage go through the DeclarationBuilder;
// nothing else may be declared while a band is open):
//
//   ReportDeclaration listing(b, module, {REPORT_LINE, REPORT_PAGE, REPORT_TARGET, 56});
//   BandDeclaration header(b, module, listing.report(), 3);
//   header.at(29);  auto TITLE = header.text_var(24, "Address Database Listing");
//   header.line_end(kLfCr);
//   header.at(37);  header.pictured(TODAY, DATE_PICTURE);
//   header.line_end(kCrLf).line_end("\n").text("\r");
//   listing.set_header(header.end());
//
// Columns count from 1 on the current line of the band; at() fills with
// blanks up to the column (it never goes back), line_end() appends the
// line-end bytes and starts a new line.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/values/declaration_builder.h"
#include "runtime/values/declarations.h"

namespace kestrel::reports {

constexpr int kReportLine = 1;
constexpr int kReportPage = 3;
constexpr int kReportDevice = 5;
constexpr int kReportPageLength = 7;
constexpr int kReportHeader = 8;
constexpr int kReportFooter = 10;
constexpr int kReportControl = 12;
constexpr int kReportDeclSize = 15;

constexpr int kReportHandle = 0;
constexpr int kReportLinesPrinted = 2;
constexpr int kReportControlSize = 4;
constexpr int16_t kReportClosed = -1;
constexpr int16_t kStandardPrinter = 4;

// The band and field records' places are the value machine's (it reads a
// band's buffer as a value): declarations.h's BandRecord and
// ReportFieldRecord read them.
constexpr int kBandBuffer = values::value_layout::kDataOffset;
constexpr int kBandReport = values::value_layout::kBandReport;
constexpr int kBandLines = values::value_layout::kBandLines;
constexpr int kBandMembers = values::value_layout::kBandMembers;
constexpr int kBandLength = values::value_layout::kBandBufferLength;
constexpr int kBandDeclSize = 12;

constexpr int kFieldOffset = values::value_layout::kDataOffset;
constexpr int kFieldSource = values::value_layout::kFieldSource;
constexpr int kTextFieldWidth = values::value_layout::kFieldDetail;
constexpr int kPicturedFieldPicture = values::value_layout::kFieldDetail;
constexpr int kTextFieldSize = 7;
constexpr int kPicturedFieldSize = 8;

// A typed view of the report record (declarations.h's RecordView).
class ReportRecord : public values::RecordView {
 public:
  using RecordView::RecordView;
  values::OperandNumber line() const { return operand(kReportLine); }
  values::OperandNumber page() const { return operand(kReportPage); }
  values::OperandNumber device() const { return operand(kReportDevice); }  // none: the standard printer
  uint8_t page_length() const { return u8(kReportPageLength); }
  values::OperandNumber header() const { return operand(kReportHeader); }
  values::OperandNumber footer() const { return operand(kReportFooter); }
  uint32_t control() const { return offset24(kReportControl); }
};

// Line ends of the application's bands.
constexpr char kLfCr[] = "\x0A\x0D";
constexpr char kCrLf[] = "\x0D\x0A";

struct ReportLayout {
  values::OperandNumber line = values::kNoOperand;
  values::OperandNumber page = values::kNoOperand;
  values::OperandNumber device = values::kNoOperand;  // none: the standard printer
  uint8_t page_length = 0;
};

class ReportDeclaration {
 public:
  ReportDeclaration(values::DeclarationBuilder& b, values::Module& module, const ReportLayout& layout);
  values::OperandNumber report() const { return report_; }
  void set_header(values::OperandNumber band);
  void set_footer(values::OperandNumber band);

 private:
  values::Module& module_;
  values::OperandNumber report_;
  size_t record_;
};

class BandDeclaration {
 public:
  // A band of `report` (kNoOperand: a free band) that occupies `lines`.
  BandDeclaration(values::DeclarationBuilder& b, values::Module& module, values::OperandNumber report, int lines);

  BandDeclaration& at(int column);
  BandDeclaration& text(const std::string& literal);
  BandDeclaration& line_end(const std::string& bytes);
  // Members at the current place.
  values::OperandNumber field(values::OperandNumber source, int width);
  // `width` 0: the picture's display width (the picture must be in this table).
  values::OperandNumber pictured(values::OperandNumber source, values::OperandNumber picture, int width = 0);
  values::OperandNumber text_var(int length, const std::string& initial = "");
  values::OperandNumber pictured_var(values::OperandNumber picture, int width = 0);
  // Closes the band: its length and member count. Returns the band.
  values::OperandNumber end();

 private:
  uint32_t take(uint32_t bytes, const std::string& initial);
  int picture_width(values::OperandNumber picture, int width) const;

  values::DeclarationBuilder& b_;
  values::Module& module_;
  values::OperandNumber band_;
  size_t record_;
  size_t first_member_;
  uint32_t buffer_;
  uint32_t line_start_;
};

}  // namespace kestrel::reports
