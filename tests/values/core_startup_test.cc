/*
 * Follows a program from its command line to its exit code. Arguments are joined into one text,
 * split into parts and spread over nine switch slots, which the small reader functions then
 * interpret. An options file found in the current directory or on PATH may replace the locale.
 * start() refuses bad conditions before the program is installed and otherwise runs the global
 * entry, while run_program() turns fatal errors into an exit code or a restart. MapFiles and the
 * test platform stand in for the disk, environment and console.
 */
#include "runtime/values/startup.h"

#include <gtest/gtest.h>

#include <map>

#include "runtime/values/calls.h"
#include "runtime/values/errors.h"
#include "runtime/values/program.h"
#include "runtime/values/program_end.h"
#include "runtime/values/restart.h"
#include "tests/values/core_rig.h"

namespace kestrel::values {
namespace {

// Slots in the order X V B E L S M C F.
using Slots = std::array<std::string, 9>;

TEST(CommandLine, SplitsAtBlanksAndCommasWithQuotedParts) {
  // Adjacent separators count as one, so ",," adds no empty part. Quotes protect the blank and
  // comma inside them, and the g after the closing quote still belongs to the same part.
  EXPECT_EQ(split_command_line("a,b  c\t\"d e,f\"g,,h"),
            (std::vector<std::string>{"a", "b", "c", "d e,f", "g", "h"}));
  // A quote that is never closed runs to the end of the text.
  EXPECT_EQ(split_command_line("\"open"), std::vector<std::string>{"open"});
  EXPECT_EQ(split_command_line(" , "), std::vector<std::string>{});
}

TEST(CommandLine, SwitchesTakeTheirSlotAndOtherPartsFillTheRestInOrder) {
  struct Case {
    std::string text;
    Slots slots;
    int count;
  };
  // Switches claim their slots before the other parts are placed: in "one /x=ten two", ten takes
  // X, so one moves to V and two to B. The count is the position of the last filled slot, not the
  // number of parts, so a lone /F=Y gives 9.
  std::vector<Case> cases = {
      {"", {}, 0},
      {"one two", {"one", "two"}, 2},
      {"/B=", {"", "", " "}, 3},                  // nothing after "=": one blank
      {"/B", {"/B"}, 1},                          // no "=": a positional part
      {"one /x=ten two", {"ten", "one", "two"}, 3},
      {"/c=y a b", {"a", "b", "", "", "", "", "", "y"}, 8},
      {"/F=Y", {"", "", "", "", "", "", "", "", "Y"}, 9},
      {"/Q=1 /V=", {"/Q=1", " "}, 2},             // Q is no switch letter
      {"/B=N /B=Y", {"", "", "Y"}, 3},            // the later one wins
  };
  for (auto& c : cases) {
    CommandLine line = parse_command_line(c.text);
    EXPECT_FALSE(line.too_many) << c.text;
    EXPECT_EQ(line.switches.slots, c.slots) << c.text;
    EXPECT_EQ(line.switches.argument_count, c.count) << c.text;
  }
  // A value keeps at most 78 characters; parts of nine slots are all there is.
  EXPECT_EQ(parse_command_line("/V=" + std::string(100, '7')).switches.slot('V'), std::string(78, '7'));
  // Parts beyond the ninth are dropped without an error as long as there are fewer than twenty.
  EXPECT_EQ(parse_command_line("1 2 3 4 5 6 7 8 9 10 11").switches.slot('F'), "9");
}

TEST(CommandLine, NineteenPartsAreAllowedAndTwentyAreTooMany) {
  std::string nineteen;
  // Each part ends with a blank, so the p added below becomes a part of its own, the twentieth.
  for (int i = 0; i < 19; ++i) nineteen += "p ";
  EXPECT_FALSE(parse_command_line(nineteen).too_many);
  EXPECT_TRUE(parse_command_line(nineteen + "p").too_many);
  EXPECT_TRUE(parse_command_line(nineteen + "\x01" "p").too_many);  // control characters separate too
}

TEST(CommandLine, ArbitraryBytesGiveBoundedSlots) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
  // The literal is split before "ab" because a and b are hexadecimal digits and would otherwise be
  // read as part of the \x7F escape.
  const std::string alphabet = " ,\"/=BVXcf\x01\x7F" "ab";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // About two characters in three come from the alphabet, which makes separators, quotes and
    // switches frequent; the rest may be any byte.
    for (uint32_t n = next() % 120; n > 0; --n) text += next() % 3 ? alphabet[next() % alphabet.size()] : static_cast<char>(next());
    CommandLine line = parse_command_line(text);
    EXPECT_EQ(line.too_many, split_command_line(text).size() > 19) << text;
    EXPECT_LE(line.switches.argument_count, 9);
    for (const std::string& slot : line.switches.slots) {
      EXPECT_LE(slot.size(), 78u);
      // The cast matters where char is signed: bytes from 0x80 upwards would be negative and fail
      // the comparison.
      for (char c : slot) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << text;
    }
  }
}

