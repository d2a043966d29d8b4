// MediaComponent: the interface every component of the media engine offers (its decoders and the engine
// itself), with the records they exchange: the input format a component is opened with, the picture
// allocator and notification target it carries, the decoded-frame record a decoder hands out, the
// capability record, the PCM format and transfer records, and the listener a component reports to.
#pragma once

#include <cstdint>

#include "media/codecs/video_codec_handle.h"

namespace coreplayer {
class BitmapBits;
class VexilString;
}  // namespace coreplayer

namespace host {
class CriticalSection;
}

namespace VexilVideo {

class MediaSample;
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

// One decoded picture as a decoder hands it to the engine.
struct DecodedFrame {
  int64_t time = 0;
  YuvImage* yuvImage = nullptr;
  coreplayer::BitmapBits* image = nullptr;  // a 32-bit image
  DirectTarget* directTarget = nullptr;
  int32_t matrix = 0;  // colour matrix index, 0 BT.601
  bool fullRange = false;
  int32_t width = 0;
  int32_t height = 0;

  bool holdsPicture() const { return yuvImage || image || directTarget; }
};

// The engine's pictures: a decoder asks it for what a frame goes into and gives frames back through it.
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

class NotificationTarget {
 public:
  virtual ~NotificationTarget() = default;
  virtual void notify(int32_t code) = 0;
};

// The object that creates the engine's components: it holds the lock of the codecs' shared tables.
class MediaOwner {
 public:
  virtual ~MediaOwner() = default;
  virtual host::CriticalSection& codecTableLock() = 0;
};

// The format a component is opened with (56 bytes): codec id first.
struct InputFormat {
  static constexpr int32_t kStreamVideo = 2;
  static constexpr int32_t kOutputPictures = 2048;

  int32_t codecId = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t streamKind = 0;
  int32_t outputKind = 0;
  int32_t options = 0;  // bits 1-3: the video object's deblocking setting
  NotificationTarget* notify = nullptr;
  PictureAllocator* allocator = nullptr;
  uint8_t reserved[16] = {};
};
static_assert(sizeof(InputFormat) == 56);

struct OutputFormat {
  int32_t kind = 0;
};

// Codec lists filled by the engine, then the input and output kinds a component writes.
struct Capabilities {
  int32_t audioCodecs[8] = {};
  int32_t videoCodecs[8] = {};
  int32_t inputKind = 0;
  int32_t outputKind = 0;
};

// The PCM format carried by format changes (8 bytes).
struct PcmFormat {
  int32_t sampleRate = 0;
  uint8_t channels = 0;
  uint8_t bytesPerSample = 0;
  uint8_t unused[2] = {};

  int32_t byteRate() const { return sampleRate * channels * bytesPerSample; }
};
static_assert(sizeof(PcmFormat) == 8);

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

// The 24 operations, in their order; the unnamed ones keep the fixed answers every component gives.
class MediaComponent {
 public:
  virtual ~MediaComponent() = default;
  virtual void addRef() = 0;
  virtual void release() = 0;
  virtual int32_t getCapabilities(Capabilities* record) = 0;
  virtual int32_t open(const InputFormat& input, OutputFormat* output) = 0;
  virtual int32_t submitPacket(MediaSample* sample) = 0;
  virtual void reserved8() {}
  virtual void notifyOwner() = 0;
  virtual void reserved10() {}
  virtual int32_t reserved11() { return 0; }
  virtual int32_t setOptions(int32_t value) = 0;
  virtual void flush(int64_t minimumTime) = 0;
  virtual int32_t reserved14() { return 0; }
  virtual int32_t reserved15() { return 1; }
  virtual int32_t getFrame(DecodedFrame* record) = 0;
  virtual void releaseFrame(DecodedFrame* record) = 0;
  virtual int32_t reserved18() { return 0; }
  virtual int32_t reserved19() { return 0; }
  virtual void reserved20() {}
  virtual void reserved21() {}
  virtual void reserved22() {}
  virtual void* self(void* value) { return value; }
  virtual int32_t getDescription(coreplayer::VexilString* out) = 0;
};

}  // namespace VexilVideo
