// MediaComponent: the interface every component of the media engine offers (its decoders and the engine
// itself), with the records they exchange: the stream format a component is opened with, the output info it
// fills, the capability and statistics records, the decoded-frame record, the PCM transfer record, the
// picture allocator the video decoders fill their frames through, and the listener a component reports to.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "media/codecs/video_codec_handle.h"
#include "media/video/decode/media_sample.h"

namespace coreplayer {
class BitmapBits;
class VexilString;
}  // namespace coreplayer

namespace host {
class CriticalSection;
}

namespace VexilVideo {

class MediaComponent;
class MediaComponentListener;
class YuvImage;

// A picture sink that takes YUV planes itself (converting or copying them), offered by some allocators.
class DirectTarget {
 public:
  virtual ~DirectTarget() = default;
  // False when the planes or strides are not usable.
  virtual bool acceptPlanes(const coreplayer::vcodec::YuvPlanes& planes, int32_t lumaStride,
                            int32_t chromaStride, int32_t alphaStride) = 0;
  // Rows first .. end - 1 of the accepted planes.
  virtual void convertRows(int32_t first, int32_t end) = 0;
  virtual void commit() = 0;
};

// One decoded picture as a decoder hands it out; `producer` is set by the engine, and holds one reference on
// that component until the frame comes back.
struct DecodedFrame {
  int64_t time = 0;
  YuvImage* yuvImage = nullptr;
  coreplayer::BitmapBits* image = nullptr;  // a 32-bit image
  DirectTarget* directTarget = nullptr;
  int32_t matrix = 0;  // colour matrix index, 0 BT.601
  bool fullRange = false;
  int32_t width = 0;
  int32_t height = 0;
  MediaComponent* producer = nullptr;

  bool holdsPicture() const { return yuvImage || image || directTarget; }
};

// What a video decoder's frames go into; it gives frames back through it.
class PictureAllocator {
 public:
  virtual ~PictureAllocator() = default;
  // Each answers null when it cannot.
  virtual coreplayer::BitmapBits* createImage(int32_t width, int32_t height) = 0;
  virtual YuvImage* createYuvImage(int32_t width, int32_t height) = 0;
  virtual DirectTarget* createDirectTarget(int32_t width, int32_t height) { return nullptr; }
  // Frees whatever the record holds.
  virtual void takeBack(DecodedFrame& frame) = 0;
};

// The object that creates the engine's components: it holds the lock of the codecs' shared tables and makes
// the audio decoding component (null while there is none).
class MediaOwner {
 public:
  virtual ~MediaOwner() = default;
  virtual host::CriticalSection& codecTableLock() = 0;
  virtual MediaComponent* createAudioComponent() { return nullptr; }
  // Called by the video worker as it starts, on its thread: the player's window readies its GPU context for
  // the worker as the frame tick does before each frame. Nothing when the window has no GPU context.
  virtual void prepareGpuContext() {}
};

// The pipeline object that makes platform components: (7, 2048) asks for the platform H.264 decoder.
class ComponentProvider {
 public:
  virtual ~ComponentProvider() = default;
  virtual MediaComponent* createComponent(int32_t videoCodec, int32_t audioCodec) = 0;
};

// Codec ids: the video ones are the FLV CodecID, the audio ones the FLV SoundFormat shifted left by four;
// 2048 means the stream has none.
enum MediaCodecId : int32_t {
  kVideoSpark = 2,
  kVideoScreen = 3,
  kVideoVp6 = 4,
  kVideoVp6Alpha = 5,
  kVideoScreen2 = 6,
  kVideoAvc = 7,
  kAudioMp3 = 0x20,
  kAudioAac = 0xA0,
  kNoCodec = 2048,
};

// The stream a component is opened with; copied by value.
struct MediaStreamFormat {
  static constexpr int32_t kPlatformPlayer = 1;  // played by the platform, not decoded here
  static constexpr int32_t kDecode = 2;          // decoded to frames and PCM
  static constexpr int32_t kFlagNoBroadcom = 1;  // no component whose name holds "Broadcom"

  int32_t videoCodec = kNoCodec;
  int32_t audioCodec = kNoCodec;
  int64_t passThrough = 0;
  int32_t queueLimit = 0;  // milliseconds of buffered packets per queue; 0 no limit
  MediaComponentListener* listener = nullptr;
  ComponentProvider* provider = nullptr;
  int32_t deliveryMode = kDecode;
  int32_t flags = 0;
  int32_t decodeOption = 0;  // bits 1-3: the video object's deblocking setting
  bool noPlatformH264 = false;
  // Where the video decoders put their pictures, and the picture size when the container tells it.
  PictureAllocator* allocator = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // The FLV audio byte the decoded PCM follows (its low four bits: rate, sample size and channels); -1 for
  // the audio decoder's own choice.
  int32_t audioFormatByte = -1;
};

// What `open` fills: the PCM format, the state pair that reportState carries, how frames are delivered and
// the component's name (zero-terminated).
struct MediaOutputInfo {
  static constexpr int32_t kDirectFrames = 1;  // frames come from the decoder, not the engine's frame queue

