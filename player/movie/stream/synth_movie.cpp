#include "player/movie/stream/synth_movie.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media/codecs/image_builder.h"
#include "player/core/util/gif_decoder.h"
#include "player/movie/stream/sniff.h"
#include "render/soft/bitmap_size.h"

namespace coreplayer {

namespace {

constexpr int kTagShowFrame = 1;
constexpr int kTagDefineShape = 2;
constexpr int kTagSoundStreamHead = 18;
constexpr int kTagSoundStreamBlock = 19;
constexpr int kTagDefineBitsJpeg2 = 21;
constexpr int kTagPlaceObject2 = 26;
constexpr int kTagFileAttributes = 69;
constexpr int kTagPlaceBitmap = 85;
constexpr int kTagDefineBitsJpeg4 = 90;
constexpr int kTagLoadedSound = 1022;
constexpr uint16_t kRate12 = 0x0C00;
constexpr int32_t kPieceBytes = 5000;
constexpr int32_t kDamagedFrameBits = 8408;
constexpr int32_t kDamageSkip = 1050;
// The largest input wrapped into a movie: its 32-bit length must hold the data and the tags around it.
constexpr int64_t kMaxMediaBytes = int64_t{INT32_MAX} - 4096;

int bitLength(uint32_t v) {
  int n = 0;
  while (v) {
    n++;
    v >>= 1;
  }
  return n;
}

uint32_t magnitude(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

void writeMovieHeader(SwfWriter& w, uint8_t version) {
  w.writeByte('F');
  w.writeByte('W');
  w.writeByte('S');
  w.writeByte(version);
  w.writeU32(0);
}

}  // namespace

void SwfWriter::writeByte(uint8_t v) {
  buffer_.push_back(v);
}

void SwfWriter::writeU16(uint32_t v) {
  writeByte(static_cast<uint8_t>(v));
  writeByte(static_cast<uint8_t>(v >> 8));
}

void SwfWriter::writeU32(uint32_t v) {
  writeU16(v & 0xFFFF);
  writeU16(v >> 16);
}

void SwfWriter::writeBytes(const uint8_t* data, int64_t length) {
  if (data && length > 0) buffer_.insert(buffer_.end(), data, data + length);
}

void SwfWriter::writeBits(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; i--) {
    bitsFree_--;
    accumulator_ |= ((value >> i) & 1) << bitsFree_;
    if (bitsFree_ == 0) {
      writeByte(static_cast<uint8_t>(accumulator_));
      accumulator_ = 0;
      bitsFree_ = 8;
    }
  }
}

void SwfWriter::flushBits() {
  if (bitsFree_ == 8) return;
  writeByte(static_cast<uint8_t>(accumulator_));
  accumulator_ = 0;
  bitsFree_ = 8;
}

bool SwfWriter::writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  uint32_t largest = std::max({magnitude(xmin), magnitude(xmax), magnitude(ymin), magnitude(ymax)});
  int n = std::max(bitLength(largest) + 1, 15);
  if (n > 31) return false;
  writeBits(static_cast<uint32_t>(n), 5);
  for (int32_t v : {xmin, xmax, ymin, ymax}) writeBits(static_cast<uint32_t>(v), n);
  flushBits();
  return true;
}

void SwfWriter::beginTag(int code, bool longForm) {
  tagCode_ = code;
  tagStart_ = length();
  longForm_ = longForm;
  for (int i = 0; i < (longForm ? 6 : 2); i++) writeByte(0);
}

void SwfWriter::endTag() {
  int64_t body = length() - tagStart_ - (longForm_ ? 6 : 2);
  // A short header holds lengths up to 62: 63 is the long form's marker. A longer body gets the long form.
  if (!longForm_ && body >= 0x3F) {
    buffer_.insert(buffer_.begin() + tagStart_ + 2, 4, 0);
    longForm_ = true;
  }
  if (longForm_) {
    patchU16(tagStart_, static_cast<uint32_t>(tagCode_) << 6 | 0x3F);
    patchU32(tagStart_ + 2, static_cast<uint32_t>(body));
  } else {
    patchU16(tagStart_, static_cast<uint32_t>(tagCode_) << 6 | static_cast<uint32_t>(body));
  }
}

