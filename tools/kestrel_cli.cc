/*
 * Turns a command line into one call of a command function and its outcome into an exit code. A
 * single static table describes the commands, and lookup, argument checking and the help texts all
 * read from it. run_tool answers help and version requests itself, otherwise finds the table
 * entry, has parse() fill an Invocation and calls the entry's function with it; a wrong command
 * line ends before that call. Failures and interruptions thrown by the engine are turned into
 * messages and exit codes here. split_file_argument stands apart from this path and gives commands
 * one common reading of a FILE argument.
 */
#include "tools/kestrel_cli.h"

#include <filesystem>

#include "tools/kestrel_commands.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {

namespace {

using Runner = int (*)(const Invocation&, std::ostream&, std::ostream&);

// What the tool knows of one command. `args` and `optional_args` bound the positional arguments,
// and an option found in neither set is refused by parse(), so an option must be listed here
// before the command can see it.
struct CommandEntry {
  const char* name;
  size_t args;  // positional arguments
  // Options that take a value, written without the leading dashes, as parse() strips them before
  // looking here. `flags` holds those that refuse one.
  std::set<std::string> value_options;
  std::set<std::string> flags;
  const char* usage;
  const char* help;
  Runner run;
  // Stands last and has a default, so that table entries without optional arguments can leave it
  // out.
  size_t optional_args = 0;  // positional arguments that may follow the required ones
};

// Built at the first call and kept until the program ends, so the pointers that find_command
// returns stay valid. The order of the entries is the order of the usage lines in tool_help.
const std::vector<CommandEntry>& commands() {
  static const std::vector<CommandEntry> table = {
      {"info",
       1,
       {},
       {},
       "kestrel info FILE",
       "Shows the data file's header (attributes, counts, record length, data offset,\n"
       "labels, prefixes, memo length, change stamp), its field, key and picture\n"
       "descriptors, and the header of every key file.\n",
       command_info},
      {"dump",
       1,
       {"order", "output"},
       {"deleted", "csv"},
       "kestrel dump FILE [--order KEY] [--deleted] [--csv] [--output OUT]",
       "Lists every live record with its record number, its fields by name and its\n"
       "memo, in file order or in the order of KEY (its name, with or without the\n"
       "prefix, or its number).\n"
       "  --deleted     also the deleted slots, with the bytes they still hold\n"
       "  --csv         as CSV (RFC 4180) with a header row\n"
       "  --output OUT  into the file OUT instead of standard output (\"-\")\n",
       command_dump},
      {"check",
       1,
       {},
       {},
       "kestrel check FILE",
       "Reads everything and changes nothing: the header against the record slots,\n"
       "the chain of deleted slots, every key file's tree and its entries against the\n"
       "records, every memo chain, the owner checksum. One line per problem.\n"
       "Exit code 0 when the file is sound, 1 when problems were found, 2 when the\n"
       "file cannot be read at all.\n",
       command_check},
      {"rebuild",
       1,
       {},
       {},
       "kestrel rebuild FILE",
       "Builds every key file of the data file anew from its records (BUILD). When a\n"
       "key that allows no duplicates holds some, they are listed (also in the .BLD\n"
       "file beside the data file) and the exit code is 1.\n",
       command_rebuild},
      {"create",
       1,
       {"dir", "heading", "mode"},
       {"replace"},
       "kestrel create NAME [--dir DIR] [--heading TEXT] [--mode colour|mono] [--replace]",
       "Creates an empty file of the address book by its declarations: NAME is\n"
       "ADDRESS, ADDRST or ADDRCAT, or ADDRDEF, the settings file, which is written\n"
       "with its one settings record. An existing file is left alone unless\n"
       "--replace is given.\n"
       "  --dir DIR          the folder (default: the current one)\n"
       "  --replace          write the empty file over an existing one (its records are lost)\n"
       "  --heading TEXT     ADDRDEF: the heading line (default \"ADDRESS BOOK\")\n"
       "  --mode colour|mono ADDRDEF: the colour mode (default colour)\n"
       "The settings file is enciphered with the owner password, taken from\n"
       "KESTREL_OWNER_PASSWORD when set, else the address book's default.\n",
       command_create},
      {"export",
       1,
       {"format", "output", "vcard-version", "layout"},
       {},
       "kestrel export FILE --format csv|vcard|vdir|ldif|aliases [--layout contacts] [--vcard-version 3.0|4.0] "
       "[--output OUT] [DIR]",
       "Writes every live record in file order, as UTF-8: CSV (RFC 4180, lines\n"
       "ended by CR LF) with a header row of field names, or vCard 3.0 (4.0 with\n"
       "--vcard-version 4.0; the address file only) with each address's UID and\n"
       "every property its card came with (ADDRKEPT.DAT). The memo is its text with\n"
       "a blank where the word wrap ended a row and a line break where the writer\n"
       "did (docs/kestrel.md). To standard output, or with --output into the file\n"
       "OUT, which is written whole or not at all.\n"
       "For mail programs (the address file only, with the e-mails and mobile\n"
       "numbers its cards came with):\n"
       "  --format ldif                 an LDIF address book (cn, sn, givenName, mail,\n"
       "                                telephoneNumber, homePhone, mobile, street, l,\n"
       "                                st, postalCode, description)\n"
       "  --format aliases              \"alias NICK Full Name <e-mail>\" per e-mail\n"
       "  --format csv --layout contacts  the column layout of a webmail contacts export\n"
       "With --format vdir, one file UID.vcf per address in the folder DIR (made\n"
       "when missing), each the card --format vcard writes; files already in DIR\n"
       "are replaced when an address has their name, and otherwise left alone.\n",
       command_export,
       1},
      {"query",
       2,
       {},
       {},
       "kestrel query FILE TEXT",
       "Lists the addresses of the address file that hold TEXT in any field, the\n"
       "note or what their card came with (ADDRKEPT.DAT), regardless of case,\n"
       "accents and the punctuation of telephone numbers, in the form the query\n"
       "command of terminal mail programs reads: a first line of comment, then one\n"
       "line per e-mail address, \"e-mail<TAB>name<TAB>city\" (the e-mail column\n"
       "empty for an address without one). Exit code 0 with matches, 1 without.\n",
       command_query},
      {"import",
       2,
       {"format", "encoding", "separator", "map"},
       {"quiet", "allow-duplicates"},
       "kestrel import FILE --format csv|vcard|vdir [OPTIONS] INPUT",
       "Adds the records of INPUT (\"-\": standard input) to the data file; nothing\n"
       "already in the file is changed, except the address of a card whose UID it\n"
       "holds, which the card changes. CSV has a header row of field names or of\n"
       "the columns the common contact programs write; vCard 2.1, 3.0 and 4.0 are\n"
       "read for the address file, and with --format vdir every *.vcf file of the\n"
       "folder INPUT in the order of their names. Every value that is not stored\n"
       "as given is reported, one line per kind and record, on standard error,\n"
       "then a summary of the records read, added, skipped and changed; exit code\n"
       "1 when there were reports. The settings file (ADDRDEF.DAT) takes no import.\n"
       "  --encoding NAME     utf-8, utf-16le, utf-16be, windows-1252 or latin1\n"
       "                      (default: found from the bytes)\n"
       "  --separator NAME    comma, semicolon or tab between CSV fields\n"
       "                      (default: found from the header row)\n"
       "  --map COLUMN=FIELD  reads the CSV column COLUMN into FIELD (a field name,\n"
       "                      the memo's name, or \"none\"); may be given again\n"
       "  --allow-duplicates  adds records equal to one already in the file\n"
       "  --quiet             prints the summary only\n"
       "Ctrl-C stops the import between records.\n",
       command_import},
      {"settings",
       0,
       {"dir", "heading", "mode"},
       {},
       "kestrel settings [--dir DIR] [--heading TEXT] [--mode colour|mono]",
       "Shows the settings record of ADDRDEF.DAT (the heading line of the menu, the\n"
       "list and the form, and the colour mode); with --heading or --mode it changes\n"
       "them first. No screen of the address book changes the heading.\n"
       "  --dir DIR          the folder (default: the current one)\n"
       "  --heading TEXT     the heading line, at most 35 characters, stored centred\n"
       "                     as the shipped one is\n"
       "  --mode colour|mono the colour mode\n",
       command_settings},
      {"sync",
       1,
       {"url", "user", "password-file", "password", "wait"},
       {"new-collection"},
       "kestrel sync ADDRESS.DAT --url URL [--user NAME] [--password-file FILE] [--wait SECONDS] "
       "[--new-collection]",
       "Syncs the address book both ways with an address book on a CardDAV server:\n"
       "URL is the collection, or a server root or principal from which the books\n"
       "are found (with several, they are listed and, at a terminal, one is asked\n"
       "for). The first sync pairs cards and addresses of the same UID and adds the\n"
       "rest on each side; later syncs send and take what changed since. A card\n"
       "changed on both sides keeps both (this book's version as a second address,\n"
       "\"... (conflict)\"), a change wins over a delete. A sync cut off at any point\n"
       "is finished by the next one, with no card missing and none twice. Plain HTTP\n"
       "only to this machine's loopback, otherwise HTTPS.\n"
       "  --user NAME           the login\n"
       "  --password-file FILE  the password, in a file only you can read; otherwise\n"
       "                        KESTREL_SYNC_PASSWORD or ~/.netrc (never on the\n"
       "                        command line)\n"
       "  --wait SECONDS        how long to wait for the address book to close its\n"
       "                        files (default 60)\n"
       "  --new-collection      a book synced with another collection before is\n"
       "                        synced with this one as a first sync\n"
       "Ends with \"sent N, received M, deleted here K, deleted there L, conflicts C;\n"
       "in sync\"; exit code 2 when it was stopped (the next sync finishes the work).\n",
       command_sync},
      {"help build",
       2,
       {},
       {},
       "kestrel help build SOURCE OUT.HLP",
       "Compiles a help source (UTF-8 text: one section per topic with its size,\n"
       "position and colours, the window drawn as it shows, links marked with braces;\n"
       "docs/help-format.md) into a help file. Problems are listed as SOURCE:LINE:\n"
       "message, and then nothing is written (exit code 1).\n",
       command_help_build},
      {"help show",
       1,
       {},
       {},
       "kestrel help show FILE.HLP [TOPIC]",
       "Lists the topics of a help file (either variant) with their size, position\n"
       "and links, or draws one topic's window as UTF-8 text with its links (\u00B7\n"
       "marks a cell that shows what lies under the window).\n",
       command_help_show,
       1},
  };
  return table;
}

// The stream is the caller's choice: standard help goes to the output, while a missing or unknown
// command sends the same text to the error stream.
void tool_help(std::ostream& out) {
  out << "kestrel: looks into, checks, repairs, creates and converts the address book's\n"
         "data files through its record-file engine.\n\nUsage:\n";
  for (const CommandEntry& c : commands()) out << "  " << c.usage << "\n";
  out << "\n\"kestrel COMMAND --help\" describes a command. Exit codes: 0 done, 1 problems\n"
         "found or reported, 2 a file cannot be read or written, 64 a wrong command line,\n"
         "130 stopped by Ctrl-C. \"kestrel --version\" names the version.\n";
}

// Compares the whole name, case included. The names with a blank, "help build" and "help show",
// are matched because run_tool joins the two words before it looks them up. Returns null for an
// unknown name.
const CommandEntry* find_command(const std::string& name) {
  for (const CommandEntry& c : commands())
    if (name == c.name) return &c;
  return nullptr;
}

// Fills `in` from the arguments after the command; "" or the complaint.
std::string parse(const CommandEntry& entry, const std::vector<std::string>& args, Invocation& in) {
  // Options and positional arguments may be mixed in any order until a "--" is met; from there on
  // everything is positional, which lets a file name begin with two dashes.
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only the first "--" is dropped. A second one falls through to the next test and is kept as a
    // positional argument.
    if (a == "--" && !options_end) {
      options_end = true;
      continue;
    }
    // A lone "-" is positional, which is how a command can be given standard input as its INPUT.
    // Words with a single dash, such as "-h" after a command, are positional as well and count
    // towards the number of arguments.
    if (options_end || a.size() < 3 || a.compare(0, 2, "--") != 0) {
      in.args.push_back(a);
      continue;
    }
    std::string name = a.substr(2), value;
    // Splits at the first equals sign, so the value may contain more of them: "--map=Mail=EMAIL"
    // gives the name "map" and the value "Mail=EMAIL".
    size_t eq = name.find('=');
    bool inline_value = eq != std::string::npos;
    if (inline_value) {
      // The value has to be copied before the name is shortened, since it is still part of `name`
      // here.
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    // "help" is accepted for every command although no table entry lists it.
    if (name == "help" || entry.flags.count(name)) {
      if (inline_value) return "--" + name + " takes no value";
      in.flags.insert(name);
    } else if (entry.value_options.count(name)) {
      // Without an equals sign the next argument is the value, whatever it looks like: "--output
      // --csv" sets the output to "--csv" and the flag is not seen. "--output=" gives an empty
      // value and leaves the next argument alone.
      if (!inline_value) {
        if (i + 1 >= args.size()) return "--" + name + " needs a value";
        value = args[++i];
      }
      // `options` keeps the last value of a repeated option, while `given` keeps every one in the
      // order typed. An option that may be repeated, such as --map, has to be read from `given`.
      in.options[name] = value;
      in.given.emplace_back(name, value);
    } else {
      return "unknown option --" + name;
    }
  }
  // Comes before the count, so that "kestrel dump --help" works without a FILE. An unknown option
  // or a missing value has already been refused by then, even beside --help.
  if (in.flag("help")) return "";
  // For export, with one required and one optional argument, 1 and 2 pass while 0 and 3 are
  // refused; the message names the required number only.
  if (in.args.size() < entry.args || in.args.size() > entry.args + entry.optional_args)
    return "expected " + std::to_string(entry.args) + " argument(s)";
  return "";
}

}  // namespace

