// The transport's data path: the receiver's input window, the routing of complete messages to the command
// queue, the streams and the early messages, the user control events, and the output buffer the sender
// writes into.
#include "net/rtmp/connection/net_connection_io.h"

#include <algorithm>
#include <cstring>

#include "net/rtmp/rtmp_message_queue.h"
#include "net/rtmp/rtmp_protocol.h"

namespace coreplayer {

namespace {

bool isBufferedType(uint8_t type) {
  switch (type) {
    case rtmp::kAudio:
    case rtmp::kVideo:
    case rtmp::kDataAmf3:
    case rtmp::kDataAmf0:
    case rtmp::kLocalOnly40:
    case rtmp::kLocalOnly41:
    case 50:
      return true;
    default:
      return false;
  }
}

// An AVC sequence end written as 5 bytes with the packet type of a NALU: the stream treats it as the end.
void markAvcEnd(RtmpMessage& message) {
  if (message.channelClass() == NetStreamChannel::kVideo && message.length() == 5 && message.codecId() == 7) {
    message.payload()[1] = 2;
  }
}

int32_t messageClass(uint8_t type) {
  if (type == rtmp::kAudio || type == rtmp::kLocalOnly40) return 1;
  if (type == rtmp::kVideo || type == rtmp::kLocalOnly41) return 2;
  return 0;
}

}  // namespace

NetConnectionIO::NetConnectionIO(RtmpClock* clock) : receiver_(clock), sender_(clock) {
  receiver_.setReader([this](uint8_t* buffer, int32_t n, bool* more) { return readInput(buffer, n, more); });
  receiver_.setEventCallback([this](RtmpEvent& event) { onProtocolEvent(event); });
  sender_.setWriter([this](const uint8_t* bytes, int32_t n) { return writeOutput(bytes, n); });
}

NetConnectionIO::~NetConnectionIO() {
  host::CriticalSectionLock hold(stateLock_);
  earlyMessages_.clear();
}

void NetConnectionIO::attach(RtmpMessageQueue* commandQueue, NetStreamList* streams) {
  commandQueue_ = commandQueue;
  streams_ = streams;
}

void NetConnectionIO::detach() {
  commandQueue_ = nullptr;
  streams_ = nullptr;
}

int32_t NetConnectionIO::readInput(uint8_t* buffer, int32_t n, bool* more) {
  int32_t count = 0;
  if (n > 0) {
    count = std::min(inputLen_ - inputPos_, n);
    std::memcpy(buffer, input_ + inputPos_, size_t(count));
    inputPos_ += count;
  }
  *more = inputPos_ < inputLen_;
  return count;
}

int32_t NetConnectionIO::writeOutput(const uint8_t* bytes, int32_t n) {
  const int32_t count = std::max(0, std::min(outputCapacity_ - outputLen_, n));
  std::memcpy(outputBuffer_ + outputLen_, bytes, size_t(count));
  outputLen_ += count;
  return count;
}

void NetConnectionIO::dispatchReceived(const uint8_t* bytes, int32_t n) {
  input_ = bytes;
  inputPos_ = 0;
  inputLen_ = std::clamp(n, 0, kInputSize);
  dispatchIncoming(nullptr, nullptr);
  input_ = nullptr;
  inputPos_ = inputLen_ = 0;
}

void NetConnectionIO::dispatchInjected(std::unique_ptr<RtmpMessage> message, NetStreamChannel* target) {
  if (message) dispatchIncoming(std::move(message), target);
}

void NetConnectionIO::dispatchIncoming(std::unique_ptr<RtmpMessage> injected, NetStreamChannel* target) {
  if (injected) {
    if (injected->type() >= rtmp::kSetChunkSize && injected->type() <= rtmp::kSetPeerBandwidth) {
      receiver_.handleControl(std::move(injected));
    } else {
      route(std::move(injected), target);
    }
  } else {
    bool more = true;
    while (more && !receiver_.stopped()) {
      std::unique_ptr<RtmpMessage> message = receiver_.receiveStep(&more);
      if (message) route(std::move(message), target);
    }
  }
  receiver_.maybeAcknowledge(1);
}

void NetConnectionIO::route(std::unique_ptr<RtmpMessage> message, NetStreamChannel* target) {
  countMessage(kReceived, *message);
  if (message->streamId() == 0) {
    if (commandQueue_) commandQueue_->pushIncoming(std::move(message));
    return;
  }
  if (!streams_) return;
  host::CriticalSectionLock hold(streams_->lock);
  NetStreamChannel* stream = target ? target : streams_->findById(message->streamId(), false);
  if (!stream) {
    // Audio for a stream that is not there yet is stale by the time it could play.
    if (message->channelClass() != NetStreamChannel::kAudio) keepEarly(std::move(message));
    return;
  }
  deliverToStream(*stream, std::move(message));
}

void NetConnectionIO::deliverToStream(NetStreamChannel& stream, std::unique_ptr<RtmpMessage> message) {
  stream.countMessage(message->length(), message->type());
  const uint8_t type = message->type();
  if (stream.bufferedDelivery() && isBufferedType(type)) {
    markAvcEnd(*message);
    // An audio message this short with sound format 0 is the server's silence marker, not a frame.
    if (message->channelClass() == NetStreamChannel::kAudio && message->length() >= 1 && message->length() <= 9 &&
        message->payload()[0] == 0x0F) {
      return;
    }
    stream.receiveBuffered(std::move(message), true);
    return;
  }
  switch (type) {
    case rtmp::kDataAmf3:
    case rtmp::kDataAmf0:
    case 50:
      stream.receiveDataDirect(std::move(message));
      return;
    case rtmp::kAudio:
    case rtmp::kLocalOnly40:
      stream.receiveAudioDirect(std::move(message));
      return;
    case rtmp::kVideo:
    case rtmp::kLocalOnly41:
      markAvcEnd(*message);
      stream.receiveVideoDirect(std::move(message));
      return;
    default: {
      RtmpMessageQueue& queue = stream.queue(message->channelClass());
      queue.pushIncoming(std::move(message));
      return;
    }
  }
}

void NetConnectionIO::keepEarly(std::unique_ptr<RtmpMessage> message) {
  host::CriticalSectionLock hold(stateLock_);
  while (earlyMessages_.size() >= kMaxEarlyMessages) earlyMessages_.takeFirst();
  earlyMessages_.append(std::move(message));
}

std::unique_ptr<RtmpMessage> NetConnectionIO::takeEarlyMessage(uint32_t streamId) {
  host::CriticalSectionLock hold(stateLock_);
  return earlyMessages_.takeFirstWhere([streamId](const RtmpMessage& m) { return m.streamId() == streamId; });
}

int32_t NetConnectionIO::earlyMessageCount() {
  host::CriticalSectionLock hold(stateLock_);
  return earlyMessages_.size();
}

void NetConnectionIO::onProtocolEvent(RtmpEvent& event) {
  if (event.number == rtmp::kEventUserControl) {
    if (event.message) userControl(*event.message);
    return;
  }
  if (sender_.handleEvent(event)) {
    wakeCondition_.signal();
  } else {
    shutdown(true);
  }
}

void NetConnectionIO::userControl(const RtmpMessage& message) {
  const uint32_t length = message.length();
  if (length < 2) return;
  const uint8_t* p = message.payload();
  const auto kind = int16_t(uint16_t(p[0] << 8 | p[1]));
  if (kind < 0 || kind > rtmp::kTruncatePending) return;
  if (kind == rtmp::kPingRequest) {
    if (length < 6) return;
    uint8_t answer[6] = {0, uint8_t(rtmp::kPingResponse), p[2], p[3], p[4], p[5]};
    sender_.queueUserControl(answer, sizeof answer);
    wakeCondition_.signal();
    return;
  }
  switch (kind) {
    case rtmp::kStreamBegin:
    case rtmp::kStreamEof:
    case rtmp::kStreamDry:
    case rtmp::kStreamIsRecorded:
    case rtmp::kBufferEmpty:
    case rtmp::kBufferReady:
    case rtmp::kTruncate:
    case rtmp::kTruncateAppendEnd:
    case rtmp::kTruncatePending:
      break;
    default:
      return;
  }
  if (length < 6 || !streams_) return;
  const uint32_t streamId = rtmp::loadU32(p + 2);
  const bool hasTime = length >= 10;
  const auto time = hasTime ? int32_t(rtmp::loadU32(p + 6)) : 0;
  host::CriticalSectionLock hold(streams_->lock);
  NetStreamChannel* stream = streams_->findById(streamId, true);
  if (!stream) return;
  switch (kind) {
    case rtmp::kStreamBegin:
      stream->onStreamBegin(true);
      break;
    case rtmp::kStreamEof:
    case rtmp::kStreamDry:
      stream->markEndOfStream();
      break;
    case rtmp::kStreamIsRecorded:
      stream->onStreamBegin(false);
      stream->markRecordedStream();
      break;
    case rtmp::kBufferEmpty:
    case rtmp::kBufferReady:
      stream->onBufferEvent(kind);
      break;
    case rtmp::kTruncate:
      if (!hasTime) break;
      stream->truncate(time, false);
      stream->clearTruncationMark();
      break;
    case rtmp::kTruncateAppendEnd:
      if (!hasTime || !appendEndTruncation_.load(std::memory_order_acquire)) break;
      stream->truncate(time, true);
      stream->setLastTruncationTime(time);
      stream->clearTruncationMark();
      break;
    case rtmp::kTruncatePending:
      if (!hasTime) break;
      stream->truncate(time, false);
      stream->setPendingTime(-1);
      break;
  }
}

void NetConnectionIO::shutdown(bool markClosed) {
  if (markClosed) {
    host::CriticalSectionLock hold(stateLock_);
    closed_.store(true, std::memory_order_release);
  }
  wakeCondition_.signal();
}

void NetConnectionIO::countMessage(Direction direction, const RtmpMessage& message) {
  std::atomic<uint64_t>* slot = statistics_[messageClass(message.type())][direction];
  slot[0].fetch_add(1, std::memory_order_relaxed);
  slot[1].fetch_add(message.length(), std::memory_order_relaxed);
}

NetConnectionIO::Counter NetConnectionIO::statistics(int32_t messageClass, Direction direction) const {
  const std::atomic<uint64_t>* slot = statistics_[messageClass][direction];
  return {slot[0].load(std::memory_order_relaxed), slot[1].load(std::memory_order_relaxed)};
}

}  // namespace coreplayer
