// The progressive media reader: a worker thread that collects an FLV or MP4 file (a local file, or a download
// fed through receiveData) in a byte source, recognises the container, builds a seek index and turns the file
// into timed stream messages in FLV tag form, which wait in a ring of 256 slots. On the main thread, once per
// network tick, pumpStatus moves ready messages into the stream's pipeline and turns the reader's state flags
// into NetStream status events. The reader reaches its stream only through `ProgressiveReaderStream`; the
// container parsing itself belongs to the ISO box parser, the sample iterator and the data-message builders.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/rtmp/rtmp_message.h"
#include "platform/host/clock.h"
#include "platform/host/threads/condition.h"
#include "platform/host/threads/critical_section.h"
#include "platform/host/threads/safe_thread.h"

namespace host {
class CTFileManager;
}  // namespace host

namespace coreplayer {

class IsoBoxParser;
class MediaByteSource;
class XmpScanner;

// What the reader needs of the stream that plays it. The stream core implements it. The reader's thread
// calls stageVideoShows, localFilePath, fileManager and restartFromBeginning; pipelineInputReady and close
// come from any thread; everything else from the main thread.
class ProgressiveReaderStream {
 public:
  virtual ~ProgressiveReaderStream() = default;
  // Raises a NetStream status event; false when the handler released the last use of the reader, which is
  // then gone (the caller must not touch it again).
  virtual bool raiseStatus(const char* code, const char* level, const std::string& description) = 0;
  // The pipeline input: the message belongs to the stream from here on.
  virtual void putMessage(std::unique_ptr<RtmpMessage> message) = 0;
  // The playback buffer's target in ms (the larger of its buffer time and the minimum); 0 without a buffer.
  virtual int32_t bufferTime() = 0;
  virtual int32_t bufferedTime() = 0;
  // Whether the playback buffer holds nothing more.
  virtual bool drained() = 0;
  // Whether the playback buffer is draining (playing out without refilling).
  virtual bool draining() = 0;
  virtual void flush() = 0;
  virtual void markInputEnded() = 0;
  // Playback restarts from the beginning (a seek to 0).
  virtual void restartFromBeginning() = 0;
  // New input may be ready (any thread).
  virtual void pipelineInputReady() = 0;
  virtual bool active() = 0;
  // Whether a StageVideo shows the stream: MP4 files and HTTP live streams then go to platform playback.
  virtual bool stageVideoShows() = 0;
  virtual void startPlatformPlayback(const std::string& url) = 0;
  // The version of the content that made the stream, and whether it has a script NetStream object.
  virtual int32_t contentVersion() = 0;
  virtual bool hasScriptObject() = 0;
  // A local file URL resolved to its path by the player's URL rules; false for URLs whose bytes arrive
  // through receiveData (and for local files while the platform refuses local reads).
  virtual bool localFilePath(const std::string& url, std::string* path) = 0;
  // The platform file layer for local files and cache files; null: downloads are held in memory.
  virtual host::CTFileManager* fileManager() = 0;
  // A write to the byte source failed: the stream closes (any thread).
  virtual void close() = 0;
};

class ProgressiveMediaReader {
 public:
  // The state flag bits.
  enum Flag : uint32_t {
    kOpenLocal = 0x01,
    kKeep = 0x02,
    kSeeking = 0x04,
    kStartOwed = 0x08,
    kEnd = 0x10,
    kNotFoundOwed = 0x20,
    kInvalidTimeOwed = 0x40,
    kSeekNotifyOwed = 0x80,
    kStructureInvalidOwed = 0x100,
    kNoTrackOwed = 0x200,
    kPlatformPlayback = 0x400,
  };
  static constexpr int kRingSize = 256;
  static constexpr size_t kQueueLimit = 67108864;
  // The producer waits while the ring holds this many payload bytes: a hostile movie can point every one of
  // its samples at the same 16 MiB of the file, and 255 of them must not be held at once.
  static constexpr int64_t kRingByteLimit = 33554432;
  // The indexes' bounds: an index past 32 bits of bytes ends the stream as an invalid file.
  static constexpr size_t kMaxFlvEntries = 0xFFFFFFFFu / 24;
  static constexpr int64_t kMaxSampleEntries = 107374182;

  struct FlvEntry {
    int32_t time = 0;
    int64_t position = 0;
    int16_t keyframe = 0;
    int16_t configKind = 0;  // 9 AAC sequence header, 6 AVC sequence header, 0 none
  };
  struct SampleEntry {
    int32_t time = 0;
    int64_t offset = 0;
    int64_t size = 0;
    int32_t compositionOffset = 0;
    uint8_t kind = 0;
    uint8_t track = 0;
    uint8_t flags = 0;  // bits 2-3: the sync class
    int syncClass() const { return (flags >> 2) & 3; }
  };

  // Starts the worker thread.
  explicit ProgressiveMediaReader(ProgressiveReaderStream& stream);
  // Joins the thread before anything is freed.
  ~ProgressiveMediaReader();
  ProgressiveMediaReader(const ProgressiveMediaReader&) = delete;
  ProgressiveMediaReader& operator=(const ProgressiveMediaReader&) = delete;

  // A new play of the file at `url`.
  void startPlay(const std::string& url);
  // The URL of the last play (main thread).
  const std::string& url() const { return url_; }
  // The bytes of the file that arrived, and its length (-1 until known).
  int64_t availableLength() const { return availableLength_.load(); }
  int64_t expectedLength() const { return expectedLength_.load(); }
  // Download data (the loader's thread): null bytes end the download. `total` > 0 announces the length.
  void receiveData(const uint8_t* bytes, size_t n, int64_t total);
  // The stream's seek to `ms`.
  void seek(int32_t ms);
  // Main thread, once per network tick.
  void pumpStatus();
  // The thread is working on what it was given (a run on the virtual clock waits for it).
  bool working() { return work_.busy(); }
  // Main thread, for a stream that only preloads its embedded data.
  void pumpMetadataOnly();
  void wake();
  void clearRing();
  // The bytes of the download queued and not yet written (telemetry).
  int64_t queuedByteCount();

