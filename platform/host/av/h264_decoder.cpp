#include "platform/host/av/h264_decoder.h"

#include "platform/host/av/bounded_buffer.h"

#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace host::av {

namespace {

uint32_t readBigEndian(const uint8_t* p, int size) {
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v = v << 8 | p[i];
  return v;
}

// Skips `count` parameter sets (each a 16-bit length and its bytes) from `at`; false when one runs past
// `size`.
bool skipParameterSets(const uint8_t* data, size_t size, size_t* at, int count) {
  for (int i = 0; i < count; ++i) {
    if (size - *at < 2) return false;
    const size_t length = readBigEndian(data + *at, 2);
    *at += 2;
    if (length == 0 || size - *at < length) return false;
    *at += length;
  }
  return true;
}

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

}  // namespace

AvStatus parseAvcConfig(const uint8_t* data, size_t size, AvcConfig* out) {
  if (data == nullptr || size < 7 || data[0] != 1) return AvStatus::BadConfig;
  const int lengthSize = (data[4] & 3) + 1;
  if (lengthSize == 3) return AvStatus::BadConfig;
  const int spsCount = data[5] & 0x1F;
  size_t at = 6;
  if (!skipParameterSets(data, size, &at, spsCount)) return AvStatus::BadConfig;
  if (at >= size) return AvStatus::BadConfig;
  const int ppsCount = data[at++];
  if (!skipParameterSets(data, size, &at, ppsCount)) return AvStatus::BadConfig;
  if (out != nullptr) *out = AvcConfig{lengthSize, spsCount, ppsCount};
  return AvStatus::Ok;
}

AvStatus checkNalUnits(const uint8_t* data, size_t size, int lengthSize) {
  if (lengthSize != 1 && lengthSize != 2 && lengthSize != 4) return AvStatus::BadPacket;
  if (size != 0 && data == nullptr) return AvStatus::BadPacket;
  size_t at = 0;
  while (at < size) {
    if (size - at < static_cast<size_t>(lengthSize)) return AvStatus::BadPacket;
    const size_t length = readBigEndian(data + at, lengthSize);
    at += static_cast<size_t>(lengthSize);
    if (size - at < length) return AvStatus::BadPacket;
    at += length;
  }
  return AvStatus::Ok;
}

struct H264Decoder::State {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  int lengthSize = 0;
  std::deque<FramePtr> ready;  // in the order libavcodec gave them (presentation order)
  FramePtr shown;              // the picture the caller is reading

  ~State() {
    closeContext();
    av_packet_free(&packet);
  }

  void closeContext() { avcodec_free_context(&context); }

  // Moves every picture libavcodec has finished into `ready`.
  AvStatus collect() {
    for (;;) {
      FramePtr frame(av_frame_alloc());
      if (!frame) return AvStatus::DecodeFailed;
      const int r = avcodec_receive_frame(context, frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return AvStatus::Ok;
      if (r < 0) return AvStatus::DecodeFailed;
      if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)
        return AvStatus::Unsupported;
      ready.push_back(std::move(frame));
    }
  }

  // Sends the end of the stream, collects what it releases and readies the context for more input.
  AvStatus flush() {
    if (context == nullptr) return AvStatus::NotConfigured;
    const int r = avcodec_send_packet(context, nullptr);
    AvStatus status = r < 0 && r != AVERROR_EOF ? AvStatus::DecodeFailed : collect();
    avcodec_flush_buffers(context);
    return status;
  }
};

H264Decoder::H264Decoder() : state_(std::make_unique<State>()) {}
H264Decoder::~H264Decoder() = default;

bool H264Decoder::configured() const {
  return state_->context != nullptr;
}

AvStatus H264Decoder::configure(const uint8_t* record, size_t size) {
  AvcConfig config;
  if (parseAvcConfig(record, size, &config) != AvStatus::Ok) return AvStatus::BadConfig;
  State& s = *state_;
  if (s.context != nullptr) {
    s.flush();  // pictures held for reordering by the old configuration stay readable
    s.closeContext();
  }
  s.lengthSize = 0;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (codec == nullptr) return AvStatus::DecodeFailed;
  if (s.packet == nullptr) s.packet = av_packet_alloc();
  s.context = avcodec_alloc_context3(codec);
  if (s.context == nullptr || s.packet == nullptr) {
    s.closeContext();
    return AvStatus::DecodeFailed;
  }
  s.context->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (s.context->extradata == nullptr) {
    s.closeContext();
    return AvStatus::DecodeFailed;
  }
  std::memcpy(s.context->extradata, record, size);
  s.context->extradata_size = static_cast<int>(size);
  s.context->thread_count = 1;
  s.context->thread_type = 0;
  s.context->get_buffer2 = boundedGetBuffer;
  s.context->max_pixels = static_cast<int64_t>(kMaxPictureSide) * kMaxPictureSide;
  if (avcodec_open2(s.context, codec, nullptr) < 0) {
    s.closeContext();
    return AvStatus::BadConfig;
  }
  s.lengthSize = config.nalLengthSize;
  return AvStatus::Ok;
}

AvStatus H264Decoder::decode(const uint8_t* data, size_t size, int64_t decodeTime, int64_t presentationTime) {
  State& s = *state_;
  if (s.context == nullptr) return AvStatus::NotConfigured;
  if (checkNalUnits(data, size, s.lengthSize) != AvStatus::Ok) return AvStatus::BadPacket;
  if (size == 0) return AvStatus::Ok;
  if (size > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return AvStatus::BadPacket;
  av_packet_unref(s.packet);
  if (av_new_packet(s.packet, static_cast<int>(size)) < 0) return AvStatus::DecodeFailed;
  std::memcpy(s.packet->data, data, size);
  s.packet->dts = decodeTime;
  s.packet->pts = presentationTime;
  for (;;) {
    const int r = avcodec_send_packet(s.context, s.packet);
    if (r == AVERROR(EAGAIN)) {
      // The decoder's output is full: take its pictures and offer the packet again.
      if (const AvStatus c = s.collect(); c != AvStatus::Ok) return c;
      continue;
    }
    if (r < 0) {
      av_packet_unref(s.packet);
      return AvStatus::DecodeFailed;
    }
    break;
  }
  av_packet_unref(s.packet);
  return s.collect();
}

AvStatus H264Decoder::drain() {
  return state_->flush();
}

bool H264Decoder::nextPicture(Picture* out) {
  State& s = *state_;
  s.shown.reset();
  if (s.ready.empty() || out == nullptr) return false;
  s.shown = std::move(s.ready.front());
  s.ready.pop_front();
  const AVFrame* f = s.shown.get();
  for (int i = 0; i < 3; ++i) {
    out->planes[i] = f->data[i];
    out->strides[i] = f->linesize[i];
  }
  out->width = f->width;
  out->height = f->height;
  out->time = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
  return true;
}

int boundedGetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  if (frame->width > kMaxPictureSide || frame->height > kMaxPictureSide) return AVERROR(EINVAL);
  return avcodec_default_get_buffer2(context, frame, flags);
}

}  // namespace host::av
