// The fatal path end to end: window, diagnostic file, contexts, ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/values/errors.h"
#include "runtime/values/halt_window.h"
#include "runtime/values/machine.h"
#include "runtime/values/program_end.h"
#include "runtime/values/restart.h"
#include "tests/values/errors_rig.h"

namespace kestrel::values {
namespace {

using test::text_at;

// Key of the diagnostic file in the in-memory file map, whose full_path puts /dir/ before a name.
const char* const kDump = "/dir/KESTREL.DMP";

// Runs raise() and returns how the program ended.
ProgramEnd raised(Machine& m, const std::string& detail, int code) {
  // Relies on raise leaving by an exception, as nothing is returned after the catch. Exceptions of
  // other types pass through to the calling test.
  try {
    raise(m, detail, code);
  } catch (const ProgramEnd& end) {
    return end;
  }
}

TEST(FatalPath, ShowsTheReportThenEndsWithExitCode255) {
  test::ErrorsRig rig;
  rig.keyboard.keys = {test::kEnter};
  // The system error equals the error code, 2, so the report's last line shows 0 instead of
  // repeating the number.
  rig.files.set_last_error(2, 2);
  std::vector<std::string> ended;
  // Stands in for the closing of files, to show that a fatal end runs the end hooks too.
  rig.m.at_end.push_back([&] { ended.push_back("files"); });
  const platform::CellGrid before = rig.tp.console.grid();

  const ProgramEnd end = raised(rig.m, "ERROR IN OPEN ADDRESS.DAT", kFileNotFound);

  EXPECT_EQ(end.exit_code, 255);
  EXPECT_EQ(end.reason, kRunTimeHalt);
  EXPECT_EQ(rig.m.error_code, kRunTimeHalt);
  EXPECT_TRUE(rig.m.in_error);
  EXPECT_EQ(ended, std::vector<std::string>{"files"});
  ASSERT_EQ(rig.keyboard.seen.size(), 1u);  // four lines: one wait, at the end
  // The copy was taken while the window waited. New lines enter at row 17 and push the earlier
  // ones up, so the four report lines stand on rows 14 to 17, with the prompt on row 18.
  const platform::CellGrid& shown = rig.keyboard.seen[0];
  EXPECT_EQ(text_at(shown, 8, 35, 14), " Program Halt ");
  EXPECT_EQ(text_at(shown, 14, 12, 30), "KESTREL 1.0 12/22/26  2:30 PM ");
  EXPECT_EQ(text_at(shown, 15, 12, 26), "ERROR IN OPEN ADDRESS.DAT ");
  EXPECT_EQ(text_at(shown, 16, 12, 27), "ERROR CODE:2 FILE NOT FOUND");
  EXPECT_EQ(text_at(shown, 17, 12, 14), "DOS ERROR :0  ");
  EXPECT_EQ(text_at(shown, 18, 30, 25), "Press any key to continue");
  EXPECT_EQ(rig.tp.console.grid(), before);
}

TEST(FatalPath, AppendsReportAndMachineDescriptionToTheDiagnosticFile) {
  test::ErrorsRig rig;
  // With the waits switched off no key has to be queued.
  rig.set_switch('S', "N");
  rig.files.files[kDump] = "EARLIER\r\n";
  rig.m.open_file_names = [] { return std::vector<std::string>{"/dir/ADDRESS.DAT", "/dir/ADDRESS.K01"}; };
  rig.files.set_last_error(5, 32);
  // Built before raising, from the same clock and the same last error, so it is the exact text
  // that the file must receive.
  const std::string report = fatal_report(rig.m, "ERROR IN ADD ADDRESS.DAT", kSharingViolation);

  raised(rig.m, "ERROR IN ADD ADDRESS.DAT", kSharingViolation);

  const std::string& dump = rig.files.files[kDump];
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test: the old content stays and the report follows it directly.
  ASSERT_EQ(dump.rfind("EARLIER\r\n" + report, 0), 0u) << dump;
  // The 9 is the length of "EARLIER" with its CR LF.
  const std::string tail = dump.substr(9 + report.size());
  EXPECT_NE(tail.find("Processor   : test\r\n"), std::string::npos);
  EXPECT_NE(tail.find("System      : test (major version 6)\r\n"), std::string::npos);
  EXPECT_NE(tail.find("Open files  : 2\r\n  /dir/ADDRESS.DAT\r\n  /dir/ADDRESS.K01\r\n"), std::string::npos);
  EXPECT_NE(tail.find("Memory      : "), std::string::npos);
  EXPECT_NE(tail.find(" bytes conventional free, 67108864 bytes available\r\n"), std::string::npos);
  // An entry closes with a rule of 60 dashes, 62 characters with its CR LF.
  EXPECT_EQ(tail.substr(tail.size() - 62), std::string(60, '-') + "\r\n");
}

TEST(FatalPath, CreatesAMissingDiagnosticFileAndAddsToItAfterwards) {
  test::ErrorsRig rig;
  rig.set_switch('S', "N");
  raised(rig.m, "", kInvalidKeyFile);
  const std::string first = rig.files.files.at(kDump);
  EXPECT_EQ(first.rfind("KESTREL 1.0", 0), 0u);
  // The first raise leaves in_error set, so it is cleared to let the second one start from the
  // same state.
  rig.m.in_error = false;
  raised(rig.m, "", kInvalidMemoFile);
  const std::string& both = rig.files.files.at(kDump);
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_NE(both.find("ERROR CODE:60 INVALID MEMO FILE", first.size()), std::string::npos);
}

TEST(FatalPath, TheDiagnosticFileOnDisk) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "kestrel_dump_test";
  // Anything left by an earlier run would be appended to, and the first report would then not be
  // found at offset 0.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  test::TestPlatform tp;
  Machine m(tp.platform());
  m.switches.slots[5] = "N";  // S
  m.dump_path = (dir / "KESTREL.DMP").string();
  // Only the hour changes between the two errors, so the reports carry 0:30 AM and 1:30 PM and can
  // be told apart in one file.
  tp.clock.time.hour = 0;
  raised(m, "FIRST", kInvalidKeyFile);
  m.in_error = false;
  tp.clock.time.hour = 13;
  raised(m, "SECOND", kInvalidMemoFile);
  // Binary mode keeps each CR LF as it is on disk, so that the searches below match on platforms
  // that translate line ends.
  std::ifstream in(dir / "KESTREL.DMP", std::ios::binary);
  const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = dump.find("KESTREL 1.0 12/22/26  0:30 AM\r\nFIRST\r\nERROR CODE:38 INVALID KEY FILE\r\n");
  const size_t second = dump.find("KESTREL 1.0 12/22/26  1:30 PM\r\nSECOND\r\nERROR CODE:60 INVALID MEMO FILE\r\n");
  EXPECT_EQ(first, 0u) << dump;
  EXPECT_NE(second, std::string::npos) << dump;
  EXPECT_GT(second, first);
  std::filesystem::remove_all(dir);
}

TEST(FatalPath, TheReportIsOnFileBeforeTheWindowWaitsForAKey) {
  // A detail of five rows brings the first wait before the report's end; the
  // run ending there (the key script runs out, the terminal goes away) must
  // not lose the report.
  test::ErrorsRig rig;
  const std::string detail(kHaltTextWidth * 5, 'D');
  EXPECT_THROW(raise(rig.m, detail, kInvalidKeyFile), std::runtime_error);  // the keyboard has no key
  // The keyboard throws before it keeps a copy of the console, so no copy means that the wait was
  // reached and no key was handed out.
  EXPECT_TRUE(rig.keyboard.seen.empty());
  ASSERT_EQ(rig.files.files.count(kDump), 1u);
  EXPECT_NE(rig.files.files.at(kDump).find(detail + "\r\nERROR CODE:38 INVALID KEY FILE\r\n"), std::string::npos);
}

TEST(FatalPath, ADiagnosticFileThatCannotBeWrittenIsPassedOver) {
  test::ErrorsRig rig;
  // A second platform shares the rig's screen, keyboard and clock but takes another file system,
  // so the machine under test is built on it and not on the rig's.
  platform::Platform p{rig.tp.console, rig.keyboard, rig.tp.clock, rig.tp.no_files, rig.tp.signals, rig.tp.env,
                       rig.tp.devices};
  Machine m(p);
  rig.keyboard.keys = {test::kEnter};
  const ProgramEnd end = raised(m, "", 1000);
  EXPECT_EQ(end.exit_code, 255);
  ASSERT_EQ(rig.keyboard.seen.size(), 1u);
  // An empty detail still takes up a line of the report, so the error code line stays on row 16.
  EXPECT_EQ(text_at(rig.keyboard.seen[0], 16, 12, 36), "ERROR CODE:1000 ** INTERNAL ERROR **");
}

TEST(FatalPath, AnOpenDiagnosticFileThatIsRefusedIsNotTruncated) {
  // Refuses to open a file that does exist, while the inherited create would still empty it.
  // Falling back to create after any failed open would lose the old reports; that is right only
  // for a missing file.
  struct Refusing : test::MemoryFiles {
    int open(const std::string&, platform::OpenMode, platform::Handle&) override { return 5; }
  };
  test::ErrorsRig rig;
  Refusing files;
  files.files[kDump] = "EARLIER\r\n";
  platform::Platform p{rig.tp.console, rig.keyboard, rig.tp.clock, files, rig.tp.signals, rig.tp.env, rig.tp.devices};
  Machine m(p);
  m.switches.slots[5] = "N";  // S
  raised(m, "", kInvalidData);
  EXPECT_EQ(files.files[kDump], "EARLIER\r\n");
}

TEST(FatalPath, SwitchedModuleContextsAreUnwound) {
  test::ErrorsRig rig;
  rig.set_switch('S', " ");
  // The stack holds the contexts that were left, oldest first, and current is the deepest one.
  // Unwinding has to go down to the first entry, past passed_in.
  Module running, passed_in, deeper;
  rig.m.context_stack.push(ModuleContext{&running});
  rig.m.context_stack.push(ModuleContext{&passed_in});
  rig.m.current = ModuleContext{&deeper};
  raised(rig.m, "", kFileNotOpen);
  EXPECT_EQ(rig.m.current.module, &running);
  EXPECT_TRUE(rig.m.context_stack.empty());
}

TEST(FatalPath, AFatalErrorWhileEndingEndsWithoutASecondWindow) {
  test::ErrorsRig rig;
  rig.keyboard.keys = {test::kEnter};
  // Raises a second error from inside the ending of the first. Only one key is queued, so a second
  // window would find none.
  rig.m.at_end.push_back([&] { raise(rig.m, "", kFileEngineInconsistency); });
  const ProgramEnd end = raised(rig.m, "", kInvalidKeyFile);
  EXPECT_EQ(end.exit_code, 255);
  EXPECT_EQ(rig.keyboard.seen.size(), 1u);
  // The nested error, code 1014, leaves no report either; the file describes the error that began
  // the ending.
  EXPECT_EQ(rig.files.files.at(kDump).find("ERROR CODE:1014"), std::string::npos);
}

TEST(FatalPath, TheTestHookTakesThePlaceOfTheWindow) {
  test::ErrorsRig rig;
  struct Fatal { int code; std::string detail; };
  // Throwing from the hook takes control out of raise at once, so the checks below can show that
  // neither the file nor in_error had been touched by then.
  rig.m.fatal_hook = [](int code, const std::string& detail) { throw Fatal{code, detail}; };
  try {
    raise(rig.m, "PARAMETER 2", kParameterTypeMismatch);
    FAIL();
  } catch (const Fatal& f) {
    EXPECT_EQ(f.code, kParameterTypeMismatch);
    EXPECT_EQ(f.detail, "PARAMETER 2");
  }
  EXPECT_TRUE(rig.files.files.empty());
  EXPECT_FALSE(rig.m.in_error);
}

TEST(ProgramEnd, RunsTheEndHooksMostRecentFirstAndLeavesTheReason) {
  test::ErrorsRig rig;
  // The hooks append their names, so the string records the order: the one added last, "report",
  // comes first.
  std::string order;
  rig.m.at_end.push_back([&] { order += "data "; });
  rig.m.at_end.push_back([&] { order += "report "; });
  try {
    end_program(rig.m, 0, kNormalEnd);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.reason, kNormalEnd);
  }
  EXPECT_EQ(order, "report data ");
  EXPECT_EQ(rig.m.error_code, kNormalEnd);
}

