// The data file's bytes: the 85-byte header, the record slots, the owner
// cipher and the header checksum. Pure functions over byte images; the
// engine does the reading and writing.
//
// All numbers little-endian.
//
// Data file header (file offset 0, 85 bytes)
//   OFFSET SIZE CONTENT
//   0      2    signature 0x3343 (bytes 0x43 0x33)
//   2      2    attributes (kLocked .. kCreate)
//   4      1    key count
//   5      4    records: highest record number ever allocated
//   9      4    deleted slots
//   13     2    field count
//   15     2    picture count
//   17     2    array count
//   19     2    record length including the 5-byte record prefix
//   21     4    data offset: file offset of record 1
//   25     4    highest live record number (0 none)
//   29     4    lowest live record number (0 none)
//   33     4    head of the free chain (0 empty)
//   37     12   record label
//   49     12   memo label
//   61     3    file prefix
//   64     3    second prefix
//   67     2    memo length
//   69     2    reserved word
//   71     4    busy word (0 from this engine)
//   75     4    change time (hundredths of a second since midnight + 1)
//   79     4    change date (day number)
//   83     2    header checksum (owner files), else 0
// Owner files: the checksum is the 16-bit sum of the 85 bytes with the
// checksum field 0; then bytes 4..83 are enciphered (byte 84 stays plain).
//
// Record slot n (from 1) at data offset + (n - 1) x record length
//   OFFSET SIZE CONTENT
//   0      1    status: 0x01 added, 0x04 rewritten by PUT, 0x10 deleted, 0x40 held
//   1      4    link: first memo block of a live record of a memo file; next
//                slot of the free chain for a deleted one
//   5      ...  the record buffer (enciphered when the encrypt bit is set)
//
// The cipher key is kCipherSeed plus every complete little-endian 16-bit word
// of the password (trailing blanks removed), modulo 2^16. Enciphering XORs
// each complete 16-bit word of a span with the key; an odd last byte stays.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/values/storage.h"

namespace kestrel::files {

constexpr uint16_t kDataSignature = 0x3343;
constexpr uint32_t kHeaderSize = 85;
constexpr uint32_t kPrefixSize = 5;
constexpr uint16_t kCipherSeed = 0x4B53;

// Attributes.
constexpr uint16_t kLocked = 0x0001;
constexpr uint16_t kOwner = 0x0002;
constexpr uint16_t kEncrypt = 0x0004;
constexpr uint16_t kMemo = 0x0008;
constexpr uint16_t kRefused = 0x0010;
constexpr uint16_t kReclaim = 0x0020;
constexpr uint16_t kSpare = 0x0040;
constexpr uint16_t kCreate = 0x0080;

// Record status bits.
constexpr uint8_t kStatusAdded = 0x01;
constexpr uint8_t kStatusPut = 0x04;
constexpr uint8_t kStatusDeleted = 0x10;
constexpr uint8_t kStatusHeld = 0x40;

// A record slot's prefix, its first kPrefixSize bytes.
constexpr int kPrefixStatus = 0;
constexpr int kPrefixLink = 1;
struct RecordPrefix {
  uint8_t status = 0;
  uint32_t link = 0;
};
inline RecordPrefix read_prefix(const uint8_t* slot) {
  return {slot[kPrefixStatus], values::get_u32(slot + kPrefixLink)};
}
inline void write_prefix_bytes(uint8_t* slot, const RecordPrefix& prefix) {
  slot[kPrefixStatus] = prefix.status;
  values::put_u32(slot + kPrefixLink, prefix.link);
}

struct DataFileHeader {
  uint16_t attributes = 0;
  uint8_t key_count = 0;
  uint32_t records = 0, deleted = 0;
  uint16_t field_count = 0, picture_count = 0, array_count = 0;
  uint16_t record_length = 0;
  uint32_t data_offset = 0;
  uint32_t highest = 0, lowest = 0, free_head = 0;
  std::string record_label, memo_label;  // 12 characters each
  std::string prefix, second_prefix;     // 3 characters each
  uint16_t memo_length = 0;
  uint16_t reserved = 0;
  uint32_t busy = 0;
  uint32_t change_time = 0, change_date = 0;
};

using HeaderBytes = std::array<uint8_t, kHeaderSize>;

// The 85 bytes of a header; owner files get checksum and cipher.
HeaderBytes encode_header(const DataFileHeader& h, bool owner, uint16_t key);

enum class HeaderCheck { Ok, BadSignature, BadChecksum };
// Decodes 85 bytes. `owner` (the declaration's owner bit) deciphers and
// checks the checksum; the bytes are taken as given otherwise.
HeaderCheck decode_header(HeaderBytes bytes, bool owner, uint16_t key, DataFileHeader& out);

uint16_t cipher_key(const std::string& password);
void encipher(uint8_t* span, size_t length, uint16_t key);

// Blank-pads or cuts a text to n characters.
std::string pad(const std::string& text, size_t n);

}  // namespace kestrel::files
