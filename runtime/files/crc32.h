// The common CRC-32 (the check value of zip files and of the redo journal):
// reflected polynomial 0xEDB88320, initial and final XOR ~0. A CRC can be
// carried on across calls: crc32(b, n, crc32(a, m)) is the CRC of a then b.
// The result never depends on the machine: where the processor multiplies
// without carries (x86 PCLMULQDQ), long runs are folded sixty-four bytes a
// step; everywhere else, and for the short ends, tables eight bytes a step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel::files {

uint32_t crc32(const uint8_t* bytes, size_t length, uint32_t crc = 0);

}  // namespace kestrel::files
