#include "media/video/decode/video_decoder_factories.h"

#include <cstring>
#include <string_view>

#include "media/video/decode/software_video_decoder.h"

namespace VexilVideo {

namespace {

template <typename Decoder>
MediaComponent* makeSoftwareDecoder(MediaOwner* owner, const MediaStreamFormat&) {
  return new Decoder(owner);
}

MediaComponent* makePlatformAvc(MediaOwner*, const MediaStreamFormat& format) {
  if (format.noPlatformH264 || !format.provider) return nullptr;
  return format.provider->createComponent(kVideoAvc, kNoCodec);
}

constexpr VideoDecoderFactory kRows[] = {
    {kVideoAvc, makePlatformAvc},
    {kVideoVp6, makeSoftwareDecoder<Vp6VideoDecoder>},
    {kVideoVp6Alpha, makeSoftwareDecoder<Vp6VideoDecoder>},
    {kVideoSpark, makeSoftwareDecoder<SorensonVideoDecoder>},
    {kVideoScreen, makeSoftwareDecoder<ScreenVideoDecoder>},
    {kVideoScreen2, makeSoftwareDecoder<ScreenVideoDecoder>},
};

bool namesBroadcom(const MediaOutputInfo& info) {
  const std::string_view name(info.name, strnlen(info.name, sizeof info.name));
  return name.find("Broadcom") != std::string_view::npos;
}

}  // namespace

std::span<const VideoDecoderFactory> videoDecoderFactories() {
  return kRows;
}

OpenedDecoder openVideoDecoder(std::span<const VideoDecoderFactory> rows, size_t start, MediaOwner* owner,
                               const MediaStreamFormat& format, MediaOutputInfo* info) {
  for (size_t i = start; i < rows.size(); ++i) {
    if (rows[i].codecId != format.videoCodec) continue;
    MediaComponent* decoder = rows[i].create(owner, format);
    if (!decoder) continue;
    int32_t videoIds[16] = {}, audioIds[16] = {};
    MediaCapabilities scratch;
    scratch.video = {videoIds, 16, 0};
    scratch.audio = {audioIds, 16, 0};
    decoder->getCapabilities(nullptr, &scratch);
    MediaOutputInfo opened;
    opened.stateB = 1;
    if (decoder->open(format, &opened) &&
        !((format.flags & MediaStreamFormat::kFlagNoBroadcom) && namesBroadcom(opened))) {
      if (info) *info = opened;
      return {decoder, int32_t(i)};
    }
    decoder->release();
  }
  return {};
}

}  // namespace VexilVideo
