/*
 * Turns a DataFileHeader into its 85-byte image and back, with the password key, cipher and blank
 * padding this needs. Encoding lays down the fields first, then sums and enciphers the image of an
 * owner file; decoding undoes this in reverse before it reads the fields after the signature. No
 * state is kept between calls, so the caller must give the same owner bit and key both ways.
 */
#include "runtime/files/data_file_format.h"

#include <algorithm>
#include <cstring>

#include "runtime/values/storage.h"

namespace kestrel::files {

using values::get_u16;
using values::get_u32;
using values::put_u16;
using values::put_u32;

std::string pad(const std::string& text, size_t n) {
  std::string s = text.substr(0, n);
  s.resize(n, ' ');
  return s;
}

// Trailing blanks go first, so a blank-padded password gives the same key as the bare one, and an
// empty or all-blank one gives the seed alone. "AB  " leaves one word, 0x4241, and the key 0x4B53
// + 0x4241 = 0x8D94.
uint16_t cipher_key(const std::string& password) {
  size_t end = password.find_last_not_of(' ');
  size_t length = end == std::string::npos ? 0 : end + 1;
  uint16_t key = kCipherSeed;
  for (size_t i = 0; i + 1 < length; i += 2)
    key = static_cast<uint16_t>(key + (static_cast<uint8_t>(password[i]) | static_cast<uint8_t>(password[i + 1]) << 8));
  return key;
}

// XOR with the same key undoes itself, so the same call also deciphers.
void encipher(uint8_t* span, size_t length, uint16_t key) {
  for (size_t i = 0; i + 1 < length; i += 2) put_u16(span + i, get_u16(span + i) ^ key);
}

// pad(text, n) written at p, without making it.
static void put_text(uint8_t* p, const std::string& text, size_t n) {
  const size_t kept = std::min(text.size(), n);
  std::memcpy(p, text.data(), kept);
  std::memset(p + kept, ' ', n - kept);
}

HeaderBytes encode_header(const DataFileHeader& h, bool owner, uint16_t key) {
  HeaderBytes b{};
  put_u16(&b[0], kDataSignature);
  put_u16(&b[2], h.attributes);
  b[4] = h.key_count;
  put_u32(&b[5], h.records);
  put_u32(&b[9], h.deleted);
  put_u16(&b[13], h.field_count);
  put_u16(&b[15], h.picture_count);
  put_u16(&b[17], h.array_count);
  put_u16(&b[19], h.record_length);
  put_u32(&b[21], h.data_offset);
  put_u32(&b[25], h.highest);
  put_u32(&b[29], h.lowest);
  put_u32(&b[33], h.free_head);
  put_text(&b[37], h.record_label, 12);
  put_text(&b[49], h.memo_label, 12);
  put_text(&b[61], h.prefix, 3);
  put_text(&b[64], h.second_prefix, 3);
  put_u16(&b[67], h.memo_length);
  put_u16(&b[69], h.reserved);
  // h.busy is passed over, so a header decoded and encoded again loses the busy word it had.
  put_u32(&b[71], 0);
  put_u32(&b[75], h.change_time);
  put_u32(&b[79], h.change_date);
  // The sum must be taken while bytes 83 and 84 are still zero and before enciphering. It is at
  // most 85 x 255 = 21675, so it does not wrap.
  if (owner) {
    uint16_t sum = 0;
    for (uint8_t c : b) sum = static_cast<uint16_t>(sum + c);
    put_u16(&b[83], sum);
    encipher(&b[4], 80, key);
  }
  return b;
}

// The image is taken by value so that it can be deciphered in place. h is written only after the
// checks pass and keeps its old contents on a failure.
HeaderCheck decode_header(HeaderBytes b, bool owner, uint16_t key, DataFileHeader& h) {
  if (get_u16(&b[0]) != kDataSignature) return HeaderCheck::BadSignature;
  if (owner) {
    encipher(&b[4], 80, key);
    uint16_t stored = get_u16(&b[83]);
    // The stored sum was made with its own field zero, so the field is cleared again before
    // summing.
    put_u16(&b[83], 0);
    uint16_t sum = 0;
    for (uint8_t c : b) sum = static_cast<uint16_t>(sum + c);
    if (sum != stored) return HeaderCheck::BadChecksum;
  }
  h.attributes = get_u16(&b[2]);
  h.key_count = b[4];
  h.records = get_u32(&b[5]);
  h.deleted = get_u32(&b[9]);
  h.field_count = get_u16(&b[13]);
  h.picture_count = get_u16(&b[15]);
  h.array_count = get_u16(&b[17]);
  h.record_length = get_u16(&b[19]);
  h.data_offset = get_u32(&b[21]);
  h.highest = get_u32(&b[25]);
  h.lowest = get_u32(&b[29]);
  h.free_head = get_u32(&b[33]);
  h.record_label.assign(reinterpret_cast<const char*>(&b[37]), 12);
  h.memo_label.assign(reinterpret_cast<const char*>(&b[49]), 12);
  h.prefix.assign(reinterpret_cast<const char*>(&b[61]), 3);
  h.second_prefix.assign(reinterpret_cast<const char*>(&b[64]), 3);
  h.memo_length = get_u16(&b[67]);
  h.reserved = get_u16(&b[69]);
  h.busy = get_u32(&b[71]);
  h.change_time = get_u32(&b[75]);
  h.change_date = get_u32(&b[79]);
  return HeaderCheck::Ok;
}

}  // namespace kestrel::files
