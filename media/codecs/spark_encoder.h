// The Spark video encoder: camera pictures (24-bit or 32-bit RGB) into Spark pictures of version 1 for
// outgoing streams. Per macroblock it chooses skipping, one-vector or four-vector inter coding or intra
// coding, refreshes every macroblock with intra coding at least once in 132 pictures, keeps its own
// reconstructed pictures with the decoder's arithmetic (so both stay equal) and steers the quantiser to meet
// a target size per picture. Driven through the codec handle; integer statuses throughout.
#pragma once

#include <cstdint>

#include "media/codecs/video_codec_handle.h"

namespace coreplayer::vcodec {

// The parameter record (tag 48). Flags are 32-bit words.
constexpr int32_t kSparkEncoderParamsTag = 48;
struct SparkEncoderParams {
  int32_t tag = kSparkEncoderParamsTag;
  int32_t disposableInterval = 0;  // disposable P pictures between reference P pictures
  int32_t frameDropping = 0;
  int32_t quality = 0;  // 0..100
  int32_t motionSearchOff = 0;
  int32_t deblocking = 0;  // the flag written into the headers
  int32_t separateIntraQuantiser = 0;
};

// A handle whose context could not be made answers 49 from every operation.
VideoCodecHandle* sparkEncoderCreate(int32_t width, int32_t height);
void sparkEncoderDestroy(VideoCodecHandle* handle);
int32_t sparkEncoderSetParams(VideoCodecHandle* handle, const SparkEncoderParams& params);
int32_t sparkEncoderGetParams(VideoCodecHandle* handle, SparkEncoderParams* params);

// One picture. `size` is the buffer's capacity on entry and the bytes written on return (0 for a dropped
// picture); `activity` (may be null) a motion score 0..100; `pictureType` (may be null) 0 I, 1 P, 2
// disposable P. The reconstructed picture is published through the handle's planes.
int32_t sparkEncodeFrame(VideoCodecHandle* handle, const RgbSurface& source, bool keyFrame,
                         int32_t targetBytes, int32_t quality, uint8_t* output, int32_t* size,
                         int32_t* activity, float frameRate, int32_t* pictureType);

// The process-wide quantisation table's reference (built on first acquire; the table then stays).
void sparkQuantTableAcquire();
void sparkQuantTableRelease();

// The C library's generator seeded with 0, reproduced so that streams are bit-exact without touching the
// process's own generator.
class SparkRandom {
 public:
  void seed(uint32_t seed);
  int32_t next();

 private:
  uint32_t state_[31] = {};
  int32_t front_ = 3, rear_ = 0;
};

}  // namespace coreplayer::vcodec
