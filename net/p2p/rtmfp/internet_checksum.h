// The 16-bit packet checksum carried when a session uses no HMAC: ones' complement of the sum of big-endian
// 16-bit words. An odd last byte is added as the low byte of a word (not, as in RFC 1071, the high one);
// peers compute the same sum, so this rule is part of the packet format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtmfp {

uint16_t internetChecksum(const uint8_t* bytes, size_t length);

}  // namespace rtmfp
