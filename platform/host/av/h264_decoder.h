// The platform's H.264 decoder over libavcodec, behind a face of our own: configured with an AVC decoder
// configuration record, fed length-prefixed NAL units with their decode and presentation times, and read
// back as 8-bit 4:2:0 pictures in presentation order. The record and the NAL length prefixes are checked
// here before anything reaches libavcodec. Every call answers a status; nothing throws or aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host::av {

enum class AvStatus {
  Ok,
  NotConfigured,  // NAL units before any configuration record
  BadConfig,      // a configuration record that does not hold together
  BadPacket,      // a NAL length prefix that runs past the packet
  Unsupported,    // a picture that is not 8-bit 4:2:0
  DecodeFailed,   // libavcodec refused the data (also a picture above the display limit)
};

// The widest and highest picture the decoder accepts; a larger one is refused before its frame store exists.
inline constexpr int kMaxPictureSide = 32766;

// What the checks of an AVC decoder configuration record found.
struct AvcConfig {
  int nalLengthSize = 0;  // 1, 2 or 4
  int spsCount = 0;
  int ppsCount = 0;
};

// Checks a configuration record (version 1; the length size; every SPS and PPS inside the payload).
AvStatus parseAvcConfig(const uint8_t* data, size_t size, AvcConfig* out);
// Checks that the NAL units of a packet, each behind a big-endian length of `lengthSize` bytes, fill it
// exactly.
AvStatus checkNalUnits(const uint8_t* data, size_t size, int lengthSize);

// One decoded picture; its planes stay valid until the next call of `nextPicture`, `configure` or `drain`,
// or the decoder's end.
struct Picture {
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};  // Y, Cb, Cr
  int strides[3] = {0, 0, 0};
  int width = 0;
  int height = 0;
  int64_t time = 0;  // presentation time of the packet the picture came from
};

class H264Decoder {
 public:
  H264Decoder();
  ~H264Decoder();
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  // Starts a decoder for the record. Pictures still held by an earlier configuration stay readable.
  AvStatus configure(const uint8_t* record, size_t size);
  // Decodes one packet of NAL units; the pictures it completes become readable through `nextPicture`.
  AvStatus decode(const uint8_t* data, size_t size, int64_t decodeTime, int64_t presentationTime);
  // Hands out the pictures the decoder still holds back for reordering; decoding can go on afterwards.
  AvStatus drain();
  // The oldest readable picture, in presentation order; false when there is none.
  bool nextPicture(Picture* out);
  bool configured() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host::av
