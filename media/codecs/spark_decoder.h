// The Spark video decoder (FLV video codec 2): one coded picture (a video tag's payload after its header
// byte) into a 4:2:0 picture that stays in the decoder and is published through the handle's planes.
// Driven through the codec handle of video_codec_handle.h; integer statuses throughout.
#pragma once

#include <cstdint>

#include "media/codecs/video_codec_handle.h"

namespace coreplayer::vcodec {

// A decoder for pictures of exactly width x height; null when the handle itself cannot be had (a handle
// whose context could not be made answers 49).
VideoCodecHandle* sparkDecoderCreate(int32_t width, int32_t height);
void sparkDecoderDestroy(VideoCodecHandle* handle);
// One picture; with a surface it is then converted into it (whose status is not answered). Requires the
// inverse-quantisation table (sparkDequantTableAcquire, spark_reconstruction.h).
int32_t sparkDecodeFrame(VideoCodecHandle* handle, const uint8_t* data, uint32_t length,
                         const RgbSurface* surface);
// The picture type and exact size of a packet's header; each output may be null.
int32_t sparkPeekHeaderSize(VideoCodecHandle* handle, const uint8_t* data, uint32_t length,
                            int32_t* pictureType, int32_t* width, int32_t* height);

// An option record: tag 8 sets the deblocking mode (0 follow the picture, 1 never, 2 always).
struct SparkOption {
  int32_t tag;
  int32_t value;
};
constexpr int32_t kSparkOptionDeblocking = 8;
int32_t sparkSetOption(VideoCodecHandle* handle, const SparkOption& option);

// Drops one reference on the shared code tables and answers the count left (the tables themselves stay).
int32_t sparkTrimTables();

// The largest picture area a packet may ask for.
constexpr int64_t kSparkMaxArea = int64_t{1} << 24;

}  // namespace coreplayer::vcodec
