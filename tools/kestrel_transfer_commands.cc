// kestrel export: a data file's records as CSV or vCard.
#include "runtime/files/file_statements.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_output.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::tool {

std::string transfer_format(const Invocation& in, std::ostream& err) {
  std::string f = in.option("format");
  for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (f == "csv" || f == "vcard") return f;
  err << "kestrel " << in.command << ": --format csv or --format vcard is needed\n";
  return "";
}

int command_export(const Invocation& in, std::ostream& out, std::ostream& err) {
  std::string format = transfer_format(in, err);
  if (format.empty()) return kExitUsage;
  FileArgument file = split_file_argument(in.args[0]);
  Session s(file.directory, true);
  try {
    int code = 0;
    std::string why = s.declare_existing(file.name, code);
    // An export reads in file order: a key that does not fit (a killed
    // import's) is no reason to refuse the backup.
    s.engine().set_key_counts_checked(false);
    if (why.empty()) why = open_target(s, Access::Read);
    if (!why.empty()) {
      err << "kestrel export: " << in.args[0] << ": " << why << "\n";
      return kExitUnreadable;
    }
    if (format == "vcard" && !is_address_file(s.target())) {
      err << "kestrel export: vCard is for the address file (ADDRESS.DAT)\n";
      return kExitUsage;
    }
    OutputTarget target(out, in.option("output"));
    if (!target.open_error().empty()) {
      err << "kestrel export: " << target.open_error() << "\n";
      return kExitUnreadable;
    }
    std::ostream& data = target.stream();
    if (format == "csv") data << csv_row(column_names(s.target()));
    // The records gathered into large pieces, each written at once.
    constexpr size_t kPiece = size_t{1} << 16;
    std::string piece;
    piece.reserve(kPiece + 4096);
    for_each_record(s, values::kNoOperand, [&](uint32_t) {
      if (!data) return;
      if (format == "csv") {
        append_record_csv(s, piece);
      } else {
        piece += write_vcard(record_contact(s));
      }
      if (piece.size() >= kPiece) {
        data.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        piece.clear();
      }
    });
    if (data) data.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    why = target.commit();
    if (!why.empty()) {
      err << "kestrel export: " << why << "\n";
      return kExitUnreadable;
    }
  } catch (const EngineFailure& failure) {
    err << "kestrel export: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  return kExitOk;
}

}  // namespace kestrel::tool
