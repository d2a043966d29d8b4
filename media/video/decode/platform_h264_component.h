// PlatformH264Component: the platform H.264 component, a MediaComponent over the host's H.264 decoder that
// takes FLV AVC packets (type 0 configures, type 1 carries NAL units with the 24-bit composition time, type 2
// drains the decoder) and hands its pictures out in presentation order as YuvImages from the format's
// picture allocator. A packet the decoder refuses is refused with video error 3, reported to the format's
// listener, so the engine can fall back to another decoder. While four pictures wait for the engine, a packet
// is not taken yet.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "media/video/decode/media_component.h"

namespace host::av {
class H264Decoder;
}

namespace VexilVideo {

class PlatformH264Component final : public CountedMediaComponent {
 public:
  // The decoder itself is made by `open`.
  PlatformH264Component();
  PlatformH264Component(const PlatformH264Component&) = delete;
  PlatformH264Component& operator=(const PlatformH264Component&) = delete;

  int32_t getCapabilities(ComponentProvider* provider, MediaCapabilities* record) override;
  // Only AVC decoded here (delivery mode 2, no audio).
  int32_t open(const MediaStreamFormat& format, MediaOutputInfo* output) override;
  int32_t submitPacket(MediaSample* sample, int32_t flag) override;
  // Drains the decoder; the end of the video stream is reported once the last picture was taken.
  void endOfInput() override;
  int32_t setDecodeOption(int32_t value) override { return 1; }
  void seek(int32_t milliseconds) override;
  int32_t getFrame(int32_t time, DecodedFrame* record, bool force) override;
  void releaseFrame(DecodedFrame* record) override;
  int32_t getDescription(coreplayer::VexilString* out) override;

  size_t heldPictures() const { return held_.size(); }

 private:
  ~PlatformH264Component() override;
  // 0: taken; else the refusal's error code.
  int32_t decodePacket(const MediaSample& sample);
  void collectPictures();
  void refuse();
  void dropHeld();
  void reportEndWhenDrained();

  std::unique_ptr<host::av::H264Decoder> decoder_;
  MediaStreamFormat format_;
  std::deque<DecodedFrame> held_;
  int64_t minimumTime_ = 0;
  bool endPending_ = false;
};

}  // namespace VexilVideo
