#include "media/video/decode/video_decoder_factories.h"

#include "media/video/decode/software_video_decoder.h"

namespace VexilVideo {

namespace {

template <typename Decoder>
MediaComponent* make(MediaOwner* owner) {
  return new Decoder(owner);
}

constexpr VideoDecoderFactory kRows[] = {
    {[](int32_t codec) { return codec == 4 || codec == 5; }, make<Vp6VideoDecoder>},
    {[](int32_t codec) { return codec == 2; }, make<SorensonVideoDecoder>},
    {[](int32_t codec) { return codec == 3 || codec == 6; }, make<ScreenVideoDecoder>},
};

}  // namespace

std::span<const VideoDecoderFactory> videoDecoderFactories() {
  return kRows;
}

MediaComponent* openVideoDecoder(std::span<const VideoDecoderFactory> rows, MediaOwner* owner,
                                 const InputFormat& input, OutputFormat* output) {
  for (const VideoDecoderFactory& row : rows) {
    if (!row.handles(input.codecId)) continue;
    MediaComponent* decoder = row.create(owner);
    if (!decoder) continue;
    if (decoder->open(input, output)) return decoder;
    decoder->release();
  }
  return nullptr;
}

}  // namespace VexilVideo
