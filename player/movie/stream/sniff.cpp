#include "player/movie/stream/sniff.h"

#include <cstring>

#include "media/codecs/image_signature.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

const char kMovieContentType[] = "application/x-drumlin-vexil";

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool containsNoCase(const std::string& text, const char* needle) {
  std::string folded(text);
  for (char& c : folded) c = lower(c);
  return folded.find(needle) != std::string::npos;
}

bool equalsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Kilobits per second by [MPEG-1][layer - 1][index], and for MPEG-2 and 2.5 by [layer - 1][index].
constexpr int16_t kBitRates1[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};
constexpr int16_t kBitRates2[3][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
constexpr int32_t kSampleRates[3] = {44100, 48000, 32000};

}  // namespace

bool startsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; i++)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

bool hasSwfSignature(const uint8_t* bytes, int64_t length) {
  if (!bytes || length < 3) return false;
  char first = lower(static_cast<char>(bytes[0]));
  return (first == 'f' || first == 'c' || first == 'z') && lower(static_cast<char>(bytes[1])) == 'w' &&
         lower(static_cast<char>(bytes[2])) == 's';
}

bool hasTextSignature(const uint8_t* bytes, int64_t length) {
  return bytes && length >= 3 && bytes[0] == '<' && bytes[1] == '?';
}

bool parseMp3FrameHeader(const uint8_t* b, int64_t length, Mp3FrameHeader* out) {
  if (!b || length < 4) return false;
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  int version = (b[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  int layer = 4 - ((b[1] >> 1) & 3);
  int rateIndex = b[2] >> 4;
  int srIndex = (b[2] >> 2) & 3;
  int padding = (b[2] >> 1) & 1;
  if (version == 1 || layer == 4 || rateIndex == 0 || rateIndex == 15 || srIndex == 3) return false;
  int32_t kbps = version == 3 ? kBitRates1[layer - 1][rateIndex] : kBitRates2[layer - 1][rateIndex];
  int32_t rate = kSampleRates[srIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  int32_t bitRate = kbps * 1000;
  int32_t bytes;
  int32_t samples;
  if (layer == 1) {
    bytes = (12 * bitRate / rate + padding) * 4;
    samples = 384;
  } else if (layer == 2 || version == 3) {
    bytes = 144 * bitRate / rate + padding;
    samples = 1152;
  } else {
    bytes = 72 * bitRate / rate + padding;
    samples = 576;
  }
  if (bytes < 4) return false;
  out->frameBits = bytes * 8;
  out->samplesPerFrame = samples;
  out->sampleRate = rate;
  return true;
}

int64_t findMp3Start(const uint8_t* bytes, int64_t length) {
  if (!bytes) return -1;
  for (int64_t p = 0; length - p > 4; p++) {
    Mp3FrameHeader h;
    if (bytes[p] != 0xFF || !parseMp3FrameHeader(bytes + p, length - p, &h)) continue;
    int64_t frame = h.frameBytes();
    int64_t rest = length - p;
    Mp3FrameHeader next;
    if (rest == frame || (rest >= frame + 4 && parseMp3FrameHeader(bytes + p + frame, rest - frame, &next)))
      return p;
  }
  return -1;
}

int32_t sniffContentKind(const uint8_t* bytes, int64_t length, uint32_t version, uint32_t requestFlags) {
  if (!bytes || length <= 0) return 0;
  size_t size = static_cast<size_t>(length);
  if (hasSwfSignature(bytes, length) || hasTextSignature(bytes, length)) return kContentMovie;
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return kContentJpeg;
  if (version >= 8) {
    if (isPngSignature(bytes, size)) return kContentPng;
    if (isGifSignature(bytes, size)) return kContentGif;
    if (isJpegXrSignature(bytes, size)) return kContentJpegXr;
    if (isAtfSignature(bytes, size)) return kContentTexture;
  }
  if (isSoundLoad(requestFlags) && length >= 4 && std::memcmp(bytes, "RIFF", 4) != 0 &&
      findMp3Start(bytes, length) >= 0)
    return (requestFlags & kRequestStreamingSound) ? kContentStreamSound : kContentEventSound;
  return 0;
}

const std::string* ResponseHeaders::find(const char* name) const {
  for (const auto& [key, value] : entries_)
    if (equalsNoCase(key, name)) return &value;
  return nullptr;
}

bool headersMarkAttachment(const ResponseHeaders& headers) {
  const std::string* value = headers.find("Content-Disposition");
  return value && containsNoCase(*value, "attachment");
}

bool headersViolateNosniff(const ResponseHeaders& headers) {
  const std::string* options = headers.find("X-Content-Type-Options");
  if (!options || !containsNoCase(*options, "nosniff")) return false;
  const std::string* type = headers.find("Content-Type");
  return type && !startsWithNoCase(*type, kMovieContentType);
}

}  // namespace coreplayer
