// The tags of an FLV file: type (8 audio, 9 video, 18 script data), timestamp and body. A truncated tag ends
// the list. Header-only; shared by the codec, sound and stream tests that read FLV fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testflv {

struct FlvTag {
  uint8_t type = 0;
  uint32_t timestamp = 0;
  std::vector<uint8_t> body;
};

inline std::vector<FlvTag> flvTags(const std::vector<uint8_t>& file) {
  std::vector<FlvTag> tags;
  if (file.size() < 13 || file[0] != 'F' || file[1] != 'L' || file[2] != 'V') return tags;
  size_t at = (size_t{file[5]} << 24 | size_t{file[6]} << 16 | size_t{file[7]} << 8 | file[8]) + 4;
  while (at + 11 <= file.size()) {
    const size_t size = size_t{file[at + 1]} << 16 | size_t{file[at + 2]} << 8 | file[at + 3];
    const size_t body = at + 11;
    if (body + size > file.size()) break;
    FlvTag tag;
    tag.type = file[at];
    tag.timestamp = uint32_t{file[at + 7]} << 24 | uint32_t{file[at + 4]} << 16 |
                    uint32_t{file[at + 5]} << 8 | file[at + 6];
    tag.body.assign(file.begin() + static_cast<long>(body), file.begin() + static_cast<long>(body + size));
    tags.push_back(std::move(tag));
    at = body + size + 4;
  }
  return tags;
}

// The bodies of the video tags (each still starting with its frame-type and codec byte).
inline std::vector<std::vector<uint8_t>> flvVideoBodies(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> bodies;
  for (FlvTag& tag : flvTags(file))
    if (tag.type == 9 && !tag.body.empty()) bodies.push_back(std::move(tag.body));
  return bodies;
}

}  // namespace testflv
