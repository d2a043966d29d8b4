// The media engine's table of video decoders: each row makes a decoder for one codec id; the engine tries
// the rows for its stream's codec in order and keeps the first decoder that opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "media/video/decode/media_component.h"

namespace VexilVideo {

struct VideoDecoderFactory {
  int32_t codecId;
  // Null when the row cannot make one for this format.
  MediaComponent* (*create)(MediaOwner* owner, const MediaStreamFormat& format);
};

// 0: AVC (7), the platform component from the format's provider, unless the format's no-platform-H.264 byte
// is set; 1 and 2: VP6 (4, 5); 3: Spark (2); 4 and 5: screen video (3, 6).
std::span<const VideoDecoderFactory> videoDecoderFactories();

struct OpenedDecoder {
  MediaComponent* decoder = nullptr;
  int32_t index = -1;
};

// The first row from `start` on that has the format's video codec and whose decoder opens into `info` (and,
// with the format's no-Broadcom flag, does not name itself so); every other decoder made is released. An
// opened decoder is asked for its capabilities first. Index -1 when none does.
OpenedDecoder openVideoDecoder(std::span<const VideoDecoderFactory> rows, size_t start, MediaOwner* owner,
                               const MediaStreamFormat& format, MediaOutputInfo* info);

}  // namespace VexilVideo
