// The media engine's software video decoders: the shared base (reference count, the one pending output,
// the minimum output time of a seek), the Spark decoder (codec 2), the screen video decoder (codecs 3 and 6)
// and the VP6 decoder (codecs 4 and 5, the FLV packet's crop nibbles and alpha offset), and deliverPicture,
// which hands a codec handle's picture to the engine's allocator.
#pragma once

#include <cstdint>
#include <span>

#include "media/codecs/screen_video_codec.h"
#include "media/codecs/video_codec_handle.h"
#include "media/video/decode/media_component.h"
#include "vm/gc/page_heap.h"

namespace VexilVideo {

// The handle's picture into the output record: through a direct target when the allocator offers one,
// else into a new YuvImage (copied with `copy`, else pointing at the handle's planes). A width or height of
// 0 takes the handle's. True when the record now holds a picture.
bool deliverPicture(DecodedFrame* output, const coreplayer::vcodec::VideoCodecHandle* handle,
                    PictureAllocator* allocator, int32_t width, int32_t height, bool copy);

class SoftwareVideoDecoder : public CountedMediaComponent {
 public:
  // The largest picture side a decoder accepts.
  static constexpr int32_t kMaxSide = 32766;

  explicit SoftwareVideoDecoder(MediaOwner* owner) : owner_(owner) {}
  ~SoftwareVideoDecoder() override;

  // Lists the decoder's codec ids; both descriptor values are 2.
  int32_t getCapabilities(ComponentProvider* provider, MediaCapabilities* record) override;
  // Only video formats decoded here (delivery mode 2, no audio).
  int32_t open(const MediaStreamFormat& format, MediaOutputInfo* output) override;
  int32_t submitPacket(MediaSample* sample, int32_t flag) override;
  // Reports the end of the video stream (9) to the format's listener.
  void endOfInput() override;
  int32_t setDecodeOption(int32_t value) override;
  // Drops the waiting picture; no picture before `milliseconds` is delivered afterwards.
  void seek(int32_t milliseconds) override;
  int32_t getFrame(int32_t time, DecodedFrame* record, bool force) override;
  void releaseFrame(DecodedFrame* record) override;
  int32_t getDescription(coreplayer::VexilString* out) override { return 0; }

  // 1 when the sample gave a picture (delivered unless before the minimum output time).
  virtual int32_t decodeSample(MediaSample* sample, DecodedFrame* output) = 0;
  virtual int32_t openCodec() = 0;
  virtual std::span<const int32_t> codecIds() const = 0;

  int32_t codecId() const { return format_.videoCodec; }
  int32_t picturesOutput() const { return picturesOutput_; }
  bool outputPending() const { return outputPending_; }

 protected:
  // The codec's deblocking mode from option bits 1-3: 0 default, 1 off, 2 on.
  int32_t deblockingMode() const;

  MediaOwner* owner_;
  MediaStreamFormat format_;
  int32_t options_ = 0;
  int64_t minimumTime_ = 0;
  DecodedFrame output_;
  bool outputPending_ = false;
  int32_t picturesOutput_ = 0;
};

class SorensonVideoDecoder : public SoftwareVideoDecoder, public QZgc::OOMListener {
 public:
  explicit SorensonVideoDecoder(MediaOwner* owner);
  ~SorensonVideoDecoder() override;

  int32_t getDescription(coreplayer::VexilString* out) override;
  int32_t decodeSample(MediaSample* sample, DecodedFrame* output) override;
  int32_t openCodec() override;
  std::span<const int32_t> codecIds() const override;
  // The shared tables are immutable: nothing to free.
  void onMemoryStatus(QZgc::MemoryStatus, QZgc::MemoryStatus) override {}

  const coreplayer::vcodec::VideoCodecHandle* handle() const { return handle_; }

 private:
  coreplayer::vcodec::VideoCodecHandle* handle_ = nullptr;
};

class ScreenVideoDecoder : public SoftwareVideoDecoder {
 public:
  explicit ScreenVideoDecoder(MediaOwner* owner) : SoftwareVideoDecoder(owner) {}

  int32_t decodeSample(MediaSample* sample, DecodedFrame* output) override;
  int32_t openCodec() override;
  std::span<const int32_t> codecIds() const override;
  // The block grid, with zlib's one-call decompression.
  coreplayer::ScreenVideoCodec& blockTable() { return codec_; }

 private:
  coreplayer::ScreenVideoCodec codec_;
};

class Vp6VideoDecoder : public SoftwareVideoDecoder {
 public:
  explicit Vp6VideoDecoder(MediaOwner* owner) : SoftwareVideoDecoder(owner) {}
  ~Vp6VideoDecoder() override;

  int32_t getDescription(coreplayer::VexilString* out) override;
  int32_t decodeSample(MediaSample* sample, DecodedFrame* output) override;
  int32_t openCodec() override;
  std::span<const int32_t> codecIds() const override;

  const coreplayer::vcodec::VideoCodecHandle* colourHandle() const { return colour_; }
  int32_t outputWidth() const { return outputWidth_; }
  int32_t outputHeight() const { return outputHeight_; }

 private:
  coreplayer::vcodec::VideoCodecHandle* colour_ = nullptr;
  coreplayer::vcodec::VideoCodecHandle* alpha_ = nullptr;
  int32_t cropX_ = 0;
  int32_t cropY_ = 0;
  int32_t outputWidth_ = 0;
  int32_t outputHeight_ = 0;
  bool hasAlpha_ = false;
};

}  // namespace VexilVideo
