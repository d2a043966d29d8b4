// The container reader: header checks, the output image's size and PVR header, and the walk over faces and
// levels. Which section of a level is decoded, and into which buffer, is decided here; the planes themselves
// are atf_planes' work and the pixels the block decoders'.
#include "render/stage3d/atf/atf_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/stage3d/atf/atf_jpegxr_plane.h"
#include "render/stage3d/atf/atf_planes.h"
#include "render/stage3d/atf/block_decoders.h"

namespace coreplayer {
namespace atf_reading {

bool isYCoCg(uint8_t code) {
  return code == kAtfRgbaCompressedYCoCg || code == kAtfRgbaRawCompressedYCoCg;
}

bool formatHasAlpha(uint8_t code) {
  switch (code) {
    case 1:
    case 4:
    case 5:
    case 6:
    case 10:
    case 11:
    case 13:
      return true;
    default:
      return false;
  }
}

void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t levelSide(uint32_t log2, uint32_t level) {
  return std::max<uint32_t>(1, (1u << log2) >> level);
}

}  // namespace atf_reading

using namespace atf_reading;

bool isAtfBlockFormat(uint8_t code) {
  return (code >= 2 && code <= 5) || (code >= 10 && code <= 13);
}

AtfReader::AtfReader(int32_t maxSwfVersion, const uint8_t* data, uint64_t size, bool acceptCompressedAlpha,
                     uint8_t version, host::BackgroundThreadManager* workers)
    : maxSwfVersion_(maxSwfVersion),
      data_(data),
      size_(data ? size : 0),
      version_(version),
      acceptCompressedAlpha_(acceptCompressedAlpha),
      workers_(workers),
      constructedVersion_(version) {}

AtfReader::~AtfReader() = default;

bool AtfReader::readByte(uint8_t* out) {
  if (cursor_ >= size_) return false;
  *out = data_[cursor_++];
  return true;
}

bool AtfReader::readHeader() {
  std::fill(std::begin(emptyLevel_), std::end(emptyLevel_), false);
  output_.reset();
  outputSize_ = 0;
  if (size_ < 7 || std::memcmp(data_, "ATF", 3) != 0) return false;
  cursor_ = 7;
  const bool longForm = data_[6] == 0xFF;
  version_ = constructedVersion_;
  if (longForm) {
    if (maxSwfVersion_ < 30) return false;
    uint8_t v = 0;
    readByte(&v);
    version_ = v;
    if (maxSwfVersion_ <= 45 && version_ > 2) return false;
  } else {
    cursor_ = 3;
  }
  if (target_ == kAtfTargetEtc2 && version_ < 3) return false;
  const int width = version_ == 0 ? 3 : 4;
  if (size_ - cursor_ < uint64_t(width)) return false;
  length_ = 0;
  for (int i = 0; i < width; ++i) length_ = length_ << 8 | data_[cursor_++];
  if (size_ < uint64_t(length_) + (longForm ? 12 : 6)) return false;
  uint8_t b = 0;
  format_ = readByte(&b) ? b : 0;
  const uint8_t code = formatCode();
  if (code > (version_ >= 3 ? 13 : 11)) return false;
  log2Width_ = readByte(&b) ? b : 0;
  log2Height_ = readByte(&b) ? b : 0;
  if (log2Width_ > 12 || log2Height_ > 12) return false;
  if (!readByte(&b)) return false;
  levelCount_ = b;
  if (levelCount_ < 1 || levelCount_ > kAtfMaxLevels) return false;
  if (levelCount_ - 1 > std::max(log2Width_, log2Height_)) return false;
  if (isAtfBlockFormat(code) && (log2Width_ >= 11 || log2Height_ >= 11) && levelCount_ < 2) return false;
  hasAlpha_ = formatHasAlpha(code);
  modePlane_ = code == kAtfRgbCompressedModePlane || code == kAtfRgbaCompressedModePlane;
  if ((code == kAtfRgbaCompressed || code == kAtfRgbaRawCompressed) && !acceptCompressedAlpha_) return false;
  // The Y/Co/Cg formats' PVRTC data has no settled layout (two images per level are reserved, one is read):
  // refuse what would read it rather than guess.
  if (isYCoCg(code) && (target_ == kAtfTargetPvrtc || target_ == kAtfTargetPvrtcPixels)) return false;
  return true;
}

uint64_t AtfReader::levelSize(uint32_t level) const {
  const uint64_t w = levelSide(log2Width_, level), h = levelSide(log2Height_, level);
  const uint8_t code = formatCode();
  if (code == 0 || code == 1) return w * h * 4;
  if (code >= 6 && code <= 9) return w * h * 2;
  if (target_ >= kAtfTargetPixels) return w * h * 4;
  if (target_ == kAtfTargetPvrtc)
    return (std::max<uint64_t>(w, 8) / 4) * (std::max<uint64_t>(h, 8) / 4 * (isYCoCg(code) ? 2 : 1)) * 8;
  const uint64_t blocks = std::max<uint64_t>(w / 4, 1) * std::max<uint64_t>(h / 4, 1);
  uint64_t bytes = blocks * (hasAlpha_ ? 16 : 8);
  if (target_ == kAtfTargetEtc2 && modePlane_) bytes += blocks / 4;
  return bytes;
}

void AtfReader::writePvrHeader() {
  const uint8_t code = formatCode();
  uint32_t flags = 0, bpp = 0, masks[4] = {};
  const uint32_t all = 0xFFFFFFFF;
  if (code == 0 || (isAtfBlockFormat(code) && target_ >= kAtfTargetPixels)) {
    flags = 0x15, bpp = 32, masks[0] = masks[1] = masks[2] = 0xFF;
  } else if (code == 1) {
    flags = 0x12, bpp = 32, masks[0] = masks[1] = masks[2] = masks[3] = 0xFF;
  } else if (code == 6 || code == 7) {
    flags = 0x10 | kPvrFlipped, bpp = 16, masks[0] = masks[1] = masks[2] = masks[3] = 0xF;
  } else if (code == 8 || code == 9) {
    flags = 0x13 | kPvrFlipped, bpp = 16, masks[0] = 0x1F, masks[1] = 0x3F, masks[2] = 0x1F;
  } else {
    masks[0] = masks[1] = masks[2] = all;
    masks[3] = hasAlpha_ ? all : 0;
    bpp = hasAlpha_ ? 8 : 4;
    switch (target_) {
      case kAtfTargetDxt:
        flags = hasAlpha_ ? 0x24 : 0x20;
        break;
      case kAtfTargetPvrtc:
        flags = 0x19 | kPvrTwiddled | kPvrFlipped;
        bpp = 4;
        break;
      case kAtfTargetEtc1:
        flags = 0x36 | kPvrFlipped;
        break;
      default:
        flags = (hasAlpha_ ? 0x38 : 0x37) | kPvrFlipped;
        break;
    }
  }
  if (levelCount_ > 1) flags |= kPvrMipmapped;
  if (isCube()) flags |= kPvrCubeMap;
  if (isYCoCg(code)) flags |= kPvrYCoCg;
  uint8_t* p = output_.get();
  const uint32_t fields[13] = {
      52,  1u << log2Height_, 1u << log2Width_, levelCount_ - 1, flags,    uint32_t(outputSize_ - 52),
      bpp, masks[0],          masks[1],         masks[2],        masks[3], 0x21525650 /* "PVR!" */,
      1};
  for (int i = 0; i < 13; ++i) putLe32(p + 4 * i, fields[i]);
}

bool AtfReader::checkHeader(uint32_t target) {
  target_ = target;
  return target <= kAtfTargetEtc1Pixels && readHeader();
}

bool AtfReader::decode(uint32_t target, uint64_t outputLimit) {
  target_ = target;
  if (target > kAtfTargetEtc1Pixels) {
    output_.reset();
    outputSize_ = 0;
    return false;
  }
  if (!readHeader()) return false;
  uint64_t faceBytes = 0;
  for (uint32_t level = 0; level < levelCount_; ++level) faceBytes += levelSize(level);
  const uint64_t total = 52 + faceBytes * faceCount();
  // The header alone decides this size: refuse it before allocating when it is more than the caller takes.
  if (total > outputLimit || total >= 0xFFFFFFFFu) return false;
  output_.reset(new (std::nothrow) uint8_t[total]());
  if (!output_) return false;
  outputSize_ = total;
  writePvrHeader();
  uint8_t* writePos = output_.get() + 52;
  for (uint32_t face = 0; face < faceCount(); ++face)
    for (uint32_t level = 0; level < levelCount_; ++level) {
      const uint32_t w = levelSide(log2Width_, level), h = levelSide(log2Height_, level);
      if (!decodeLevel(level, w, h, writePos)) return false;
      writePos += levelSize(level);
    }
  return true;
}

bool AtfReader::decodeLevel(uint32_t level, uint32_t w, uint32_t h, uint8_t* out) {
  const uint8_t code = formatCode();
  if (!isAtfBlockFormat(code)) return decodePixelLevel(level, w, h, out);
  if (target_ >= kAtfTargetPixels) return decodeBlocksToPixels(level, w, h, out);
  return decodeBlockLevel(level, w, h, out);
}

bool AtfReader::decodePixelLevel(uint32_t level, uint32_t w, uint32_t h, uint8_t* out) {
  const uint8_t code = formatCode();
  const int width = version_ == 0 ? 3 : 4;
  if (cursor_ > size_ || size_ - cursor_ < uint64_t(width)) return false;
  uint32_t length = 0;
  for (int i = 0; i < width; ++i) length = length << 8 | data_[cursor_++];
  if (length > size_ - cursor_) return false;
  const uint8_t* plane = data_ + cursor_;
  cursor_ += length;
  emptyLevel_[level] = length == 0;
  if (length == 0) return true;
  const uint64_t bytes = levelSize(level);
  if (code == kAtfRgba4444Raw || code == kAtfRgb565Raw) {
    if (length != bytes) return false;
    std::memcpy(out, plane, length);
    return true;
  }
  AtfJpegXrPlane x;
  x.data = plane;
  x.length = length;
  x.role = AtfJpegXrRole::kPixels;
  x.pixelFormat = code == kAtfRgb888   ? AtfPixelFormat::kBgr24
                  : code == kAtfRgb565 ? AtfPixelFormat::kBgr565
                                       : AtfPixelFormat::kBgra32;
  x.formatCode = code;
  x.across = w;
  x.down = h;
  x.blocks = out;
  x.blocksSize = bytes;
  x.workers = workers_;
  return decodeAtfJpegXrPlane(x);
}

AtfSectionReader AtfReader::sectionReader(uint8_t* blocks, size_t blocksSize) {
  AtfSectionReader r;
  r.data = data_;
  r.size = size_;
  r.cursor = &cursor_;
  r.version = version_;
  r.formatCode = formatCode();
  r.workers = workers_;
  r.blocks = blocks;
  r.blocksSize = blocksSize;
  return r;
}

bool AtfReader::decodeBlockLevel(uint32_t level, uint32_t w, uint32_t h, uint8_t* out) {
  const uint8_t code = formatCode();
  AtfSection sections[4];
  const int n = atfSectionsOf(code, version_, sections);
  AtfSectionReader r = sectionReader(out, levelSize(level));
  bool levelEmpty = true;
  for (int i = 0; i < n; ++i) {
    const int family = atfSectionFamily(sections[i]);
    const bool read = family == int(target_);
    if (family == 1) {
      r.across = std::max(w, 8u) / 4, r.down = std::max(h, 8u) / 4;
    } else {
      r.across = std::max(w / 4, 1u), r.down = std::max(h / 4, 1u) * (family == 2 && hasAlpha_ ? 2 : 1);
    }
    bool empty = true;
    if (!readAtfSection(r, sections[i], read, &empty)) return false;
    if (read) levelEmpty = empty;
  }
  emptyLevel_[level] = levelEmpty;
  return true;
}

bool AtfReader::decodeBlocksToPixels(uint32_t level, uint32_t w, uint32_t h, uint8_t* out) {
  const uint8_t code = formatCode();
  const size_t bufferSize = isYCoCg(code) ? size_t(std::max(w, 2u)) * std::max(h, 2u) * 8
                                          : size_t(std::max(w, 8u) / 4) * (std::max(h, 8u) / 4) * 16;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferSize]());
  if (!buffer) return false;
  AtfSection sections[4];
  const int n = atfSectionsOf(code, version_, sections);
  AtfSectionReader r = sectionReader(buffer.get(), bufferSize);
  const uint32_t across = std::max(w / 4, 1u), down = std::max(h / 4, 1u);
  const uint32_t pvrAcross = std::max(w, 8u) / 4, pvrDown = std::max(h, 8u) / 4;
  int chosen = -1;
  for (int i = 0; i < n; ++i) {
    const int family = atfSectionFamily(sections[i]);
    const bool read = target_ == kAtfTargetPixels ? chosen < 0 : family == int(target_) - 5;
    if (family == 1) {
      r.across = pvrAcross, r.down = pvrDown;
    } else {
      r.across = across, r.down = down * (family == 2 && hasAlpha_ ? 2 : 1);
    }
    bool empty = true;
    if (!readAtfSection(r, sections[i], read, &empty)) return false;
    if (read && !empty) chosen = family;
  }
  emptyLevel_[level] = chosen < 0;
  const uint8_t* blocks = buffer.get();
  switch (chosen) {
    case 0:
      if (hasAlpha_)
        decodeDxt5Blocks(blocks, out, w, h);
      else
        decodeDxt1Blocks(blocks, out, w, h);
      break;
    case 1:
      // See readHeader: no layout for the Y/Co/Cg formats' PVRTC images.
      if (isYCoCg(code)) return false;
      decodePvrtc4Blocks(blocks, out, w, h, 0, size_t(pvrAcross) * pvrDown * 8);
      break;
    case 2:
      decodeEtc1Blocks(blocks, out, w, h, 0);
      if (hasAlpha_) decodeEtc1Blocks(blocks + size_t(across) * down * 8, out, w, h, 1);
      break;
    case 3:
      decodeEtc2Blocks(blocks, out, w, h, hasAlpha_);
      break;
    default:
      return true;  // no section: the level stays zero
  }
  if (isYCoCg(code)) ycocgToBgra(out, w, h);
  return true;
}

const uint8_t* AtfReader::levelData(uint32_t level, uint32_t face) const {
  if (!output_ || level >= levelCount_ || face >= faceCount()) return nullptr;
  uint64_t faceBytes = 0, before = 0;
  for (uint32_t l = 0; l < levelCount_; ++l) {
    if (l < level) before += levelSize(l);
    faceBytes += levelSize(l);
  }
  return output_.get() + 52 + face * faceBytes + before;
}

}  // namespace coreplayer
