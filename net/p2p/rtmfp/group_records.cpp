#include "net/p2p/rtmfp/group_records.h"

namespace rtmfp {

namespace {

ByteBuffer* hexText(const uint8_t* bytes, uint32_t n) {
  auto* text = new ByteBuffer(nullptr, 0, ByteBuffer::kGrowable);
  const uint8_t nul = 0;
  text->appendHexOf(bytes, n);
  text->appendBytes(&nul, 1);
  return text;
}

}  // namespace

GroupPeerRecord::GroupPeerRecord(const UInt256& address, const uint8_t* peerId) {
  uint8_t bytes[32];
  address.toBytes(bytes);
  address_ = hexText(bytes, sizeof bytes);
  peerId_ = hexText(peerId, 32);
}

GroupPeerRecord::~GroupPeerRecord() {
  address_->release();
  peerId_->release();
}

bool splitKeyMaterial(const uint8_t* bytes, uint32_t length, ReleasePool* pool, ByteBuffer** first,
                      ByteBuffer** last) {
  if (!bytes || length < 32 || !pool || !first || !last) return false;
  // The pool takes the one reference of each.
  *first = pool->add(new ByteBuffer(bytes, length - 32));
  *last = pool->add(new ByteBuffer(bytes + length - 32, 32));
  return true;
}

}  // namespace rtmfp
