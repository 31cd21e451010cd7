// Rolodex cards of thirteen lines: ROLO_ALL for every address in name
// order, through the print run, and ROLO_ONE for the name highlighted in
// the address list, straight to the printer.
#include <memory>

#include "app/conditions.h"
#include "app/print_run.h"

namespace kestrel::app {

using namespace reports;
using values::DeclarationBuilder;
using values::Machine;

namespace {

// Prints rolodex cards, either for the whole address file or for one name, from a single card
// layout. declare_rolodex makes the work lines, the reports and the card band, and
// install_procedure keeps the struct for the module's code. ROLO_ALL passes its steps to
// run_print, and ROLO_ONE passes the band and the line builder to run_direct_job. Both fill the
// card lines through build_card_lines before the band is printed, because the band reads them from
// there.
struct Rolodex {
  PrintRun run;
  OperandNumber CARD_LINE_3, CARD_LINE_4, CARD_LINE_5, CARD_LINE_6;
  OperandNumber CARD_BAND;
};

// A card: name, first address line and card lines 3 to 6; 213 bytes.
void declare_card_band(DeclarationBuilder& b, AddressBook& book, Rolodex& my, OperandNumber report) {
  BandDeclaration card(b, b.module(), report, 13);
  address_band_lines(card, book, 5,
                     {{my.CARD_LINE_3, 36}, {my.CARD_LINE_4, 36}, {my.CARD_LINE_5, 21}, {my.CARD_LINE_6, 21}});
  card.text("\r").text(std::string(8, '\n')).text("\r");
  my.CARD_BAND = card.end();
}

// `device` kNoOperand: the standard printer.
Rolodex declare_rolodex(DeclarationBuilder& b, AddressBook& book, ReportEngine& reports, OperandNumber device) {
  Rolodex my;
  auto lines = [&] {
    my.CARD_LINE_3 = b.text_var(36);
    my.CARD_LINE_4 = b.text_var(36);
    my.CARD_LINE_5 = b.text_var(21);
    my.CARD_LINE_6 = b.text_var(21);
  };
  declare_band_job(b, book, my.run, reports, device, lines,
                   [&](DeclarationBuilder& db, OperandNumber report) { declare_card_band(db, book, my, report); });
  return my;
}

// Card lines 3 to 6: the second address line (when there is one), the city
// line and the two phones.
void build_card_lines(Machine& m, AddressBook& book, const Rolodex& my) {
  const files::FileDeclaration& address = book.declared.address;
  const OperandNumber HPHONE = address.field("ADD:HPHONE"), WPHONE = address.field("ADD:WPHONE");
  // Comes first because either branch copies CITY_LINE.
  build_city_line(m, book, my.run);
  if (!blank(m, address.field("ADD:ADDRESS2"))) {
    values::assign(m, address.field("ADD:ADDRESS2"), my.CARD_LINE_3);
    values::assign(m, my.run.CITY_LINE, my.CARD_LINE_4);
    build_phone_line(m, my.run.HOME, HPHONE, my.CARD_LINE_5);
    build_phone_line(m, my.run.WORK, WPHONE, my.CARD_LINE_6);
  } else {
    values::assign(m, my.run.CITY_LINE, my.CARD_LINE_3);
    // CARD_LINE_4 is 36 characters wide because it holds the city line in the other case; a phone
    // line fits easily.
    build_phone_line(m, my.run.HOME, HPHONE, my.CARD_LINE_4);
    build_phone_line(m, my.run.WORK, WPHONE, my.CARD_LINE_5);
    values::clear(m, my.CARD_LINE_6, 0);
  }
}

void ROLO_ALL(Machine& m, AddressBook& book, Rolodex& my) {
  run_print(m, book, my.run, band_job_steps(my.run, my.CARD_BAND, [&] { build_card_lines(m, book, my); }));
}

// Prints a card for each address that shares the last and full name in the record buffer, so one
// call can give several cards.
void ROLO_ONE(Machine& m, AddressBook& book, Rolodex& my) {
  run_direct_job(m, book, my.run, my.CARD_BAND, [&] { build_card_lines(m, book, my); });
}

}  // namespace

// Passing REPORT_TARGET as the device makes declare_rolodex declare the windows that run_print
// opens.
void install_rolo_all(Machine& m, AddressBook& book, ReportEngine& reports) {
  install_procedure(
      m, book, kRoloAllModule, "ROLO_ALL", book.g.ROLO_ALL,
      [&](DeclarationBuilder& b) { return declare_rolodex(b, book, reports, book.g.REPORT_TARGET); }, ROLO_ALL);
}

// Makes its own set of operands: the two modules share the layout code but no variables.
void install_rolo_one(Machine& m, AddressBook& book, ReportEngine& reports) {
  install_procedure(
      m, book, kRoloOneModule, "ROLO_ONE", book.g.ROLO_ONE,
      [&](DeclarationBuilder& b) { return declare_rolodex(b, book, reports, kNoOperand); }, ROLO_ONE);
}

}  // namespace kestrel::app
