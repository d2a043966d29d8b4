// `internetChecksum`.
#include "net/p2p/rtmfp/internet_checksum.h"

namespace rtmfp {

uint16_t internetChecksum(const uint8_t* bytes, size_t length) {
  // 64-bit, so that no length of input can carry out of the sum before the folds.
  uint64_t sum = 0;
  size_t i = 0;
  for (; i + 1 < length; i += 2) sum += static_cast<uint32_t>(bytes[i]) << 8 | bytes[i + 1];
  if (i < length) sum += bytes[i];
  while (sum >> 16) sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<uint16_t>(~sum);
}

}  // namespace rtmfp
