// The terminal back end end to end: tests/programs/terminal_program in a
// real terminal, tmux (80 x 25, extended keys on), and GNU screen inside
// tmux. Keys go in with send-keys; what the terminal shows comes back with
// capture-pane (characters and colours) and the cursor with display.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/key_names.h"
#include "tests/platform/temp_dir.h"

namespace kestrel::platform {
namespace {

const std::string kProgram = std::string(KESTREL_BINARY_DIR) + "/tests/terminal_program";

std::string run(const std::string& command) {
  std::string out;
  // Only standard output is returned. A command that cannot be run or that fails simply gives
  // little or no text, so callers judge by the output and not by an exit status.
  if (std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string read_file(const std::string& path) {
  // A file that does not exist reads as empty, which lets the waits poll for one that is still to
  // be written.
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One cell as tmux shows it: the character and the SGR state it was drawn in.
struct ShownCell {
  std::string ch;
  // Colours are kept as SGR numbers, with 39 and 49 for the terminal's defaults; a background is
  // ten above the matching foreground.
  int fg = 39, bg = 49;
  bool bold = false, blink = false, reverse = false, underline = false;
};

void apply_sgr(const std::string& params, ShownCell& state) {
  std::vector<int> p;
  std::stringstream in(params);
  // An omitted parameter counts as 0. "\x1b[m" yields no part at all, so the line below adds the 0
  // that makes it a reset.
  for (std::string part; std::getline(in, part, ';');) p.push_back(part.empty() ? 0 : std::stoi(part));
  if (p.empty()) p.push_back(0);
  for (size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) state = ShownCell{};
    if (v == 1) state.bold = true;
    if (v == 22) state.bold = false;
    if (v == 5) state.blink = true;
    if (v == 25) state.blink = false;
    if (v == 7) state.reverse = true;
    if (v == 27) state.reverse = false;
    if (v == 4) state.underline = true;
    if (v == 24) state.underline = false;
    if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) state.fg = v;
    if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107) || v == 49) state.bg = v;
    if ((v == 38 || v == 48) && i + 2 < p.size()) {  // 256-colour form of the first 16
      // Colours 0 to 7 map to 30 to 37 and 8 to 15 to 90 to 97: 12 gives 82 + 12 = 94, or 104 as a
      // background.
      const int c = p[i + 2];
      (v == 38 ? state.fg : state.bg) = (c < 8 ? 30 : 82) + c + (v == 48 ? 10 : 0);
      // Skips the two arguments, as the 5 in "38;5;12" would otherwise be read as blinking.
      i += 2;
    }
  }
}

// The cells of a line of `capture-pane -e`.
std::vector<ShownCell> parse_line(const std::string& line) {
  std::vector<ShownCell> cells;
  // The state carries over from cell to cell, because the capture sends a sequence only where the
  // style changes.
  ShownCell state;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // Searches for the final byte of the sequence. Only 'm' changes the style; others are
      // skipped, and an unfinished sequence ends the line.
      const size_t end = line.find_first_of("ABCDHJKm", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), state);
      i = end + 1;
      continue;
    }
    const auto b = static_cast<unsigned char>(line[i]);
    // The lead byte gives the length of the UTF-8 character: "╔" starts with 0xE2 and takes three
    // bytes. One entry per character makes the index equal to the column for characters one column
    // wide.
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    ShownCell cell = state;
    cell.ch = line.substr(i, n);
    cells.push_back(cell);
    i += n;
  }
  return cells;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  // Empty lines are kept, so an index into the result is a screen row counted from 0.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The raw word and shift state of a named key, or of a character.
std::string word_of(const char* name) {
  // A one-letter name is taken as the character itself, anything longer as a key name. The text
  // has the layout the program writes to the screen and to KEYS.TXT, so the results can be
  // compared directly.
  auto k = name[1] == '\0' ? key_for_char(static_cast<uint8_t>(name[0])) : key_by_name(name);
  char text[16];
  std::snprintf(text, sizeof text, "%04X shift %02X", k->key.word(), k->shift);
  return text;
}

