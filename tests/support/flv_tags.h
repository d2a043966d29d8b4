// The tags of an FLV file: type (8 audio, 9 video, 18 script data), timestamp and body. A truncated tag ends
// the list. And the bytes of a tag and of a file written from tags, and the video packet times ffprobe
// (Debian's ffmpeg) finds in a file. Header-only; shared by the codec, sound and stream tests that read or
// write FLV bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// The time stamp of the file's first video keyframe later than `ms`, 0 when there is none.
inline uint32_t keyframeTimeAfter(const std::vector<uint8_t>& file, uint32_t ms) {
  for (const FlvTag& tag : flvTags(file))
    if (tag.type == 9 && !tag.body.empty() && tag.body[0] >> 4 == 1 && tag.timestamp > ms)
      return tag.timestamp;
  return 0;
}

// A tag's 11 header bytes, its body and the previous-tag size after it (stream id 0).
inline std::vector<uint8_t> flvTagBytes(uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body) {
  const uint32_t n = uint32_t(body.size());
  std::vector<uint8_t> t = {type,
                            uint8_t(n >> 16),
                            uint8_t(n >> 8),
                            uint8_t(n),
                            uint8_t(timestamp >> 16),
                            uint8_t(timestamp >> 8),
                            uint8_t(timestamp),
                            uint8_t(timestamp >> 24),
                            0,
                            0,
                            0};
  t.insert(t.end(), body.begin(), body.end());
  const uint32_t size = n + 11;
  t.insert(t.end(), {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
  return t;
}

// A file of the tags: the header (the flags, DataOffset counting `extraHeader` bytes more than the 9) and
// the first previous-tag size, then each tag.
inline std::vector<uint8_t> flvFileBytes(const std::vector<FlvTag>& tags, uint8_t flags = 5,
                                         uint32_t extraHeader = 0) {
  const uint32_t offset = 9 + extraHeader;
  std::vector<uint8_t> f = {'F',
                            'L',
                            'V',
                            1,
                            flags,
                            uint8_t(offset >> 24),
                            uint8_t(offset >> 16),
                            uint8_t(offset >> 8),
                            uint8_t(offset)};
  f.insert(f.end(), extraHeader + 4, 0);
  for (const FlvTag& t : tags) {
    const std::vector<uint8_t> bytes = flvTagBytes(t.type, t.timestamp, t.body);
    f.insert(f.end(), bytes.begin(), bytes.end());
  }
  return f;
}

// The timestamps in ms of the video packets ffprobe reads from the file, in its order (none when it cannot).
inline std::vector<uint32_t> probedVideoTimes(const std::string& path) {
  std::vector<uint32_t> times;
  FILE* probe = popen(
      ("ffprobe -v error -select_streams v -show_entries packet=dts_time -of csv=p=0 '" + path + "'").c_str(),
      "r");
  if (!probe) return times;
  char line[64];
  while (std::fgets(line, sizeof line, probe)) times.push_back(uint32_t(std::atof(line) * 1000 + 0.5));
  pclose(probe);
  return times;
}

}  // namespace testflv
