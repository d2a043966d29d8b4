// Small records of a group: `GroupPeerRecord`, the texts a NetGroup handle is told of one known member;
// `StreamRateMeter`, the rate meter a group keeps for a stream with the two counters of the stream's
// statistics report; and the key-material split of a group's specifier.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/rate_meter.h"
#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/uint256.h"

namespace rtmfp {

class GroupPeerRecord : public RefObject {
 public:
  // The member's group address and the 32-byte fingerprint of its certificate, each kept as 64 lowercase
  // hexadecimal digits and a NUL.
  GroupPeerRecord(const UInt256& address, const uint8_t* peerId);
  ~GroupPeerRecord() override;
  const char* addressText() const { return reinterpret_cast<const char*>(address_->data()); }
  const char* peerIdText() const { return reinterpret_cast<const char*>(peerId_->data()); }

 private:
  ByteBuffer* address_;
  ByteBuffer* peerId_;
};

class StreamRateMeter : public RateMeter {
 public:
  using RateMeter::RateMeter;
  uint64_t firstCounter = 0;
  uint64_t secondCounter = 0;
};

// Bytes of length n ≥ 32 become two new buffers in the pool: the first n − 32 bytes and the last 32. False
// for shorter input.
bool splitKeyMaterial(const uint8_t* bytes, uint32_t length, ReleasePool* pool, ByteBuffer** first,
                      ByteBuffer** last);

}  // namespace rtmfp
