// MP3 tag bytes from arbitrary input: the ID3v2 header, every frame (flags, unsynchronisation, compressed
// frames inflated within their bounds, the text encodings) and the ID3v1 fields of the last 128 bytes must
// end on every input, and what they give must hold together (a tag no longer than the data, frames within
// the tag, a bounded text per frame).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/core/util/id3v2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const auto length = static_cast<int64_t>(size);
  coreplayer::Id3v2Reader reader;
  const int64_t tag = reader.open(data, length);
  if (tag > length) std::abort();
  if (tag > 0) {
    std::string id;
    std::string text;
    int64_t frames = 0;
    while (reader.nextFrame(&id, &text)) {
      if (id.size() != 4 || ++frames > tag / 10) std::abort();
      // A frame's text comes from at most its bytes (6 UTF-8 bytes a unit) or a 1 MiB inflation.
      if (text.size() > (size_t{1} << 20) * 3) std::abort();
    }
    if (reader.nextFrame(&id, &text)) std::abort();  // the end stays the end
  }
  if (coreplayer::endsWithId3v1(data, length)) {
    const coreplayer::Id3v1Fields v1 = coreplayer::readId3v1(data + size - 128);
    if (v1.songName.size() > 30 || v1.comment.size() > 30 || v1.year.size() > 4) std::abort();
    if (v1.track.empty() != (data[size - 3] != 0)) std::abort();
  }
  return 0;
}