TEST(Restart, AFatalErrorRestartsTheRegisteredProcedureWithEverythingEmptied) {
  test::ErrorsRig rig;
  rig.set_switch('S', "N");
  rig.m.modules.push_back(std::make_unique<Module>());
  // This module is not among the machine's own, so a context left on it would show up in the
  // comparison with global().
  Module other;
  int screens_closed = 0, files_closed = 0;
  rig.m.screen.close_all_screens = [&] { ++screens_closed; };
  // Counts runs of the end hooks, which a restart must leave out.
  rig.m.at_end.push_back([&] { ++files_closed; });
  // Each stack gets one entry, so that one which is not emptied fails the check after the restart.
  rig.m.int32_stack.push(1);
  rig.m.float64_stack.push(2.0);
  rig.m.text_stack.push(TextEntry{});
  rig.m.reference_stack.push(Reference{});
  rig.m.truth_stack.push(255);
  rig.m.frames.push_back(Frame{});
  rig.m.current = ModuleContext{&other};
  // With a procedure registered, the fatal error leaves as a Restart exception that carries the
  // operand, and not as a ProgramEnd.
  set_restart(rig.m, global_operand(0x10));
  try {
    raise(rig.m, "", kRecordNotFound);
    FAIL();
  } catch (const Restart& r) {
    EXPECT_EQ(r.procedure, global_operand(0x10));
  }
  // The registration is used up by the restart, so the procedure has to register again if it wants
  // another one.
  EXPECT_EQ(rig.m.restart_procedure, kNoOperand);
  EXPECT_EQ(screens_closed, 1);
  EXPECT_EQ(files_closed, 0);  // data files stay open
  EXPECT_TRUE(rig.m.int32_stack.empty() && rig.m.float64_stack.empty() && rig.m.text_stack.empty() &&
              rig.m.reference_stack.empty() && rig.m.truth_stack.empty() && rig.m.frames.empty());
  EXPECT_EQ(rig.m.current.module, rig.m.global());
  // Cleared for the new run, whereas a fatal end leaves it set.
  EXPECT_FALSE(rig.m.in_error);
  EXPECT_NE(rig.files.files.at(kDump).find("ERROR CODE:35 RECORD NOT FOUND"), std::string::npos);
}

TEST(Restart, ClearedRegistrationEndsNormally) {
  // Either of the two empty operand values must undo the earlier registration of 12.
  for (OperandNumber clear : {kNoOperand, kNoOperandAlt}) {
    test::ErrorsRig rig;
    set_restart(rig.m, 12);
    set_restart(rig.m, clear);
    EXPECT_THROW(end_program(rig.m, 0, kNormalEnd), ProgramEnd);
  }
}

}  // namespace
}  // namespace kestrel::values