// "book/ADDRESS" becomes the directory "book" and the name "ADDRESS.DAT", and plain "ADDRESS.DAT"
// gets the directory ".". Nothing is looked up on disk.
FileArgument split_file_argument(const std::string& path) {
  std::filesystem::path p(path);
  FileArgument a{p.parent_path().string(), p.filename().string()};
  // A name without a folder has an empty parent path, which cannot be listed as a directory;
  // command_check lists the directory to watch the files beside the data file.
  if (a.directory.empty()) a.directory = ".";
  // Any dot in the name keeps the extension from being added, so "ADDRESS.BAK" stays as it is.
  // Dots in the folder do not count, as only the file name is searched.
  if (a.name.find('.') == std::string::npos) a.name += ".DAT";
  return a;
}

// `args` begins with the command, without the program's name. The return value is the exit code
// for the process. `interrupt` is not read here but handed on in the Invocation for the command to
// watch.
int run_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const volatile std::sig_atomic_t* interrupt) {
  if (args.empty()) {
    tool_help(err);
    return kExitUsage;
  }
  // The two help-file commands are typed as two words but stand in the table as one name. Joining
  // "help", "build", "A", "B" gives "help build", "A", "B"; the call below cannot come back to
  // this branch, because its first word is no longer "help". This must precede the general help,
  // which would take "build" for a command to describe.
  if (args.size() > 1 && args[0] == "help" && (args[1] == "build" || args[1] == "show")) {
    std::vector<std::string> joined{"help " + args[1]};
    joined.insert(joined.end(), args.begin() + 2, args.end());
    return run_tool(joined, out, err);
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // An unknown name after "help" is no error: the general help is shown and the exit code is
    // still kExitOk.
    if (args.size() > 1 && find_command(args[1])) {
      out << find_command(args[1])->usage << "\n\n" << find_command(args[1])->help;
    } else {
      tool_help(out);
    }
    return kExitOk;
  }
  if (args[0] == "--version") {
    out << "kestrel " << KESTREL_VERSION << "\n";
    return kExitOk;
  }
  const CommandEntry* command = find_command(args[0]);
  if (command == nullptr) {
    // An empty first argument is allowed for: index 0 of an empty std::string is the null
    // character, so it is reported as an unknown command.
    err << "kestrel: unknown " << (args[0][0] == '-' ? "option" : "command") << " \"" << args[0] << "\"\n";
    tool_help(err);
    return kExitUsage;
  }
  Invocation in;
  in.command = command->name;
  in.interrupt = interrupt;
  // The braces build a new vector without the command itself, so parse() sees only what followed
  // it.
  std::string complaint = parse(*command, {args.begin() + 1, args.end()}, in);
  if (!complaint.empty()) {
    err << "kestrel " << command->name << ": " << complaint << "\nusage: " << command->usage << "\n";
    return kExitUsage;
  }
  // Tested after the complaint, because parse() returns "" both for a valid call and for a help
  // request; without this branch the command would run with its arguments uncounted.
  if (in.flag("help")) {
    out << command->usage << "\n\n" << command->help;
    return kExitOk;
  }
  // Covers the command's run alone. What a command has already written to `out` stays written when
  // it is cut off here, and exceptions of other types pass on to the caller.
  try {
    return command->run(in, out, err);
  } catch (const EngineFailure& failure) {
    // An engine error outside a command's own reading of the file, e.g.
    // while the file is declared from its descriptors.
    err << "kestrel " << command->name << ": " << failure.text() << "\n";
    return kExitUnreadable;
  } catch (const Interrupted&) {
    // Ctrl-C while the engine read the file for a command that does not
    // take it itself: such commands change no data file.
    err << "kestrel " << command->name << ": stopped by Ctrl-C\n";
    return kExitInterrupted;
  }
}

}  // namespace kestrel::tool
