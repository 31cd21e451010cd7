// Fuzz targets for the texts the programs read: CSV and vCard import, the
// key script, OPTIONS.CTL, and a card as sync reads one from a server (its
// content, its UID given, its conflict copy). The first byte chooses the
// reader. A CSV that
// parses is written back and must parse to the same rows; it is read with
// the separator its first line gives too, and each of its fields is
// transliterated as an import stores it. vCards read in pieces must read as
// the whole text does.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script_keyboard.h"
#include "platform/transliteration.h"
#include "runtime/values/locale.h"
#include "runtime/values/machine.h"
#include "runtime/values/startup.h"
#include "tests/files/crash_disk.h"
#include "tests/support/test_platform.h"
#include "tools/kestrel_csv.h"
#include "tools/kestrel_sync_cards.h"
#include "tools/kestrel_vcard.h"

namespace {

void csv(const std::string& text) {
  std::string_view header = std::string_view(text).substr(0, text.find_first_of("\r\n"));
  kestrel::tool::parse_csv(text, kestrel::tool::header_separator(header));
  kestrel::tool::CsvParse p = kestrel::tool::parse_csv(text);
  if (!p.error.empty()) return;
  for (const auto& row : p.rows)
    for (const std::string& field : row) kestrel::platform::to_cp437_text(field);
  std::string again;
  for (const auto& row : p.rows) again += kestrel::tool::csv_row(row);
  kestrel::tool::CsvParse q = kestrel::tool::parse_csv(again);
  if (!q.error.empty() || q.rows != p.rows) std::abort();
}

// The text read whole and fed in pieces (their lengths from its own bytes)
// must give the same cards and problems.
void vcard(const std::string& text) {
  kestrel::tool::VcardParse p = kestrel::tool::parse_vcards(text);
  for (const auto& c : p.contacts) kestrel::tool::parse_vcards(kestrel::tool::write_vcard(c));
  std::vector<std::string> cards, problems;
  kestrel::tool::VcardReader reader([&](kestrel::app::Contact& c) { cards.push_back(kestrel::tool::write_vcard(c)); },
                                    problems);
  for (size_t at = 0; at < text.size();) {
    size_t n = 1 + static_cast<uint8_t>(text[at]) % 17;
    reader.feed(std::string_view(text).substr(at, n));
    at += n;
  }
  reader.finish();
  if (cards.size() != p.contacts.size() || problems != p.problems) std::abort();
  for (size_t i = 0; i < cards.size(); ++i)
    if (cards[i] != kestrel::tool::write_vcard(p.contacts[i])) std::abort();
}

// A card given a UID reads back with that UID; its conflict copy too, with
// the name cut to the room.
void sync_card(const std::string& text) {
  kestrel::tool::card_content(text);
  (void)kestrel::tool::card_hash(text);
  std::string given = kestrel::tool::card_with_uid(text, "fuzz-uid;1");
  if (kestrel::tool::card_uid(given) != "fuzz-uid;1") std::abort();
  std::string copy = kestrel::tool::conflict_copy(text, "fuzz-copy", "2026-12-22", 30);
  if (kestrel::tool::card_uid(copy) != "fuzz-copy") std::abort();
  if (!kestrel::tool::same_card(copy, copy)) std::abort();
}

void options(const std::string& bytes) {
  kestrel::test::TestPlatform tp;
  auto disk = std::make_shared<kestrel::test::CrashDisk>();
  kestrel::platform::Handle h = kestrel::platform::kNoHandle;
  disk->create("OPTIONS.CTL", h);
  disk->write(h, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  disk->close(h);
  // Only a raw pointer is handed over, so disk has to outlive the Machine. It does, because m is
  // declared last and therefore destroyed first.
  tp.files = disk.get();
  kestrel::values::Machine m{tp.platform()};
  if (!kestrel::values::load_options_file(m)) return;
  // Every byte value is looked up, so a table left short by a damaged options file would be read
  // past its end here.
  for (int c = 0; c < 256; ++c) (void)m.locale.upper(static_cast<uint8_t>(c)), (void)m.locale.weight(static_cast<uint8_t>(c));
  for (int month = 1; month <= 12; ++month) (void)m.locale.month_name(month), (void)m.locale.month_abbreviation(month);
  (void)m.locale.am();
  (void)m.locale.pm();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0: csv(text); break;
    case 1: vcard(text); break;
    case 2: kestrel::platform::parse_key_script(text); break;
    case 3: options(text); break;
    default: sync_card(text); break;
  }
  return 0;
}
