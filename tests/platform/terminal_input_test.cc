/*
 * Feeds byte strings to decode_input as a terminal would send them and compares the resulting keys
 * with keys looked up by name or by character. The tables of plain cases run through check(),
 * which decodes as if the escape delay had passed, so no byte may be left over; beeps and bytes
 * still waiting have loops of their own. The fuzz test plays the part of a caller: it keeps the
 * bytes decode_input did not use and puts the next piece behind them. Keys are compared as text
 * from describe(), so a mismatch prints both lists.
 */
#include "platform/terminal_input.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/key_names.h"

namespace kestrel::platform {
namespace {

using namespace std::string_literals;

// A key as "raw word/shift state" in hex, so that failures show both.
std::string describe(const KeyStroke& k) {
  std::ostringstream out;
  // The cast makes shift print as a number, since a uint8_t would go out as a character. std::hex
  // stays set for both values.
  out << std::hex << k.key.word() << "/" << int(k.shift);
  return out.str();
}

// Joins the keys with single spaces. No keys give an empty string, which is what the cases with {}
// compare against.
std::string describe(const std::vector<KeyStroke>& keys) {
  std::string s;
  for (const auto& k : keys) s += (s.empty() ? "" : " ") + describe(k);
  return s;
}

// The extra bits are added to those the name already brings: key("ctrl-right", S) is Ctrl-Right
// with the left shift held as well.
KeyStroke key(const std::string& name, uint8_t extra = 0) {
  auto k = key_by_name(name);
  if (!k) {
    // gtest's ASSERT macros return without a value and so cannot stand in a function that has a
    // result; ADD_FAILURE records the failure and lets the table be built to its end.
    ADD_FAILURE() << "no key " << name;
    return {};
  }
  k->shift = static_cast<uint8_t>(k->shift | extra);
  return *k;
}

KeyStroke typed(char ch, uint8_t extra = 0) {
  // char may be signed, and without the cast a code page byte such as 0x82 could be passed on as a
  // negative number.
  auto k = key_for_char(static_cast<uint8_t>(ch));
  k->shift = static_cast<uint8_t>(k->shift | extra);
  return *k;
}

constexpr uint8_t S = kLeftShift, C = kCtrl, A = kAlt;

struct Case {
  // A std::string and not a char pointer, because one case is a lone NUL byte.
  std::string bytes;
  std::vector<KeyStroke> keys;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // With the full delay given as the time waited, an unfinished sequence is settled at once
    // instead of being held back, which is why all bytes must count as used.
    DecodedInput in = decode_input(c.bytes, kEscapeDelayMs);
    EXPECT_EQ(describe(in.keys), describe(c.keys)) << testing::PrintToString(c.bytes);
    EXPECT_EQ(in.used, c.bytes.size()) << testing::PrintToString(c.bytes);
  }
}

// One key has several encodings: Home comes as ESC [H, ESC [1~ and ESC [7~. The function key
// numbers have gaps, so a fixed offset cannot map them: 15 is F5 but 21 is F10, six numbers on for
// five keys.
TEST(TerminalInput, CursorEditingAndFunctionKeysInEveryForm) {
  check({
      {"\x1b[A", {key("up")}},          {"\x1bOB", {key("down")}},       {"\x1b[C", {key("right")}},
      {"\x1bOD", {key("left")}},        {"\x1b[H", {key("home")}},       {"\x1bOF", {key("end")}},
      {"\x1b[1~", {key("home")}},       {"\x1b[4~", {key("end")}},       {"\x1b[7~", {key("home")}},
      {"\x1b[2~", {key("ins")}},        {"\x1b[3~", {key("del")}},       {"\x1b[5~", {key("pgup")}},
      {"\x1b[6~", {key("pgdn")}},       {"\x1b[Z", {key("shift-tab")}},  {"\x1bOP", {key("f1")}},
      {"\x1bOS", {key("f4")}},          {"\x1b[11~", {key("f1")}},       {"\x1b[15~", {key("f5")}},
      {"\x1b[21~", {key("f10")}},       {"\x1b[24~", {key("f12")}},      {"\x1b[[A", {key("f1")}},
      {"\x1b[[E", {key("f5")}},
  });
}

// The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 5 is Ctrl, 6
// is Ctrl with Shift (1+1+4), 7 is Alt with Ctrl (1+2+4), and 9 is Meta, taken as Alt. The forms
// ending in ^ or $ and the lower-case letters are rxvt's way to send Ctrl and Shift.
TEST(TerminalInput, XtermModifiersGiveThePcKeyOrTheKeyWithItsShiftState) {
  check({
      {"\x1b[1;5C", {key("ctrl-right")}},       {"\x1b[1;5D", {key("ctrl-left")}},
      {"\x1b[1;5H", {key("ctrl-home")}},        {"\x1b[1;5F", {key("ctrl-end")}},
      {"\x1b[5;5~", {key("ctrl-pgup")}},        {"\x1b[6;5~", {key("ctrl-pgdn")}},
      {"\x1b[1;2P", {key("shift-f1")}},         {"\x1b[15;5~", {key("ctrl-f5")}},
      {"\x1b[1;3Q", {key("alt-f2")}},           {"\x1b[24;2~", {key("shift-f12")}},
      {"\x1b[1;2A", {key("up", S)}},            {"\x1b[1;3B", {key("down", A)}},
      {"\x1b[2;2~", {key("ins", S)}},           {"\x1b[3;5~", {key("del", C)}},
      {"\x1b[1;6C", {key("ctrl-right", S)}},    {"\x1b[1;7P", {key("alt-f1", C)}},
      {"\x1b[1;9Q", {key("alt-f2")}},           {"\x1b[5^", {key("ctrl-pgup")}},
      {"\x1b[2$", {key("ins", S)}},             {"\x1bOa", {key("up", C)}},
      {"\x1b[d", {key("left", S)}},             {"\x1bO5C", {key("ctrl-right")}},
  });
}

// The two protocols order their numbers differently: 27;5;97~ has the modifier before the
// character, 99;5u has it after. An application keypad letter is the character's code plus 0x40:
// 'j' (0x6A) is '*' (0x2A) and 'q' (0x71) is '1' (0x31), which comes out as an ordinary typed
// digit.
TEST(TerminalInput, KeysThatNeedTheExtendedProtocols) {
  check({
      // xterm's modifyOtherKeys
      {"\x1b[27;5;13~", {key("ctrl-enter")}},   {"\x1b[27;2;13~", {key("shift-enter")}},
      {"\x1b[27;5;27~", {key("ctrl-esc")}},     {"\x1b[27;2;27~", {key("shift-esc")}},
      {"\x1b[27;5;127~", {key("ctrl-backspace")}}, {"\x1b[27;2;127~", {key("shift-backspace")}},
      {"\x1b[27;2;32~", {key("shift-space")}},  {"\x1b[27;5;32~", {key("ctrl-space")}},
      {"\x1b[27;5;97~", {key("ctrl-a")}},       {"\x1b[27;3;120~", {key("alt-x")}},
      {"\x1b[27;5;106~", {key("ctrl-j")}},      {"\x1b[27;5;93~", {key("ctrl-]")}},
      // "CSI u"
      {"\x1b[13;5u", {key("ctrl-enter")}},      {"\x1b[13;2u", {key("shift-enter")}},
      {"\x1b[27u", {key("esc")}},               {"\x1b[27;5u", {key("ctrl-esc")}},
      {"\x1b[27;2u", {key("shift-esc")}},       {"\x1b[127;5u", {key("ctrl-backspace")}},
      {"\x1b[32;2u", {key("shift-space")}},     {"\x1b[32;5u", {key("ctrl-space")}},
      {"\x1b[9;2u", {key("shift-tab")}},        {"\x1b[99;5u", {key("ctrl-c")}},
      {"\x1b[97;3u", {key("alt-a")}},           {"\x1b[50;5u", {key("ctrl-2")}},
      {"\x1b[91;5u", {key("ctrl-[")}},          {"\x1b[97;2u", {typed('A')}},
      {"\x1b[57412;2u", {key("shift-kp-")}},    {"\x1b[57413;2u", {key("shift-kp+")}},
      {"\x1b[57411u", {key("kp*")}},            {"\x1b[57414;5u", {key("ctrl-kpenter")}},
      {"\x1b[13;6u", {key("ctrl-enter", S)}},
      // tmux 3.3's keypad numbers
      {"\x1b[1106350;2u", {key("shift-kp-")}},  {"\x1b[1106354;2u", {key("shift-kp+")}},
      {"\x1b[1106349;2u", {key("kp*", S)}},     {"\x1b[1106361;5u", {key("ctrl-kpenter")}},
      // the application keypad
      {"\x1bOj", {key("kp*")}},                 {"\x1bOm", {key("kp-")}},
      {"\x1bOk", {key("kp+")}},                 {"\x1bOM", {key("kpenter")}},
      {"\x1bO2m", {key("shift-kp-")}},          {"\x1bO2k", {key("shift-kp+")}},
      {"\x1bOq", {typed('1')}},                 {"\x1bOo", {typed('/')}},
  });
}

TEST(TerminalInput, CharactersControlKeysAndAlt) {
  // A NUL inside a plain literal would end the string early, hence std::string(1, '\0'), and
  // "\x1b" "7" is split because the hex escape would otherwise swallow the 7. Escape before a
  // character with an Alt key becomes that key, whatever the letter's case; before one without,
  // such as '!', it stays Esc followed by the character.
  check({
      {"\r", {key("enter")}},          {"\t", {key("tab")}},             {"\x7f", {key("backspace")}},
      {"\x08", {key("backspace")}},    {"\x01", {key("ctrl-a")}},        {"\x1a", {key("ctrl-z")}},
      {"\x03", {key("ctrl-c")}},       {"\x11", {key("ctrl-q")}},        {"\x1c", {key("ctrl-\\")}},
      {"\x1f", {key("ctrl--")}},       {"\x1e", {key("ctrl-6")}},        {std::string(1, '\0'), {key("ctrl-2")}},
      // the stand-ins for Ctrl-Enter and Ctrl-Esc
      {"\n", {key("ctrl-enter")}},     {"\x1d", {key("ctrl-esc")}},
      {"aZ ", {typed('a'), typed('Z'), key("space")}},
      {"\xc3\xa9\xc3\x87\xc2\xa3", {typed(static_cast<char>(0x82)), typed(static_cast<char>(0x80)), typed(static_cast<char>(0x9c))}},
      {"\xe2\x82\xac!", {typed('!')}},  // the euro sign is not in code page 437
      {"\xff\x80x", {typed('x')}},      // not UTF-8
      {"\x1bx", {key("alt-x")}},       {"\x1bX", {key("alt-x")}},        {"\x1b" "7", {key("alt-7")}},
      {"\x1b=", {key("alt-=")}},       {"\x1b\x1b[A", {key("esc"), key("up")}},
      {"\x1b!", {key("esc"), typed('!')}},
      {"\x1b[200~", {}},               {"\x1b[?1;2c", {}},               {"\x1b[1;2A\x1b[B", {key("up", S), key("down")}},
  });
}

// A letter code page 437 lacks types its transliteration; a character with
// none types nothing and is counted for a beep.
TEST(TerminalInput, LettersCodePage437LacksTypeTheirTransliteration) {
  struct Beeping {
    std::string bytes;
    std::vector<KeyStroke> keys;
    // Counts characters and not bytes: the four-byte emoji and the three-byte euro sign make 2.
    int beeps;
  } cases[] = {
      {"Dvo\xc5\x99\xc3\xa1k", {typed('D'), typed('v'), typed('o'), typed('r'), typed(static_cast<char>(0xA0)), typed('k')}, 0},
      {"\xc5\x81u", {typed('L'), typed('u')}, 0},               // Ł
      {"\xc5\x92", {typed('O'), typed('E')}, 0},                // Œ: every letter of it
      {"\xce\x93", {typed(static_cast<char>(0xE2))}, 0},        // Γ is in the code page
      {"a\xf0\x9f\x98\x80\xe2\x82\xac", {typed('a')}, 2},  // an emoji and the euro sign have none
      {"\xc2\x85x", {typed('x')}, 0},                           // a C1 control is dropped without a beep
  };
  for (const auto& c : cases) {
    DecodedInput in = decode_input(c.bytes, kEscapeDelayMs);
    EXPECT_EQ(describe(in.keys), describe(c.keys)) << testing::PrintToString(c.bytes);
    EXPECT_EQ(in.beeps, c.beeps) << testing::PrintToString(c.bytes);
  }
}

TEST(TerminalInput, AnUnfinishedSequenceWaitsForTheEscapeDelay) {
  struct Wait {
    const char* bytes;
    // How many bytes may be used before the delay has passed; the rest must stay with the caller.
    // For "a" followed by Escape it is 1, as the Escape could still begin a sequence.
    size_t used_early;
    // The keys of the whole string once the delay has passed. A cut escape sequence falls apart
    // into its characters, while a cut UTF-8 character gives nothing.
    std::vector<KeyStroke> late;
  } cases[] = {
      {"\x1b", 0, {key("esc")}},
      {"\x1b[", 0, {key("esc"), typed('[')}},
      {"\x1bO", 0, {key("alt-o")}},
      {"\x1b[1;5", 0, {key("esc"), typed('['), typed('1'), typed(';'), typed('5')}},
      {"a\x1b", 1, {typed('a'), key("esc")}},
      {"\xc3", 0, {}},
      {"x\xe2\x82", 1, {typed('x')}},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    DecodedInput early = decode_input(bytes, 0);
    EXPECT_EQ(early.used, c.used_early) << testing::PrintToString(bytes);
    // Decodes the full string afresh, not the remainder, so the keys already seen early appear
    // here again.
    DecodedInput late = decode_input(bytes, kEscapeDelayMs);
    EXPECT_EQ(describe(late.keys), describe(c.late)) << testing::PrintToString(bytes);
    EXPECT_EQ(late.used, bytes.size());
  }
}

// Random byte streams cut into random pieces: decoding piece by piece as
// they arrive (each piece before the escape delay, the end after it) gives
// the keys of the whole stream, and every byte is used in the end.
TEST(TerminalInput, FuzzPiecesDecodeLikeTheWholeStream) {
  // The fixed seed makes a failing stream come up again on the next run.
  std::mt19937 rng(7);
  // Escape and '[' are repeated so that sequences start often, and the UTF-8 bytes are picked
  // singly, so broken characters occur too. The s suffix keeps the NUL at the end in the alphabet.
  const std::string alphabet = "\x1b\x1b\x1b[[O;;0123456789~uABCDHPZjmkM^$abx \r\n\t\x7f\x03\xc3\xa9\xe2\x82\xac\xff\0"s;
  // Both bounds are inclusive: a stream may be empty, but a cut is at least 1, without which the
  // loop over the pieces might not advance.
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 40), cut(1, 6);
  for (int round = 0; round < 4000; ++round) {
    std::string stream;
    for (size_t n = length(rng); n > 0; --n) stream += alphabet[pick(rng)];
    DecodedInput whole = decode_input(stream, kEscapeDelayMs);
    ASSERT_EQ(whole.used, stream.size()) << testing::PrintToString(stream);
    std::string pending;
    std::vector<KeyStroke> keys;
    for (size_t at = 0; at < stream.size();) {
      const size_t n = std::min(cut(rng), stream.size() - at);
      pending += stream.substr(at, n);
      at += n;
      DecodedInput part = decode_input(pending, 0);
      ASSERT_LE(part.used, pending.size());
      keys.insert(keys.end(), part.keys.begin(), part.keys.end());
      // What was not used stays in front of the next piece. If ESC [1;5C arrives as ESC [1 and
      // then ;5C, the first call uses nothing and the second sees the whole sequence.
      pending.erase(0, part.used);
    }
    DecodedInput rest = decode_input(pending, kEscapeDelayMs);
    keys.insert(keys.end(), rest.keys.begin(), rest.keys.end());
    EXPECT_EQ(describe(keys), describe(whole.keys)) << testing::PrintToString(stream);
    // The NUL byte is in the alphabet and stands for Ctrl-2, so even that must give a key word
    // other than 0.
    for (const auto& k : whole.keys) EXPECT_NE(k.key.word(), 0) << testing::PrintToString(stream);
  }
}

}  // namespace
}  // namespace kestrel::platform
