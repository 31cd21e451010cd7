#include "runtime/reports/report_declaration.h"

#include <cassert>
#include <vector>

namespace kestrel::reports {

using values::OperandNumber;

namespace {

void put_operand(uint8_t* p, OperandNumber op) { values::put_u16(p, static_cast<uint16_t>(op)); }

}  // namespace

ReportDeclaration::ReportDeclaration(values::DeclarationBuilder& b, values::Module& module, const ReportLayout& layout)
    : module_(module), record_(module.decls.size()) {
  const uint32_t control = b.allocate(kReportControlSize);
  std::vector<uint8_t> initial(kReportControlSize, 0);
  values::put_u16(&initial[kReportHandle], static_cast<uint16_t>(kReportClosed));
  b.initialise(control, initial);

  std::vector<uint8_t> r(kReportDeclSize, 0);
  r[0] = values::kReportDecl;
  put_operand(&r[kReportLine], layout.line);
  put_operand(&r[kReportPage], layout.page);
  put_operand(&r[kReportDevice], layout.device);
  r[kReportPageLength] = layout.page_length;
  put_operand(&r[kReportHeader], values::kNoOperand);
  put_operand(&r[kReportFooter], values::kNoOperand);
  values::put_offset24(&r[kReportControl], control);
  report_ = b.add_record(r);
}

void ReportDeclaration::set_header(OperandNumber band) { put_operand(&module_.decls[record_ + kReportHeader], band); }
void ReportDeclaration::set_footer(OperandNumber band) { put_operand(&module_.decls[record_ + kReportFooter], band); }

BandDeclaration::BandDeclaration(values::DeclarationBuilder& b, values::Module& module, OperandNumber report, int lines)
    : b_(b), module_(module), record_(module.decls.size()), buffer_(b.data_size()), line_start_(b.data_size()) {
  std::vector<uint8_t> r(kBandDeclSize, 0);
  r[0] = values::kBandDecl;
  values::put_offset24(&r[kBandBuffer], buffer_);
  put_operand(&r[kBandReport], report);
  values::put_u16(&r[kBandLines], static_cast<uint16_t>(lines));
  band_ = b.add_record(r);
  first_member_ = module.record_starts.size();
}

uint32_t BandDeclaration::take(uint32_t bytes, const std::string& initial) {
  const uint32_t at = b_.allocate(bytes);
  std::string init = initial.substr(0, bytes);
  init.resize(bytes, ' ');
  b_.initialise(at, std::vector<uint8_t>(init.begin(), init.end()));
  return at;
}

BandDeclaration& BandDeclaration::at(int column) {
  const uint32_t here = b_.data_size() - line_start_ + 1;
  if (static_cast<uint32_t>(column) > here) take(static_cast<uint32_t>(column) - here, "");
  return *this;
}

BandDeclaration& BandDeclaration::text(const std::string& literal) {
  if (!literal.empty()) take(static_cast<uint32_t>(literal.size()), literal);
  return *this;
}

BandDeclaration& BandDeclaration::line_end(const std::string& bytes) {
  text(bytes);
  line_start_ = b_.data_size();
  return *this;
}

OperandNumber BandDeclaration::field(OperandNumber source, int width) {
  assert(width >= 1 && width <= 255);
  std::vector<uint8_t> r(kTextFieldSize, 0);
  r[0] = values::kReportTextField;
  values::put_offset24(&r[kFieldOffset], take(static_cast<uint32_t>(width), ""));
  put_operand(&r[kFieldSource], source);
  r[kTextFieldWidth] = static_cast<uint8_t>(width);
  return b_.add_record(r);
}

int BandDeclaration::picture_width(OperandNumber picture, int width) const {
  if (width != 0) return width;
  const size_t at = static_cast<uint16_t>(picture) & 0x7FFF;
  const bool here = at + 1 < module_.decls.size() && module_.decls[at] == values::kPictureConst;
  assert(here && "a picture of another table needs its width given");
  return here ? module_.decls[at + 1] : 1;
}

OperandNumber BandDeclaration::pictured(OperandNumber source, OperandNumber picture, int width) {
  std::vector<uint8_t> r(kPicturedFieldSize, 0);
  r[0] = values::kReportPicturedField;
  values::put_offset24(&r[kFieldOffset], take(static_cast<uint32_t>(picture_width(picture, width)), ""));
  put_operand(&r[kFieldSource], source);
  put_operand(&r[kPicturedFieldPicture], picture);
  return b_.add_record(r);
}

OperandNumber BandDeclaration::text_var(int length, const std::string& initial) {
  return b_.text_var_at(take(static_cast<uint32_t>(length), initial), length);
}

OperandNumber BandDeclaration::pictured_var(OperandNumber picture, int width) {
  return b_.pictured_var_at(take(static_cast<uint32_t>(picture_width(picture, width)), ""), picture);
}

OperandNumber BandDeclaration::end() {
  uint8_t* r = &module_.decls[record_];
  const uint32_t length = b_.data_size() - buffer_;
  assert(length <= 0xFFFF);
  values::put_u16(r + kBandMembers, static_cast<uint16_t>(module_.record_starts.size() - first_member_));
  values::put_u16(r + kBandLength, static_cast<uint16_t>(length));
  return band_;
}

}  // namespace kestrel::reports
