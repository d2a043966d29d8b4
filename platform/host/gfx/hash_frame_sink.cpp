// Hash lines: SHA-256 over the frame's rows as tight RGBA, one lowercase hex line per frame, flushed at once
// so that a run ended by a signal keeps every line it wrote.
#include "platform/host/gfx/hash_frame_sink.h"

#include <vector>

#include "platform/host/digest.h"
#include "platform/host/log.h"

namespace host::gfx {

HashFrameSink::HashFrameSink(const std::string& path, bool append) : path_(path) {
  file_ = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (!file_) logf(1, "frame hash file %s: cannot open\n", path.c_str());
}

HashFrameSink::~HashFrameSink() {
  if (file_) std::fclose(file_);
}

std::string HashFrameSink::frameHash(const Frame& frame) {
  if (!frame.valid()) return {};
  std::vector<uint8_t> rgba;
  frameToRgba(frame, &rgba);
  return hexDigest(sha256(rgba.data(), rgba.size()));
}

bool HashFrameSink::deliver(const Frame& frame, uint64_t) {
  if (!file_) return false;
  const std::string line = frameHash(frame) + "\n";
  return std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0;
}

}  // namespace host::gfx
