// The reader's worker thread produces one message per pass; the main thread consumes them and raises the
// status events. The ring lock guards the ring, the flags and the pending download data; the producer never
// holds it while it reads the source or while the box parser runs, so the main thread never waits on a read.
#include "media/video/file/progressive_media_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/video/file/byte_source.h"
#include "media/video/file/iso_box_parser.h"
#include "media/video/file/media_data_messages.h"
#include "net/rtmp/rtmp_protocol.h"

namespace coreplayer {

namespace {

constexpr uint32_t kReaderOwedBits =
    ProgressiveMediaReader::kStartOwed | ProgressiveMediaReader::kNotFoundOwed |
    ProgressiveMediaReader::kInvalidTimeOwed | ProgressiveMediaReader::kSeekNotifyOwed |
    ProgressiveMediaReader::kStructureInvalidOwed | ProgressiveMediaReader::kNoTrackOwed;
constexpr int64_t kReaderCacheThreshold = 1073741824;
constexpr uint8_t kReaderAudio = 8;
constexpr uint8_t kReaderVideo = 9;
constexpr uint8_t kReaderData3 = 15;
constexpr uint8_t kReaderData0 = 18;
constexpr int16_t kReaderAvcHeader = 6;
constexpr int16_t kReaderAacHeader = 9;

// The tag's time: bytes 4-6, byte 7 the high byte.
int32_t readerTagTime(const uint8_t* header) {
  return static_cast<int32_t>(rtmp::loadU24(header + 4) | static_cast<uint32_t>(header[7]) << 24);
}

// The configuration kind of a tag by its type and first two body bytes.
int16_t readerConfigKind(uint8_t type, const uint8_t* body, uint32_t size) {
  if (size < 2) return 0;
  if (type == kReaderAudio && (body[0] >> 4) == 0xA && body[1] == 0) return kReaderAacHeader;
  if (type == kReaderVideo && (body[0] & 0x0F) == 7 && body[1] == 0) return kReaderAvcHeader;
  return 0;
}

bool readerReadExactly(MediaByteSource& source, void* destination, uint32_t count) {
  uint32_t got = 0;
  return source.read(destination, count, &got) && got == count;
}

}  // namespace

ProgressiveMediaReader::ProgressiveMediaReader(ProgressiveReaderStream& stream)
    : stream_(stream), contentVersion_(stream.contentVersion()), scriptStream_(stream.hasScriptObject()) {
  work_.start();
  if (!thread_.start(&ProgressiveMediaReader::threadEntry, this, 0, "progressive media reader"))
    work_.finish();
}

ProgressiveMediaReader::~ProgressiveMediaReader() {
  stopRequested_ = true;
  wakeEvent_.signal();
  // The thread tests the stop request in every loop, so this ends; nothing is freed under a running thread.
  while (!thread_.stop(10000)) wakeEvent_.signal();
  clearRing();
  host::CriticalSectionLock lock(ringLock_);
  pendingData_.clear();
}

void ProgressiveMediaReader::threadEntry(void* self) {
  static_cast<ProgressiveMediaReader*>(self)->run();
}

void ProgressiveMediaReader::run() {
  while (!stopRequested_ && pass()) {
  }
  {
    host::CriticalSectionLock ring(ringLock_);
    host::CriticalSectionLock lock(sourceLock_);
    source_.reset();
  }
  flvIndex_.clear();
  sampleIndex_.clear();
  parser_.reset();
  xmp_.reset();
  work_.finish();
}

void ProgressiveMediaReader::startPlay(const std::string& url) {
  {
    host::CriticalSectionLock lock(ringLock_);
    clearRing();
    useCacheFile_ = true;
    url_ = url;
    complete_ = false;
    expectedLength_ = -1;
    availableLength_ = 0;
    flags_ = (flags_ & kKeep) | kOpenLocal;
  }
  wake();
}

void ProgressiveMediaReader::seek(int32_t ms) {
  {
    host::CriticalSectionLock lock(ringLock_);
    seekTarget_ = ms;
    flags_ |= kSeeking;
  }
  wake();
}

uint32_t ProgressiveMediaReader::flags() {
  host::CriticalSectionLock lock(ringLock_);
  return flags_;
}

size_t ProgressiveMediaReader::flvIndexSize() {
  host::CriticalSectionLock lock(ringLock_);
  return flvIndex_.size();
}

// ---- the download

void ProgressiveMediaReader::receiveData(const uint8_t* bytes, size_t n, int64_t total) {
  if (!bytes) {
    endOfDownload();
    return;
  }
  if (total > 0) expectedLength_ = total;
  {
    host::CriticalSectionLock lock(ringLock_);
    // The thread has ended (the file went to platform playback): nothing is collected any more.
    if (stopRequested_) return;
    if (!source_) {
      host::CriticalSectionLock replacing(sourceLock_);
      host::CTFileManager* files = stream_.fileManager();
      if (files && (expectedLength_ > kReaderCacheThreshold || useCacheFile_)) {
        auto cache = std::make_unique<CacheFileSource>(*files);
        if (cache->open()) {
          source_ = std::move(cache);
          queueData_ = true;
        }
      }
      if (!source_) {
        auto memory = std::make_unique<MemoryChunkSource>();
        memory->open();
        source_ = std::move(memory);
        queueData_ = false;
      }
    }
    if (!source_->isOpen()) {
      wake();
      return;
    }
    if (queueData_ && n < kQueueLimit && pendingBytes_ < static_cast<int64_t>(kQueueLimit)) {
      pendingData_.push_back(PendingNode{std::vector<uint8_t>(bytes, bytes + n), false});
      pendingBytes_ += static_cast<int64_t>(n);
      wake();
      return;
    }
    flushPending();
  }
  writeThrough(bytes, n);
}

void ProgressiveMediaReader::writeThrough(const uint8_t* bytes, size_t n) {
  // The thread drops the source under sourceLock_ when it ends; a write never runs against a freed one.
  host::CriticalSectionLock keep(sourceLock_);
  if (!source_) return;
  MediaByteSource& source = *source_;
  source.acquire(false);
  int64_t at = 0;
  int64_t length = 0;
  const bool ok = (!bytes || (source.seek(0, MediaByteSource::kFromEnd, &at) &&
                              source.write(bytes, static_cast<int64_t>(n)))) &&
                  source.length(&length);
  if (ok) (bytes ? availableLength_ : expectedLength_) = length;
  if (!bytes) complete_ = true;
  source.release(false);
  if (!ok) {
    stream_.close();
    return;
  }
  // At the end the producer finds the end by itself: a tag or sample that does not fit what arrived ends
  // the stream.
  wake();
}

void ProgressiveMediaReader::endOfDownload() {
  {
    host::CriticalSectionLock lock(ringLock_);
    if (!source_) {
      // Nothing arrived at all: the status is owed to the main thread rather than raised here.
      flags_ |= kNotFoundOwed;
      return;
    }
    if (queueData_) {
      pendingData_.push_back(PendingNode{{}, true});
      wake();
      return;
    }
  }
  writeThrough(nullptr, 0);
}

bool ProgressiveMediaReader::flushPending() {
  host::CriticalSectionLock lock(ringLock_);
  if (!source_ || !source_->isOpen()) return !pendingData_.empty();
  for (int budget = freeSlots(); budget > 0 && !pendingData_.empty() && !stopRequested_; --budget) {
    PendingNode node = std::move(pendingData_.front());
    pendingData_.pop_front();
    pendingBytes_ -= static_cast<int64_t>(node.bytes.size());
    writeThrough(node.end ? nullptr : node.bytes.data(), node.bytes.size());
  }
  return !pendingData_.empty();
}

int64_t ProgressiveMediaReader::queuedByteCount() {
  host::CriticalSectionLock lock(ringLock_);
  return pendingBytes_;
}

// ---- the ring

int ProgressiveMediaReader::freeSlots() const {
  if (writeIndex_ == readIndex_) return kRingSize;
  return static_cast<uint8_t>(readIndex_ - writeIndex_);
}

bool ProgressiveMediaReader::queue(std::unique_ptr<RtmpMessage> message) {
  if (!message) return false;
  host::CriticalSectionLock lock(ringLock_);
  // One slot always stays free: equal indexes mean an empty ring.
  if (freeSlots() <= 1) return false;
  ringBytes_ += message->length();
  ring_[writeIndex_] = std::move(message);
  ++writeIndex_;
  idle_ = false;
  produced_ = true;
  return true;
}

void ProgressiveMediaReader::clearRing() {
  host::CriticalSectionLock lock(ringLock_);
  for (auto& slot : ring_) slot.reset();
  ringBytes_ = 0;
  writeIndex_ = 0;
  readIndex_ = 0;
}

std::unique_ptr<RtmpMessage> ProgressiveMediaReader::takeOldest() {
  host::CriticalSectionLock lock(ringLock_);
  if (writeIndex_ == readIndex_) return nullptr;
  std::unique_ptr<RtmpMessage> message = std::move(ring_[readIndex_]);
  ringBytes_ -= message->length();
  ++readIndex_;
  return message;
}

void ProgressiveMediaReader::wake() {
  work_.wake();
  {
    std::lock_guard<std::mutex> lock(wakeLock_);
    if (deferWake_)
      wakeOwed_ = true;
    else
      wakeEvent_.signal();
  }
  stream_.pipelineInputReady();
}

void ProgressiveMediaReader::endDeferredWake() {
  std::lock_guard<std::mutex> lock(wakeLock_);
  deferWake_ = false;
  if (std::exchange(wakeOwed_, false)) wakeEvent_.signal();
}

// ---- the thread's pass

bool ProgressiveMediaReader::pass() {
  thread_.checkSuspend();
  idle_ = true;
  produced_ = false;
  ringLock_.section.lock();
  const bool pending = flushPending();
  if (stopRequested_) {
    ringLock_.section.unlock();
    return false;
  }
  if ((flags_ & kOpenLocal) && openLocalFile() == Ready::kBusy) {
    ringLock_.section.unlock();
    return true;
  }
  MediaByteSource* source = source_ && source_->isOpen() ? source_.get() : nullptr;
  if (source) {
    readError_ = false;
    if (mode_ == 0) containerTest();
    if (isMp4_ && parseMore_ && xmp_) {
      ringLock_.section.unlock();
      source->acquire(true);
      if (!xmp_->scan(*source, stopRequested_, expectedLength_) && xmp_->finished()) parseMore_ = false;
      source->release(true);
      ringLock_.section.lock();
    }
  }
  currentTime_ = -1;
  tagKeyframe_ = false;
  tagConfigKind_ = 0;
  tagPosition_ = source ? source->savedPosition() : 0;
  if (source && mode_ != 0 && (flags_ & kSeeking)) {
    ringLock_.section.unlock();
    seekNow();
    ringLock_.section.lock();
  }
  // Room for the message, the owed extra messages, and after a seek or at the start the configuration and
  // description messages that go first.
  const int room = static_cast<int>(extraMessages_.size()) + 1 + (justSeeked_ || tagCounter_ == 0 ? 4 : 0);
  if (source && mode_ != 0 && !halted_ && !stopRequested_ && !(flags_ & kSeeking) && freeSlots() > room &&
      ringBytes_ < kRingByteLimit) {
    ringLock_.section.unlock();
    produceNext();
    ringLock_.section.lock();
  }
  if (flagEnd_) {
    // The end of sequence goes into the ring before the end is flagged, so the main thread cannot see an
    // empty ring with the end flag while it is still owed.
    bool endNow = true;
    if (endOfSequencePending_) {
      if (contentVersion_ < 11) {
        endOfSequencePending_ = false;
      } else if (freeSlots() > 1) {
        std::unique_ptr<RtmpMessage> end = RtmpMessage::create(5);
        if (end) {
          static constexpr uint8_t kEndOfSequence[5] = {0x17, 0x02, 0, 0, 0};
          end->setType(kReaderVideo);
          end->setTimestamp(static_cast<uint32_t>(endOfSequenceTime_));
          end->setLength(5);
          std::memcpy(end->payload(), kEndOfSequence, 5);
          queue(std::move(end));
        }
        endOfSequencePending_ = false;
      } else {
        endNow = false;
      }
    }
    if (endNow) {
      flags_ |= kEnd;
      flagEnd_ = false;
    }
  }
  if (flagInvalidSeek_) {
    flags_ = (flags_ | kInvalidTimeOwed) & ~static_cast<uint32_t>(kSeeking);
    flagInvalidSeek_ = false;
  }
  if (flagSeekDone_) {
    flags_ |= kSeekNotifyOwed;
    flagSeekDone_ = false;
  }
  if (currentTime_ != -1) {
    if (mode_ == 1 && tagCounter_ == static_cast<int64_t>(flvIndex_.size())) {
      if (flvIndex_.size() >= kMaxFlvEntries) {
        flags_ |= kStructureInvalidOwed;
        halted_ = true;
      } else {
        if (flvIndex_.capacity() == 0) flvIndex_.reserve(8192);
        flvIndex_.push_back(
            FlvEntry{currentTime_, tagPosition_, static_cast<int16_t>(tagKeyframe_ ? 1 : 0), tagConfigKind_});
        indexCount_ = static_cast<int64_t>(flvIndex_.size());
      }
    }
    ++tagCounter_;
  }
  const bool stillPending = !pendingData_.empty();
  ringLock_.section.unlock();
  if (!produced_ && !pending && !stillPending && idle_) {
    if (thread_.isStopRequested()) return false;
    if (work_.settle()) wakeEvent_.wait(host::PlatformCondition::kWaitForever);
  }
  return true;
}

ProgressiveMediaReader::Ready ProgressiveMediaReader::openLocalFile() {
  flags_ &= ~static_cast<uint32_t>(kOpenLocal);
  mode_ = 0;
  flvIndex_.clear();
  sampleIndex_.clear();
  indexCount_ = 0;
  tagCounter_ = 0;
  isMp4_ = false;
  containerFailed_ = false;
  halted_ = false;
  endSignalled_ = false;
  parseMore_ = true;
  xmpRefreshOwed_ = true;
  xmp_.reset();
  std::string path;
  Ready answer = Ready::kReady;
  if (stream_.localFilePath(url_, &path)) {
    host::CTFileManager* files = stream_.fileManager();
    if (files && !source_) {
      host::CriticalSectionLock replacing(sourceLock_);
      source_ = std::make_unique<FileSource>(*files, path);
    }
    int64_t length = 0;
    if (source_ && (source_->isOpen() || source_->open()) && source_->length(&length)) {
      expectedLength_ = length;
      availableLength_ = length;
      complete_ = true;
    } else {
      flags_ |= kNotFoundOwed;
      answer = Ready::kBusy;
    }
  } else if (!source_ || !source_->isOpen()) {
    // The bytes come through receiveData: look again once some have arrived.
    flags_ |= kOpenLocal;
    answer = Ready::kBusy;
  }
  if (answer == Ready::kBusy) {
    ringLock_.section.unlock();
    // Bytes still to come are the download's to bring: time does not wait for them.
    if (work_.settle()) wakeEvent_.wait(50);
    ringLock_.section.lock();
  }
  return answer;
}

// ---- the container test

void ProgressiveMediaReader::handOverToPlatform() {
  flags_ |= kPlatformPlayback;
  stopRequested_ = true;
  parseMore_ = false;
}

void ProgressiveMediaReader::containerTest() {
  if (containerFailed_) return;
  MediaByteSource& source = *source_;
  ringLock_.section.unlock();
  source.acquire(false);
  int64_t length = 0;
  if (!source.length(&length) || length < 8) {
    source.release(false);
    ringLock_.section.lock();
    // A whole file too short for any header never plays.
    if (complete_ && length < 8) {
      flags_ |= kNotFoundOwed;
      containerFailed_ = true;
    }
    return;
  }
  uint8_t head[9] = {};
  int64_t at = 0;
  readError_ = !source.seek(0, MediaByteSource::kFromStart, &at) || !readerReadExactly(source, head, 8);
  const bool isFlv = std::memcmp(head, "FLV", 3) == 0;
  isMp4_ = std::memcmp(head + 4, "wide", 4) == 0 || std::memcmp(head + 4, "moov", 4) == 0 ||
           std::memcmp(head + 4, "ftyp", 4) == 0;
  const bool isM3u8 = length >= 7 && std::memcmp(head, "#EXTM3U", 7) == 0;
  if (isFlv) {
    uint8_t previousSize[4];
    bool ok =
        !readError_ && source.seek(0, MediaByteSource::kFromStart, &at) && readerReadExactly(source, head, 9);
    const int64_t dataOffset = static_cast<int64_t>(head[5]) << 24 | rtmp::loadU24(head + 6);
    ok = ok && source.seek(dataOffset, MediaByteSource::kFromStart, &at) && at == dataOffset &&
         readerReadExactly(source, previousSize, 4);
    source.release(ok);
    ringLock_.section.lock();
    if (ok) {
      mode_ = 1;
      flags_ |= kStartOwed;
    } else if (complete_) {
      // A whole file whose header points past its end never plays.
      flags_ |= kNotFoundOwed;
      containerFailed_ = true;
    }
    return;
  }
  if (isMp4_) {
    if (stream_.stageVideoShows()) {
      source.release(false);
      ringLock_.section.lock();
      handOverToPlatform();
      return;
    }
    if (!parser_) parser_ = std::make_unique<IsoBoxParser>();
    if (!xmp_) xmp_ = std::make_unique<XmpScanner>();
    uint32_t raise = 0;
    if (parser_->parse(source, stopRequested_, expectedLength_)) {
      mode_ = 2;
      tagCounter_ = 0;
      sampleIndex_.clear();
      const int64_t count = parser_->messageCount();
      if (count > kMaxSampleEntries) {
        raise = kStructureInvalidOwed;
      } else {
        // The index grows with the samples actually obtained: tiny tables can declare millions.
        const int64_t declared = expectedLength_;
        SampleInfo info;
        while (!stopRequested_ && static_cast<int64_t>(sampleIndex_.size()) < count &&
               parser_->nextSample(&info)) {
          // A sample past the file's end ends the index; the ones before it play.
          if (declared > 0 && info.offset + static_cast<int64_t>(info.size) > declared) break;
          sampleIndex_.push_back(SampleEntry{info.time, info.offset, info.size, info.compositionOffset,
                                             static_cast<uint8_t>(info.kind), info.track,
                                             static_cast<uint8_t>((info.flags & 3) << 2)});
        }
        if (sampleIndex_.empty()) raise = kNoTrackOwed;
      }
      indexCount_ = static_cast<int64_t>(sampleIndex_.size());
      hasVideo_ = parser_->videoTrackIndex() >= 0;
      source.release(true);
      ringLock_.section.lock();
      if (raise) {
        flags_ |= raise;
        containerFailed_ = true;
        halted_ = true;
      } else {
        flags_ = (flags_ & ~static_cast<uint32_t>(kSeeking | kStartOwed)) | kStartOwed;
      }
      return;
    }
    const bool broken = parser_->structureBroken();
    source.release(true);
    ringLock_.section.lock();
    if (broken) {
      flags_ |= kStructureInvalidOwed;
      containerFailed_ = true;
    }
    return;
  }
  if (isM3u8) {
    source.release(false);
    ringLock_.section.lock();
    if (stream_.stageVideoShows()) handOverToPlatform();
    return;
  }
  source.release(true);
  ringLock_.section.lock();
  flags_ |= kNotFoundOwed;
  containerFailed_ = true;
}

// ---- producing

void ProgressiveMediaReader::produceNext() {
  if (mode_ == 1)
    produceFlv();
  else if (mode_ == 2)
    produceMp4();
}

void ProgressiveMediaReader::signalEnd() {
  flagEnd_ = true;
  endSignalled_ = true;
  // The file's own end of sequence, when it was the last AVC tag, stands for the owed one.
  if (!endOfSequencePending_ && lastVideoCodec_ == 7 && !avcEnded_) endOfSequencePending_ = true;
}

void ProgressiveMediaReader::produceFlv() {
  MediaByteSource& source = *source_;
  source.acquire(true);
  uint8_t header[RtmpMessage::kHeaderSize];
  int64_t position = 0;
  int64_t length = 0;
  const bool headerRead = readerReadExactly(source, header, sizeof header);
  const uint32_t size = headerRead ? rtmp::loadU24(header + 1) : 0;
  const bool lengthKnown = source.position(&position) && source.length(&length);
  // The body and the next previous-tag size must have arrived; a whole file that cannot hold them ends here
  // (its cut-short last tag is dropped).
  if (!headerRead || !lengthKnown || length - position < static_cast<int64_t>(size) + 4) {
    readError_ = !headerRead;
    source.release(false);
    if (complete_ && !endSignalled_) signalEnd();
    return;
  }
  std::unique_ptr<RtmpMessage> message = RtmpMessage::create(size);
  uint8_t previousSize[4];
  if (!message || !message->setLength(size) || !readerReadExactly(source, message->payload(), size) ||
      !readerReadExactly(source, previousSize, 4)) {
    readError_ = true;
    source.release(false);
    return;
  }
  message->setType(header[0]);
  const int32_t time = readerTagTime(header);
  message->setTimestamp(static_cast<uint32_t>(time));
  const uint8_t* body = message->payload();
  tagConfigKind_ = readerConfigKind(header[0], body, size);
  if (header[0] == kReaderVideo && size >= 1) lastVideoCodec_ = body[0] & 0x0F;
  const int64_t end = expectedLength_;
  if (!source.position(&position) || (end > 0 && position >= end)) signalEnd();
  source.release(true);
  currentTime_ = time;
  if (header[0] == kReaderVideo && size >= 1) {
    hasVideo_ = true;
    tagKeyframe_ = (body[0] >> 4) == 1;
    if ((body[0] & 0x0F) == 7 && size >= 2) {
      avcEnded_ = body[1] == 2;
      if (avcEnded_)
        endOfSequencePending_ = false;
      else
        endOfSequenceTime_ = time + 1;
    }
    if (justSeeked_ && tagKeyframe_) {
      if ((body[0] & 0x0F) == 7 && size >= 2 && body[1] == 1) queueConfigurationTags(time);
      justSeeked_ = false;
    }
  }
  queue(std::move(message));
}

std::unique_ptr<RtmpMessage> ProgressiveMediaReader::readFlvTagAt(int64_t position) {
  MediaByteSource& source = *source_;
  source.acquire(false);
  uint8_t header[RtmpMessage::kHeaderSize];
  int64_t at = 0;
  std::unique_ptr<RtmpMessage> message;
  if (source.seek(position, MediaByteSource::kFromStart, &at) && at == position &&
      readerReadExactly(source, header, sizeof header)) {
    const uint32_t size = rtmp::loadU24(header + 1);
    message = RtmpMessage::create(size);
    if (message && (!message->setLength(size) || !readerReadExactly(source, message->payload(), size)))
      message.reset();
    if (message) message->setType(header[0]);
  }
  source.release(false);
  return message;
}

// The latest AVC and AAC sequence headers at or before the picture a seek landed on, stamped with its time.
void ProgressiveMediaReader::queueConfigurationTags(int32_t time) {
  const size_t upto = std::min<size_t>(static_cast<size_t>(tagCounter_), flvIndex_.size());
  for (int16_t kind : {kReaderAvcHeader, kReaderAacHeader}) {
    for (size_t i = upto; i-- > 0;) {
      if (flvIndex_[i].configKind != kind || flvIndex_[i].time > time) continue;
      if (std::unique_ptr<RtmpMessage> tag = readFlvTagAt(flvIndex_[i].position)) {
        tag->setTimestamp(static_cast<uint32_t>(time));
        queue(std::move(tag));
      }
      break;
    }
  }
}

std::unique_ptr<RtmpMessage> ProgressiveMediaReader::dataMessage(const std::vector<uint8_t>& body,
                                                                 int32_t time) const {
  if (body.size() > RtmpMessage::kMaxCapacity) return nullptr;
  std::unique_ptr<RtmpMessage> message = RtmpMessage::create(static_cast<uint32_t>(body.size()));
  if (!message || !message->setLength(static_cast<uint32_t>(body.size()))) return nullptr;
  if (!body.empty()) std::memcpy(message->payload(), body.data(), body.size());
  message->setType(scriptStream_ ? kReaderData3 : kReaderData0);
  message->setTimestamp(static_cast<uint32_t>(time));
  return message;
}

std::unique_ptr<RtmpMessage> ProgressiveMediaReader::readSample(const SampleEntry& entry,
                                                                const uint8_t* prefix, size_t prefixLength) {
  const uint32_t size = static_cast<uint32_t>(
      std::min<int64_t>(entry.size, static_cast<int64_t>(RtmpMessage::kMaxCapacity - prefixLength)));
  std::unique_ptr<RtmpMessage> message = RtmpMessage::create(static_cast<uint32_t>(prefixLength) + size);
  if (!message || !message->setLength(static_cast<uint32_t>(prefixLength) + size)) return nullptr;
  if (prefixLength) std::memcpy(message->payload(), prefix, prefixLength);
  MediaByteSource& source = *source_;
  source.acquire(false);
  int64_t at = 0;
  const bool ok = source.seek(entry.offset, MediaByteSource::kFromStart, &at) && at == entry.offset &&
                  readerReadExactly(source, message->payload() + prefixLength, size);
  source.release(false);
  if (!ok) return nullptr;
  message->setTimestamp(static_cast<uint32_t>(entry.time));
  return message;
}

std::unique_ptr<RtmpMessage> ProgressiveMediaReader::sampleDataMessage(const SampleEntry& entry,
                                                                       int32_t time) {
  std::unique_ptr<RtmpMessage> raw = readSample(entry, nullptr, 0);
  if (!raw) return nullptr;
  MediaDataWriter writer(*parser_, scriptStream_);
  const std::optional<std::vector<uint8_t>> body =
      entry.kind == SampleInfo::kText
          ? buildTextDataMessage(writer, entry.track, raw->payload(), raw->length())
          : buildImageDataMessage(writer, entry.track, raw->payload(), raw->length());
  return body ? dataMessage(*body, time) : nullptr;
}

std::unique_ptr<RtmpMessage> ProgressiveMediaReader::sampleMessage(const SampleEntry& entry) {
  const uint8_t sync = entry.syncClass() != 0;
  uint8_t prefix[5] = {};
  size_t prefixLength = 0;
  uint8_t type = kReaderVideo;
  switch (entry.kind) {
    case SampleInfo::kAmf0:
    case SampleInfo::kAmf3:
      type = entry.kind == SampleInfo::kAmf0 ? kReaderData0 : kReaderData3;
      break;
    case SampleInfo::kVp6:
    case SampleInfo::kVp6Alpha: {
      prefix[0] = static_cast<uint8_t>((sync ? 0x10 : 0x20) + (entry.kind == SampleInfo::kVp6 ? 4 : 5));
      const int32_t video = parser_->videoTrackIndex();
      const TrackRecord* track =
          video >= 0 && static_cast<size_t>(video) < parser_->trackCount() ? &parser_->track(video) : nullptr;
      const uint32_t packed = track ? (static_cast<uint32_t>(track->displayWidth) << 4) |
                                          (static_cast<uint32_t>(track->displayHeight) & 0x0F)
                                    : 0;
      prefix[1] = static_cast<uint8_t>(~packed & 0xFF);
      prefixLength = 2;
      break;
    }
    case SampleInfo::kAvc:
      prefix[0] = sync ? 0x17 : 0x27;
      prefix[1] = 0x01;
      prefix[2] = static_cast<uint8_t>(entry.compositionOffset >> 16);
      prefix[3] = static_cast<uint8_t>(entry.compositionOffset >> 8);
      prefix[4] = static_cast<uint8_t>(entry.compositionOffset);
      prefixLength = 5;
      break;
    case SampleInfo::kAvcConfiguration:
    case SampleInfo::kAvcEndOfSequence:
      prefix[0] = sync ? 0x17 : 0x27;
      prefix[1] = entry.kind == SampleInfo::kAvcConfiguration ? 0x00 : 0x02;
      prefixLength = 5;
      break;
    case SampleInfo::kMp3:
      type = kReaderAudio;
      prefix[0] = 0x2F;
      prefixLength = 1;
      break;
    case SampleInfo::kAacConfiguration:
    case SampleInfo::kAac:
      type = kReaderAudio;
      prefix[0] = 0xAF;
      prefix[1] = entry.kind == SampleInfo::kAac ? 0x01 : 0x00;
      prefixLength = 2;
      break;
    case SampleInfo::kText:
    case SampleInfo::kImage:
      return sampleDataMessage(entry, entry.time);
    default:
      return nullptr;
  }
  std::unique_ptr<RtmpMessage> message = readSample(entry, prefix, prefixLength);
  if (message) message->setType(type);
  return message;
}

// The latest AVC and AAC configurations at or before the picture a seek landed on, stamped with its time.
void ProgressiveMediaReader::queueConfigurationSamples(int32_t time) {
  const size_t upto = std::min<size_t>(static_cast<size_t>(tagCounter_), sampleIndex_.size());
  for (uint8_t kind : {uint8_t{SampleInfo::kAvcConfiguration}, uint8_t{SampleInfo::kAacConfiguration}}) {
    for (size_t i = upto; i-- > 0;) {
      if (sampleIndex_[i].kind != kind || sampleIndex_[i].time > time) continue;
      if (std::unique_ptr<RtmpMessage> message = sampleMessage(sampleIndex_[i])) {
        message->setTimestamp(static_cast<uint32_t>(time));
        queue(std::move(message));
      }
      break;
    }
  }
}

void ProgressiveMediaReader::produceMp4() {
  if (tagCounter_ >= indexCount_) return;
  const SampleEntry entry = sampleIndex_[static_cast<size_t>(tagCounter_)];
  if (!complete_) {
    // A sample that has not arrived yet waits for the download.
    MediaByteSource& source = *source_;
    source.acquire(false);
    int64_t length = 0;
    const bool known = source.length(&length);
    source.release(false);
    if (!known || length < entry.offset + entry.size) return;
  }
  if (tagCounter_ == 0) {
    MediaDataWriter writer(*parser_, scriptStream_);
    if (const std::optional<std::vector<uint8_t>> body = buildMetaDataMessage(writer))
      queue(dataMessage(*body, 0));
  }
  if (xmp_ && xmp_->found() && (tagCounter_ == 0 || xmpRefreshOwed_)) {
    xmpRefreshOwed_ = false;
    if (const std::optional<std::vector<uint8_t>> body = buildXmpDataMessage(*xmp_, scriptStream_))
      queue(dataMessage(*body, 0));
  }
  for (const SampleEntry& extra : extraMessages_) queue(sampleDataMessage(extra, entry.time));
  extraMessages_.clear();
  const bool avc = entry.kind == SampleInfo::kAvc || entry.kind == SampleInfo::kAvcConfiguration ||
                   entry.kind == SampleInfo::kAvcEndOfSequence;
  if (justSeeked_ && avc && entry.syncClass() != 0) {
    if (entry.kind == SampleInfo::kAvc) queueConfigurationSamples(entry.time);
    justSeeked_ = false;
  }
  std::unique_ptr<RtmpMessage> message = sampleMessage(entry);
  if (tagCounter_ + 1 == indexCount_) signalEnd();
  currentTime_ = entry.time;
  if (message) queue(std::move(message));
}

// ---- seeking

void ProgressiveMediaReader::seekNow() {
  endOfSequencePending_ = false;
  avcEnded_ = false;
  endSignalled_ = false;
  clearRing();
  const int32_t target = seekTarget_;
  if (target == 0) stream_.restartFromBeginning();
  if (mode_ == 1) {
    if (flvIndex_.empty() || flvIndex_.back().time < target)
      seekFlvForward();
    else
      seekFlvIndex(target);
  } else if (mode_ == 2) {
    seekMp4(target);
  }
}

int32_t ProgressiveMediaReader::lastKeyframeTimeOfIndex() const {
  if (flvIndex_.empty()) return 0;
  if (hasVideo_ && flvIndex_.size() > 1) {
    for (size_t i = flvIndex_.size() - 1; i >= 1; --i)
      if (flvIndex_[i].keyframe) return flvIndex_[i].time;
    return flvIndex_.front().time;
  }
  return flvIndex_.back().time;
}

// One tag further per pass: the pass's index step adds it, until the index reaches the target.
void ProgressiveMediaReader::seekFlvForward() {
  MediaByteSource& source = *source_;
  source.acquire(true);
  uint8_t header[RtmpMessage::kHeaderSize];
  int64_t position = 0;
  int64_t at = 0;
  const int64_t end = expectedLength_;
  if (readerReadExactly(source, header, sizeof header)) {
    const uint32_t size = rtmp::loadU24(header + 1);
    uint8_t body[2] = {};
    uint32_t got = 0;
    source.position(&position);
    const int64_t next = position + size + 4;
    source.read(body, std::min<uint32_t>(size, 2), &got);
    currentTime_ = readerTagTime(header);
    tagConfigKind_ = readerConfigKind(header[0], body, got);
    if (header[0] == kReaderVideo && got >= 1) {
      hasVideo_ = true;
      tagKeyframe_ = (body[0] >> 4) == 1;
      lastVideoCodec_ = body[0] & 0x0F;
    }
    if (source.seek(next, MediaByteSource::kFromStart, &at) && at == next) {
      if (end > 0 && at >= end) flagEnd_ = endSignalled_ = true;
      source.release(true);
      idle_ = false;
      if (contentVersion_ == 8) flagSeekDone_ = true;
      return;
    }
    // The tag runs past what the source holds: it is not indexed.
    currentTime_ = -1;
    flagInvalidSeek_ = true;
  }
  readError_ = true;
  if (contentVersion_ > 7) source.seek(source.savedPosition(), MediaByteSource::kFromStart, &at);
  if (!source.position(&position) || (end > 0 && position >= end)) flagEnd_ = endSignalled_ = true;
  source.release(false);
  if (contentVersion_ > 7) {
    lastKeyframeTime_ = lastKeyframeTimeOfIndex();
    flagInvalidSeek_ = true;
  }
}

namespace {

// The last entry whose time is at or before `target` (0 when none is).
template <typename Entries>
size_t readerBisect(const Entries& entries, int32_t target) {
  const auto after = std::upper_bound(entries.begin(), entries.end(), target,
                                      [](int32_t t, const auto& entry) { return t < entry.time; });
  return after == entries.begin() ? 0 : static_cast<size_t>(after - entries.begin()) - 1;
}

template <typename Entries>
size_t readerBackOverSameTime(const Entries& entries, size_t i) {
  while (i > 0 && entries[i - 1].time == entries[i].time) --i;
  return i;
}

}  // namespace

void ProgressiveMediaReader::seekFlvIndex(int32_t target) {
  size_t i = readerBisect(flvIndex_, target);
  if (contentVersion_ > 7) i = readerBackOverSameTime(flvIndex_, i);
  if (hasVideo_)
    while (i > 0 && !flvIndex_[i].keyframe) --i;
  if (contentVersion_ > 7) i = readerBackOverSameTime(flvIndex_, i);
  tagCounter_ = static_cast<int64_t>(i);
  MediaByteSource& source = *source_;
  source.acquire(false);
  int64_t at = 0;
  const bool ok =
      source.seek(flvIndex_[i].position, MediaByteSource::kFromStart, &at) && at == flvIndex_[i].position;
  source.release(ok);
  {
    host::CriticalSectionLock lock(ringLock_);
    flags_ &= ~static_cast<uint32_t>(kSeeking);
  }
  if (contentVersion_ > 7) flagSeekDone_ = true;
  justSeeked_ = true;
}

void ProgressiveMediaReader::seekMp4(int32_t target) {
  if (sampleIndex_.empty() || sampleIndex_.back().time < target) {
    flagEnd_ = true;
    flagInvalidSeek_ = true;
    return;
  }
  size_t i = readerBackOverSameTime(sampleIndex_, readerBisect(sampleIndex_, target));
  if (hasVideo_)
    while (i > 0 && sampleIndex_[i].syncClass() != 1) --i;
  i = readerBackOverSameTime(sampleIndex_, i);
  tagCounter_ = static_cast<int64_t>(i);
  MediaByteSource& source = *source_;
  source.acquire(false);
  int64_t at = 0;
  const bool ok =
      source.seek(sampleIndex_[i].offset, MediaByteSource::kFromStart, &at) && at == sampleIndex_[i].offset;
  source.release(ok);
  if (ok)
    flagSeekDone_ = true;
  else
    flagInvalidSeek_ = true;
  justSeeked_ = true;
  {
    host::CriticalSectionLock lock(ringLock_);
    flags_ &= ~static_cast<uint32_t>(kSeeking);
  }
  // The text and image tracks' latest samples before the new position are sent again with the first sample.
  extraMessages_.clear();
  if (!parser_->hasTextTrack() && !parser_->hasImageTrack()) return;
  std::vector<bool> seen(IsoBoxParser::kMaxTracks + 1, false);
  for (size_t j = i; j-- > 0;) {
    const SampleEntry& entry = sampleIndex_[j];
    if ((entry.kind != SampleInfo::kText && entry.kind != SampleInfo::kImage) || seen[entry.track]) continue;
    seen[entry.track] = true;
    extraMessages_.push_back(entry);
  }
}

// ---- the main thread

bool ProgressiveMediaReader::raise(const char* code, const char* level, const std::string& description) {
  return stream_.raiseStatus(code, level, description);
}

std::string ProgressiveMediaReader::invalidTimeText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", lastKeyframeTime_ / 1000.0);
  return text;
}