class TerminalSession : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves socket_ empty, which tells TearDown that there is no server to kill.
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    // The process number gives each test process a tmux server of its own, apart from one the user
    // may be running.
    socket_ = "kestrel-test-" + std::to_string(::getpid());
    // An escape time of 0 stops tmux from holding back a lone Escape, and without the status line
    // the program gets all 25 rows.
    std::ofstream(dir_.path() + "/tmux.conf") << "set -g default-terminal tmux-256color\n"
                                                  "set -g extended-keys on\n"
                                                  "set -g escape-time 0\n"
                                                  "set -g status off\n";
  }
  void TearDown() override {
    if (!socket_.empty()) run(tmux("kill-server"));
  }

  std::string tmux(const std::string& args) const {
    return "LANG=C.UTF-8 tmux -u -L " + socket_ + " -f " + dir_.path() + "/tmux.conf " + args;
  }
  // Starts `command` (run in the test's directory) in a new 80 x 25 session.
  void start(const std::string& command) {
    // The command ends up inside double quotes, so it must not contain any itself. Changing to the
    // test's directory first makes the program's files land where file() looks for them.
    run(tmux("new-session -d -x 80 -y 25 -s t \"cd " + dir_.path() + " && LANG=C.UTF-8 " + command + "\""));
    // The skip returns only from this helper. Every test therefore checks IsSkipped() after start
    // and returns on its own.
    if (run(tmux("list-sessions")).empty()) GTEST_SKIP() << "tmux cannot start a session here";
  }
  // The arguments pass through the shell, so callers quote what must stay together.
  void keys(const std::string& args) { run(tmux("send-keys -t t " + args)); }
  std::string screen_text() { return run(tmux("capture-pane -p -t t")); }
  std::vector<std::string> screen_lines() { return lines(run(tmux("capture-pane -p -e -t t"))); }
  // tmux counts the column and row from 0.
  std::string cursor() { return run(tmux("display -p -t t '#{cursor_x} #{cursor_y}'")); }

  // Waits (at most ten seconds) until `done` holds; false if it never does.
  bool wait_until(const std::function<bool()>& done) {
    // 200 tries of 50 ms make the ten seconds, not counting the time the check itself takes.
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  bool wait_for_text(const std::string& text) {
    return wait_until([&] { return screen_text().find(text) != std::string::npos; });
  }
  bool wait_for_exit() {
    // The program's exit code in EXIT.TXT marks the end. A test that starts the program twice has
    // to remove the file in between, or this would return at once.
    return wait_until([&] { return !read_file(dir_.path() + "/EXIT.TXT").empty(); });
  }
  std::string file(const char* name) { return read_file(dir_.path() + "/" + name); }

  // Outlives TearDown, so the server is killed before the directory is removed.
  test::TempDir dir_;
  std::string socket_;
};

