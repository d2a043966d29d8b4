// The media engine's table of video decoders: each row makes a decoder for the codecs it names; the engine
// tries the rows in order and keeps the first decoder that opens.
#pragma once

#include <cstdint>
#include <span>

#include "media/video/decode/media_component.h"

namespace VexilVideo {

struct VideoDecoderFactory {
  bool (*handles)(int32_t codecId);
  MediaComponent* (*create)(MediaOwner* owner);
};

// Codecs 4 and 5 (VP6), 2 (Spark), 3 and 6 (screen video).
std::span<const VideoDecoderFactory> videoDecoderFactories();

// The first decoder of `rows` that handles the input's codec and opens; null when none does.
MediaComponent* openVideoDecoder(std::span<const VideoDecoderFactory> rows, MediaOwner* owner,
                                 const InputFormat& input, OutputFormat* output);

}  // namespace VexilVideo
