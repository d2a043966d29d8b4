// libavcodec as the peer of the audio codec tests and benchmarks: 16-bit mono samples through one of its
// encoders and packets through one of its decoders, in one call each. Header-only; only tests and
// benchmarks include it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <cstring>
#include <vector>

namespace testaudio {

// An open codec context of `id`, mono at `rate`, 16-bit samples (or the codec's own sample format when it
// takes no 16-bit ones); null when the library has no such codec.
inline AVCodecContext* openPeer(AVCodecID id, bool encoder, int rate) {
  const AVCodec* codec = encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!context) return nullptr;
  context->sample_rate = rate;
  av_channel_layout_default(&context->ch_layout, 1);
  context->sample_fmt = AV_SAMPLE_FMT_S16;
  if (encoder && codec->sample_fmts) context->sample_fmt = codec->sample_fmts[0];
  if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
  return context;
}

// Encodes `samples` in frames of the codec's frame size (the whole input for codecs without one); the
// samples are given to a float encoder scaled to -1..1.
inline std::vector<std::vector<uint8_t>> peerEncode(AVCodecContext* c, const std::vector<int16_t>& samples) {
  std::vector<std::vector<uint8_t>> packets;
  const int frameSize = c->frame_size > 0 ? c->frame_size : int(samples.size());
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(c, packet) == 0) {
      packets.emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  };
  for (size_t at = 0; at + size_t(frameSize) <= samples.size(); at += size_t(frameSize)) {
    frame->nb_samples = frameSize;
    frame->format = c->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    frame->sample_rate = c->sample_rate;
    if (av_frame_get_buffer(frame, 0) < 0) break;
    for (int i = 0; i < frameSize; i++) {
      if (c->sample_fmt == AV_SAMPLE_FMT_FLT)
        reinterpret_cast<float*>(frame->data[0])[i] = float(samples[at + size_t(i)]) / 32768.0f;
      else
        reinterpret_cast<int16_t*>(frame->data[0])[i] = samples[at + size_t(i)];
    }
    if (avcodec_send_frame(c, frame) == 0) drain();
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  return packets;
}

// Decodes each packet, appending the output as 16-bit samples (float output rounded and clamped).
inline std::vector<int16_t> peerDecode(AVCodecContext* c, const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<int16_t> out;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  for (const std::vector<uint8_t>& p : packets) {
    if (av_new_packet(packet, int(p.size())) < 0) break;
    std::memcpy(packet->data, p.data(), p.size());
    if (avcodec_send_packet(c, packet) == 0) {
      while (avcodec_receive_frame(c, frame) == 0) {
        for (int i = 0; i < frame->nb_samples; i++) {
          if (frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP) {
            float v = reinterpret_cast<const float*>(frame->data[0])[i] * 32768.0f;
            v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
            out.push_back(int16_t(v < 0 ? v - 0.5f : v + 0.5f));
          } else {
            out.push_back(reinterpret_cast<const int16_t*>(frame->data[0])[i]);
          }
        }
      }
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  return out;
}

}  // namespace testaudio
