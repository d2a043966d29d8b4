// The frame store of the platform's libavcodec decoders: a picture above the display limit
// (kMaxPictureSide, h264_decoder.h) is refused before its planes are allocated. Inside platform/host/av/
// only.
#pragma once

struct AVCodecContext;
struct AVFrame;

namespace host::av {

int boundedGetBuffer(AVCodecContext* context, AVFrame* frame, int flags);

}  // namespace host::av
