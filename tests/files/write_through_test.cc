// Write-through and the device-error prompt on failing disk writes.
#include <gtest/gtest.h>

#include "platform/posix_errors.h"
#include "runtime/files/key_build.h"
#include "runtime/values/errors.h"
#include "tests/files/fault_file_system.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

// Runs the file statements over a file system that counts flushes and can be told to fail writes,
// and checks what reaches the disk and when. The rig's constructor declares a file with a key and
// a memo and creates it, so each test starts with working files and takes its flush count only
// afterwards. The tests then compare that count around single statements, a BUILD and a flush_all,
// or arm write errors and watch the device prompt. Write-through is switched on the engine or
// through the environment before the engine is built.
struct Faulty : FilesRig {
  FaultFileSystem& faults;
  files::FileDeclaration d;
  // The factory hands the base a FaultFileSystem, which is what makes the downcast of own_files
  // valid; the base is built before this reference is bound.
  Faulty()
      : FilesRig("", [](TestPlatform& tp) { return std::make_unique<FaultFileSystem>(tp.posix_files); }),
        faults(static_cast<FaultFileSystem&>(*own_files)) {
    d = files::declare_file(g, "FAULT.DAT", "FLT")
            .attributes(files::kCreate | files::kReclaim | files::kMemo)
            .memo_label("NOTES")
            .text("FLT:NAME", 10)
            .memo("NOTES", 40)
            .key("FLT:NAME_KEY", files::kKeyNoCase, {"FLT:NAME"})
            .done();
    finish();
    files::CREATE(e(), d.file);
    EXPECT_EQ(m.error_code, 0);
  }
  void fill(const std::string& name) {
    set_text(d.field("FLT:NAME"), name);
    files::OpenFile& s = e().file(d.file, "test");
    // Ten bytes of text keep the memo from being blank, so an ADD has a memo block to write
    // besides the record and the key entry.
    std::memset(s.memo.buffer, 'm', 10);
  }
};

// A durable statement costs one flush (its journal record); the first one
// also makes the new journal's name durable.
TEST(WriteThrough, EveryChangeIsFlushedOnceUnlessRelaxed) {
  Faulty r;
  struct Step {
    const char* what;
    // The steps share one record and depend on their order: PUT changes the record ADD left
    // current, and DELETE removes it.
    std::function<void()> run;
  } steps[] = {{"ADD", [&] { r.fill("A"); files::ADD(r.e(), r.d.file); }},
               {"PUT", [&] { r.fill("B"); files::PUT(r.e(), r.d.file); }},
               {"DELETE", [&] { files::DELETE(r.e(), r.d.file); }}};
  bool first = true;
  for (const Step& s : steps) {
    int before = r.faults.flushes;
    s.run();
    ASSERT_EQ(r.m.error_code, 0) << s.what;
    EXPECT_EQ(r.faults.flushes - before, first ? 2 : 1) << s.what;
    first = false;
  }
  r.e().set_write_through(false);
  int before = r.faults.flushes;
  for (const char* n : {"C", "D", "E"}) {
    r.fill(n);
    files::ADD(r.e(), r.d.file);
  }
  EXPECT_EQ(r.faults.flushes, before);
  r.e().flush_all();
  // The flushes put off by the three ADDs happen here; the check is a lower bound, so extra ones
  // are allowed.
  EXPECT_GE(r.faults.flushes - before, 3);
  EXPECT_FALSE(r.e().write_through());
}