TEST_F(TerminalSession, TmuxShowsTheWindowInItsColoursMovesTheCursorAndTakesModifiedKeys) {
  start(kProgram);
  if (IsSkipped()) return;
  ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
  const std::vector<std::string> text = lines(screen_text());
  ASSERT_GE(text.size(), 12u);
  EXPECT_EQ(text[1], "    ╔════════ Kestrel terminal test ═══════╗");
  EXPECT_EQ(text[2], "    ║                                      ║");
  EXPECT_EQ(text[7], "    ╚══════════════════════════════════════╝");

  const std::vector<std::string> shown = screen_lines();
  ASSERT_GE(shown.size(), 12u);
  const std::vector<ShownCell> frame = parse_line(shown[1]), strip = parse_line(shown[9]),
                               backgrounds = parse_line(shown[10]), blink = parse_line(shown[11]);
  ASSERT_GE(frame.size(), 5u);
  EXPECT_EQ(frame[4].ch, "╔");
  EXPECT_EQ(frame[4].fg, 93);  // 0x1E: bright yellow on blue
  EXPECT_EQ(frame[4].bg, 44);
  // Indexed by PC colour, with SGR numbers as values: 1 is blue and gives 34, 4 is red and gives
  // 31, and the bright half lies 60 higher.
  const int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  ASSERT_GE(strip.size(), 20u);
  // Column 4 + i of the strip is drawn in foreground i.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(strip[4 + i].fg, kForeground[i]) << i;
  ASSERT_GE(backgrounds.size(), 12u);
  // tmux reports a black background as its default one.
  EXPECT_TRUE(backgrounds[4].bg == 40 || backgrounds[4].bg == 49) << backgrounds[4].bg;
  // The foreground number is shifted into the background range: blue gives 40 + 34 - 30 = 44.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(backgrounds[4 + i].bg, 40 + kForeground[i] - 30) << i;
  ASSERT_GE(blink.size(), 5u);
  EXPECT_TRUE(blink[4].blink);

  EXPECT_EQ(cursor(), "9 19\n");
  keys("Right Right");
  // The screen follows the keys with some delay, so the cursor is polled; two steps right move it
  // from column 9 to 11.
  EXPECT_TRUE(wait_until([&] { return cursor() == "11 19\n"; })) << cursor();

  keys("C-Enter");
  ASSERT_TRUE(wait_for_text("key " + word_of("ctrl-enter"))) << screen_text();
  keys("S-Enter C-Escape C-BSpace S-Space C-Right S-F3 M-a C-z S-KP- Tab");
  // The bytes spell "\x1b[27;2;27~": modifier 2 is Shift and code 27 is Escape.
  keys("-H 1b 5b 32 37 3b 32 3b 32 37 7e");  // modifyOtherKeys' Shift-Esc
  keys("Escape");
  ASSERT_TRUE(wait_for_exit()) << screen_text();
  EXPECT_EQ(file("EXIT.TXT"), "0\n");
  // KEYS.TXT lists the keys in the order they were taken, so the two cursor moves come first, and
  // "closed" follows the last key.
  std::string expected = word_of("right") + "\n" + word_of("right") + "\n";
  for (const char* k : {"ctrl-enter", "shift-enter", "ctrl-esc", "ctrl-backspace", "shift-space", "ctrl-right",
                        "shift-f3", "alt-a", "ctrl-z", "shift-kp-", "tab", "shift-esc", "esc"})
    expected += word_of(k) + "\n";
  EXPECT_EQ(file("KEYS.TXT"), expected + "closed\n");
}

TEST_F(TerminalSession, ASmallTerminalAsksToBeEnlargedAndALargeOneShowsTheConsoleAtItsTopLeft) {
  start(kProgram);
  if (IsSkipped()) return;
  ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
  // Changing the window's size makes tmux resize the pseudo-terminal, which reaches the program as
  // a SIGWINCH.
  run(tmux("resize-window -t t -x 60 -y 20"));
  ASSERT_TRUE(wait_for_text("Please enlarge the terminal to 80 x 25 (it is 60 x 20)")) << screen_text();
  EXPECT_EQ(screen_text().find("Kestrel"), std::string::npos);
  run(tmux("resize-window -t t -x 100 -y 30"));
  // No key is sent in between: the redraw has to come from the resize alone.
  ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
  const std::vector<std::string> text = lines(screen_text());
  EXPECT_EQ(screen_text().find("enlarge"), std::string::npos);
  ASSERT_GE(text.size(), 8u);
  EXPECT_EQ(text[1], "    ╔════════ Kestrel terminal test ═══════╗");
  EXPECT_EQ(text[7], "    ╚══════════════════════════════════════╝");
  keys("Escape");
  ASSERT_TRUE(wait_for_exit());
}

