// The sender's writing half: the client handshake (C0 and C1 at once, C2 after S1), the chunk writer and the
// flow control that the peer's acknowledgements and bandwidth messages drive. A chunk is written piece by
// piece (basic header, message header, extended timestamp, payload); a short write leaves the state where it
// was, and the next step goes on from there.
#include <algorithm>
#include <cstring>

#include "net/rtmp/rtmp_sender.h"

namespace coreplayer {

RtmpSender::RtmpSender(RtmpClock* clock) : clock_(clock) {
  lastAckTime_ = clock_->currentTimeMs();
  auto control = std::make_unique<RtmpChunkStream>();
  control->id = rtmp::kControlChunkStream;
  control->setSource(&controlSource_);
  addChunkStream(std::move(control), 1000, 0);
}

RtmpSender::~RtmpSender() = default;

void RtmpSender::setByteCounters(uint32_t bytesSent, uint32_t sentAtLastAck, uint32_t peerAcked,
                                 uint32_t lastAckTime) {
  host::CriticalSectionLock hold(lock_);
  bytesSent_ = bytesSent;
  sentAtLastAck_ = sentAtLastAck;
  peerAcked_ = peerAcked;
  lastAckTime_ = lastAckTime;
}

std::unique_ptr<RtmpMessage> RtmpSender::sendStep(bool* progress) {
  host::CriticalSectionLock hold(lock_);
  bool wrote = false;
  std::unique_ptr<RtmpMessage> done;
  if (handshakeState_ == 1)
    writeHandshake(&wrote);
  else if (handshakeState_ == 2)
    writeC2(&wrote);
  else
    done = writeChunk(&wrote);
  if (progress) *progress = wrote;
  return done;
}

bool RtmpSender::writePiece(const uint8_t* base, bool* progress) {
  if (pieceLeft_ > 0) {
    int32_t n = write_ ? write_(base + pieceDone_, pieceLeft_) : 0;
    n = std::clamp(n, 0, pieceLeft_);
    pieceDone_ += n;
    pieceLeft_ -= n;
    bytesSent_ += uint32_t(n);
    if (n > 0) *progress = true;
  }
  if (pieceLeft_ > 0) return false;
  pieceDone_ = 0;
  return true;
}

void RtmpSender::writeHandshake(bool* progress) {
  // C1: the clock, four zero bytes, then filler whose even bytes continue x <- 117x + 1 from the clock's low
  // byte (the odd ones are not read by the peer).
  uint8_t c1[rtmp::kHandshakeBlockSize] = {};
  const uint32_t now = clock_->currentTimeMs();
  rtmp::storeU32(c1, now);
  uint8_t x = uint8_t(now);
  for (int32_t i = 8; i < rtmp::kHandshakeBlockSize; i += 2) {
    x = uint8_t(x * 117 + 1);
    c1[i] = x;
  }
  int32_t accepted = write_ ? std::clamp(write_(&version_, 1), 0, 1) : 0;
  if (accepted == 1)
    accepted += std::clamp(write_(c1, rtmp::kHandshakeBlockSize), 0, rtmp::kHandshakeBlockSize);
  bytesSent_ += uint32_t(accepted);
  *progress = accepted == 1 + rtmp::kHandshakeBlockSize;
  // The owner's send buffer is empty at this point and takes all of it.
  handshakeState_ = 2;
}

void RtmpSender::prepareC2(const uint8_t* s1, uint32_t elapsed) {
  host::CriticalSectionLock hold(lock_);
  c2Block_ = std::make_unique<uint8_t[]>(rtmp::kHandshakeBlockSize);
  std::memcpy(c2Block_.get(), s1, rtmp::kHandshakeBlockSize);
  rtmp::storeU32(c2Block_.get() + 4, elapsed);
  c2Left_ = rtmp::kHandshakeBlockSize;
}

void RtmpSender::writeC2(bool* progress) {
  if (!c2Block_ || !write_) return;
  const int32_t n =
      std::clamp(write_(c2Block_.get() + rtmp::kHandshakeBlockSize - c2Left_, c2Left_), 0, c2Left_);
  if (n > 0) *progress = true;
  bytesSent_ += uint32_t(n);
  c2Left_ -= n;
  if (c2Left_ == 0) {
    c2Block_.reset();
    handshakeState_ = 3;
  }
}

std::unique_ptr<RtmpMessage> RtmpSender::writeChunk(bool* progress) {
  // Beyond the peer's window by ten times the bandwidth: wait for its acknowledgement, unless one of ours is
  // waiting to go (the peer may be waiting for it in turn).
  if (!ackPending_ && bytesSent_ > sendLimit_ + 10 * bandwidth_) return nullptr;
  if (!current_) {
    bool fresh = false;
    RtmpChunkStream* next = pickChunkStream(&fresh);
    if (!next) return nullptr;
    current_ = next;
    beginChunk(*next, fresh);
  }
  RtmpChunkStream& s = *current_;
  for (;;) {
    switch (chunkState_) {
      case 2:
        if (!writePiece(basicHeader_, progress)) return nullptr;
        pieceLeft_ = rtmp::kChunkHeaderSize[format_];
        chunkState_ = 3;
        break;
      case 3:
        if (!writePiece(s.header, progress)) return nullptr;
        pieceLeft_ = s.headerTimestampField() == rtmp::kExtendedTimestamp ? 4 : 0;
        chunkState_ = 4;
        break;
      case 4:
        if (!writePiece(s.header + RtmpChunkStream::kExtendedAt, progress)) return nullptr;
        chunkPayload_ =
            int32_t(std::min<uint32_t>(s.message->length() - s.bytesDone, uint32_t(outChunkSize_)));
        pieceLeft_ = chunkPayload_;
        chunkState_ = 5;
        break;
      default:
        if (!writePiece(s.message->payload() + s.bytesDone, progress)) return nullptr;
        return finishChunk(s);
    }
  }
}

void RtmpSender::beginChunk(RtmpChunkStream& s, bool fresh) {
  if (fresh) {
    s.bytesDone = 0;
    format_ = chooseFormat(s);
  } else {
    format_ = 3;
  }
  const uint8_t formatBits = uint8_t(format_ << 6);
  if (s.id < 64) {
    basicHeader_[0] = uint8_t(formatBits | s.id);
    pieceLeft_ = 1;
  } else if (s.id < 320) {
    basicHeader_[0] = formatBits;
    basicHeader_[1] = uint8_t(s.id - 64);
    pieceLeft_ = 2;
  } else {
    basicHeader_[0] = uint8_t(formatBits | 1);
    basicHeader_[1] = uint8_t((s.id - 64) % 256);
    basicHeader_[2] = uint8_t((s.id - 64) / 256);
    pieceLeft_ = 3;
  }
  pieceDone_ = 0;
  chunkState_ = 2;
}

int32_t RtmpSender::chooseFormat(RtmpChunkStream& s) {
  const RtmpMessage& m = *s.message;
  const uint32_t timestamp = s.pulledTimestamp;
  auto storeTime = [&s](uint32_t t) {
    if (t >= rtmp::kExtendedTimestamp) {
      rtmp::storeU24(s.header, rtmp::kExtendedTimestamp);
      rtmp::storeU32(s.header + RtmpChunkStream::kExtendedAt, t);
    } else {
      rtmp::storeU24(s.header, t);
      rtmp::storeU32(s.header + RtmpChunkStream::kExtendedAt, 0);
    }
  };
  if (s.pulledStreamId == s.headerStreamId() && timestamp >= s.timeBase && s.timeBase != 0) {
    const uint32_t delta = timestamp - s.timeBase;
    if (m.length() == s.headerLength() && m.type() == s.headerType()) {
      if (s.messageTimestampField() == delta) return 3;
      storeTime(delta);
      return 2;
    }
    s.header[RtmpChunkStream::kTypeAt] = m.type();
    rtmp::storeU24(s.header + RtmpChunkStream::kLengthAt, m.length());
    storeTime(delta);
    return 1;
  }
  s.header[RtmpChunkStream::kTypeAt] = m.type();
  rtmp::storeU32Le(s.header + RtmpChunkStream::kStreamIdAt, s.pulledStreamId);
  rtmp::storeU24(s.header + RtmpChunkStream::kLengthAt, m.length());
  storeTime(timestamp);
  return 0;
}

std::unique_ptr<RtmpMessage> RtmpSender::finishChunk(RtmpChunkStream& s) {
  current_ = nullptr;
  chunkState_ = 2;
  s.bytesDone += uint32_t(chunkPayload_);
  const uint32_t length = s.message->length();
  if (s.bytesDone >= length) {
    s.timeBase = s.pulledTimestamp;
    std::unique_ptr<RtmpMessage> done = std::move(s.message);
    if (s.id == rtmp::kControlChunkStream) {
      controlSent(std::move(done));
      return nullptr;
    }
    return done;
  }
  // An audio message in several chunks: larger chunks from now on, so that one frame rarely needs two.
  if (s.message->channelClass() == 0) {
    const uint32_t wanted = std::min<uint32_t>(length, rtmp::kMaxAudioChunkSize);
    if (wanted > uint32_t(outChunkSize_)) sendSetChunkSize(wanted);
  }
  return nullptr;
}

void RtmpSender::controlSent(std::unique_ptr<RtmpMessage> message) {
  if (message->type() == rtmp::kAcknowledgement) ackPending_ = false;
  // The new size counts from the chunk after the Set Chunk Size itself, as the peer reads it.
  if (message->type() == rtmp::kSetChunkSize) outChunkSize_ = int32_t(rtmp::loadU32(message->payload()));
}

void RtmpSender::queueU32Control(uint8_t type, uint32_t value) {
  std::unique_ptr<RtmpMessage> message = RtmpMessage::create(4);
  if (!message) return;
  message->setType(type);
  rtmp::storeU32(message->payload(), value);
  message->setLength(4);
  controlQueue_.append(std::move(message));
}

void RtmpSender::sendSetChunkSize(uint32_t size) {
  queueU32Control(rtmp::kSetChunkSize, size);
}

bool RtmpSender::handleEvent(RtmpEvent& event) {
  switch (event.number) {
    case rtmp::kEventSendAcknowledgement: {
      if (!event.ownedMessage) return false;
      event.ownedMessage->setType(rtmp::kAcknowledgement);
      host::CriticalSectionLock hold(lock_);
      controlQueue_.append(std::move(event.ownedMessage));
      ackPending_ = true;
      return true;
    }
    case rtmp::kEventAcknowledgementReceived:
      if (!event.message || event.message->length() < 4) return false;
      acknowledgementReceived(rtmp::loadU32(event.message->payload()));
      return true;
    case rtmp::kEventVersionReceived:
      return event.value > 2;
    case rtmp::kEventS1Received:
      if (!event.block) return false;
      prepareC2(event.block, uint32_t(event.value));
      return true;
    case rtmp::kEventS2Received:
      return true;
    case rtmp::kEventSetPeerBandwidth:
      if (!event.message || event.message->length() < 5) return false;
      applyPeerBandwidth(int32_t(rtmp::loadU32(event.message->payload())), event.message->payload()[4]);
      return true;
    case rtmp::kEventWindowAckSize:
      return true;
    default:
      return false;
  }
}

void RtmpSender::acknowledgementReceived(uint32_t peerCount) {
  host::CriticalSectionLock hold(lock_);
  const uint32_t now = clock_->currentTimeMs();
  const uint32_t delta = bytesSent_ - sentAtLastAck_;
  sentAtLastAck_ = bytesSent_;
  const uint32_t previous = peerAcked_;
  peerAcked_ = peerCount;
  // The peer's counter started again.
  if (peerAcked_ < previous) bytesSent_ -= previous;
  const uint64_t allowance = uint64_t(now - lastAckTime_) * bandwidth_ / 1000;
  const uint64_t excess = delta >= allowance ? delta - allowance : 0;
  const int64_t a = int64_t(bandwidth_) - int64_t(excess);
  const int64_t b = int64_t(uint32_t(bandwidth_ + peerAcked_ - bytesSent_)) - int64_t(bandwidth_ / 2) + 1;
  sendLimit_ = uint32_t(int64_t(bytesSent_) + std::max(a, b));
  lastAckTime_ = now;
}

void RtmpSender::applyPeerBandwidth(int32_t window, uint8_t limitType) {
  if (window <= 0) return;
  const uint32_t w = std::max(uint32_t(window), rtmp::kMinimumBandwidth);
  host::CriticalSectionLock hold(lock_);
  bool apply;
  if (limitType == rtmp::kLimitHard || limitType == rtmp::kLimitSoft) {
    lastLimitHard_ = limitType == rtmp::kLimitHard;
    apply = lastLimitHard_ || w < bandwidth_;
  } else {
    apply = w != bandwidth_ && lastLimitHard_;
  }
  if (!apply || w == bandwidth_) return;
  bandwidth_ = w;
  sendLimit_ += w;
  queueU32Control(rtmp::kWindowAckSize, w);
}

}  // namespace coreplayer