  PcmFormat audio;
  int32_t stateA = 0;
  int32_t stateB = 0;
  int32_t deliveryFlags = 0;
  char name[24] = {};
  int64_t trailing = 0;
};

// A list of codec ids: the caller's entries and their capacity, and how many the component supports (only
// the first `capacity` are copied).
struct CodecList {
  int32_t* ids = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;

  void fill(std::span<const int32_t> supported) {
    count = int32_t(supported.size());
    for (int32_t i = 0; i < count && i < capacity && ids; ++i) ids[i] = supported[size_t(i)];
  }
};

struct MediaCapabilities {
  CodecList video;
  CodecList audio;
  int32_t descriptor[2] = {};
};

struct MediaStatistics {
  int32_t audioQueueBytes = 0;
  int32_t videoQueueBytes = 0;
  int32_t dropped = 0;  // added to
  int32_t cleared = 0;
};

struct MediaRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// One PCM transfer: the consumer gives the bytes and their capacity, the producer writes the length and the
// time of the first byte.
struct PcmRequest {
  uint8_t* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
  int32_t time = 0;
};

// What a component reports to the stream that opened it, in the operations' order; the reports that only
// carry values for the pipeline's listener keep empty defaults.
class MediaComponentListener {
 public:
  virtual ~MediaComponentListener() = default;
  virtual void reportState(int32_t a, int32_t b) {}
  virtual void endOfStream(int32_t kind) {}
  virtual void report4(int32_t a, int32_t b) {}
  virtual void audioFormatChanged(int32_t time, const PcmFormat& format) {}
  virtual void reportError(int32_t kind, int32_t code) {}
  virtual void report7(int32_t a, int32_t b) {}
  virtual void report8(int32_t a) {}
  virtual void framesFlushed() {}
  virtual void report10() {}
  virtual void decoderChanged() {}
  virtual void reserved12() {}
  virtual void report13(int32_t a) {}
};

// The 24 operations, in their order; those most components leave alone keep fixed answers.
class MediaComponent {
 public:
  static constexpr int32_t kOldestFrame = 0x7FFFFFFF;

  virtual ~MediaComponent() = default;
  virtual void addRef() = 0;
  virtual void release() = 0;
  virtual int32_t getCapabilities(ComponentProvider* provider, MediaCapabilities* record) = 0;
  virtual int32_t open(const MediaStreamFormat& format, MediaOutputInfo* output) = 0;
  // 1: taken (the component owns the sample now); 0: not now, the sample stays the caller's.
  virtual int32_t submitPacket(MediaSample* sample, int32_t flag) = 0;
  virtual void getStatistics(MediaStatistics* stats) {}
  // No more packets come; the component reports the end of its stream once drained.
  virtual void endOfInput() = 0;
  virtual void setQueueLimit(int32_t milliseconds) {}
  virtual int32_t changeFormat(const MediaStreamFormat& format, MediaOutputInfo* output) { return 0; }
  virtual int32_t setDecodeOption(int32_t value) = 0;
  virtual void seek(int32_t milliseconds) = 0;
  virtual int32_t setActive(bool active) { return 1; }
  virtual int32_t resume(int32_t mode) { return 1; }
  // The frame to show at `time` (kOldestFrame: the oldest, due or not).
  virtual int32_t getFrame(int32_t time, DecodedFrame* record, bool force) = 0;
  virtual void releaseFrame(DecodedFrame* record) = 0;
  virtual int32_t readAudio(PcmRequest* request) { return 0; }
  virtual int32_t currentTime() { return 0; }
  virtual void pause() {}
  virtual void noOperation() {}
  virtual void placeOutput(const MediaRect& destination, const MediaRect& shown) {}
  virtual void setParameter(int32_t a, int32_t b) {}
  virtual int32_t getDescription(coreplayer::VexilString* out) = 0;
};

// The reference count of a component: atomic, 1 at construction; the last release deletes the component.
class CountedMediaComponent : public MediaComponent {
 public:
  void addRef() override { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void release() override {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<int32_t> refCount_{1};
};

}  // namespace VexilVideo
