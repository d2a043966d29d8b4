// The receiver's state machines: the server handshake, then chunk by chunk the basic header, the message
// header (as much of it as the chunk's format carries; the rest keeps the chunk stream's earlier values), the
// extended timestamp and the payload piece. Chunks of different chunk streams interleave freely. A message's
// payload starts small and grows as its bytes arrive, so that what a peer announces costs nothing until it is
// sent; the messages in progress of one connection never hold more than kMaxInProgressBytes together.
#include "net/rtmp/rtmp_receiver.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

namespace {
// Control messages and the payload bytes they must carry.
uint32_t controlPayloadSize(uint8_t type) {
  switch (type) {
    case rtmp::kSetPeerBandwidth:
      return 5;
    case rtmp::kUserControl:
      return 0;
    default:
      return 4;
  }
}
}  // namespace

RtmpReceiver::RtmpReceiver(RtmpClock* clock) : clock_(clock) {}

RtmpReceiver::~RtmpReceiver() = default;

void RtmpReceiver::setByteCounters(uint32_t bytesReceived, uint32_t lastAcked) {
  bytesReceived_ = bytesReceived;
  lastAcked_ = lastAcked;
}

void RtmpReceiver::raise(RtmpEvent& event) {
  if (event_) event_(event);
}

bool RtmpReceiver::readInto(uint8_t* at, int32_t count) {
  if (count <= 0) return true;
  bool more = false;
  int32_t n = read_ ? read_(at, count, &more) : 0;
  more_ = more;
  if (n > count) {
    stop();
    return false;
  }
  if (n < 0) n = 0;
  pieceDone_ += n;
  pieceLeft_ -= n;
  bytesReceived_ += uint32_t(n);
  return n == count;
}

bool RtmpReceiver::readPiece(uint8_t* base) {
  if (pieceLeft_ > 0 && !readInto(base + pieceDone_, pieceLeft_)) return false;
  return pieceLeft_ == 0;
}

bool RtmpReceiver::readHandshake() {
  if (!versionRead_) {
    uint8_t s0 = 0;
    pieceDone_ = 0;
    pieceLeft_ = 1;
    if (!readPiece(&s0)) return false;
    versionRead_ = true;
    peerVersion_ = int8_t(s0);
    if (peerVersion_ > int8_t(rtmp::kProtocolVersion)) {
      stop();
      return false;
    }
    RtmpEvent version;
    version.number = rtmp::kEventVersionReceived;
    version.value = peerVersion_;
    raise(version);
    if (peerVersion_ < int8_t(rtmp::kProtocolVersion)) {
      acksEnabled_ = false;
      RtmpEvent old;
      old.number = rtmp::kEventOldProtocol;
      raise(old);
    }
  }
  // An older protocol: the owner ends the connection on the sender's refusals; nothing more is read.
  if (peerVersion_ < int8_t(rtmp::kProtocolVersion)) return false;
  if (!handshakeBlock_ && handshakeLeft_ > 0)
    handshakeBlock_ = std::make_unique<uint8_t[]>(rtmp::kHandshakeBlockSize);
  while (handshakeLeft_ > rtmp::kHandshakeBlockSize) {
    if (handshakeLeft_ == 2 * rtmp::kHandshakeBlockSize) handshakeMark_ = clock_->currentTimeMs();
    const int32_t at = 2 * rtmp::kHandshakeBlockSize - handshakeLeft_;
    pieceDone_ = 0;
    pieceLeft_ = handshakeLeft_ - rtmp::kHandshakeBlockSize;
    const bool complete = readPiece(handshakeBlock_.get() + at);
    handshakeLeft_ -= pieceDone_;
    if (stopped_ || !complete) return false;
    RtmpEvent s1;
    s1.number = rtmp::kEventS1Received;
    s1.block = handshakeBlock_.get();
    s1.value = uint32_t(clock_->currentTimeMs() - handshakeMark_);
    raise(s1);
  }
  while (handshakeLeft_ > 0) {
    const int32_t at = rtmp::kHandshakeBlockSize - handshakeLeft_;
    pieceDone_ = 0;
    pieceLeft_ = handshakeLeft_;
    const bool complete = readPiece(handshakeBlock_.get() + at);
    handshakeLeft_ -= pieceDone_;
    if (stopped_ || !complete) return false;
    RtmpEvent s2;
    s2.number = rtmp::kEventS2Received;
    s2.block = handshakeBlock_.get();
    raise(s2);
    handshakeBlock_.reset();
  }
  return !stopped_;
}

