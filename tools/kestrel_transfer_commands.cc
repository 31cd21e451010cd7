// kestrel export: a data file's records as CSV or vCard, or a folder of
// vCards (kestrel_vdir.h).
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "runtime/files/file_statements.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_mail_contact.h"
#include "tools/kestrel_output.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_transfer.h"
#include "tools/kestrel_vdir.h"

namespace kestrel::tool {

namespace {

std::string trimmed_field(Session& s, const char* name) {
  for (const FieldLayout& f : s.target().fields)
    if (f.name == name) return field_value(s, f);
  return "";
}

// The exports for mail programs: every address with what its card came
// with, read from the companion store without changing it.
int export_for_mail(Session& s, const std::string& directory, const std::string& format, std::ostream& data,
                    std::ostream& err) {
  KeptStore store(directory, true);
  if (std::string why = store.open(); !why.empty()) {
    err << "kestrel export: " << kKeptStoreName << ": " << why << "\n";
    return kExitUnreadable;
  }
  KeptEntry entry;
  std::set<std::string> nicks;
  std::vector<MailContact> contacts;  // the contacts layout counts the e-mail columns first
  size_t emails = 1;
  for_each_record(s, values::kNoOperand, [&](uint32_t n) {
    if (!data) return;
    bool kept = false;
    MailContact m = mail_contact(s, store, n, entry, kept);
    if (format == "ldif") {
      data << ldif_entry(m);
    } else if (format == "aliases") {
      data << alias_lines(m, nicks);
    } else {
      emails = std::max(emails, m.emails.size());
      contacts.push_back(std::move(m));
    }
  });
  store.close();
  if (format == "contacts") {
    data << csv_row(contacts_header(emails));
    for (const MailContact& m : contacts) data << csv_row(contacts_row(m, emails));
  }
  return kExitOk;
}

}  // namespace

std::string transfer_format(const Invocation& in, std::ostream& err) {
  std::string f = in.option("format");
  for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (f == "csv" || f == "vcard" || f == "vdir") return f;
  if (in.command == "export" && (f == "ldif" || f == "aliases")) return f;
  err << "kestrel " << in.command << ": --format csv or --format vcard is needed"
      << (in.command == "export" ? " (or --format vdir, --format ldif, --format aliases)\n" : " (or --format vdir)\n");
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
    bool vdir = format == "vdir";
    if (vdir != (in.args.size() == 2)) {
      err << "kestrel export: " << (vdir ? "--format vdir needs the folder DIR" : "DIR is for --format vdir") << "\n";
      return kExitUsage;
    }
    if (vdir && in.has_option("output")) {
      err << "kestrel export: --output is not for --format vdir (DIR names the folder)\n";
      return kExitUsage;
    }
    if (vdir) {
      std::error_code ec;
      std::filesystem::create_directories(in.args[1], ec);
      if (ec || !std::filesystem::is_directory(in.args[1])) {
        err << "kestrel export: " << in.args[1] << ": " << (ec ? ec.message() : "not a folder") << "\n";
        return kExitUnreadable;
      }
    }
    if ((format == "vcard" || vdir) && !is_address_file(s.target())) {
      err << "kestrel export: vCard is for the address file (ADDRESS.DAT)\n";
      return kExitUsage;
    }
    // A vdir's files are written one by one, each through a target of its own.
    OutputTarget target(out, vdir ? "" : in.option("output"));
    if (!target.open_error().empty()) {
      err << "kestrel export: " << target.open_error() << "\n";
      return kExitUnreadable;
    }
    std::string layout = in.option("layout");
    if (!layout.empty() && (format != "csv" || layout != "contacts")) {
      err << "kestrel export: --layout contacts is for --format csv\n";
      return kExitUsage;
    }
    if (format == "ldif" || format == "aliases" || !layout.empty()) {
      if (!is_address_file(s.target())) {
        err << "kestrel export: --format " << format << (layout.empty() ? "" : " --layout " + layout)
            << " is for the address file (ADDRESS.DAT)\n";
        return kExitUsage;
      }
      int result = export_for_mail(s, file.directory, layout.empty() ? format : layout, target.stream(), err);
      if (result != kExitOk) return result;
      if (std::string bad = target.commit(); !bad.empty()) {
        err << "kestrel export: " << bad << "\n";
        return kExitUnreadable;
      }
      return kExitOk;
    }
    std::string version = in.option("vcard-version", "3.0");
    if ((format == "vcard" || vdir) && version != "3.0" && version != "4.0") {
      err << "kestrel export: --vcard-version 3.0 or 4.0 is needed\n";
      return kExitUsage;
    }
    // The companion store gives each address its UID and what came with it.
    // An address without an entry (added by the address book) gets one with
    // a new UID, so that every card goes out with a UID that stays; when
    // the store cannot be written, such cards go out without one.
    std::unique_ptr<KeptStore> store;
    bool writable = false;
    if (format == "vcard" || vdir) {
      store = std::make_unique<KeptStore>(file.directory, false);
      writable = store->open().empty();
      if (writable) store->session().engine().set_write_through(false);
      if (!writable) {
        store = std::make_unique<KeptStore>(file.directory, true);
        if (std::string why = store->open(); !why.empty()) {
          err << "kestrel export: " << kKeptStoreName << ": " << why << "\n";
          return kExitUnreadable;
        }
      }
    }
    size_t without_uid = 0;
    KeptEntry entry;
    std::set<std::string> written;  // the vdir's file names of this run
    std::string vdir_failure;
    std::ostream& data = target.stream();
    if (format == "csv") data << csv_row(column_names(s.target()));
    // The records gathered into large pieces, each written at once.
    constexpr size_t kPiece = size_t{1} << 16;
    std::string piece;
    piece.reserve(kPiece + 4096);
    for_each_record(s, values::kNoOperand, [&](uint32_t n) {
      if (!data || !vdir_failure.empty()) return;
      if (format == "csv") {
        append_record_csv(s, piece);
      } else {
        std::string full = trimmed_field(s, "ADD:FULL_NAME"), last = trimmed_field(s, "ADD:LAST_NAME");
        bool kept = store->find(n, entry) && kept_entry_belongs(entry, full, last);
        if (!kept && writable) {
          store->remove(n);
          entry = KeptEntry{};
          entry.address = n;
          entry.uid = store->new_uid();
          for (const FieldLayout& f : s.target().fields) entry.stored[f.name] = field_value(s, f);
          entry.stored[s.target().memo_label] = memo_lines(s);
          store->put(entry);
          kept = true;
        }
        if (!kept) ++without_uid;
        std::string card = write_vcard(whole_contact_taking(s, kept ? &entry : nullptr), version);
        if (!vdir) {
          piece += card;
        } else {
          // Two addresses of one UID (copied by hand) each keep a file.
          std::string name = vdir_file_name(kept ? entry.uid : "", n);
          if (!written.insert(name).second) {
            name = name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".vcf";
            written.insert(name);
          }
          std::string path = (std::filesystem::path(in.args[1]) / name).string();
          // Only a regular file is replaced: a link could lead outside
          // DIR, and a FIFO or a device would be written in place.
          std::error_code ec;
          std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
          if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
            vdir_failure = path + ": not a regular file, left as it is";
            return;
          }
          OutputTarget file(out, path);
          if (file.open_error().empty()) {
            file.stream().write(card.data(), static_cast<std::streamsize>(card.size()));
            vdir_failure = file.commit();
          } else {
            vdir_failure = file.open_error();
          }
          return;
        }
      }
      if (piece.size() >= kPiece) {
        data.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        piece.clear();
      }
    });
    if (data) data.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (store != nullptr) store->close();
    if (without_uid > 0)
      err << "kestrel export: " << without_uid << " address(es) written without a UID: " << kKeptStoreName
          << " cannot be written\n";
    if (!vdir_failure.empty()) {
      err << "kestrel export: " << vdir_failure << "\n";
      return kExitUnreadable;
    }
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
