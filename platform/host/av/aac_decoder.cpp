#include "platform/host/av/aac_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace host::av {

namespace {

constexpr int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                            22050, 16000, 12000, 11025, 8000,  7350};

int16_t toS16(float v) {
  const float scaled = std::nearbyint(v * 32768.0f);
  return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

AvStatus parseAacConfig(const uint8_t* data, size_t size, AacConfig* out) {
  if (data == nullptr || size < 2) return AvStatus::BadConfig;
  uint64_t bits = 0;
  const size_t n = std::min<size_t>(size, 8);
  for (size_t i = 0; i < 8; ++i) bits = bits << 8 | (i < n ? data[i] : 0);
  const size_t available = n * 8;
  size_t used = 0;
  auto take = [&](int count) {
    const uint64_t v = bits << used >> (64 - count);
    used += static_cast<size_t>(count);
    return static_cast<int>(v);
  };
  AacConfig config;
  config.objectType = take(5);
  if (config.objectType == 31) config.objectType = 32 + take(6);
  if (config.objectType == 0) return AvStatus::BadConfig;
  const int rateIndex = take(4);
  if (rateIndex == 15) {
    config.sampleRate = take(24);
  } else if (rateIndex < 13) {
    config.sampleRate = kRates[rateIndex];
  } else {
    return AvStatus::BadConfig;
  }
  config.channels = take(4);
  if (used > available || config.sampleRate == 0 || config.channels > 7) return AvStatus::BadConfig;
  if (config.channels == 7) config.channels = 8;
  if (out != nullptr) *out = config;
  return AvStatus::Ok;
}

struct AacDecoder::State {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int rate = 0;
  int channels = 0;
  ~State() {
    avcodec_free_context(&context);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
};

AacDecoder::AacDecoder() : state_(std::make_unique<State>()) {}
AacDecoder::~AacDecoder() = default;
int AacDecoder::sampleRate() const {
  return state_->rate;
}
int AacDecoder::channels() const {
  return state_->channels;
}

AvStatus AacDecoder::configure(const uint8_t* config, size_t size) {
  AacConfig parsed;
  if (parseAacConfig(config, size, &parsed) != AvStatus::Ok || size > 1024) return AvStatus::BadConfig;
  State& s = *state_;
  avcodec_free_context(&s.context);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return AvStatus::DecodeFailed;
  if (s.packet == nullptr) s.packet = av_packet_alloc();
  if (s.frame == nullptr) s.frame = av_frame_alloc();
  s.context = avcodec_alloc_context3(codec);
  if (s.context == nullptr || s.packet == nullptr || s.frame == nullptr) return AvStatus::DecodeFailed;
  s.context->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (s.context->extradata == nullptr) return AvStatus::DecodeFailed;
  std::memcpy(s.context->extradata, config, size);
  s.context->extradata_size = static_cast<int>(size);
  s.context->thread_count = 1;
  if (avcodec_open2(s.context, codec, nullptr) < 0) {
    avcodec_free_context(&s.context);
    return AvStatus::BadConfig;
  }
  s.rate = parsed.sampleRate;
  s.channels = parsed.channels;
  return AvStatus::Ok;
}

AvStatus AacDecoder::decode(const uint8_t* data, size_t size, std::vector<int16_t>* pcm) {
  State& s = *state_;
  if (s.context == nullptr) return AvStatus::NotConfigured;
  if (size == 0 || data == nullptr || pcm == nullptr) return AvStatus::BadPacket;
  if (size > 65536) return AvStatus::BadPacket;  // far above any raw AAC frame
  av_packet_unref(s.packet);
  if (av_new_packet(s.packet, static_cast<int>(size)) < 0) return AvStatus::DecodeFailed;
  std::memcpy(s.packet->data, data, size);
  const int sent = avcodec_send_packet(s.context, s.packet);
  av_packet_unref(s.packet);
  if (sent < 0) return AvStatus::DecodeFailed;
  for (;;) {
    const int r = avcodec_receive_frame(s.context, s.frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return AvStatus::Ok;
    if (r < 0) return AvStatus::DecodeFailed;
    const int channels = s.frame->ch_layout.nb_channels;
    const int samples = s.frame->nb_samples;
    if (s.frame->format != AV_SAMPLE_FMT_FLTP || channels <= 0) {
      av_frame_unref(s.frame);
      return AvStatus::Unsupported;
    }
    s.channels = channels;
    s.rate = s.frame->sample_rate;
    const size_t start = pcm->size();
    pcm->resize(start + static_cast<size_t>(samples) * static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
      const float* plane = reinterpret_cast<const float*>(s.frame->extended_data[c]);
      for (int i = 0; i < samples; ++i)
        (*pcm)[start + static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
            toS16(plane[i]);
    }
    av_frame_unref(s.frame);
  }
}

}  // namespace host::av
