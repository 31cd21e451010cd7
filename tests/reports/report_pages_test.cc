// Reports on a machine: bands declared as band tables, printed through the
// statements to files in a fresh directory, to the standard printer (a
// recording stand-in for the devices) and to the console, and the page
// logic with its line and page operands.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_devices.h"
#include "runtime/reports/report_declaration.h"
#include "runtime/reports/report_engine.h"
#include "runtime/reports/report_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/calls.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/device_error.h"
#include "runtime/values/machine.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/resolve.h"
#include "tests/files/fault_file_system.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/test_platform.h"

namespace kestrel::reports {
namespace {

using values::OperandNumber;

// Thrown by the rig's fatal hook, so a fatal run-time error surfaces as a C++ exception in the
// test that caused it.
struct Fatal {
  int code;
};

// Devices that keep what each device was sent and the jobs ended; printer
// writes fail with `refuse` while it is not 0.
struct RecordingDevices : platform::Devices {
  // A refused write records nothing, so written holds only what got through. CON is exempt from
  // refuse.
  int write(const std::string& device, const std::string& bytes) override {
    if (refuse != 0 && device != "CON") return refuse;
    written[device] += bytes;
    return 0;
  }
  int end_job(const std::string& device) override {
    // The size is the running total for the device, not that of the job: a second job on the same
    // device counts the bytes of the first as well.
    jobs.push_back(device + ":" + std::to_string(written[device].size()));
    return 0;
  }
  std::map<std::string, std::string> written;
  std::vector<std::string> jobs;  // device and the bytes written to it by then
  int refuse = 0;
};

// Binary mode keeps CR and LF as written, which the expected strings spell out. A missing file
// reads as an empty string, so absence needs a check of its own.
std::string file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A report with a header, a detail band, a footer and a free band, over
// the variables NAME (Text 4), TARGET (Text 30), LINE and PAGE.
struct ReportRig {
  // A page length of 0 turns paging off. Devices passed in are held by reference and must outlive
  // the rig, so the tests declare them before it.
  explicit ReportRig(uint8_t page_length = 5, platform::Devices* use = nullptr)
      : devices(use ? *use : recording),
        platform{tp.console, tp.keyboard, tp.clock, faults, tp.signals, tp.env, devices},
        m(platform) {
    m.fatal_hook = [](int code, const std::string&) { throw Fatal{code}; };
    values::DeclarationBuilder& b = g;
    NAME = b.text_var(4);
    TARGET = b.text_var(30);
    LINE = b.int32_var();
    PAGE = b.int32_var();
    TEXT = b.text_var(6);
    PHONE = b.picture(values::compile_picture("p(###) ###-####p"));
    NUMBER = b.int32_var();
    // The engine keeps LINE and PAGE up to date and takes the output name from TARGET. LINE is the
    // number of the next line: 2 after the header, 4 after one detail band.
    ReportDeclaration report(b, global, {LINE, PAGE, TARGET, page_length});
    REPORT = report.report();

    // The last argument is the number of lines in the band and matches its line_end calls: one
    // here, two for the detail band.
    BandDeclaration header(b, global, REPORT, 1);
    header.text("PAGE ");
    header.field(PAGE, 2);
    header.line_end(kCrLf);
    HEADER = header.end();

    BandDeclaration detail(b, global, REPORT, 2);
    detail.field(NAME, 4);
    detail.line_end(kCrLf);
    TITLE = detail.text_var(2, "--");
    detail.line_end(kCrLf);
    DETAIL = detail.end();

    BandDeclaration footer(b, global, REPORT, 1);
    footer.text("END");
    // Prints LINE as it stands after the padding. With the one-line header a footer starts at page
    // length + 2, hence the END7 for 5 lines and END58 for 56 in the tests.
    footer.field(LINE, 3);
    footer.line_end(kCrLf);
    FOOTER = footer.end();
    report.set_header(HEADER);
    report.set_footer(FOOTER);

    // Belongs to no report, so printing it goes to the standard printer and touches neither LINE
    // nor PAGE of REPORT.
    BandDeclaration free(b, global, values::kNoOperand, 1);
    free.text("TEL ");
    free.pictured(NUMBER, PHONE);
    free.at(22).text("|");
    free.line_end(kLfCr);
    FREE = free.end();

    // A procedure that prints whatever report and band it is passed.
    PRINT_ONE = b.procedure_record("PRINT_ONE", static_cast<int>(m.modules.size()));
    values::Module& module = m.add_module("PRINT_ONE");
    values::DeclarationBuilder own(module, false);
    own.procedure_header(PRINT_ONE, 2);
    // The parameters are declared in the order the caller lists its arguments: the report, then
    // the band.
    const OperandNumber report_param = own.parameter(own.reference_param(values::kReportDecl));
    const OperandNumber band_param = own.parameter(own.reference_param(values::kBandDecl));
    own.finish();
    module.entry = [this, report_param, band_param](values::Machine& machine) {
      REPORTOPEN(*e, report_param);
      REPORTPRINT(*e, band_param);
      REPORTCLOSE(*e, report_param);
      values::ret(machine, false);
    };

    b.finish();
    // The tests run statements directly, without entering a procedure, so the global module is
    // made the current one by hand.
    m.current.module = &global;
    e = &install_report_engine(m);
  }

