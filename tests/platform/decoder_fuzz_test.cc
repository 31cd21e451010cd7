// Random outside bytes through every decoder of the layer: none may crash,
// and each keeps its promise on whatever it is given.
#include <gtest/gtest.h>

#include <random>

#include "platform/cp437.h"
#include "platform/script_keyboard.h"
#include "platform/terminal_keys.h"

namespace kestrel::platform {
namespace {

// The length may be anything from 0 to max_len. The alphabet must not be empty, or size() - 1
// wraps round and the index runs outside it.
std::string random_bytes(std::mt19937& rng, const std::string& alphabet, size_t max_len) {
  std::uniform_int_distribution<size_t> len(0, max_len), pick(0, alphabet.size() - 1);
  std::string s(len(rng), ' ');
  for (auto& c : s) c = alphabet[pick(rng)];
  return s;
}

std::string all_bytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

TEST(DecoderFuzz, KeyScriptsEitherParseOrNameALine) {
  std::mt19937 rng(1);
  // Single characters are drawn, not whole names. Adding the script's own characters to the 256
  // byte values makes them likelier, so more texts get past the first character.
  const std::string alphabet = "\"\\|# \n\tEnterEscCtrl-AltShift-F120x1Fsnapbreak" + all_bytes();
  for (int i = 0; i < 3000; ++i) {
    std::string text = random_bytes(rng, alphabet, 40);
    ScriptParse p = parse_key_script(text);
    if (p.error.empty()) continue;
    EXPECT_EQ(p.error.rfind("line ", 0), 0u) << text;
    // A refused script must hand back no steps, so that a caller cannot play the part before the
    // error.
    EXPECT_TRUE(p.steps.empty()) << text;
  }
}

TEST(DecoderFuzz, Utf8ToCodePage437GivesOneByteAPlaceAndRoundTripsItsOwnOutput) {
  std::mt19937 rng(2);
  const std::string bytes = all_bytes();
  for (int i = 0; i < 3000; ++i) {
    std::string text = random_bytes(rng, bytes, 24);
    int replaced = -1;
    std::string cp = utf8_to_cp437(text, &replaced);
    EXPECT_GE(replaced, 0);
    // A character of several UTF-8 bytes shrinks to one byte and a bad byte becomes one question
    // mark, so the result cannot grow.
    EXPECT_LE(cp.size(), text.size());
    int again = -1;
    EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(cp), &again), cp);
    EXPECT_EQ(again, 0);
  }
}

TEST(DecoderFuzz, EscapeSequencesGiveKnownKeysOrNothing) {
  std::mt19937 rng(3);
  const std::string alphabet = "[O0123456789;~ABCDHFZPQRS";
  for (int i = 0; i < 3000; ++i) {
    std::string seq = random_bytes(rng, alphabet, 8);
    // The alphabet has no escape character, so the decoder gets only what would follow it. No
    // result is a valid answer.
    if (auto k = decode_escape_sequence(seq)) {
      EXPECT_NE(k->key.word(), 0) << seq;
    }
  }
}

}  // namespace
}  // namespace kestrel::platform
