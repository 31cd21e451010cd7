// The help file writer: topics (help_file.h's model) to the bytes of a help
// file of either variant, with or without runs, laid out as help_file.h
// describes: the header, the topic records in the order given, then the
// index sorted by topic name up to the end of the file.
//
// The help compiler writes variant 1 with runs; the other forms exist so
// that every form the reader accepts can be made and read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/help/help_file.h"

namespace kestrel::help {

struct HelpWriteOptions {
  int variant = 1;
  bool runs = true;  // variant 1: the first byte of each part is 1 (runs) or 0 (all literal)
};

// Run-length codes one part: variant 0 in 2-byte units (`bytes` of even
// length), variant 1 in bytes with its leading runs byte.
std::vector<uint8_t> encode_help_part(const std::vector<uint8_t>& bytes, const HelpWriteOptions& options);

// The topic record of `topic` (its cells must number height x width; names
// are taken through help_topic_key). A part longer than 65,535 stored bytes
// cannot be written: the record is empty then.
std::vector<uint8_t> encode_help_record(const HelpTopic& topic, const HelpWriteOptions& options);

// The whole file. REQUIRES: topic names distinct after help_topic_key.
// Empty when a record cannot be written.
std::vector<uint8_t> write_help_file(const std::vector<HelpTopic>& topics, const HelpWriteOptions& options);

}  // namespace kestrel::help
