// The chunk stream record: its pull and drained mark and the readings of its last header.
#include "net/rtmp/rtmp_chunk_stream.h"

#include "net/rtmp/rtmp_protocol.h"

namespace coreplayer {

RtmpChunkStream::RtmpChunkStream() = default;
RtmpChunkStream::~RtmpChunkStream() = default;

std::unique_ptr<RtmpMessage> RtmpChunkStream::pull() {
  std::unique_ptr<RtmpMessage> next =
      source_ ? source_->pullMessage(sourceClass, &pulledStreamId, &pulledTimestamp) : nullptr;
  if (!next) setDrained();
  return next;
}

void RtmpChunkStream::setDrained() {
  host::CriticalSectionLock hold(lock_);
  drained_ = true;
}

void RtmpChunkStream::clearDrained() {
  host::CriticalSectionLock hold(lock_);
  drained_ = false;
}

bool RtmpChunkStream::isDrained() {
  host::CriticalSectionLock hold(lock_);
  return drained_;
}

uint32_t RtmpChunkStream::headerTimestampField() const {
  return rtmp::loadU24(header);
}

uint32_t RtmpChunkStream::messageTimestampField() const {
  const uint32_t field = headerTimestampField();
  return field == rtmp::kExtendedTimestamp ? rtmp::loadU32(header + kExtendedAt) : field;
}

uint32_t RtmpChunkStream::headerLength() const {
  return rtmp::loadU24(header + kLengthAt);
}

uint32_t RtmpChunkStream::headerStreamId() const {
  return rtmp::loadU32Le(header + kStreamIdAt);
}

}  // namespace coreplayer