  void set(OperandNumber op, const std::string& text) {
    values::OperandDesc src = values::held_text(text);
    values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
    values::assign_desc(m, src, dst);
  }
  int32_t number(OperandNumber op) { return values::int32_value(m, op); }
  // Prints one detail band of two lines. REPORTPRINT opens a report that is not yet open, header
  // included, which is why many tests never call REPORTOPEN.
  void detail(const std::string& name) {
    set(NAME, name);
    REPORTPRINT(*e, DETAIL);
  }
  std::string printer() { return recording.written[""]; }

  // Member order matters, as each member is built from earlier ones: platform refers to tp, faults
  // and devices, m to platform, global to m and g to global. The directory comes first and so is
  // also removed last.
  test::TempDir dir;
  test::TestPlatform tp;
  // Stands in front of the real files so that a test can make a set number of writes fail.
  test::FaultFileSystem faults{tp.posix_files};
  RecordingDevices recording;
  platform::Devices& devices;
  platform::Platform platform;
  values::Machine m;
  values::Module& global = m.add_module("GLOBAL");
  values::DeclarationBuilder g{global, true};
  ReportEngine* e = nullptr;
  OperandNumber NAME, TARGET, LINE, PAGE, TEXT, PHONE, NUMBER, REPORT, HEADER, DETAIL, TITLE, FOOTER, FREE, PRINT_ONE;
};

TEST(ReportPages, APagedReportToAFileHasItsHeadersFootersAndPadding) {
  ReportRig r;
  r.set(r.TARGET, "LIST.TXT");
  REPORTOPEN(*r.e, r.REPORT);
  for (const char* name : {"A", "B", "C"}) r.detail(name);
  // After A and B, LINE is 6. Two more lines would pass 7, where the footer starts, so C goes to
  // page 2, and header and band leave LINE at 4.
  EXPECT_EQ(r.number(r.PAGE), 2);
  EXPECT_EQ(r.number(r.LINE), 4);
  REPORTCLOSE(*r.e, r.REPORT);
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_EQ(file("LIST.TXT"),
            "PAGE 1 \r\n"
            "A   \r\n--\r\n"
            "B   \r\n--\r\n"
            "\r\nEND7  \r\n"  // one line of padding: 4 of 5 lines used
            "PAGE 2 \r\n"
            "C   \r\n--\r\n"
            "\r\n\n\nEND7  \r\n");
  // On page 2 three line feeds take LINE from 4 to 7, and the footer itself makes it 8.
  EXPECT_EQ(r.number(r.LINE), 8);
  EXPECT_EQ(r.number(r.PAGE), 2);  // kept after closing
  EXPECT_TRUE(r.recording.written.empty());
}

TEST(ReportPages, AFourLineBandAfterFourteenOnA56LinePageStartsPageTwo) {
  ReportRig r(56);
  r.set(r.TARGET, "LONG.TXT");
  std::vector<int> pages;
  for (int i = 1; i <= 15; ++i) {
    r.detail("X");
    r.detail("X");  // two 2-line bands make one 4-line record
    pages.push_back(r.number(r.PAGE));
  }
  // The header leaves LINE at 2 and fourteen records of four lines bring it to 58, exactly where
  // the footer starts. The fifteenth record no longer fits.
  EXPECT_EQ(pages[13], 1);
  EXPECT_EQ(pages[14], 2);
  REPORTCLOSE(*r.e, r.REPORT);
  const std::string out = file("LONG.TXT");
  // 56 of 56 lines used: the first footer pads nothing.
  EXPECT_NE(out.find("X   \r\n--\r\n\rEND58 \r\nPAGE 2 \r\n"), std::string::npos);
}

// Twenty bands of two lines after the header bring LINE to 42. No page break comes in between, so
// the closing footer prints 42 after a bare CR.
TEST(ReportPages, WithoutPagingThereIsNoPaddingAndOneHeader) {
  ReportRig r(0);
  r.set(r.TARGET, "FLAT.TXT");
  for (int i = 0; i < 20; ++i) r.detail("Z");
  REPORTCLOSE(*r.e, r.REPORT);
  const std::string out = file("FLAT.TXT");
  EXPECT_EQ(out.find("PAGE"), 0u);
  EXPECT_EQ(out.rfind("PAGE"), 0u);
  EXPECT_EQ(out.substr(out.size() - 9), "\rEND42 \r\n");  // CR and no line feeds
  EXPECT_EQ(r.number(r.PAGE), 1);
}

TEST(ReportPages, TheHeaderAndFooterBandsForceAPageOrAFooter) {
  ReportRig r;
  r.set(r.TARGET, "FORCE.TXT");
  r.detail("A");
  REPORTPRINT(*r.e, r.HEADER);  // a new page without a footer
  EXPECT_EQ(r.number(r.PAGE), 2);
  // Page 2 holds just its header, so five line feeds take LINE from 2 to 7. This footer leaves it
  // at 8, past the footer line, and the one printed on closing gets no padding and shows 8.
  REPORTPRINT(*r.e, r.FOOTER);
  r.set(r.TARGET, "*FORCE.TXT");  // the name is read when the report opens only
  REPORTCLOSE(*r.e, r.REPORT);
  EXPECT_EQ(file("FORCE.TXT"), "PAGE 1 \r\nA   \r\n--\r\nPAGE 2 \r\n\r\n\n\n\n\nEND7  \r\n\rEND8  \r\n");
}

// The star is an instruction and not part of the name: the file is STAR.TXT, and it ends after the
// detail band.
TEST(ReportPages, AStarNameSkipsTheLastFooter) {
  ReportRig r;
  r.set(r.TARGET, "*STAR.TXT");
  r.detail("A");
  REPORTCLOSE(*r.e, r.REPORT);
  EXPECT_EQ(file("STAR.TXT"), "PAGE 1 \r\nA   \r\n--\r\n");
  EXPECT_FALSE(std::filesystem::exists("*STAR.TXT"));
}

// Opening alone prints the header, so each file holds a header and a footer with LINE at 2. The
// third case, without a plus, shows that a longer old file is emptied and not just overwritten at
// its start.
TEST(ReportPages, APlusNameAppendsToAnExistingFileAndCreatesAMissingOne) {
  struct Case {
    const char* target;
    const char* before;  // nullptr: no file
    const char* after;  // before the last footer
  } cases[] = {
      {"+OUT.TXT", "OLD\r\n", "OLD\r\nPAGE 1 \r\n"},
      {"+ OUT.TXT", nullptr, "PAGE 1 \r\n"},
      {"OUT.TXT", "OLD LONGER TEXT\r\n", "PAGE 1 \r\n"},
  };
  for (const Case& c : cases) {
    ReportRig r(0);
    if (c.before) std::ofstream("OUT.TXT", std::ios::binary) << c.before;
    r.set(r.TARGET, c.target);
    REPORTOPEN(*r.e, r.REPORT);
    r.m.error_code = 0;
    REPORTCLOSE(*r.e, r.REPORT);
    EXPECT_EQ(file("OUT.TXT"), std::string(c.after) + "\rEND2  \r\n") << c.target;
  }
}

// The output falls back to the printer and the band is still printed, but the statement reports
// why the file could not be opened. Closing then succeeds and ends one printer job.
TEST(ReportPages, OpeningFailuresPrintToTheStandardPrinter) {
  struct Case {
    const char* what;
    std::function<void(ReportRig&)> prepare;
    int error;
  } cases[] = {
      {"a missing directory", [](ReportRig& r) { r.set(r.TARGET, "NODIR/OUT.TXT"); }, 3},
      {"a file the engine holds", [](ReportRig& r) {
         std::ofstream("DATA.DAT") << "records";
         const std::string held = r.tp.files->full_path("DATA.DAT");
         r.m.open_file_names = [held] { return std::vector<std::string>{held}; };
         // Lower case on purpose: the name must be recognised as the held DATA.DAT although the
         // spelling differs.
         r.set(r.TARGET, "data.dat");
       }, 51},
      {"a full file table", [](ReportRig& r) {
         // 255 names fill the table, so the open fails before NEW.TXT is created.
         r.m.open_file_names = [] { return std::vector<std::string>(255, "/x"); };
         r.set(r.TARGET, "NEW.TXT");
       }, 8},
  };
  for (const Case& c : cases) {
    ReportRig r;
    c.prepare(r);
    r.detail("A");
    EXPECT_EQ(r.m.error_code, c.error) << c.what;
    EXPECT_EQ(r.printer(), "PAGE 1 \r\nA   \r\n--\r\n") << c.what;
    REPORTCLOSE(*r.e, r.REPORT);
    EXPECT_EQ(r.m.error_code, 0) << c.what;
    // The totals agree only if the last footer is sent before the job is ended.
    EXPECT_EQ(r.recording.jobs, (std::vector<std::string>{":" + std::to_string(r.printer().size())})) << c.what;
    EXPECT_FALSE(std::filesystem::exists("NEW.TXT"));
    if (c.error == 51) {
      EXPECT_EQ(file("DATA.DAT"), "records");  // never emptied
    }
  }
}

// The report's own file appears among the machine's open files while it is open, and that makes a
// second open fail with 51, even in other case. Closing takes the name off the list.
TEST(ReportPages, TwoReportsCannotShareAFile) {
  ReportRig r;
  r.set(r.TARGET, "SAME.TXT");
  REPORTOPEN(*r.e, r.REPORT);
  EXPECT_EQ(r.e->outputs().file_names().size(), 1u);
  EXPECT_EQ(r.m.open_file_names(), (std::vector<std::string>{r.tp.files->full_path("SAME.TXT")}));
  // A second open of the same name through a second report.
  ReportOutputs& outputs = r.e->outputs();
  int error = 0;
  EXPECT_EQ(outputs.open(parse_output_name("same.txt"), error), kStandardPrinter);
  EXPECT_EQ(error, 51);
  REPORTCLOSE(*r.e, r.REPORT);
  EXPECT_TRUE(r.m.open_file_names().empty());
  EXPECT_EQ(file("SAME.TXT"), "PAGE 1 \r\n\r\n\n\n\n\nEND7  \r\n");
}

// The picture takes ten digits, so 12345 becomes 0000012345 and prints as (000) 001-2345. With
// "TEL " that fills 18 columns, and at(22) adds three blanks before the bar. The bare Text 6 value
// prints at full length, "AB" and four blanks, without a line end.
TEST(ReportPages, FreeBandsAndValuesGoToTheStandardPrinter) {
  ReportRig r;
  values::assign_literal(r.m, 12345, r.NUMBER);
  REPORTPRINT(*r.e, r.FREE);
  r.set(r.TEXT, "AB");
  REPORTPRINT(*r.e, r.TEXT);  // trailing blanks included
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_EQ(r.printer(), "TEL (000) 001-2345   |\n\rAB    ");
}

// The callee knows the report and band only as reference parameters, yet LINE changes in the
// caller's variables. The module check shows that ret restored the caller.
TEST(ReportPages, ACalledProcedurePrintsItsCallersReport) {
  ReportRig r;
  r.set(r.TARGET, "PASSED.TXT");
  r.set(r.NAME, "ARG");
  values::call(r.m, r.PRINT_ONE, values::kProcedureFrame, {r.REPORT, r.DETAIL});
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_EQ(r.m.current.module, &r.global);
  EXPECT_EQ(file("PASSED.TXT"), "PAGE 1 \r\nARG \r\n--\r\n\r\n\n\nEND7  \r\n");
  EXPECT_EQ(r.number(r.LINE), 8);
}

TEST(ReportPages, AFailedWriteEndsTheStatementAndTheNextOneGoesOn) {
  ReportRig r;
  r.set(r.TARGET, "FULL.TXT");
  r.detail("A");
  r.faults.write_error = 112;  // the disk is full
  // Only the next write fails. B is lost and LINE stays at 4, so C takes its place directly after
  // A in the file.
  r.faults.failures = 1;
  r.detail("B");
  EXPECT_EQ(r.m.error_code, 112);
  EXPECT_EQ(r.number(r.LINE), 4);  // the band that failed counts no lines
  r.detail("C");
  EXPECT_EQ(r.m.error_code, 0);
  r.faults.failures = 1;
  REPORTCLOSE(*r.e, r.REPORT);  // the last footer fails; the file is closed all the same
  EXPECT_EQ(r.m.error_code, 112);
  EXPECT_TRUE(r.e->outputs().file_names().empty());
  EXPECT_EQ(file("FULL.TXT"), "PAGE 1 \r\nA   \r\n--\r\nC   \r\n--\r\n");
}

TEST(ReportPages, CloseOfAReportNeverOpenedDoesNothing) {
  ReportRig r;
  // A code left from earlier, to show that closing a report that is not open still resets it to 0.
  r.m.error_code = 34;
  REPORTCLOSE(*r.e, r.REPORT);
  EXPECT_EQ(r.m.error_code, 0);
  EXPECT_TRUE(r.recording.written.empty());
  EXPECT_TRUE(r.recording.jobs.empty());
}

// The job stays open across bands and ends with REPORTCLOSE. Printer names count in lower case and
// with a colon too, and neither spelling may leave a file behind.
TEST(ReportPages, EachPrinterReportIsOneJob) {
  ReportRig r;
  r.set(r.TARGET, "LPT1");
  r.detail("A");
  r.detail("B");
  EXPECT_TRUE(r.recording.jobs.empty());
  REPORTCLOSE(*r.e, r.REPORT);
  ASSERT_EQ(r.recording.jobs.size(), 1u);
  EXPECT_EQ(r.recording.jobs[0], "LPT1:" + std::to_string(r.recording.written["LPT1"].size()));
  EXPECT_FALSE(std::filesystem::exists("LPT1"));
  r.set(r.TARGET, "prn:");
  r.detail("C");
  REPORTCLOSE(*r.e, r.REPORT);
  EXPECT_EQ(r.recording.jobs.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists("prn:"));
}

// Opening already prints the header, so REPORTOPEN alone meets the refusal. Fail returns the
// device's code 2, Ignore drops the bytes without an error, and Retry sends them again.
TEST(ReportPages, PrinterTroubleAsksTheDeviceErrorPrompt) {
  using platform::DeviceAnswer;
  struct Case {
    DeviceAnswer answer;
    int error;
    bool printed;
  } cases[] = {{DeviceAnswer::Fail, 2, false}, {DeviceAnswer::Ignore, 0, false}, {DeviceAnswer::Retry, 0, true}};
  for (const Case& c : cases) {
    ReportRig r;
    r.set(r.TARGET, "LPT1");
    r.recording.refuse = 2;
    std::vector<platform::DeviceError> asked;
    r.tp.signals.on_device_error = [&](const platform::DeviceError& e) {
      asked.push_back(e);
      // Cleared for all three answers, so the difference in outcome comes from the answer alone.
      // It also lets the retry succeed after a single question.
      r.recording.refuse = 0;  // the operator puts the printer on line
      return c.answer;
    };
    REPORTOPEN(*r.e, r.REPORT);
    EXPECT_EQ(r.m.error_code, c.error);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].disk);
    EXPECT_EQ(asked[0].device, "LPT1");
    EXPECT_EQ(asked[0].cause, 2);
    EXPECT_EQ(r.recording.written["LPT1"], c.printed ? "PAGE 1 \r\n" : "");
  }
}