void ProgressiveMediaReader::feedPipeline() {
  if (stream_.bufferTime() <= 0) return;
  int moved = 0;
  for (; moved < kRingSize; ++moved) {
    if (stream_.bufferedTime() > stream_.bufferTime() && !stream_.draining()) break;
    std::unique_ptr<RtmpMessage> message = takeOldest();
    if (!message) break;
    const uint8_t type = message->type();
    if (type == kReaderAudio || type == kReaderVideo || type == kReaderData3 || type == kReaderData0 ||
        type == 50)
      stream_.putMessage(std::move(message));
  }
  if (moved) wake();
}

void ProgressiveMediaReader::pumpStatus() {
  uint32_t snapshot = 0;
  {
    host::CriticalSectionLock lock(ringLock_);
    if (writeIndex_ == readIndex_ && flags_ == 0) return;
    {
      std::lock_guard<std::mutex> wakeLock(wakeLock_);
      deferWake_ = true;
    }
    snapshot = flags_;
    if (snapshot & kPlatformPlayback) {
      snapshot = kPlatformPlayback;
      flags_ = kPlatformPlayback;
    } else if (snapshot & kReaderOwedBits) {
      flags_ &= ~kReaderOwedBits;
    }
  }
  const std::string invalidTime = (snapshot & kInvalidTimeOwed) ? invalidTimeText() : std::string();
  if (snapshot & kSeeking) {
    endDeferredWake();
    if ((snapshot & kStartOwed) && !raise("NetStream.Play.Start", "status")) return;
    if ((snapshot & kNotFoundOwed) && !raise("NetStream.Play.StreamNotFound", "error")) return;
    if ((snapshot & kInvalidTimeOwed) && !raise("NetStream.Seek.InvalidTime", "error", invalidTime)) return;
    if ((snapshot & kSeekNotifyOwed) && !raise("NetStream.Seek.Notify", "status")) return;
    wake();
    return;
  }
  feedPipeline();
  bool endReached = false;
  {
    host::CriticalSectionLock lock(ringLock_);
    // The reader owes the start before it queues a message: a start it came to owe after the snapshot goes
    // out with the messages just fed, before the stream posts anything of its buffer.
    if (!(snapshot & kPlatformPlayback) && (flags_ & kStartOwed) && !(flags_ & kSeeking)) {
      snapshot |= kStartOwed;
      flags_ &= ~static_cast<uint32_t>(kStartOwed);
    }
    if (flags_ & kEnd) {
      if (writeIndex_ == readIndex_) {
        stream_.markInputEnded();
        if (stream_.drained()) {
          flags_ &= ~static_cast<uint32_t>(kEnd);
          endReached = true;
        } else {
          stream_.flush();
        }
      } else {
        stream_.flush();
      }
    }
  }
  // The statuses' handlers may end the reader: the thread is woken before them.
  endDeferredWake();
  if (snapshot & kPlatformPlayback) {
    stream_.startPlatformPlayback(url_);
    return;
  }
  if ((snapshot & kStartOwed) && !raise("NetStream.Play.Start", "status")) return;
  if ((snapshot & kNotFoundOwed) && !raise("NetStream.Play.StreamNotFound", "error")) return;
  if ((snapshot & kInvalidTimeOwed) && !raise("NetStream.Seek.InvalidTime", "error", invalidTime)) return;
  if ((snapshot & kSeekNotifyOwed) && !raise("NetStream.Seek.Notify", "status")) return;
  if (endReached) {
    if (contentVersion_ <= 10 && !raise("NetStream.Buffer.Flush", "status")) return;
    if (!raise("NetStream.Play.Stop", "status")) return;
  }
  if ((snapshot & kStructureInvalidOwed) && !raise("NetStream.Play.FileStructureInvalid", "status")) return;
  if (snapshot & kNoTrackOwed) raise("NetStream.Play.NoSupportedTrackFound", "status");
}

void ProgressiveMediaReader::pumpMetadataOnly() {
  bool replaced = false;
  for (int taken = 0; taken < kRingSize && stream_.active(); ++taken) {
    std::unique_ptr<RtmpMessage> message = takeOldest();
    if (!message) break;
    const uint8_t type = message->type();
    if (type == kReaderData3 || type == kReaderData0 || type == 50) {
      stream_.putMessage(std::move(message));
      replaced = false;
    } else if (!replaced && message->timestamp() != 0) {
      // The first media message after the data stands for the time that follows it.
      if (std::unique_ptr<RtmpMessage> empty = RtmpMessage::create(0)) {
        empty->setType(kReaderData0);
        stream_.putMessage(std::move(empty));
      }
      replaced = true;
    }
    wake();
  }
}

}  // namespace coreplayer
