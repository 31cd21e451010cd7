// The help compiler and viewer of the `kestrel` tool: a plain-text help
// source (docs/help-format.md) compiled into the topics of a help file, and
// a help file's topics drawn back as UTF-8 text.
//
// compile_help_source() is pure: text in, topics or problems out. Every
// problem names its source line. The topics it gives are ready for
// write_help_file() (variant 1 with runs); link positions are stored for
// the window at its stored position (a window placed near the field is
// stored at row 1, column 1).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runtime/help/help_file.h"

namespace kestrel::tool {

struct HelpSourceProblem {
  int line = 0;
  std::string message;
};

struct CompiledHelp {
  std::vector<help::HelpTopic> topics;  // in source order
  std::vector<HelpSourceProblem> problems;
};

CompiledHelp compile_help_source(const std::string& text);

// A help file read whole: header, index and the topics the index names.
struct HelpFileView {
  help::HelpHeader header;
  std::vector<help::HelpIndexEntry> index;
};

// Reads the header and index of `bytes`; false when it is no help file.
bool read_help_view(const std::vector<uint8_t>& bytes, HelpFileView& out);

// One line per topic of the index: name, size, position, links.
void list_help_topics(const std::vector<uint8_t>& bytes, const HelpFileView& view, std::ostream& out);

// The window of one topic as UTF-8 text with its links; false when the
// topic cannot be found or decoded (a complaint is written to `err`).
bool draw_help_topic(const std::vector<uint8_t>& bytes, const HelpFileView& view, const std::string& topic,
                     std::ostream& out, std::ostream& err);

}  // namespace kestrel::tool
