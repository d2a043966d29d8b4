// Fuzzes the ISO media box parser as a download feeds it: the input's bytes arrive in pieces whose sizes come
// from the input's first bytes, and after each piece the movie is parsed again from the start and the XMP
// scanner looks again, with the file's length announced or not. The samples of a parsed movie go through the
// description, text and image message builders. Every call must end in an answer (never a crash, a hang or
// unbounded memory: run with -malloc_limit_mb=64); a model that is complete must be consistent with its
// counts.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/byte_input.h"
#include "media/video/file/byte_source.h"
#include "media/video/file/iso_box_parser.h"
#include "media/video/file/media_data_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  tarro::fuzzing::ByteInput head(data, 2);
  const uint8_t mode = head.byte();
  uint32_t seed = head.byte() | 1u;
  data += 2;
  size -= 2;
  const int64_t total = (mode & 1) ? static_cast<int64_t>(size) : -1;

  coreplayer::MemoryChunkSource source;
  coreplayer::IsoBoxParser parser;
  coreplayer::XmpScanner xmp;
  std::atomic<bool> abort{false};
  size_t fed = 0;
  // At most 24 parses per input, so a large input cannot make the run quadratic.
  const size_t step = std::max<size_t>(1, size / 24);
  while (fed < size) {
    seed = seed * 1103515245u + 12345u;
    const size_t piece = std::min(size - fed, 1 + (seed >> 16) % (2 * step));
    int64_t at = 0;
    source.seek(0, coreplayer::MediaByteSource::kFromEnd, &at);
    source.write(data + fed, static_cast<int64_t>(piece));
    fed += piece;
    if (!xmp.finished()) {
      xmp.scan(source, abort, total);
      coreplayer::buildXmpDataMessage(xmp, (mode & 2) != 0);
    }
    if (parser.parse(source, abort, total)) {
      if (parser.trackCount() > coreplayer::IsoBoxParser::kMaxTracks ||
          parser.messageCount() >= coreplayer::IsoBoxParser::kMaxMessages)
        __builtin_trap();
      coreplayer::MediaDataWriter description(parser, (mode & 2) != 0);
      if (!coreplayer::buildMetaDataMessage(description)) __builtin_trap();
      // The walk ends on its own: every call takes a sample, gives a chunk's configuration or ends a track.
      // The first samples also go through the message builders, over at most 64 KiB of their bytes.
      coreplayer::SampleInfo info;
      std::vector<uint8_t> bytes;
      for (int built = 0; parser.nextSample(&info);) {
        if (built >= 256) continue;
        ++built;
        bytes.resize(std::min<uint32_t>(info.size, 65536));
        uint32_t got = 0;
        source.seek(info.offset, coreplayer::MediaByteSource::kFromStart, &at);
        source.read(bytes.data(), static_cast<int64_t>(bytes.size()), &got);
        coreplayer::MediaDataWriter writer(parser, (mode & 2) != 0);
        coreplayer::buildTextDataMessage(writer, info.track, bytes.data(), got);
        coreplayer::buildImageDataMessage(writer, info.track, bytes.data(), got);
      }
      break;
    }
    if (parser.structureBroken()) break;
  }
  return 0;
}
