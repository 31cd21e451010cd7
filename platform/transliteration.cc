#include "platform/transliteration.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>

#include "platform/cp437.h"

namespace kestrel::platform {

namespace {

// ICU's transliterators and the NFC normaliser, built on first use. When ICU
// cannot build them (its data missing) the text keeps only what code page
// 437 has.
class Transliterators {
 public:
  static const Transliterators& instance() {
    static const Transliterators built;
    return built;
  }

  const icu::Transliterator* any_latin() const { return any_latin_.get(); }
  const icu::Transliterator* latin_ascii() const { return latin_ascii_.get(); }
  const icu::Normalizer2* nfc() const { return nfc_; }

 private:
  Transliterators() {
    any_latin_ = make("Any-Latin");
    latin_ascii_ = make("Latin-ASCII");
    UErrorCode status = U_ZERO_ERROR;
    nfc_ = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) nfc_ = nullptr;
  }

  static std::unique_ptr<icu::Transliterator> make(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t.reset();
    return t;
  }

  std::unique_ptr<icu::Transliterator> any_latin_;
  std::unique_ptr<icu::Transliterator> latin_ascii_;
  const icu::Normalizer2* nfc_ = nullptr;
};

bool is_blank(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

// Appends the code page 437 code of c; false (nothing appended) when the code
// page lacks it.
bool append_code(std::string& out, UChar32 c) {
  uint8_t code = 0;
  if (c < 0 || !cp437_code(static_cast<char32_t>(c), code)) return false;
  out += static_cast<char>(code);
  return true;
}

// Does the word hold a letter code page 437 lacks? (A symbol it lacks, such
// as an emoji or a dash, is no reason to transliterate the letters beside it.)
bool lacks_a_letter(const icu::UnicodeString& word) {
  uint8_t code = 0;
  for (int32_t i = 0; i < word.length(); i = word.moveIndex32(i, 1)) {
    UChar32 c = word.char32At(i);
    if ((u_isalpha(c) || u_getCombiningClass(c) != 0) && !cp437_code(static_cast<char32_t>(c), code)) return true;
  }
  return false;
}

// Rule 3's two questions about the word as written.
struct WordScripts {
  bool other_script = false;  // a letter of a script other than Latin
  bool cased = false;         // a letter with capitals and small letters
};

WordScripts scripts_of(const icu::UnicodeString& word) {
  WordScripts s;
  for (int32_t i = 0; i < word.length(); i = word.moveIndex32(i, 1)) {
    UChar32 c = word.char32At(i);
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &status);
    if (u_isalpha(c) && script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INHERITED)
      s.other_script = true;
    if (u_hasBinaryProperty(c, UCHAR_CASED)) s.cased = true;
  }
  return s;
}

// A capital at the start of every syllable of a romanisation.
void capitalise_syllables(icu::UnicodeString& text) {
  bool start = true;
  for (int32_t i = 0; i < text.length(); ++i) {
    UChar c = text[i];
    if (start && u_islower(c)) text.setCharAt(i, static_cast<UChar>(u_toupper(c)));
    start = is_blank(c) || c == u'-' || c == u'\'';
  }
}

// Appends what code page 437 can show of Latin text: its own letters, the
// others without their accents, nothing for a character with neither.
void append_latin(std::string& out, const icu::UnicodeString& text, const Transliterators& t) {
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    UChar32 c = text.char32At(i);
    if (append_code(out, c) || t.latin_ascii() == nullptr) continue;
    icu::UnicodeString plain(c);
    t.latin_ascii()->transliterate(plain);
    for (int32_t k = 0; k < plain.length(); k = plain.moveIndex32(k, 1)) append_code(out, plain.char32At(k));
  }
}

void append_transliterated(std::string& out, icu::UnicodeString word, const Transliterators& t) {
  WordScripts scripts = scripts_of(word);
  if (t.any_latin() != nullptr) t.any_latin()->transliterate(word);
  if (scripts.other_script && t.latin_ascii() != nullptr) t.latin_ascii()->transliterate(word);
  if (!scripts.cased) capitalise_syllables(word);
  append_latin(out, word, t);
}

void append_word(std::string& out, const icu::UnicodeString& word, const Transliterators& t) {
  if (lacks_a_letter(word))
    append_transliterated(out, word, t);
  else
    append_latin(out, word, t);
}

// The characters code page 437 has, the others left out (rule 5).
std::string kept_characters(const icu::UnicodeString& text) {
  std::string out;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) append_code(out, text.char32At(i));
  return out;
}

bool blank(const std::string& bytes) { return bytes.find_first_not_of(' ') == std::string::npos; }

std::string transliterate(std::string_view utf8) {
  const Transliterators& t = Transliterators::instance();
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (t.nfc() != nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString composed = t.nfc()->normalize(text, status);
    if (U_SUCCESS(status)) text = composed;
  }
  std::string out;
  int32_t i = 0;
  while (i < text.length()) {
    UChar32 c = text.char32At(i);
    if (is_blank(c)) {
      if (!append_code(out, c)) out += ' ';
      i = text.moveIndex32(i, 1);
      continue;
    }
    int32_t end = i;
    while (end < text.length() && !is_blank(text.char32At(end))) end = text.moveIndex32(end, 1);
    append_word(out, text.tempSubStringBetween(i, end), t);
    i = end;
  }
  if (blank(out)) {
    std::string kept = kept_characters(text);
    if (!blank(kept)) return kept;
  }
  return out;
}

// Is the whole text characters code page 437 has? (The common case, which
// needs no ICU.)
bool encode_plain(std::string_view utf8, std::string& out) {
  std::string text(utf8);
  int replaced = 0;
  out = utf8_to_cp437(text, &replaced);
  return replaced == 0;
}

}  // namespace

Cp437Text to_cp437_text(std::string_view utf8) {
  Cp437Text result;
  if (encode_plain(utf8, result.bytes)) {
    result.changed = cp437_to_utf8(result.bytes) != utf8;
    return result;
  }
  result.bytes = transliterate(utf8);
  result.changed = true;
  return result;
}

}  // namespace kestrel::platform