TEST(CommandLine, ArgumentsAreJoinedWithQuotesAroundBlanksAndCommas) {
  const char* argv[] = {"address", "/B=N", "two words", "a,b", "", "last"};
  // The program name in argv[0] is left out. The empty argument is written as a pair of quotes,
  // since bare separators would make it vanish when the text is split again.
  EXPECT_EQ(command_text(6, const_cast<char**>(argv)), "/B=N \"two words\" \"a,b\" \"\" last");
  CommandLine line = parse_command_line(command_text(6, const_cast<char**>(argv)));
  // /B=N takes B, so the four other arguments go to X, V, E and L in order. L is the fifth slot,
  // hence the count of 5.
  EXPECT_EQ(line.switches.slot('X'), "two words");
  EXPECT_EQ(line.switches.slot('V'), "a,b");
  // An empty argument keeps its place.
  EXPECT_EQ(line.switches.slot('E'), "");
  EXPECT_EQ(line.switches.slot('L'), "last");
  EXPECT_EQ(line.switches.argument_count, 5);
}

TEST(Switches, ReadAsTheRunTimeUsesThem) {
  auto sw = [](const std::string& text) { return parse_command_line(text).switches; };
  EXPECT_EQ(blank_minutes(sw("")), 10);
  EXPECT_EQ(blank_minutes(sw("/V=0")), 0);
  EXPECT_EQ(blank_minutes(sw("/V=25")), 25);
  // Values above 60 are cut to 60; without the switch the time is 10 minutes, and 0 is kept as
  // given.
  EXPECT_EQ(blank_minutes(sw("/V=99")), 60);
  EXPECT_TRUE(sound_on(sw("/B=Y")));
  EXPECT_FALSE(sound_on(sw("/B=N")));
  EXPECT_FALSE(sound_on(sw("/B=")));   // blank turns the sound off
  EXPECT_TRUE(sound_on(sw("/B")));     // positional: B not given
  // A switch with nothing after "=" holds one blank, which differs from not being given. Its
  // effect depends on the switch: a blank turns E and C on, leaves L off and turns S off.
  EXPECT_TRUE(enhanced_keyboard(sw("/E=")));
  EXPECT_FALSE(enhanced_keyboard(sw("")));
  EXPECT_TRUE(manage_num_lock(sw("/L=y")));
  EXPECT_FALSE(manage_num_lock(sw("/L=")));
  EXPECT_FALSE(diagnostic_paging(sw("/S=")));
  EXPECT_TRUE(diagnostic_paging(sw("")));
  EXPECT_FALSE(fp_exceptions_fatal(sw("")));
  EXPECT_TRUE(fp_exceptions_fatal(sw("/M=Y")));
  EXPECT_TRUE(stop_screen_off(sw("/C=")));
  EXPECT_TRUE(skip_retrace_wait(sw("/F=Y")));
}