void SwfWriter::writeStraightEdge(int32_t delta, bool vertical) {
  int64_t rest = delta;
  for (;;) {
    int64_t step = rest;
    if (rest > 0x7FFF) step = 0x7FFF;
    if (rest < -0x7FFF) step = -0x7FFF;
    int b = std::max(bitLength(magnitude(static_cast<int32_t>(step))) + 1, 2);
    writeBits(1, 1);
    writeBits(1, 1);
    writeBits(static_cast<uint32_t>(b - 2), 4);
    writeBits(0, 1);
    writeBits(vertical ? 1 : 0, 1);
    writeBits(static_cast<uint32_t>(static_cast<int32_t>(step)), b);
    rest -= step;
    if (rest == 0) break;
  }
}

void SwfWriter::patchU32(int64_t offset, uint32_t v) {
  patchU16(offset, v & 0xFFFF);
  patchU16(offset + 2, v >> 16);
}

void SwfWriter::patchU16(int64_t offset, uint32_t v) {
  if (offset < 0 || offset + 2 > length()) return;
  buffer_[static_cast<size_t>(offset)] = static_cast<uint8_t>(v);
  buffer_[static_cast<size_t>(offset) + 1] = static_cast<uint8_t>(v >> 8);
}

int32_t ByteRing::held() const {
  int32_t capacity = static_cast<int32_t>(data_.size());
  return (write_ - read_ + capacity) % capacity;
}

bool ByteRing::write(const uint8_t* bytes, int32_t n) {
  int32_t capacity = static_cast<int32_t>(data_.size());
  if (n < 0 || n > capacity - 1 - held()) return false;
  for (int32_t i = 0; i < n; i++) {
    data_[static_cast<size_t>(write_)] = bytes[i];
    write_ = (write_ + 1) % capacity;
  }
  return true;
}

bool ByteRing::peek(int32_t offset, uint8_t* out, int32_t n) const {
  if (offset < 0 || n < 0 || int64_t{offset} + n > held()) return false;
  int32_t capacity = static_cast<int32_t>(data_.size());
  for (int32_t i = 0; i < n; i++) out[i] = data_[static_cast<size_t>((read_ + offset + i) % capacity)];
  return true;
}

bool ByteRing::read(uint8_t* out, int32_t n) {
  if (n < 0 || n > held()) return false;
  if (out) peek(0, out, n);
  read_ = (read_ + n) % static_cast<int32_t>(data_.size());
  return true;
}

bool readJpegSize(const uint8_t* d, int64_t length, int32_t* width, int32_t* height) {
  if (!d || length < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  int64_t p = 2;
  while (p + 4 <= length) {
    if (d[p] != 0xFF) {
      p++;
      continue;
    }
    uint8_t m = d[p + 1];
    if (m == 0xFF) {
      p++;
      continue;
    }
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      p += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) return false;  // no frame before the image data
    int32_t segment = d[p + 2] << 8 | d[p + 3];
    if (segment < 2) return false;
    bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (frame) {
      if (segment < 7 || p + 9 > length) return false;
      *height = d[p + 5] << 8 | d[p + 6];
      *width = d[p + 7] << 8 | d[p + 8];
      return *width > 0 && *height > 0;
    }
    p += 2 + segment;
  }
  return false;
}

