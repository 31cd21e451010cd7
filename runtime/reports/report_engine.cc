#include "runtime/reports/report_engine.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "runtime/reports/report_declaration.h"
#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"
#include "runtime/values/module_scope.h"
#include "runtime/values/resolve.h"

namespace kestrel::reports {

using values::get_i16;
using values::get_u16;
using values::OperandNumber;

namespace {

bool special(OperandNumber op) { return op >= values::kNoOperandAlt && op <= values::kNoOperand; }

// Sets a flag for the life of a step.
class Guard {
 public:
  explicit Guard(bool& flag) : flag_(flag) { flag_ = true; }
  ~Guard() { flag_ = false; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  bool& flag_;
};

uint16_t band_lines(const BandRef& b) { return values::BandRecord(b.decl).lines(); }

}  // namespace

ReportEngine::ReportEngine(values::Machine& m) : m_(m), outputs_(m), alive_(std::make_shared<ReportEngine*>(this)) {
  std::shared_ptr<ReportEngine*> alive = alive_;
  m_.at_end.push_back([alive] {
    if (*alive) (*alive)->end_of_program();
  });
  // The report files join the files the other engines name (the diagnostic
  // file lists them all). An engine that replaces or clears the hook later
  // drops this one with it, so nothing here outlives what it calls.
  std::function<std::vector<std::string>()> others = m_.open_file_names;
  m_.open_file_names = [alive, others] {
    std::vector<std::string> names = others ? others() : std::vector<std::string>{};
    if (*alive) {
      const std::vector<std::string> mine = (*alive)->outputs().file_names();
      names.insert(names.end(), mine.begin(), mine.end());
    }
    return names;
  };
}

ReportEngine::~ReportEngine() { *alive_ = nullptr; }

ReportEngine& install_report_engine(values::Machine& m) {
  auto engine = std::make_shared<ReportEngine>(m);
  m.engines.push_back(engine);
  return *engine;
}

void ReportEngine::end_of_program() {
  outputs_.close_all();
  for (auto& [decl, s] : states_) values::put_u16(s.report.control + kReportHandle, static_cast<uint16_t>(kReportClosed));
}

const uint8_t* ReportEngine::declaration_of(OperandNumber op, values::Module** owner) {
  if (special(op)) return nullptr;
  const uint8_t* d = values::declaration(m_, op, owner);
  if (d == nullptr || d[0] != values::kReferenceParam) return d;
  values::ContextSwitch argument(m_, op);
  *owner = argument.module;
  return argument.decl;
}

ReportRef ReportEngine::report_at(values::Module* module, const uint8_t* decl, const char* statement) {
  if (decl == nullptr || decl[0] != values::kReportDecl) values::raise(m_, statement, values::kMissingOperand);
  const uint32_t control = ReportRecord(decl).control();
  if (control + kReportControlSize > module->data.size()) values::raise(m_, statement, values::kMissingOperand);
  return {module, decl, module->data.data() + control};
}

bool ReportEngine::report_of(const BandRef& band, ReportRef& report) {
  const OperandNumber op = values::BandRecord(band.decl).report();
  if (op == values::kNoOperand) return false;
  values::ModuleScope scope(m_, band.module);
  values::Module* owner = nullptr;
  const uint8_t* d = declaration_of(op, &owner);
  report = report_at(owner, d, "REPORTPRINT");
  return true;
}

BandRef ReportEngine::band_at(const ReportRef& r, int field) {
  const OperandNumber op = get_i16(r.decl + field);
  if (op == values::kNoOperand) return {};
  values::ModuleScope scope(m_, r.module);
  values::Module* owner = nullptr;
  const uint8_t* d = declaration_of(op, &owner);
  if (d == nullptr || d[0] != values::kBandDecl) values::raise(m_, "REPORTPRINT", values::kMissingOperand);
  return {owner, d};
}

bool ReportEngine::is_header(const ReportRef& r, const BandRef& band) { return band_at(r, kReportHeader).decl == band.decl; }
bool ReportEngine::is_footer(const ReportRef& r, const BandRef& band) { return band_at(r, kReportFooter).decl == band.decl; }

ReportEngine::State& ReportEngine::state(const ReportRef& r) {
  State& s = states_[r.decl];
  s.report = r;
  return s;
}

int32_t ReportEngine::number(const ReportRef& r, int field) {
  const OperandNumber op = get_i16(r.decl + field);
  if (op == values::kNoOperand) return 0;
  values::ModuleScope scope(m_, r.module);
  return values::int32_value(m_, op);
}

void ReportEngine::set_number(const ReportRef& r, int field, int32_t value) {
  const OperandNumber op = get_i16(r.decl + field);
  if (op == values::kNoOperand) return;
  values::ModuleScope scope(m_, r.module);
  values::OperandDesc src = values::held_int32(value);
  values::OperandDesc dst = values::resolve(m_, op, values::Access::Write);
  values::assign_desc(m_, src, dst);
}

void ReportEngine::fill(const BandRef& band) {
  const auto& starts = band.module->record_starts;
  const auto at = static_cast<uint16_t>(band.decl - band.module->decls.data());
  auto it = std::lower_bound(starts.begin(), starts.end(), at);
  const uint16_t global = band.module == m_.global() ? values::kGlobalBit : 0;
  values::ModuleScope scope(m_, band.module);
  for (uint16_t k = values::BandRecord(band.decl).member_count(); k > 0 && ++it != starts.end(); --k) {
    const uint8_t* rec = band.module->decls.data() + *it;
    if (rec[0] != values::kReportTextField && rec[0] != values::kReportPicturedField) continue;
    const OperandNumber source = values::ReportFieldRecord(rec).source();
    if (source != values::kNoOperand) values::assign(m_, source, static_cast<OperandNumber>(global | *it));
  }
}

std::string ReportEngine::bytes_of(const BandRef& band) const {
  const size_t size = band.module->data.size();
  const values::BandRecord declared(band.decl);
  const size_t at = std::min<size_t>(declared.line_buffer(), size);
  const size_t length = std::min<size_t>(declared.buffer_length(), size - at);
  return std::string(reinterpret_cast<const char*>(band.module->data.data()) + at, length);
}

int ReportEngine::emit(int16_t handle, const std::string& bytes) {
  const int rc = outputs_.write(handle, bytes);
  if (rc != 0) m_.error_code = rc;
  return rc;
}

bool ReportEngine::is_open(const ReportRef& r) const { return get_i16(r.control + kReportHandle) != kReportClosed; }

int ReportEngine::ensure_open(const ReportRef& r) {
  if (is_open(r)) return 0;
  values::put_u16(r.control + kReportLinesPrinted, 0);
  OutputName name;
  int error = 0;
  int16_t handle = kStandardPrinter;
  const OperandNumber device = ReportRecord(r.decl).device();
  if (device != values::kNoOperand) {
    values::ModuleScope scope(m_, r.module);
    name = parse_output_name(values::text_value(m_, device));
    handle = outputs_.open(name, error);
  }
  state(r).no_last_footer = name.no_last_footer;
  state(r).page_begun = false;
  values::put_u16(r.control + kReportHandle, static_cast<uint16_t>(handle));
  if (error != 0) m_.error_code = error;
  set_number(r, kReportLine, 1);
  set_number(r, kReportPage, 0);
  const int header = page_header(r);
  return error != 0 ? error : header;
}

int ReportEngine::page_header(const ReportRef& r) {
  State& s = state(r);
  if (s.in_header) return 0;
  Guard guard(s.in_header);
  ensure_open(r);
  set_number(r, kReportPage, number(r, kReportPage) + 1);
  set_number(r, kReportLine, 1);
  if (s.page_begun) {
    if (const int rc = outputs_.page_break(get_i16(r.control + kReportHandle))) {
      m_.error_code = rc;
      return rc;
    }
  }
  s.page_begun = true;
  const BandRef header = band_at(r, kReportHeader);
  if (header.decl != nullptr) {
    fill(header);
    if (const int rc = emit(get_i16(r.control + kReportHandle), bytes_of(header))) return rc;
    set_number(r, kReportLine, band_lines(header) + 1);
  }
  values::put_u16(r.control + kReportLinesPrinted, 0);
  return 0;
}

int ReportEngine::page_footer(const ReportRef& r) {
  const BandRef footer = band_at(r, kReportFooter);
  State& s = state(r);
  if (footer.decl == nullptr || s.in_footer) return 0;
  Guard guard(s.in_footer);
  ensure_open(r);
  const uint16_t printed = get_u16(r.control + kReportLinesPrinted);
  const uint8_t length = ReportRecord(r.decl).page_length();
  const int pad = length != 0 && printed <= length ? length - printed : 0;
  set_number(r, kReportLine, number(r, kReportLine) + pad);
  fill(footer);
  std::string bytes = "\r" + std::string(static_cast<size_t>(pad), '\n') + bytes_of(footer);
  if (const int rc = emit(get_i16(r.control + kReportHandle), bytes)) return rc;
  set_number(r, kReportLine, number(r, kReportLine) + band_lines(footer));
  values::put_u16(r.control + kReportLinesPrinted, static_cast<uint16_t>(printed + band_lines(footer) + pad));
  return 0;
}

int ReportEngine::print_detail(const ReportRef& r, const BandRef& band) {
  ensure_open(r);
  const uint8_t length = ReportRecord(r.decl).page_length();
  const uint16_t lines = band_lines(band);
  if (length != 0 && get_u16(r.control + kReportLinesPrinted) + lines > length) {
    if (get_u16(r.control + kReportLinesPrinted) <= length)
      if (const int rc = page_footer(r)) return rc;
    if (const int rc = page_header(r)) return rc;
  }
  fill(band);
  if (const int rc = emit(get_i16(r.control + kReportHandle), bytes_of(band))) return rc;
  set_number(r, kReportLine, number(r, kReportLine) + lines);
  values::put_u16(r.control + kReportLinesPrinted, static_cast<uint16_t>(get_u16(r.control + kReportLinesPrinted) + lines));
  return 0;
}

int ReportEngine::print_free(const BandRef& band) {
  fill(band);
  return emit(kStandardPrinter, bytes_of(band));
}

int ReportEngine::print_text(const std::string& bytes) { return emit(kStandardPrinter, bytes); }

int ReportEngine::close(const ReportRef& r) {
  if (!is_open(r)) return 0;
  int error = state(r).no_last_footer ? 0 : page_footer(r);
  const int closed = outputs_.close(get_i16(r.control + kReportHandle));
  values::put_u16(r.control + kReportHandle, static_cast<uint16_t>(kReportClosed));
  if (closed != 0 && error == 0) {
    m_.error_code = closed;
    error = closed;
  }
  return error;
}

}  // namespace kestrel::reports