// BUILD syncs the new key file and its directory before it counts as done;
// without write-through it leaves both to the operating system, and the key
// is as good either way.
TEST(WriteThrough, BuildSyncsItsTreeUnlessRelaxed) {
  for (bool through : {true, false}) {
    Faulty r;
    // Added out of order, so that reading ABC below shows the walk follows the built key and not
    // record order.
    for (const char* n : {"C", "A", "B"}) {
      r.fill(n);
      files::ADD(r.e(), r.d.file);
    }
    r.e().set_write_through(through);
    // Clears what the ADDs left pending, so that the count below belongs to BUILD alone.
    r.e().flush_all();
    const int before = r.faults.flushes;
    files::BUILD(r.e(), r.d.key("FLT:NAME_KEY"));
    ASSERT_EQ(r.m.error_code, 0);
    EXPECT_EQ(r.faults.flushes - before, through ? 2 : 0) << through;
    files::SET(r.e(), r.d.key("FLT:NAME_KEY"));
    std::string order;
    for (int i = 0; i < 3; ++i) {
      files::NEXT(r.e(), r.d.file);
      order += r.text(r.d.field("FLT:NAME")).substr(0, 1);
    }
    EXPECT_EQ(order, "ABC") << through;
  }
}

TEST(WriteThrough, EnvironmentSetting) {
  TestEnvironment env;
  EXPECT_TRUE(files::write_through_from_environment(env));
  env.vars["KESTREL_WRITE_THROUGH"] = "0";
  EXPECT_FALSE(files::write_through_from_environment(env));
  env.vars["KESTREL_WRITE_THROUGH"] = "1";
  EXPECT_TRUE(files::write_through_from_environment(env));
}

// An engine built on a machine starts in the mode its environment asks for.
TEST(WriteThrough, TheEngineTakesTheEnvironmentsSetting) {
  for (const char* value : {"0", "1", ""}) {
    FilesRig r;
    if (*value) r.tp.env.vars["KESTREL_WRITE_THROUGH"] = value;
    // The variable has to be in place before finish(), because the setting is checked on the
    // engine without any later call to change it.
    r.finish();
    EXPECT_EQ(r.e().write_through(), std::string(value) != "0") << value;
  }
}

TEST(DeviceError, PromptAnswersOnAFailingWrite) {
  struct Case {
    int code;
    bool prompt;
    platform::DeviceAnswer answer;
    int fatal;  // 0: the ADD succeeds
    // How often the prompt must appear. With two failures armed, Retry is asked twice and the
    // third attempt succeeds; Fail and Ignore both end the statement after one question.
    int asked;
  } cases[] = {
      {platform::kWriteProtect, true, platform::DeviceAnswer::Retry, 0, 2},
      {platform::kDiskFull, true, platform::DeviceAnswer::Retry, 0, 2},
      {platform::kWriteProtect, true, platform::DeviceAnswer::Fail, platform::kWriteProtect, 1},
      {platform::kWriteProtect, true, platform::DeviceAnswer::Ignore, platform::kWriteProtect, 1},
      {platform::kWriteProtect, false, platform::DeviceAnswer::Retry, platform::kWriteProtect, 0},
      {5, true, platform::DeviceAnswer::Retry, 5, 0},  // access denied: no prompt
  };
  for (const Case& c : cases) {
    Faulty r;
    int asked = 0;
    platform::DeviceError seen;
    if (c.prompt)
      r.tp.signals.on_device_error = [&](const platform::DeviceError& err) {
        ++asked;
        seen = err;
        return c.answer;
      };
    // Armed only after the constructor's CREATE, so the failures fall on the ADD.
    r.faults.write_error = c.code;
    r.faults.failures = 2;
    r.fill("A");
    int fatal = 0;
    std::string detail;
    try {
      files::ADD(r.e(), r.d.file);
    } catch (const FilesFatal& x) {
      fatal = x.code;
      detail = x.detail;
    }
    EXPECT_EQ(fatal, c.fatal) << c.code;
    EXPECT_EQ(asked, c.asked) << c.code;
    if (fatal) {
      // Only the stem is checked, since the failing write may belong to any of the file's parts.
      EXPECT_NE(detail.find("FAULT."), std::string::npos) << detail;
    } else {
      EXPECT_EQ(r.m.error_code, 0);
      EXPECT_TRUE(seen.disk && seen.writing);
      EXPECT_EQ(seen.os_error, c.code);
      // One record after two retries: the write was repeated, not the whole ADD.
      EXPECT_EQ(files::RECORDS(r.e(), r.d.file), 1);
    }
  }
}

}  // namespace
}  // namespace kestrel::test