bool readPngSize(const uint8_t* d, int64_t length, int32_t* width, int32_t* height) {
  static constexpr uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (!d || length < 24 || std::memcmp(d, kPng, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
  auto be32 = [&](int64_t at) {
    return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
  };
  uint32_t w = be32(16);
  uint32_t h = be32(20);
  if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

bool readGifSize(const uint8_t* d, int64_t length, int32_t* width, int32_t* height) {
  if (!d || length <= 0) return false;
  GifDecoder decoder(d, static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)), nullptr);
  if (!decoder.readHeader() || decoder.screenWidth() == 0 || decoder.screenHeight() == 0) return false;
  *width = decoder.screenWidth();
  *height = decoder.screenHeight();
  return true;
}

int32_t maxBitmapSide(uint32_t contentVersion) {
  int32_t version = static_cast<int32_t>(std::min<uint32_t>(contentVersion, 255));
  int64_t low = 0;
  int64_t high = INT32_MAX;
  while (low < high) {
    int64_t mid = low + (high - low + 1) / 2;
    if (isBitmapSizeAllowed(version, static_cast<int32_t>(mid), 1))
      low = mid;
    else
      high = mid - 1;
  }
  return static_cast<int32_t>(low);
}

uint8_t synthVersion(const SynthOptions& options) {
  uint32_t v = options.movieVersion;
  if (options.hasLoader) return static_cast<uint8_t>(std::min<uint32_t>(std::max<uint32_t>(v, 9), 255));
  return static_cast<uint8_t>(v < 7 ? 6 : std::min<uint32_t>(v, 255));
}

std::vector<uint8_t> buildImageMovie(const uint8_t* data, int64_t length, int32_t type,
                                     const SynthOptions& options) {
  if (!data || length <= 0 || length > kMaxMediaBytes) return {};
  int32_t width = 0;
  int32_t height = 0;
  bool sized = false;
  switch (type) {
    case kSynthJpeg:
      sized = readJpegSize(data, length, &width, &height);
      break;
    case kSynthPng:
      sized = readPngSize(data, length, &width, &height);
      break;
    case kSynthGif:
      sized = readGifSize(data, length, &width, &height);
      break;
    case kSynthJpegXr:
    case kSynthTexture: {
      // The decoders the runtime installs at start; without them the image has no size.
      const ImageDecoderHooks& hooks = type == kSynthJpegXr ? jpegXrDecoderHooks() : textureContainerHooks();
      bool alpha = false;
      sized = hooks.header && hooks.header(data, size_t(length), &width, &height, &alpha);
      break;
    }
    default:
      sized = false;
  }
  if (!sized) return {};
  // Whatever the header claims, the movie shows no more than the largest bitmap the content may have.
  int32_t side = maxBitmapSide(options.contentVersion);
  width = std::min(width, side);
  height = std::min(height, side);
  int64_t twipsW = int64_t{width} * 20;
  int64_t twipsH = int64_t{height} * 20;
  if (twipsW >= (int64_t{1} << 30) || twipsH >= (int64_t{1} << 30)) return {};
  int32_t tw = static_cast<int32_t>(twipsW);
  int32_t th = static_cast<int32_t>(twipsH);

  uint8_t version = synthVersion(options);
  SwfWriter w;
  writeMovieHeader(w, version);
  w.writeRect(0, tw, 0, th);
  w.writeU16(kRate12);
  w.writeU16(1);
  static constexpr uint8_t kJpegPrefix[4] = {0xFF, 0xD9, 0xFF, 0xD8};
  bool jpeg = type == kSynthJpeg;
  int64_t imageBytes = length + (jpeg ? 4 : 0);
  if (options.hasLoader) {
    w.beginTag(kTagFileAttributes, true);
    w.writeU32(8);
    w.endTag();
    w.beginTag(kTagDefineBitsJpeg4, true);
    w.writeU16(1);
    w.writeU32(static_cast<uint32_t>(imageBytes + 2));
    w.writeU16(static_cast<uint32_t>(static_cast<int32_t>(std::rint(options.deblocking * 256))) & 0xFFFF);
  } else {
    w.beginTag(kTagDefineBitsJpeg2, true);
    w.writeU16(1);
  }
  if (jpeg) w.writeBytes(kJpegPrefix, 4);
  w.writeBytes(data, length);
  w.endTag();
  if (options.hasLoader) {
    w.beginTag(kTagPlaceBitmap, false);
    w.writeU16(1);
    w.writeU16(1);
    w.writeRect(0, tw, 0, th);
    w.endTag();
  } else {
    w.beginTag(kTagDefineShape, true);
    w.writeU16(2);
    w.writeRect(0, tw, 0, th);
    w.writeByte(2);
    static constexpr uint8_t kMatrix[7] = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
    for (uint16_t id : {uint16_t{0xFFFF}, uint16_t{1}}) {
      w.writeByte(version >= 8 ? 0x43 : 0x41);
      w.writeU16(id);
      w.writeBytes(kMatrix, 7);
    }
    w.writeByte(0);
    w.writeByte(0x20);
    w.writeBits(0, 1);
    w.writeBits(0x05, 5);
    int m = bitLength(static_cast<uint32_t>(std::max(tw, th))) + 1;
    w.writeBits(static_cast<uint32_t>(m), 5);
    w.writeBits(static_cast<uint32_t>(tw), m);
    w.writeBits(static_cast<uint32_t>(th), m);
    w.writeBits(2, 2);
    w.writeStraightEdge(-tw, false);
    w.writeStraightEdge(-th, true);
    w.writeStraightEdge(tw, false);
    w.writeStraightEdge(th, true);
    w.writeBits(0, 6);
    w.flushBits();
    w.endTag();
    w.beginTag(kTagPlaceObject2, false);
    w.writeByte(2);
    w.writeU16(1);
    w.writeU16(2);
    w.writeBits(0, 1);
    w.writeBits(0, 1);
    int32_t dx = -(tw / 2);
    int32_t dy = -(th / 2);
    // 16-bit fields hold images up to 1638 pixels; larger ones get the width their offsets need.
    int t = std::max(16, std::max(bitLength(magnitude(dx)), bitLength(magnitude(dy))) + 1);
    w.writeBits(static_cast<uint32_t>(t), 5);
    w.writeBits(static_cast<uint32_t>(dx), t);
    w.writeBits(static_cast<uint32_t>(dy), t);
    w.flushBits();
    w.endTag();
  }
  w.beginTag(kTagShowFrame, false);
  w.endTag();
  w.patchU32(4, static_cast<uint32_t>(w.length()));
  return w.take();
}

std::vector<uint8_t> buildEventSoundMovie(const uint8_t* data, int64_t length, const SynthOptions& options) {
  if (!data || length < 0 || length > kMaxMediaBytes) return {};
  int64_t start = std::max<int64_t>(findMp3Start(data, length), 0);
  double samples = 0;
  int32_t firstRate = 0;
  for (int64_t p = start; length - p > 3;) {
    Mp3FrameHeader h;
    if (!parseMp3FrameHeader(data + p, length - p, &h)) break;
    if (!firstRate) firstRate = h.sampleRate;
    samples += h.samplesPerFrame;
    p += h.frameBytes();
  }
  SwfWriter w;
  writeMovieHeader(w, synthVersion(options));
  w.writeRect(0, 20, 0, 20);
  w.writeU16(kRate12);
  w.writeU16(1);
  w.beginTag(kTagLoadedSound, true);
  w.writeU16(1);
  w.writeBits(2, 4);
  w.writeBits(3, 2);
  w.writeBits(1, 1);
  w.writeBits(1, 1);
  w.flushBits();
  double count = firstRate ? 44100.0 / firstRate * samples + 0.5 : 0;
  w.writeU32(static_cast<uint32_t>(std::min(count, 4294967295.0)));
  w.writeU16(0);
  w.writeBytes(data + start, length - start);
  w.endTag();
  w.patchU32(4, static_cast<uint32_t>(w.length()));
  return w.take();
}

std::vector<uint8_t> StreamingMp3Converter::convert(const uint8_t* data, int64_t length,
                                                    uint32_t movieVersion, double clockMillis) {
  SwfWriter w;
  double duration = 0;
  int32_t frames = 0;
  bool wroteHeader = false;
  for (int64_t used = 0; data && used < length;) {
    int32_t piece = static_cast<int32_t>(std::min<int64_t>(kPieceBytes, length - used));
    ring_.write(data + used, piece);
    used += piece;
    takeFrames(w, used < length, movieVersion, clockMillis, &duration, &frames, &wroteHeader);
  }
  totalDuration_ += duration;
  if (frames > 0) frameInterval_ = duration / frames;
  if (wroteHeader && duration > 0) {
    double perSecond = std::floor(frames * 1000.0 / duration);
    w.patchU16(17, static_cast<uint32_t>(std::min(perSecond, 255.0)) << 8);
  }
  return w.take();
}

void StreamingMp3Converter::takeFrames(SwfWriter& w, bool moreInput, uint32_t version, double clock,
                                       double* duration, int32_t* frames, bool* wroteHeader) {
  uint8_t head[4];
  while (ring_.peek(0, head, 4)) {
    Mp3FrameHeader h;
    if (head[0] != 0xFF || !parseMp3FrameHeader(head, 4, &h)) {
      ring_.read(nullptr, 1);
      continue;
    }
    if (h.frameBits >= kDamagedFrameBits) {
      ring_.read(nullptr, std::min(kDamageSkip, ring_.held()));
      return;
    }
    int32_t frame = h.frameBytes();
    int32_t held = ring_.held();
    if (held < frame || (moreInput && held < frame + 4)) return;
    if (held >= frame + 4) {
      uint8_t next[4];
      Mp3FrameHeader n;
      ring_.peek(frame, next, 4);
      if (!parseMp3FrameHeader(next, 4, &n)) {
        ring_.read(nullptr, 1);
        continue;
      }
    } else if (held != frame) {
      return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(frame));
    ring_.read(bytes.data(), frame);
    int64_t total = int64_t{remainder_} + int64_t{h.samplesPerFrame} * 44100;
    int32_t s = static_cast<int32_t>(total / h.sampleRate);
    remainder_ = static_cast<int32_t>(total % h.sampleRate);
    double ms = h.samplesPerFrame * 1000.0 / h.sampleRate;
    bool first = !headerWritten_;
    if (first) {
      writeMovieHeader(w, static_cast<uint8_t>(version == 8 ? 8 : version == 7 ? 7 : 6));
      w.writeRect(0, 200, 0, 200);
      w.writeU16(kRate12);
      w.writeU16(1000);
      startTime_ = clock;
      w.beginTag(kTagSoundStreamHead, true);
      for (int half = 0; half < 2; half++) {
        w.writeBits(2, 4);
        w.writeBits(3, 2);
        w.writeBits(1, 1);
        w.writeBits(1, 1);
      }
      w.flushBits();
      w.writeU16(static_cast<uint32_t>(s));
      w.writeU16(0);
      w.endTag();
      frameInterval_ = ms;
      frameCount_ = 0;
      headerWritten_ = true;
      *wroteHeader = true;
    }
    w.beginTag(kTagShowFrame, false);
    w.endTag();
    if (first) {
      w.beginTag(kTagSoundStreamBlock, true);
      w.writeU16(static_cast<uint32_t>(s));
      w.writeU16(static_cast<uint32_t>(s));
      std::vector<uint8_t> silence(static_cast<size_t>(frame));
      w.writeBytes(silence.data(), frame);
      w.endTag();
    }
    w.beginTag(kTagSoundStreamBlock, true);
    w.writeU16(static_cast<uint32_t>(s));
    w.writeU16(static_cast<uint32_t>(s));
    w.writeBytes(bytes.data(), frame);
    w.endTag();
    frameCount_++;
    (*frames)++;
    *duration += ms;
  }
}

}  // namespace coreplayer