  uint32_t flags();
  // The FLV index entries so far (for tests and the stream's diagnostics); taken under the ring lock.
  size_t flvIndexSize();

 private:
  struct PendingNode {
    std::vector<uint8_t> bytes;
    bool end = false;
  };
  enum class Ready { kReady, kBusy };

  static void threadEntry(void* self);
  void run();
  bool pass();
  // With ringLock_ held (it may be let go and taken again).
  bool flushPending();
  // Appends the bytes to the source, or without bytes marks the whole file arrived (its final length becomes
  // the expected one). A failed call closes the stream.
  void writeThrough(const uint8_t* bytes, size_t n);
  void endOfDownload();
  Ready openLocalFile();
  void containerTest();
  void handOverToPlatform();
  void produceNext();
  void produceFlv();
  void produceMp4();
  void seekNow();
  void seekFlvForward();
  void seekFlvIndex(int32_t target);
  void seekMp4(int32_t target);
  int32_t lastKeyframeTimeOfIndex() const;
  // Reads the tag at `position` whole (header and body); null when it cannot be read.
  std::unique_ptr<RtmpMessage> readFlvTagAt(int64_t position);
  // Reads `size` bytes of the file at `offset` after `prefix`; null when they cannot be read.
  std::unique_ptr<RtmpMessage> readSample(const SampleEntry& entry, const uint8_t* prefix,
                                          size_t prefixLength);
  std::unique_ptr<RtmpMessage> sampleMessage(const SampleEntry& entry);
  std::unique_ptr<RtmpMessage> dataMessage(const std::vector<uint8_t>& body, int32_t time) const;
  std::unique_ptr<RtmpMessage> sampleDataMessage(const SampleEntry& entry, int32_t time);
  void queueConfigurationSamples(int32_t time);
  void queueConfigurationTags(int32_t time);
  // Queues into the ring (takes ringLock_); a full ring drops the message.
  bool queue(std::unique_ptr<RtmpMessage> message);
  int freeSlots() const;
  // The oldest message of the ring, or null when it is empty.
  std::unique_ptr<RtmpMessage> takeOldest();
  // Main thread.
  void feedPipeline();
  // False when the reader is gone.
  bool raise(const char* code, const char* level, const std::string& description = std::string());
  std::string invalidTimeText() const;
  void signalEnd();

  ProgressiveReaderStream& stream_;
  const int32_t contentVersion_;
  const bool scriptStream_;

  host::TSafeThread thread_;
  host::PlatformCondition wakeEvent_;
  // The thread's work, which a run on the virtual clock waits for: done when it waits for more.
  host::VirtualTimeWork work_;
  // While the main thread reads the reader's state in pumpStatus, the thread is woken only afterwards, so
  // that what the pump sees never depends on how far the thread got. Both threads wake it: the two flags are
  // kept under their own lock, taken last.
  std::mutex wakeLock_;
  bool deferWake_ = false;
  bool wakeOwed_ = false;
  void endDeferredWake();
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> idle_{false};

  host::TMutex ringLock_;
  std::array<std::unique_ptr<RtmpMessage>, kRingSize> ring_;
  uint8_t writeIndex_ = 0;
  uint8_t readIndex_ = 0;
  int64_t ringBytes_ = 0;
  uint32_t flags_ = 0;
  std::string url_;

  host::TMutex sourceLock_;
  std::unique_ptr<MediaByteSource> source_;
  bool useCacheFile_ = true;
  bool queueData_ = false;
  std::deque<PendingNode> pendingData_;
  int64_t pendingBytes_ = 0;
  std::atomic<int64_t> expectedLength_{-1};
  std::atomic<int64_t> availableLength_{0};
  std::atomic<bool> complete_{false};

  int mode_ = 0;  // 0 not yet known, 1 FLV, 2 MP4
  bool isMp4_ = false;
  bool containerFailed_ = false;
  bool readError_ = false;
  // Production stopped for good: an index past its bound.
  bool halted_ = false;
  std::unique_ptr<IsoBoxParser> parser_;
  std::unique_ptr<XmpScanner> xmp_;
  bool parseMore_ = true;
  bool xmpRefreshOwed_ = true;

  std::vector<FlvEntry> flvIndex_;
  std::vector<SampleEntry> sampleIndex_;
  int64_t indexCount_ = 0;
  int64_t tagCounter_ = 0;

  std::atomic<int32_t> seekTarget_{0};
  bool justSeeked_ = false;
  std::atomic<int32_t> lastKeyframeTime_{0};
  bool hasVideo_ = false;
  bool tagKeyframe_ = false;
  int16_t tagConfigKind_ = 0;
  int64_t tagPosition_ = 0;
  bool endOfSequencePending_ = false;
  int32_t endOfSequenceTime_ = 0;
  // The last AVC tag read was an end of sequence.
  bool avcEnded_ = false;
  std::vector<SampleEntry> extraMessages_;
  int32_t lastVideoCodec_ = 0;
  int32_t currentTime_ = -1;
  std::atomic<bool> flagEnd_{false};
  // The end was signalled for the present position: a file that stays at its end (or on a cut-short last
  // tag) signals it once, until a seek moves it.
  bool endSignalled_ = false;
  bool flagInvalidSeek_ = false;
  bool flagSeekDone_ = false;
  bool produced_ = false;
};

}  // namespace coreplayer
