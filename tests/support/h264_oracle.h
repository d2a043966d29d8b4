// The H.264 streams of the tests, cut from ffmpeg-written FLV files, and libavcodec driven directly over
// them as the oracle: pictures in presentation order with their times, cut to their area.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/flv_tags.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace testh264 {

using Bytes = std::vector<uint8_t>;

// One FLV AVC tag: frame type and codec byte, packet type, 24-bit composition offset, payload.
struct AvcPacket {
  int type = 0;
  int64_t decodeTime = 0;
  int64_t presentationTime = 0;
  Bytes payload;
};

struct Stream {
  Bytes record;
  std::vector<AvcPacket> packets;  // NAL packets in file order
};

inline Stream readStream(const Bytes& file) {
  Stream stream;
  for (const testflv::FlvTag& tag : testflv::flvTags(file)) {
    if (tag.type != 9 || tag.body.size() < 5 || (tag.body[0] & 0x0F) != 7) continue;
    int32_t offset = tag.body[2] << 16 | tag.body[3] << 8 | tag.body[4];
    if (offset & 0x800000) offset -= 0x1000000;
    Bytes payload(tag.body.begin() + 5, tag.body.end());
    if (tag.body[1] == 0) {
      stream.record = std::move(payload);
    } else if (tag.body[1] == 1) {
      stream.packets.push_back({1, tag.timestamp, tag.timestamp + offset, std::move(payload)});
    }
  }
  return stream;
}

struct Plane {
  int width, height;
  int64_t time;
  Bytes y, u, v;
  bool operator==(const Plane&) const = default;
};

inline Bytes copyPlane(const uint8_t* p, int stride, int w, int h) {
  Bytes out;
  for (int row = 0; row < h; ++row) out.insert(out.end(), p + row * stride, p + row * stride + w);
  return out;
}

inline Plane planeOf(const uint8_t* const planes[3], const int strides[3], int w, int h, int64_t time) {
  return {w,
          h,
          time,
          copyPlane(planes[0], strides[0], w, h),
          copyPlane(planes[1], strides[1], (w + 1) / 2, (h + 1) / 2),
          copyPlane(planes[2], strides[2], (w + 1) / 2, (h + 1) / 2)};
}

// libavcodec driven directly with the same record and packets.
inline std::vector<Plane> decodeOracle(const Stream& s) {
  std::vector<Plane> out;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->extradata = static_cast<uint8_t*>(av_mallocz(s.record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(c->extradata, s.record.data(), s.record.size());
  c->extradata_size = static_cast<int>(s.record.size());
  c->thread_count = 1;
  if (avcodec_open2(c, codec, nullptr) != 0) {
    avcodec_free_context(&c);
    return out;
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  auto receive = [&] {
    while (avcodec_receive_frame(c, f) == 0) {
      out.push_back(planeOf(f->data, f->linesize, f->width, f->height, f->pts));
      av_frame_unref(f);
    }
  };
  for (const AvcPacket& p : s.packets) {
    av_new_packet(pkt, static_cast<int>(p.payload.size()));
    std::memcpy(pkt->data, p.payload.data(), p.payload.size());
    pkt->dts = p.decodeTime;
    pkt->pts = p.presentationTime;
    avcodec_send_packet(c, pkt);
    av_packet_unref(pkt);
    receive();
  }
  avcodec_send_packet(c, nullptr);
  receive();
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&c);
  return out;
}

}  // namespace testh264
