#include "platform/ios/runtime/root_swf_version.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/ios/app/app_file_loader.h"
#include "player/movie/stream/movie_decompressor.h"
#include "player/movie/swf/swf_bit_parser.h"

namespace ios {

std::optional<int> swfHeaderVersion(const uint8_t* bytes, size_t length) {
  if (length < 4) return std::nullopt;
  if ((bytes[0] != 'F' && bytes[0] != 'C' && bytes[0] != 'Z') || bytes[1] != 'W' || bytes[2] != 'S')
    return std::nullopt;
  if (bytes[3] == 0) return std::nullopt;
  return bytes[3];
}

std::optional<SwfStageSize> swfStageSize(const uint8_t* bytes, size_t length) {
  using coreplayer::MovieDecompressor;
  if (!swfHeaderVersion(bytes, length) || length < 8) return std::nullopt;
  // The rectangle takes at most 17 bytes (5 bits of size, four fields of up to 31 bits).
  constexpr int64_t kRectBytes = 17;
  uint8_t body[kRectBytes] = {};
  int64_t produced = 0;
  if (bytes[0] == 'F') {
    produced = std::min<int64_t>(kRectBytes, int64_t(length) - 8);
    std::copy(bytes + 8, bytes + 8 + produced, body);
  } else {
    const bool lzma = bytes[0] == 'Z';
    const size_t start = lzma ? 17 : 8;
    if (length <= start) return std::nullopt;
    std::unique_ptr<MovieDecompressor, void (*)(MovieDecompressor*)> d(
        MovieDecompressor::create(lzma ? MovieDecompressor::kLzma : MovieDecompressor::kZlib),
        MovieDecompressor::destroy);
    if (!d) return std::nullopt;
    int64_t consumed = 0;
    const int64_t input = int64_t(length - start);
    int ok;
    if (lzma) {
      std::copy(bytes + 8, bytes + 17, d->lzmaPrefix);
      d->lzmaPrefixCount = 9;
      ok = lzmaDecodeMovieChunk(d.get(), bytes + start, input, body, 0, kRectBytes, false, &produced,
                                &consumed);
    } else {
      ok = inflateMovieChunk(d.get(), bytes + start, input, body, kRectBytes, &produced, &consumed);
    }
    if (!ok) return std::nullopt;
  }
  if (produced == 0) return std::nullopt;
  coreplayer::SwfBitParser parser;
  parser.attach(body, 0, int32_t(produced));
  coreplayer::SRECT rect;
  parser.readRect(&rect);
  if (parser.error || rect.isEmpty()) return std::nullopt;
  return SwfStageSize{int((int64_t(rect.xmax) - rect.xmin + 10) / 20),
                      int((int64_t(rect.ymax) - rect.ymin + 10) / 20)};
}

std::optional<SwfStageSize> readSwfStageSize(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return std::nullopt;
  // Enough of a compressed body for the rectangle's bytes, whatever the encoder spent on its start.
  std::vector<uint8_t> head(64 * 1024);
  head.resize(std::fread(head.data(), 1, head.size(), f.get()));
  return swfStageSize(head.data(), head.size());
}

std::optional<int> readRootSwfVersion(const std::string& bundleRoot, const std::string& url) {
  if (url.compare(0, 4, "app:") != 0) return std::nullopt;
  std::string file;
  if (!appFileOfUrl(bundleRoot, url, &file)) return std::nullopt;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!f) return std::nullopt;
  uint8_t header[4];
  const size_t n = std::fread(header, 1, sizeof header, f.get());
  return swfHeaderVersion(header, n);
}

int movieApiLevel(int v) {
  if (v <= 9) return 1;
  if (v <= 43) return 2 * v - 11;
  return 77;
}

bool checkRootSwfVersion(std::optional<int> version, int maxSWFMajorVersion, int descriptorApiVersion,
                         int* apiVersion) {
  const int v = version.value_or(maxSWFMajorVersion);
  if (v != kAnySwfVersion && v > maxSWFMajorVersion) return false;
  const int api = std::min(movieApiLevel(v), descriptorApiVersion);
  if (api < *apiVersion) *apiVersion = api;
  return true;
}

}  // namespace ios
