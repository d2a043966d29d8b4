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
  if (!frame.valid() || !frame.pixels) return {};
  // Row by row, as frameToRgba lays them out, without a copy of the whole frame: a played run hashes every
  // frame it presents.
  const size_t tight = static_cast<size_t>(frame.width) * 4;
  Digest digest(DigestKind::Sha256);
  if (frame.order == PixelOrder::Rgba && frame.rowBytes == tight) {
    digest.update(frame.row(0), tight * static_cast<size_t>(frame.height));
  } else {
    std::vector<uint8_t> row(tight);
    for (int32_t y = 0; y < frame.height; y++) {
      rowToRgba(frame, y, row.data());
      digest.update(row.data(), tight);
    }
  }
  const std::vector<uint8_t> bytes = digest.finish();
  return hexDigest(bytes.data(), bytes.size());
}

bool HashFrameSink::deliver(const Frame& frame, uint64_t) {
  if (!file_) return false;
  const std::string line = frameHash(frame) + "\n";
  return std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0;
}

}  // namespace host::gfx