// Files in memory under absolute names; relative names are in "/cwd".
class MapFiles : public platform::FileSystem {
 public:
  std::string full_path(const std::string& name) override {
    // A leading slash or a drive letter with a colon makes a name absolute; an empty name does
    // not.
    bool absolute = name[0] == '/' || (name.size() > 1 && name[1] == ':');
    return absolute ? name : "/cwd/" + name;
  }
  int open(const std::string& path, platform::OpenMode, platform::Handle& out) override {
    if (!files.count(path)) return 2;
    // A handle is the index of its path in this list. Nothing is removed on close, so earlier
    // handles keep their meaning.
    open_paths.push_back(path);
    out = static_cast<platform::Handle>(open_paths.size() - 1);
    return 0;
  }
  int create(const std::string&, platform::Handle&) override { return 5; }
  int close(platform::Handle) override { return 0; }
  int read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override {
    const std::string& f = files[open_paths[static_cast<size_t>(h)]];
    // Reading at or past the end succeeds with 0 bytes, and a read that crosses the end is cut to
    // what remains.
    got = offset >= f.size() ? 0 : static_cast<uint32_t>(std::min<size_t>(count, f.size() - offset));
    f.copy(static_cast<char*>(buffer), got, offset);
    return 0;
  }
  int write(platform::Handle, uint32_t, const void*, uint32_t) override { return 5; }
  int size(platform::Handle h, uint32_t& out) override {
    out = static_cast<uint32_t>(files[open_paths[static_cast<size_t>(h)]].size());
    return 0;
  }
  int truncate(platform::Handle, uint32_t) override { return 5; }
  int flush(platform::Handle) override { return 0; }
  int remove(const std::string&) override { return 2; }
  bool exists(const std::string& path) override { return files.count(path) != 0; }
  std::string current_directory() override { return "/cwd"; }
  std::map<std::string, std::string> files;
  std::vector<std::string> open_paths;
};

std::string options_bytes(char month_initial, uint16_t first_word = 0xA786, size_t size = 4 + 1359) {
  std::string bytes(size, '\0');
  // The header word is stored low byte first, so 0xA786 becomes 0x86, 0xA7.
  bytes[0] = static_cast<char>(first_word & 0xFF);
  bytes[1] = static_cast<char>(first_word >> 8);
  // The 256 bytes after the four-byte header each hold their own index. The bound on size lets the
  // same function build a file that is cut short.
  for (int i = 0; i < 256 && 4 + i < static_cast<int>(size); ++i) bytes[4 + static_cast<size_t>(i)] = static_cast<char>(i);
  if (size > 4 + 406) bytes[4 + 406] = month_initial;  // first month name
  return bytes;
}

TEST(OptionsFile, FoundInTheCurrentDirectoryThenOnThePath) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string path_variable;
    std::string found;
  };
  // PATH is split at semicolons in the DOS style, where the colon belongs to the drive letter, and
  // at colons otherwise. A directory that already ends in a slash does not get a second one.
  std::vector<Case> cases = {
      {"none", {}, "/a:/b", ""},
      {"current directory first", {{"/cwd/OPTIONS.CTL", "x"}, {"/b/OPTIONS.CTL", "y"}}, "/a:/b", "/cwd/OPTIONS.CTL"},
      {"second directory of PATH", {{"/b/OPTIONS.CTL", "y"}}, "/a:/b/", "/b/OPTIONS.CTL"},
      {"DOS-style PATH", {{"C:\\UTIL/OPTIONS.CTL", "y"}}, "C:\\DOS;C:\\UTIL", "C:\\UTIL/OPTIONS.CTL"},
  };
  for (auto& c : cases) {
    MapFiles files;
    files.files = c.files;
    EXPECT_EQ(find_options_file(files, c.path_variable), c.found) << c.what;
  }
}

TEST(OptionsFile, ReplacesTheLocaleOnlyWhenWholeAndWithItsHeader) {
  struct Case {
    const char* what;
    std::string bytes;
    bool loaded;
  };
  // A whole file has 4 + 1359 bytes. The other two cases each break one condition: the first word,
  // or the length with 1004 bytes.
  std::vector<Case> cases = {
      {"sound", options_bytes('J'), true},
      {"foreign header", options_bytes('J', 0x1234), false},
      {"short", options_bytes('J', 0xA786, 4 + 1000), false},
  };
  for (auto& c : cases) {
    test::TestPlatform tp;
    MapFiles files;
    files.files["/opt/OPTIONS.CTL"] = c.bytes;
    // Set before the machine is built from tp.platform(), so that the machine reads from this map.
    tp.files = &files;
    tp.env.vars["PATH"] = "/opt";
    Machine m(tp.platform());
    EXPECT_EQ(load_options_file(m), c.loaded) << c.what;
    // A rejected file must leave the locale unreplaced, not merely return false.
    EXPECT_EQ(m.locale.from_options(), c.loaded) << c.what;
  }
}