TEST_F(TerminalSession, HangupAndTerminateEndTheRunInOrderWithTheirExitCodes) {
  struct Case {
    const char* how;
    int signal;
  } cases[] = {{"the session closed", SIGHUP}, {"SIGTERM", SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Without this the second round would find the first one's exit code and stop waiting too
    // early.
    std::remove((dir_.path() + "/EXIT.TXT").c_str());
    start(kProgram);
    if (IsSkipped()) return;
    ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
    keys("x");
    // Once the key's raw word is on the screen the program has taken it, so the signal cannot
    // overtake the key.
    ASSERT_TRUE(wait_for_text("key " + word_of("x").substr(0, 4))) << screen_text();
    // Killing the session closes the terminal, which hangs up the program. SIGTERM instead goes
    // straight to the process whose number it wrote to PID.TXT.
    if (c.signal == SIGHUP) {
      run(tmux("kill-session -t t"));
    } else {
      ::kill(std::stoi(file("PID.TXT")), SIGTERM);
    }
    ASSERT_TRUE(wait_for_exit());
    // The usual shell convention of 128 plus the signal: 129 for SIGHUP and 143 for SIGTERM.
    EXPECT_EQ(file("EXIT.TXT"), std::to_string(128 + c.signal) + "\n");
    // The key is on disk, the end hook closed the file, no restart ran.
    EXPECT_EQ(file("KEYS.TXT"), word_of("x") + "\nclosed\n");
    // Frees the session name for the next round. If the session is already gone, the command fails
    // without effect.
    run(tmux("kill-session -t t"));
  }
}

TEST_F(TerminalSession, SuspensionFromOutsideAndBlankingGiveTheScreenBackAndRedrawIt) {
  // A shell with job control, as a user has: stopped, the program gives
  // the terminal back to the shell; "fg" continues it.
  start("bash --norc --noprofile -i");
  if (IsSkipped()) return;
  // -l types the path literally, so no part of it is taken for a key name; Enter has to be sent
  // separately.
  keys("-l '" + kProgram + "'");
  keys("Enter");
  ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
  ::kill(std::stoi(file("PID.TXT")), SIGTSTP);
  ASSERT_TRUE(wait_for_text("Stopped")) << screen_text();
  // The shell's own screen must be back, with nothing of the program's window left on it.
  EXPECT_EQ(screen_text().find("Kestrel"), std::string::npos);
  keys("-l fg");
  keys("Enter");
  ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();

  keys("F9");
  // Blanked means that the capture holds nothing but spaces and line ends.
  ASSERT_TRUE(wait_until([&] { return screen_text().find_first_not_of(" \n") == std::string::npos; })) << screen_text();
  keys("q");  // wakes the display and is no key of the program
  ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
  keys("x Escape");
  ASSERT_TRUE(wait_for_exit()) << screen_text();
  // F9 is logged as a key like the others, but the q that woke the display is absent.
  EXPECT_EQ(file("KEYS.TXT"), word_of("f9") + "\n" + word_of("x") + "\n" + word_of("esc") + "\nclosed\n");
}

TEST_F(TerminalSession, TheTerminalModeIsGivenBackAtANormalEndAndAfterACrash) {
  struct Case {
    const char* how;
    const char* key;
    // 134 is 128 + 6, the shell's code for a program ended by SIGABRT.
    const char* exit_code;
  } cases[] = {{"Esc", "Escape", "0"}, {"a crash", "F10", "134"}};
  start("bash --norc --noprofile -i");
  if (IsSkipped()) return;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::remove((dir_.path() + "/CODE.TXT").c_str());
    // stty -g prints the whole terminal mode as one string, so comparing the two files covers
    // every setting. The exit code is saved before the second stty, whose own status would replace
    // it.
    keys("-l 'stty -g > BEFORE.TXT; " + kProgram + "; echo $? > CODE.TXT; stty -g > AFTER.TXT'");
    keys("Enter");
    ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
    keys(c.key);
    // The shell creates a file before the command fills it, so the wait asks for content and not
    // just for existence.
    ASSERT_TRUE(wait_until([&] { return !file("AFTER.TXT").empty() && !file("CODE.TXT").empty(); })) << screen_text();
    EXPECT_EQ(file("CODE.TXT"), std::string(c.exit_code) + "\n");
    EXPECT_EQ(file("AFTER.TXT"), file("BEFORE.TXT"));
    EXPECT_EQ(screen_text().find("Kestrel"), std::string::npos);  // the alternate screen is left
    // Together with the removal of CODE.TXT at the top, this keeps the next round from accepting
    // old results.
    std::remove((dir_.path() + "/AFTER.TXT").c_str());
  }
}

