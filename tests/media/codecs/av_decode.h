// libavcodec as the peer decoder of the video codec tests: packets in, pictures out (4:2:0 planes without
// padding, with alpha when the decoder gives one, or packed 24-bit rows), plus the comparison measures.
// Header-only; only tests include it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testvideo {

struct PeerPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> y, u, v;  // 4:2:0 pictures
  std::vector<uint8_t> a;        // the alpha plane of 4:2:0 pictures with alpha
  std::vector<uint8_t> packed;   // 24-bit pictures, blue first, top row first
};

struct PeerResult {
  std::vector<PeerPicture> pictures;
  int errors = 0;  // packets the decoder refused
};

// Decodes every packet with the decoder of `id`, one picture per packet as it comes.
// The library's codec whose description ends with `suffix` (" Screen Video v1" and " v2": the two
// screen-video codecs); AV_CODEC_ID_NONE when it has none.
inline AVCodecID codecDescribedAs(const char* suffix) {
  const size_t n = std::strlen(suffix);
  for (const AVCodecDescriptor* d = avcodec_descriptor_next(nullptr); d; d = avcodec_descriptor_next(d)) {
    const size_t m = d->long_name ? std::strlen(d->long_name) : 0;
    if (m >= n && std::strcmp(d->long_name + m - n, suffix) == 0) return d->id;
  }
  return AV_CODEC_ID_NONE;
}

// `keys` marks the key frames (some decoders refuse an inter frame before a packet flagged as key).
inline PeerResult peerDecode(AVCodecID id, const std::vector<std::vector<uint8_t>>& packets,
                             const std::vector<bool>& keys = {}) {
  PeerResult result;
  const AVCodec* codec = avcodec_find_decoder(id);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!context) return result;
  context->thread_count = 1;
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return result;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      PeerPicture p;
      p.width = frame->width, p.height = frame->height;
      if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVA420P) {
        const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
        for (int r = 0; r < p.height; r++)
          p.y.insert(p.y.end(), frame->data[0] + r * frame->linesize[0],
                     frame->data[0] + r * frame->linesize[0] + p.width);
        for (int r = 0; r < ch; r++) {
          p.u.insert(p.u.end(), frame->data[1] + r * frame->linesize[1],
                     frame->data[1] + r * frame->linesize[1] + cw);
          p.v.insert(p.v.end(), frame->data[2] + r * frame->linesize[2],
                     frame->data[2] + r * frame->linesize[2] + cw);
        }
        if (frame->format == AV_PIX_FMT_YUVA420P)
          for (int r = 0; r < p.height; r++)
            p.a.insert(p.a.end(), frame->data[3] + r * frame->linesize[3],
                       frame->data[3] + r * frame->linesize[3] + p.width);
      } else {
        for (int r = 0; r < p.height; r++)
          p.packed.insert(p.packed.end(), frame->data[0] + r * frame->linesize[0],
                          frame->data[0] + r * frame->linesize[0] + 3 * p.width);
      }
      result.pictures.push_back(std::move(p));
    }
  };
  for (const auto& bytes : packets) {
    av_new_packet(packet, int(bytes.size()));
    std::memcpy(packet->data, bytes.data(), bytes.size());
    const size_t index = size_t(&bytes - packets.data());
    if (index < keys.size() && keys[index]) packet->flags |= AV_PKT_FLAG_KEY;
    if (avcodec_send_packet(context, packet) < 0) result.errors++;
    av_packet_unref(packet);
    drain();
  }
  avcodec_send_packet(context, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return result;
}

// PSNR in dB of b against a (equal sizes); infinite when they agree.
inline double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; i++) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace testvideo
