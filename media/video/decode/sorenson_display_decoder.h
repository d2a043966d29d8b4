// SorensonDisplayDecoder: the display-video decoder of codec 2 (Spark) over the Spark decoder; its handle is
// remade whenever the stream's picture size changes.
#pragma once

#include "media/video/decode/video_display_decoder.h"
#include "vm/gc/page_heap.h"

namespace coreplayer {

class SorensonDisplayDecoder : public VideoDisplayDecoder, public QZgc::OOMListener {
 public:
  // Starts with a 320 x 240 handle.
  SorensonDisplayDecoder(SObject* node, VideoHost* player, int32_t flags);
  ~SorensonDisplayDecoder() override;

  int32_t codecIdFor(bool alpha) const override { return alpha ? -1 : 2; }
  int32_t decodeMessage(SObject* node, const RtmpMessage& message, bool oversize, bool decodeOnly) override;
  int32_t decodeFrame(SObject* node, const uint8_t* data, uint32_t length, int32_t a, int32_t b,
                      int32_t c) override;
  bool isKeyFrame(SObject* node, const uint8_t* data, uint32_t length) override;
  vcodec::VideoCodecHandle* codecHandle() const override { return handle_; }
  void presentToBitmap(SObject* node) override;
  int32_t describeCodec(VexilString* out) override;
  // The shared tables are immutable: nothing to free.
  void onMemoryStatus(QZgc::MemoryStatus, QZgc::MemoryStatus) override {}

 private:
  void createHandle(int32_t width, int32_t height);
  void destroyHandle();
  int32_t decode(SObject* node, const uint8_t* data, uint32_t length, bool oversize, bool decodeOnly);

  vcodec::VideoCodecHandle* handle_ = nullptr;
};

}  // namespace coreplayer