RtmpChunkStream& RtmpReceiver::chunkStreamFor(int32_t id) {
  std::unique_ptr<RtmpChunkStream>& slot = chunkStreams_[id];
  if (!slot) {
    slot = std::make_unique<RtmpChunkStream>();
    slot->id = id;
  }
  return *slot;
}

std::unique_ptr<RtmpMessage> RtmpReceiver::receiveStep(bool* more) {
  std::unique_ptr<RtmpMessage> complete;
  more_ = false;
  if (!stopped_ && (handshakeLeft_ == 0 || readHandshake())) {
    while (!stopped_ && !complete) {
      if (chunkState_ == 1) {
        if (current_) {
          stop();
          break;
        }
        basicHeader_[1] = basicHeader_[2] = 0;
        pieceDone_ = 0;
        pieceLeft_ = 1;
        if (!readPiece(basicHeader_)) break;
        const int32_t low = basicHeader_[0] & 0x3F;
        pieceDone_ = 1;
        pieceLeft_ = low == 1 ? 2 : low == 0 ? 1 : 0;
        chunkState_ = 2;
      } else if (chunkState_ == 2) {
        if (!readPiece(basicHeader_)) break;
        const int32_t low = basicHeader_[0] & 0x3F;
        const int32_t id = low > 1 ? low : 64 + basicHeader_[1] + 256 * basicHeader_[2];
        current_ = &chunkStreamFor(id);
        const int32_t format = basicHeader_[0] >> 6;
        if (format == 0) current_->timeBase = 0;
        pieceDone_ = 0;
        pieceLeft_ = rtmp::kChunkHeaderSize[format];
        chunkState_ = 3;
      } else if (chunkState_ == 3) {
        if (!readPiece(current_->header)) break;
        pieceDone_ = 0;
        pieceLeft_ = current_->headerTimestampField() == rtmp::kExtendedTimestamp ? 4 : 0;
        chunkState_ = 4;
      } else if (chunkState_ == 4) {
        if (!readPiece(current_->header + RtmpChunkStream::kExtendedAt)) break;
        if (!current_->message && !startMessage(*current_)) break;
        pieceDone_ = 0;
        pieceLeft_ = int32_t(
            std::min<uint32_t>(uint32_t(inChunkSize_), current_->message->length() - current_->bytesDone));
        chunkState_ = 5;
      } else {
        if (!readPayload(*current_)) break;
        RtmpChunkStream& s = *current_;
        s.bytesDone += uint32_t(pieceDone_);
        current_ = nullptr;
        chunkState_ = 1;
        if (s.bytesDone < s.message->length()) continue;
        inProgressBytes_ -= s.message->capacity();
        if (s.id == rtmp::kControlChunkStream)
          handleControl(std::move(s.message));
        else
          complete = std::move(s.message);
      }
    }
  }
  if (more) *more = more_;
  return complete;
}

bool RtmpReceiver::startMessage(RtmpChunkStream& s) {
  const uint32_t length = s.headerLength();
  if (length > rtmp::kMaxIncomingMessage) {
    stop();
    return false;
  }
  const uint32_t capacity = std::min(length, rtmp::kPayloadGrowthStep);
  if (inProgressBytes_ + capacity > rtmp::kMaxInProgressBytes) {
    stop();
    return false;
  }
  s.message = RtmpMessage::create(capacity);
  if (!s.message) {
    stop();
    return false;
  }
  inProgressBytes_ += capacity;
  // A format 0 header starts the time from zero; formats 1 and 2 add their delta, and a format 3 header that
  // starts a message adds the previous delta again.
  s.timeBase += s.messageTimestampField();
  s.bytesDone = 0;
  s.message->setLengthField(length);
  s.message->setTimestamp(s.timeBase);
  s.message->setType(s.headerType());
  s.message->setStreamId(s.headerStreamId() & 0xFFFFFF);
  return true;
}

