// The parser of appended FLV bytes: the byte queue, the tag reader and the demuxer that feeds the playback
// buffer.
#include "media/video/stream/append_bytes_demuxer.h"

#include <algorithm>
#include <cstring>

#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/rtmp_protocol.h"

namespace coreplayer {

namespace {

constexpr uint8_t kAudioTag = 8;
constexpr uint8_t kVideoTag = 9;
// The previous-tag-size field that follows every tag.
constexpr uint32_t kPreviousTagSize = 4;

// Copies the bytes of the two parts from their read positions.
void copyOut(uint8_t* out, const uint8_t* owned, size_t fromOwned, const uint8_t* caller, size_t fromCaller) {
  if (fromOwned) std::memcpy(out, owned, fromOwned);
  if (fromCaller) std::memcpy(out + fromOwned, caller, fromCaller);
}

}  // namespace

// ---- the byte queue

bool AppendByteQueue::peek(uint8_t* out, size_t n) const {
  if (available() < n) return false;
  const size_t fromOwned = std::min(n, owned_.size() - ownedRead_);
  copyOut(out, owned_.data() + ownedRead_, fromOwned, callerAt(), n - fromOwned);
  return true;
}

size_t AppendByteQueue::read(uint8_t* out, size_t n) {
  n = std::min(n, available());
  const size_t fromOwned = std::min(n, owned_.size() - ownedRead_);
  if (out) copyOut(out, owned_.data() + ownedRead_, fromOwned, callerAt(), n - fromOwned);
  ownedRead_ += fromOwned;
  callerRead_ += n - fromOwned;
  totalRead += n;
  return n;
}

void AppendByteQueue::attach(const uint8_t* bytes, size_t length) {
  caller_ = bytes;
  callerLength_ = bytes ? length : 0;
  callerRead_ = 0;
}

void AppendByteQueue::keepUnread() {
  std::vector<uint8_t> rest;
  rest.reserve(available());
  rest.insert(rest.end(), owned_.begin() + ptrdiff_t(ownedRead_), owned_.end());
  if (caller_) rest.insert(rest.end(), callerAt(), caller_ + callerLength_);
  owned_ = std::move(rest);
  ownedRead_ = 0;
  attach(nullptr, 0);
}

void AppendByteQueue::clear() {
  owned_.clear();
  ownedRead_ = 0;
  attach(nullptr, 0);
}

// ---- the tag reader

FlvTagReader::Probe FlvTagReader::probeHeader(AppendByteQueue& bytes) {
  uint8_t header[kFileHeaderSize];
  Probe probe;
  if (!bytes.peek(header, sizeof header)) return probe;
  probe.enough = true;
  if (header[0] != 'F' || header[1] != 'L' || header[2] != 'V') return probe;
  probe.recognised = true;
  hasVideo_ = (header[4] & 1) != 0;
  bytes.read(nullptr, sizeof header);
  // The rest of the header (DataOffset counts from the file's start) and the first previous-tag size.
  const uint32_t dataOffset = rtmp::loadU32(header + 5);
  skip_ = dataOffset >= 5 ? dataOffset - 5 : 0;
  return probe;
}

std::unique_ptr<RtmpMessage> FlvTagReader::nextTag(AppendByteQueue& bytes,
                                                   std::vector<AppendSeekPoint>& seekPoints) {
  skip_ -= uint32_t(bytes.read(nullptr, skip_));
  if (skip_ != 0) return nullptr;
  if (!partial_) {
    uint8_t header[RtmpMessage::kHeaderSize];
    const uint64_t start = bytes.totalRead;
    if (!bytes.peek(header, sizeof header)) return nullptr;
    bytes.read(nullptr, sizeof header);
    const uint32_t size = rtmp::loadU24(header + 1);
    partial_ = RtmpMessage::create(size);
    if (!partial_ || !partial_->setLength(size)) {
      // A tag whose payload cannot be had is passed over.
      partial_.reset();
      skip_ = size + kPreviousTagSize;
      return nullptr;
    }
    partial_->setType(header[0]);
    partial_->setTimestamp(rtmp::loadU24(header + 4) | uint32_t(header[7]) << 24);
    partial_->setStreamId(rtmp::loadU24(header + 8));
    filled_ = 0;
    tagStart_ = start;
  }
  filled_ += uint32_t(bytes.read(partial_->payload() + filled_, partial_->length() - filled_));
  if (filled_ < partial_->length()) return nullptr;
  std::unique_ptr<RtmpMessage> tag = std::move(partial_);
  const bool video = tag->type() == kVideoTag;
  if (!seenVideo_ && !video) seekPoints.push_back({tag->timestamp(), tagStart_});
  if (video) seenVideo_ = true;
  if (video && tag->length() >= 1 && tag->payload()[0] >> 4 == 1)
    seekPoints.push_back({tag->timestamp(), tagStart_});
  skip_ = kPreviousTagSize;
  return tag;
}

void FlvTagReader::reset() {
  skip_ = 0;
  partial_.reset();
  filled_ = 0;
}

// ---- the demuxer

void AppendBytesDemuxer::appendBytes(const uint8_t* bytes, size_t length) {
  {
    host::CriticalSectionLock hold(stream_.playbackBuffer.lock);
    stream_.playbackBuffer.endOfStream = false;
  }
  if (std::exchange(rebuildOnData_, false)) stream_.rebuildNeeded = true;
  append(bytes, length);
}

void AppendBytesDemuxer::append(const uint8_t* bytes, size_t length) {
  if (finished_ || busy_) return;
  busy_ = true;
  bytes_.attach(bytes, length);
  while (parseStep()) {
  }
  if (finished_)
    bytes_.clear();
  else
    bytes_.keepUnread();
  busy_ = false;
}

bool AppendBytesDemuxer::parseStep() {
  if (searching_) {
    const FlvTagReader::Probe probe = reader_.probeHeader(bytes_);
    if (!probe.enough) return false;
    if (!probe.recognised) {
      finished_ = true;
      return false;
    }
    haveReader_ = true;
    searching_ = false;
  }
  if (!haveReader_) return false;
  std::unique_ptr<RtmpMessage> tag = reader_.nextTag(bytes_, seekPoints_);
  if (!tag) return false;
  if (rebasePending_) {
    rebaseOffset_ = tag->timestamp() - rebaseBase_;
    rebasePending_ = false;
  }
  if (rebaseOffset_ != 0) {
    // The offset is the signed difference of two u32 times: a tag before the base moves forward.
    const int64_t moved = int64_t(tag->timestamp()) - int64_t(int32_t(rebaseOffset_));
    tag->setTimestamp(uint32_t(std::clamp<int64_t>(moved, 0, 0xFFFFFFFF)));
  }
  lastTimestamp_ = tag->timestamp();
  if (isVideoTag(*tag)) {
    lastVideoCodec_ = tag->length() >= 1 ? tag->payload()[0] & 0x0F : 0;
    lastVideoStreamId_ = tag->streamId();
  }
  deliver(std::move(tag));
  return true;
}

void AppendBytesDemuxer::deliver(std::unique_ptr<RtmpMessage> tag) {
  stream_.playbackBuffer.appendTag(std::move(tag), false);
  stream_.signalFeeder();
}

void AppendBytesDemuxer::appendEmptyAudio() {
  std::unique_ptr<RtmpMessage> tag = RtmpMessage::create(0);
  if (!tag) return;
  tag->setType(kAudioTag);
  tag->setTimestamp(lastTimestamp_);
  tag->setStreamId(stream_.streamId());
  deliver(std::move(tag));
}

void AppendBytesDemuxer::resetReader() {
  if (bytes_.totalRead > 0) {
    rebasePending_ = true;
    rebaseBase_ = lastTimestamp_;
  }
  reader_.reset();
  // What was left unread belongs to the old position.
  bytes_.clear();
  bytes_.totalRead = 0;
  endSequenceDone_ = false;
  appendEmptyAudio();
}

void AppendBytesDemuxer::reset(bool begin) {
  if (busy_) return;
  resetReader();
  if (begin) {
    searching_ = true;
    finished_ = false;
    haveReader_ = false;
  }
}

void AppendBytesDemuxer::endSequence() {
  if (endSequenceDone_ || busy_) return;
  if (lastVideoCodec_ == 7) {
    std::unique_ptr<RtmpMessage> tag = RtmpMessage::create(sizeof kAvcEndOfSequence);
    if (tag && tag->append(kAvcEndOfSequence, sizeof kAvcEndOfSequence)) {
      tag->setType(kVideoTag);
      tag->setTimestamp(lastTimestamp_);
      tag->setStreamId(lastVideoStreamId_);
      deliver(std::move(tag));
    }
  }
  appendEmptyAudio();
  endSequenceDone_ = true;
  reader_.reset();
  stream_.playbackBuffer.markEndOfStream();
}

void AppendBytesDemuxer::clearState(bool newFile) {
  if (busy_) return;
  reader_.reset();
  bytes_.clear();
  bytes_.totalRead = 0;
  rebasePending_ = false;
  rebaseOffset_ = 0;
  endSequenceDone_ = false;
  rebuildOnData_ = false;
  seekPoints_.clear();
  if (!newFile) return;
  reader_ = FlvTagReader();
  searching_ = true;
  finished_ = false;
  haveReader_ = false;
  lastTimestamp_ = 0;
  lastVideoCodec_ = 0;
  lastVideoStreamId_ = 0;
}

}  // namespace coreplayer
