// The VP6 decoder (FLV video codecs 4 and 5) behind a codec handle: create, peek a frame's coded size, decode
// a frame, publish the picture as planes (optionally converted into an RGB surface or handed to a sink), and
// pair a second decoder as the source of an alpha plane. The FLV packet unpacking (crop, alpha offset) is
// the callers'. Integer statuses, 0 success; nothing throws.
#pragma once

#include <cstdint>

#include "media/codecs/video_codec_handle.h"

namespace coreplayer::vcodec {

enum Vp6Status : int32_t {
  kVp6Ok = 0,
  kVp6InvalidHeader = 5,     // a peek of an unusable header
  kVp6ConversionFailed = 6,  // the RGB surface refused the picture (the planes are published)
  kVp6DecodeFailed = 7,      // an unusable frame, no picture, or a picture smaller than asked
  kVp6SizeMismatch = 12,     // the alpha handle's picture is of another size
};

// Receives the fetched picture: rows firstRow .. firstRow + rows - 1 of the planes (the alpha pointer is the
// handle's current one).
using Vp6FrameSinkCallback = void (*)(void* sink, int32_t firstRow, int32_t rows, const YuvPlanes& planes,
                                      int32_t lumaStride, int32_t chromaStride);

// Null when any allocation fails.
VideoCodecHandle* vp6DecoderCreate();
int32_t vp6DecoderDestroy(VideoCodecHandle* handle);
// The coded size of the frame's header (resizing the decoder for a key frame of a new size); 5 when invalid.
int32_t vp6DecoderPeekHeader(VideoCodecHandle* handle, const uint8_t* bytes, uint32_t length, int32_t* width,
                             int32_t* height);
int32_t vp6DecoderDecodeFrame(VideoCodecHandle* handle, const uint8_t* bytes, uint32_t length);
// Publishes the last decoded picture at width x height (a smaller size than the coded one crops).
int32_t vp6DecoderGetFrame(VideoCodecHandle* handle, const RgbSurface* surface, int32_t width, int32_t height,
                           void* sink = nullptr, Vp6FrameSinkCallback callback = nullptr);
int32_t vp6DecoderGetPlanes(VideoCodecHandle* handle, YuvPlanes* planes, int32_t* lumaStride,
                            int32_t* chromaStride, int32_t* alphaStride);
// Null detaches. The alpha handle becomes an alpha-only decoder for good.
int32_t vp6DecoderAttachAlpha(VideoCodecHandle* handle, VideoCodecHandle* alpha);
// Recorded only: delivered pictures are never post-processed.
int32_t vp6DecoderSetPostProcessing(VideoCodecHandle* handle, int32_t mode, bool threaded);

}  // namespace coreplayer::vcodec