bool RtmpReceiver::readPayload(RtmpChunkStream& s) {
  RtmpMessage& m = *s.message;
  while (pieceLeft_ > 0) {
    const uint32_t at = s.bytesDone + uint32_t(pieceDone_);
    if (at >= m.capacity()) {
      const uint32_t needed = at + std::min<uint32_t>(uint32_t(pieceLeft_), rtmp::kPayloadGrowthStep);
      const uint32_t grown = std::min(std::max(2 * m.capacity(), needed), m.length());
      const uint32_t before = m.capacity();
      if (inProgressBytes_ + (grown - before) > rtmp::kMaxInProgressBytes || !m.reserve(grown)) {
        stop();
        return false;
      }
      inProgressBytes_ += grown - before;
    }
    const int32_t room = int32_t(std::min<uint32_t>(uint32_t(pieceLeft_), m.capacity() - at));
    if (!readInto(m.payload() + at, room)) return false;
  }
  return true;
}

void RtmpReceiver::dropMessage(RtmpChunkStream& s) {
  // An abort handed in from outside while a chunk of that very stream is being read: the rest of the chunk is
  // still coming, so the message stays (the reader needs it to take those bytes).
  if (!s.message || &s == current_) return;
  inProgressBytes_ -= s.message->capacity();
  s.message.reset();
  s.bytesDone = 0;
}

void RtmpReceiver::handleControl(std::unique_ptr<RtmpMessage> message) {
  if (!message) return;
  const uint8_t type = message->type();
  if (type < rtmp::kSetChunkSize || type > rtmp::kSetPeerBandwidth ||
      message->length() < controlPayloadSize(type)) {
    stop();
    return;
  }
  const uint32_t value = rtmp::loadU32(message->payload());
  RtmpEvent event;
  switch (type) {
    case rtmp::kSetChunkSize:
      // Applies from the next chunk on. Zero would never finish a chunk, and 2^31 or more is no size.
      if (value == 0 || value >= 0x80000000u) {
        stop();
        return;
      }
      inChunkSize_ = int32_t(value);
      break;
    case rtmp::kAbortMessage: {
      auto it = chunkStreams_.find(int32_t(std::min<uint32_t>(value, 0x7FFFFFFF)));
      if (it != chunkStreams_.end()) dropMessage(*it->second);
      break;
    }
    case rtmp::kAcknowledgement:
      event.number = rtmp::kEventAcknowledgementReceived;
      event.message = message.get();
      raise(event);
      break;
    case rtmp::kUserControl:
      event.number = rtmp::kEventUserControl;
      event.message = message.get();
      raise(event);
      break;
    case rtmp::kWindowAckSize:
      windowAckSize_ = value;
      event.number = rtmp::kEventWindowAckSize;
      event.value = value;
      raise(event);
      maybeAcknowledge(1);
      break;
    case rtmp::kSetPeerBandwidth:
      event.number = rtmp::kEventSetPeerBandwidth;
      event.message = message.get();
      raise(event);
      break;
  }
}

void RtmpReceiver::maybeAcknowledge(int32_t shift) {
  if (!acksEnabled_) return;
  if (bytesReceived_ - lastAcked_ <= (windowAckSize_ >> shift)) return;
  // Near the end of the 32-bit count: start again from a small number.
  if (bytesReceived_ >= rtmp::kByteCountRestart) {
    const uint32_t difference = bytesReceived_ - lastAcked_;
    bytesReceived_ = lastAcked_ = difference;
  }
  lastAcked_ = bytesReceived_;
  RtmpEvent event;
  event.number = rtmp::kEventSendAcknowledgement;
  event.ownedMessage = RtmpMessage::create(4);
  if (!event.ownedMessage) return;
  rtmp::storeU32(event.ownedMessage->payload(), lastAcked_);
  event.ownedMessage->setLength(4);
  raise(event);
}

}  // namespace coreplayer