TEST(ReportPages, TheOperatorsFailReachesTheApplication) {
  // No printer at all, and the prompt of the run-time answered with F.
  platform::PosixDevices none("");
  ReportRig r(5, &none);
  values::install_device_error_prompt(r.m);
  // The scan code and character of the F key, queued in advance because the prompt reads the
  // keyboard while the statement is running. The empty queue below shows that it took the key.
  r.tp.keyboard.keys = {platform::RawKey{0x21, 'f'}};
  REPORTPRINT(*r.e, r.FREE);
  EXPECT_EQ(r.m.error_code, 2);
  EXPECT_TRUE(r.tp.keyboard.keys.empty());
  EXPECT_EQ(r.tp.console.get(9, 14).ch, ' ');  // the prompt has gone again
}

TEST(ReportPages, TheConsoleShowsAReportAsTeletypeText) {
  platform::PosixDevices devices("");
  ReportRig r(0, &devices);
  // The console belongs to the rig, which itself needs the devices, so the link can only be made
  // once both exist.
  devices.console = &r.tp.console;
  r.tp.console.set_cursor(1, 1);
  r.set(r.TARGET, "CON");
  r.detail("A");
  REPORTCLOSE(*r.e, r.REPORT);
  auto row = [&](int n) {
    std::string s;
    for (int col = 1; col <= 8; ++col) s += static_cast<char>(r.tp.console.get(n, col).ch);
    return s;
  };
  EXPECT_EQ(row(1), "PAGE 1  ");
  EXPECT_EQ(row(2), "A       ");
  EXPECT_EQ(row(3), "--      ");
  // The footer begins with a CR and no line feed. After the band the cursor is already at the
  // start of row 4, so END lands there and not a row lower.
  EXPECT_EQ(row(4), "END4    ");
  EXPECT_FALSE(std::filesystem::exists("CON"));
}

// Closing resets the report: the second one starts at PAGE 1 and ends at END4 again, although both
// share one file.
TEST(ReportPages, ThePrinterCanBeAFileNamedByKestrelPrinter) {
  test::TempDir elsewhere;
  platform::PosixDevices devices(elsewhere.path() + "/printer.out");
  ReportRig r(0, &devices);
  r.set(r.TARGET, "LPT1");
  r.detail("A");
  REPORTCLOSE(*r.e, r.REPORT);
  r.detail("B");  // a second report appends
  REPORTCLOSE(*r.e, r.REPORT);
  const std::string one = "PAGE 1 \r\nA   \r\n--\r\n\rEND4  \r\n";
  EXPECT_EQ(elsewhere.read("printer.out"), one + "PAGE 1 \r\nB   \r\n--\r\n\rEND4  \r\n");
}

}  // namespace
}  // namespace kestrel::reports
