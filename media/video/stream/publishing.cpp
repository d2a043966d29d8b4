// What a publishing stream sends: each audio, video or data message goes through the publish queue when
// the caller allows it and the queue buffers, else straight onto the stream's flow of its kind.
#include <memory>

#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/connection/net_connection.h"

namespace coreplayer {

bool NetStreamCore::sendMediaMessage(int32_t kind, uint8_t type, const uint8_t* bytes, uint32_t length,
                                     uint32_t timestamp, bool mayQueue) {
  if (!connection_ || connection_->nullConnection || kind < kAudio || kind > kData || (!bytes && length))
    return false;
  if (mayQueue && kind != kData && publishQueue.hasBufferTime()) {
    std::unique_ptr<RtmpMessage> tag = RtmpMessage::create(length);
    if (!tag) return false;
    tag->setType(type);
    tag->setTimestamp(timestamp);
    tag->setStreamId(streamId_);
    if (length) tag->append(bytes, length);
    tag->setLengthField(length);
    publishQueue.push(std::move(tag));
    return true;
  }
  return flows[kind].queue && flows[kind].queue->send(type, bytes, length, timestamp);
}

}  // namespace coreplayer
