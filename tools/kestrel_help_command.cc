// kestrel help build and kestrel help show.
#include <fstream>
#include <iterator>

#include "runtime/help/help_file_writer.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_help.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {

namespace {

// Binary mode keeps CR LF and other bytes as they are, which the help file needs and the source
// compiler copes with. An empty file gives "" and counts as read.
bool read_whole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int command_help_build(const Invocation& in, std::ostream& out, std::ostream& err) {
  const std::string& source = in.args[0];
  const std::string& target = in.args[1];
  std::string text;
  if (!read_whole(source, text)) {
    err << "kestrel help build: cannot read " << source << "\n";
    return kExitUnreadable;
  }
  const CompiledHelp compiled = compile_help_source(text);
  for (const HelpSourceProblem& p : compiled.problems) err << source << ":" << p.line << ": " << p.message << "\n";
  // All problems are printed before giving up, so one run shows the writer the full list. The
  // target has not been opened yet, and an earlier help file there stays as it was.
  if (!compiled.problems.empty()) {
    err << "kestrel help build: " << target << " not written\n";
    return kExitProblems;
  }
  const std::vector<uint8_t> bytes = help::write_help_file(compiled.topics, {});
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk may show only now; the stream is therefore tested
  // after the close. A target that could not be opened is caught by the same test, since writing
  // to it leaves the stream failed.
  file.close();
  if (bytes.empty() || !file) {
    err << "kestrel help build: cannot write " << target << "\n";
    return kExitUnreadable;
  }
  out << target << ": " << compiled.topics.size() << (compiled.topics.size() == 1 ? " topic, " : " topics, ")
      << bytes.size() << " bytes\n";
  return kExitOk;
}

int command_help_show(const Invocation& in, std::ostream& out, std::ostream& err) {
  std::string text;
  if (!read_whole(in.args[0], text)) {
    err << "kestrel help show: cannot read " << in.args[0] << "\n";
    return kExitUnreadable;
  }
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  HelpFileView view;
  if (!read_help_view(bytes, view)) {
    err << "kestrel help show: " << in.args[0] << " is not a help file\n";
    return kExitUnreadable;
  }
  // Without a topic name the index is listed. A topic that cannot be shown gives kExitProblems,
  // which scripts can tell from a file that cannot be read.
  if (in.args.size() < 2) {
    list_help_topics(bytes, view, out);
    return kExitOk;
  }
  return draw_help_topic(bytes, view, in.args[1], out, err) ? kExitOk : kExitProblems;
}

}  // namespace kestrel::tool