struct VersionOne : test::TestEnvironment {
  int os_major_version() override { return 1; }
};

TEST(Start, StartUpFailuresPrintTheirMessageAndExitWith255) {
  test::TestPlatform tp;
  // One program name and twenty parts, one more than the limit of nineteen.
  std::vector<const char*> argv(21, "p");
  argv[0] = "address";
  bool installed = false;
  EXPECT_EQ(start(tp.platform(), 21, const_cast<char**>(argv.data()), [&](Machine&) { installed = true; }), 255);
  EXPECT_EQ(tp.devices.written["STDOUT"], "\r\nToo many arguments on the command line!\r\n");
  // The installer must not have run: the refusal comes before any program is set up.
  EXPECT_FALSE(installed);

  VersionOne env;
  // Built member by member to replace only the environment, which reports major version 1.
  platform::Platform old{tp.console, tp.keyboard, tp.clock, *tp.files, tp.signals, env, tp.devices};
  tp.devices.written.clear();
  // With an argument count of 1 there are no parts to object to, so only the version can cause the
  // failure.
  EXPECT_EQ(start(old, 1, const_cast<char**>(argv.data()), [&](Machine&) { installed = true; }), 255);
  EXPECT_EQ(tp.devices.written["STDOUT"], "\r\nMust be DOS Version 2.00 or greater\r\n");
  EXPECT_FALSE(installed);
}

TEST(Start, RunsTheGlobalEntryWithTheSwitchesAndEndsWithZero) {
  test::TestPlatform tp;
  const char* argv[] = {"address", "/V=5", "first"};
  std::string seen_x, seen_v;
  int seen_count = -1;
  // The installer only adds the modules and sets the entry; start() calls the entry afterwards,
  // with the switches already parsed.
  int code = start(tp.platform(), 3, const_cast<char**>(argv), [&](Machine& m) {
    Module& global = m.add_module("GLOBAL");
    DeclarationBuilder(global, true).finish();
    global.entry = [&](Machine& mm) {
      seen_x = mm.switches.slot('X');
      seen_v = mm.switches.slot('V');
      seen_count = mm.switches.argument_count;
      EXPECT_EQ(mm.current.module, mm.global());
    };
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen_x, "first");
  EXPECT_EQ(seen_v, "5");
  EXPECT_EQ(seen_count, 2);
}

TEST(RunProgram, EndsFatalErrorsWith255AndRestartsAtTheRestartProcedure) {
  test::CoreRig rig;
  int restarted = 0;
  // The restart procedure has to be added before finish_global(), because its record goes into the
  // global table.
  auto again = rig.procedure("AGAIN", 0, nullptr, [&](Machine&) { ++restarted; });
  rig.finish_global();
  // Without the hook a fatal error takes the machine's own path, which run_program() handles,
  // instead of throwing CoreFatal.
  rig.m.fatal_hook = nullptr;
  rig.m.switches.slots[5] = "N";  // switch S: the halt window does not wait
  rig.m.dump_path = ::testing::TempDir() + "core_startup_restart.dmp";
  bool closed = false;
  rig.m.at_end.push_back([&] { closed = true; });

  // A code left from before, which the start of the run has to clear.
  rig.m.error_code = 12;
  int code = run_program(rig.m, [&](Machine& m) {
    EXPECT_EQ(m.error_code, 0);  // cleared at start-up
    set_restart(m, again.record);
    // This entry is left behind by the error and must be gone once the run is over.
    m.int32_stack.push(1);
    raise(m, "", kInsufficientMemory);
  });
  EXPECT_EQ(code, 0);  // the restart procedure returned normally
  EXPECT_EQ(restarted, 1);
  EXPECT_TRUE(rig.m.int32_stack.empty());
  EXPECT_TRUE(closed);

  // This run sets no restart procedure, and the one from the first run no longer applies, so the
  // same error now ends with 255.
  code = run_program(rig.m, [&](Machine& m) { raise(m, "", kInsufficientMemory); });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(rig.m.error_code, kRunTimeHalt);
}

}  // namespace
}  // namespace kestrel::values
