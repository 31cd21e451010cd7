// vCard for the address file: the properties an address keeps, written as
// vCard 3.0 (RFC 2426) and read as vCard 2.1, 3.0 (RFC 2426) or 4.0
// (RFC 6350), as UTF-8 text.
//
// Writing: BEGIN:VCARD, VERSION:3.0, FN, N, ADR, TEL;TYPE=HOME,
// TEL;TYPE=WORK, CATEGORIES, NOTE, END:VCARD, each line ended by CR LF and
// folded before 75 octets (a fold never splits a UTF-8 sequence); in values
// the backslash, comma, semicolon and line break are escaped (\\ \, \; \n).
//
// Reading takes the same and what other programs commonly write: folded
// lines (CR LF or LF, then a blank or tab; vCard 2.1 keeps that blank as
// part of the value), property groups ("item1.TEL"), names and parameters
// in any case, TYPE given as "TYPE=HOME", "TYPE=home,voice", repeated TYPE
// parameters or bare "HOME", quoted parameter values, "\N" for a line
// break, blanks after BEGIN:VCARD and END:VCARD; of vCard 2.1
// quoted-printable values (ENCODING=QUOTED-PRINTABLE or the bare
// parameter, soft line breaks included) in their CHARSET (UTF-8,
// ISO-8859-1, Windows-1252); of vCard 4.0 telephone numbers as tel: URIs
// (VALUE=uri, an extension kept as " ext. N"). Properties it has no place
// for are named in `ignored`; EMAIL values are collected in `emails`.
//
// ADR has seven parts: post office box; extended address; street address;
// locality; region; postal code; country name.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::app {

// The groups of fields a property fills: FN; N; the first ADR; the home
// and the work telephone; CATEGORIES; NOTE.
enum class CardPart { FullName, Name, Address, HomePhone, WorkPhone, Categories, Note };
constexpr size_t kCardParts = 7;

// One vCard content line, unchanged: what a card carries beyond the fields
// of the address record, kept so that export gives it back.
struct KeptProperty {
  std::string group;  // "item1" of "item1.TEL", or empty
  std::string name;   // upper case, e.g. "TEL", "ORG", "X-ABLABEL"
  std::vector<std::pair<std::string, std::string>> params;  // as written, names upper-cased
  std::string value;                                        // the raw (still escaped) value
};

struct Contact {
  std::string uid;  // UID: stable identity of the address, empty when the card has none
  std::string full_name;      // FN
  bool has_name = false;      // an N property was given
  std::string family, given;  // N: family name; given name (the rest is not kept)
  std::string po_box, extended, street, locality, region, postal, country;  // ADR
  std::string home_phone, work_phone;                                       // TEL with TYPE home / work
  std::vector<std::string> categories;
  std::string note;
  std::vector<std::string> emails;  // EMAIL, in order
  // Properties read but not kept, e.g. "EMAIL", "TEL;TYPE=CELL", "ADR (second)".
  std::vector<std::string> ignored;
  // Every property of the card as it came, in order, for the companion
  // store; columns of a CSV file that map to no field are added here as
  // the property that fits, or as X-KESTREL-CSV;NAME=<header>.
  std::vector<KeptProperty> kept;
  // Which property of `kept` filled each part (-1 none), by CardPart. In a
  // contact to write, `as_kept` says which parts still hold what that
  // property gave: those are written as the property itself.
  std::array<int, kCardParts> source{-1, -1, -1, -1, -1, -1, -1};
  std::array<bool, kCardParts> as_kept{};
  // The home number taken from another voice number ("TEL;TYPE=CELL"),
  // for a card that gives no home number; "" when none was.
  std::string home_taken_from;
};

// One vCard, folded, every line ended by CR LF: version "3.0" or "4.0".
// With kept properties, they are written in their order, each as it came,
// except one that filled a part that no longer holds what it gave: that
// one is written from the fields in its place. Parts that no property
// filled are written from the fields after them; the UID takes the place
// of a kept UID, else follows VERSION.
std::string write_vcard(const Contact& c, const std::string& version = "3.0");
// One unfolded content line as a kept property; false when it is none.
bool parse_property(const std::string& line, KeptProperty& p);
// A kept property as one unfolded content line.
std::string kept_line(const KeptProperty& p);

struct VcardParse {
  std::vector<Contact> contacts;
  // Problems of the text itself ("line 7: vCard without END:VCARD", a
  // VERSION other than 2.1, 3.0 and 4.0), each with the line it was found on.
  std::vector<std::string> problems;
};

VcardParse parse_vcards(const std::string& text);
// The same, one card at a time: each(card) as soon as it has ended, the
// problems added as they are found.
void read_vcards(const std::string& text, const std::function<void(Contact&)>& each,
                 std::vector<std::string>& problems);

// The same over text that comes in pieces (a file read piece by piece):
// feed() each piece, finish() at the end; the cards and problems are those
// read_vcards() gives of the pieces put together.
class VcardReader {
 public:
  VcardReader(const std::function<void(Contact&)>& each, std::vector<std::string>& problems);
  ~VcardReader();
  VcardReader(const VcardReader&) = delete;
  VcardReader& operator=(const VcardReader&) = delete;
  void feed(std::string_view text);
  void finish();

 private:
  struct State;
  void physical_line(std::string physical);
  std::unique_ptr<State> state_;
};

// Value escaping of vCard 3.0 text: \\ \, \; and \n for a line break.
std::string vcard_escape(const std::string& value);
std::string vcard_unescape(const std::string& value);
// Splits a value at the separators that are not escaped; the parts stay
// escaped.
std::vector<std::string> vcard_split(const std::string& value, char separator);
// Folds one content line (without CR LF) into lines of at most 75 octets,
// joined by CR LF and a blank.
std::string vcard_fold(const std::string& line);

}  // namespace kestrel::app
