// The character encodings of the text files other programs write, decoded
// to UTF-8 before anything else reads them.
//
// Without a choice the encoding is found from the bytes: a UTF-8 byte order
// mark (taken off), a UTF-16 byte order mark (little or big endian), else
// UTF-8 when the bytes are valid UTF-8, else Windows-1252, the code page
// most Windows programs write. A chosen encoding is used as it is (a byte
// order mark of that encoding is still taken off). Every decoder is total:
// what it cannot decode (an unpaired surrogate, an odd last byte of
// UTF-16, the five codes Windows-1252 leaves unassigned) becomes U+FFFD and
// is counted.
#pragma once

#include <string>

namespace kestrel::app {

enum class Encoding { Detect, Utf8, Utf16Le, Utf16Be, Windows1252, Latin1 };

// The encoding named on the command line ("utf-8", "UTF16LE", "cp1252",
// "latin1", ...), any case; false when the name is none of them.
bool encoding_from_name(const std::string& name, Encoding& out);
// The name the tool reports: "UTF-8", "UTF-16LE", "Windows-1252", ...
const char* encoding_name(Encoding e);

struct Decoded {
  std::string utf8;
  Encoding encoding = Encoding::Utf8;  // the one used
  bool detected = false;               // found from the bytes, not chosen
  bool byte_order_mark = false;
  int undecodable = 0;  // sequences stored as U+FFFD
};

Decoded decode_text(const std::string& bytes, Encoding chosen);

// The same decoding piece by piece: the pieces' UTF-8 put together is
// decode_text() of the bytes put together, when a Detect decoder is given
// as `guess` what decode_text() would find from the whole bytes (Utf8 or
// Windows1252; a byte order mark still decides first). A character cut
// between two pieces waits for the next one.
class TextDecoder {
 public:
  explicit TextDecoder(Encoding chosen, Encoding guess = Encoding::Utf8);
  // Appends the UTF-8 of the next piece.
  void feed(const std::string& bytes, std::string& out);
  // Appends what the end of the input gives (an odd last byte as U+FFFD).
  void finish(std::string& out);
  // The encoding used, with what decode_text() reports (`utf8` empty).
  const Decoded& state() const { return state_; }
  // A sequence that is not UTF-8 was met (in UTF-8 only).
  bool invalid_utf8() const { return invalid_utf8_; }

 private:
  void decode(bool final, std::string& out);
  void start();
  // Each appends what it can decode of pending_; the bytes it took.
  size_t decode_utf8(bool final, std::string& out);
  size_t decode_utf16(bool final, std::string& out);
  Encoding chosen_, guess_;
  bool started_ = false, little_ = true, invalid_utf8_ = false;
  std::string pending_;
  Decoded state_;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool valid_utf8(const std::string& bytes);

// Single-byte text in Windows-1252 or ISO 8859-1 to UTF-8.
std::string single_byte_to_utf8(const std::string& bytes, Encoding e, int* undecodable);

}  // namespace kestrel::app