TEST_F(TerminalSession, WithoutUtf8BoxesAreLineDrawingAndWithoutColoursAttributesStandIn) {
  // LC_ALL takes precedence over the UTF-8 LANG that start sets, so the program sees a locale
  // without UTF-8.
  start("env LC_ALL=C " + kProgram);
  if (IsSkipped()) return;
  ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
  std::vector<std::string> text = lines(screen_text());
  ASSERT_GE(text.size(), 8u);
  // tmux keeps line-drawing cells as their VT100 characters in the
  // alternate set (SO ... SI in its capture).
  EXPECT_EQ(text[1], "    lqqqqqqqq Kestrel terminal test qqqqqqqk");
  EXPECT_EQ(text[7], "    mqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqj");
  const std::vector<std::string> line_drawn = screen_lines();
  ASSERT_GE(line_drawn.size(), 8u);
  // The title interrupts the line drawing, so the capture leaves the alternate set before it and
  // enters it again after it.
  EXPECT_NE(line_drawn[1].find("\x0elqqqqqqqq\x0f Kestrel terminal test \x0eqqqqqqqk"), std::string::npos);
  EXPECT_NE(line_drawn[2].find("\x0ex\x0f"), std::string::npos);
  // Without UTF-8 no byte outside ASCII may show up anywhere on the screen.
  for (unsigned char ch : screen_text()) ASSERT_LT(ch, 0x80);
  keys("Escape");
  ASSERT_TRUE(wait_for_exit());
  // The second start uses the same session name, so the first session has to be gone.
  run(tmux("kill-session -t t"));

  std::remove((dir_.path() + "/EXIT.TXT").c_str());
  // Here the locale is UTF-8 again and only the colours are missing, hence the real box characters
  // below.
  start("env TERM=vt100 " + kProgram);
  if (IsSkipped()) return;
  ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
  const std::vector<std::string> shown = screen_lines();
  ASSERT_GE(shown.size(), 10u);
  const std::vector<ShownCell> frame = parse_line(shown[1]), strip = parse_line(shown[9]);
  ASSERT_GE(frame.size(), 5u);
  EXPECT_EQ(frame[4].ch, "╔");
  EXPECT_TRUE(frame[4].reverse);  // 0x1E: a background, and intensity
  EXPECT_TRUE(frame[4].bold);
  // The default foreground shows that no colour was sent, only attributes.
  EXPECT_EQ(frame[4].fg, 39);
  ASSERT_GE(strip.size(), 20u);
  EXPECT_TRUE(strip[4 + 1].underline);  // 0x01
  EXPECT_FALSE(strip[4 + 7].underline || strip[4 + 7].bold || strip[4 + 7].reverse);  // 0x07
  EXPECT_TRUE(strip[4 + 15].bold);  // 0x0F
  EXPECT_EQ(strip[4].ch, " ");  // 0x00 shows nothing
  keys("Escape");
  ASSERT_TRUE(wait_for_exit());
}

TEST_F(TerminalSession, GnuScreenShowsTheWindowAndPassesTheKeysItKnows) {
  if (run("command -v screen").empty()) GTEST_SKIP() << "GNU screen is not installed";
  // Moves screen's command key from Ctrl-A to Ctrl-E, which this test does not send. The relative
  // name works because start changes to this directory.
  std::ofstream(dir_.path() + "/screenrc") << "startup_message off\nescape ^Ee\n";
  start("screen -U -c screenrc " + kProgram);
  if (IsSkipped()) return;
  ASSERT_TRUE(wait_for_text("Kestrel terminal test")) << screen_text();
  const std::vector<std::string> text = lines(screen_text());
  ASSERT_GE(text.size(), 8u);
  EXPECT_EQ(text[1], "    ╔════════ Kestrel terminal test ═══════╗");
  const std::vector<std::string> shown = screen_lines();
  ASSERT_GE(shown.size(), 10u);
  const std::vector<ShownCell> frame = parse_line(shown[1]), strip = parse_line(shown[9]);
  ASSERT_GE(frame.size(), 5u);
  // screen has eight colours: intensity is bold.
  EXPECT_EQ(frame[4].fg, 33);
  EXPECT_TRUE(frame[4].bold);
  EXPECT_EQ(frame[4].bg, 44);
  ASSERT_GE(strip.size(), 20u);
  // Colour 12 is 8 + 4, bright red: it shares SGR 31 with colour 4, and only bold tells the two
  // apart.
  EXPECT_EQ(strip[4 + 12].fg, 31);
  EXPECT_TRUE(strip[4 + 12].bold);
  EXPECT_FALSE(strip[4 + 4].bold);

  keys("C-Right F5 C-j C-]");
  keys("Escape");
  ASSERT_TRUE(wait_for_exit()) << screen_text();
  std::string expected;
  for (const char* k : {"ctrl-right", "f5", "ctrl-enter", "ctrl-esc", "esc"}) expected += word_of(k) + "\n";
  EXPECT_EQ(file("KEYS.TXT"), expected + "closed\n");
  EXPECT_EQ(file("EXIT.TXT"), "0\n");
}

}  // namespace
}  // namespace kestrel::platform
