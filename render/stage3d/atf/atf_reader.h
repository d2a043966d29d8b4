// AtfReader: the compressed texture container. It checks the header, sizes the output image (a 52-byte PVR
// texture header and every face and level behind it), walks the faces and levels and hands each level's
// sections to the plane decoders (atf_planes.h): the requested block family straight into the output, or,
// for the pixel targets, one family into a temporary block buffer that the block decoders
// (block_decoders.h) turn into 32-bit pixels. It never trusts the container: every read is bounded by the
// data, and the output is allocated only when the header's size fits the caller's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {
class BackgroundThreadManager;
}

namespace coreplayer {

struct AtfSectionReader;

// The format code (bits 0-6 of the format byte).
enum AtfFormat : uint8_t {
  kAtfRgb888 = 0,
  kAtfRgba8888 = 1,
  kAtfRgbCompressed = 2,
  kAtfRgbRawCompressed = 3,
  kAtfRgbaCompressed = 4,
  kAtfRgbaRawCompressed = 5,
  kAtfRgba4444 = 6,
  kAtfRgba4444Raw = 7,
  kAtfRgb565 = 8,
  kAtfRgb565Raw = 9,
  kAtfRgbaCompressedYCoCg = 10,
  kAtfRgbaRawCompressedYCoCg = 11,
  kAtfRgbCompressedModePlane = 12,
  kAtfRgbaCompressedModePlane = 13,
};
constexpr uint8_t kAtfCubeBit = 0x80;

// What a decode produces.
enum AtfTarget : uint32_t {
  kAtfTargetDxt = 0,
  kAtfTargetPvrtc = 1,
  kAtfTargetEtc1 = 2,
  kAtfTargetEtc2 = 3,
  kAtfTargetPixels = 4,  // from the first section present: DXT, PVRTC, ETC1, ETC2
  kAtfTargetDxtPixels = 5,
  kAtfTargetPvrtcPixels = 6,
  kAtfTargetEtc1Pixels = 7,
};

// The header at the start of an output image; every field little-endian.
struct PvrTextureHeader {
  uint32_t headerSize;  // 52
  uint32_t height;
  uint32_t width;
  uint32_t mipCount;  // level count - 1
  uint32_t flags;     // pixel code in bits 0-7, and the kPvr* flag bits
  uint32_t dataSize;
  uint32_t bitsPerPixel;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint32_t magic;  // "PVR!"
  uint32_t surfaceCount;
};
static_assert(sizeof(PvrTextureHeader) == 52);

constexpr uint32_t kPvrMipmapped = 0x100;
constexpr uint32_t kPvrTwiddled = 0x200;
constexpr uint32_t kPvrCubeMap = 0x1000;
constexpr uint32_t kPvrFlipped = 0x10000;
constexpr uint32_t kPvrYCoCg = 0x20000;
constexpr uint32_t kAtfMaxLevels = 13;

// True for the formats whose levels hold block sections (2-5, 10-13).
bool isAtfBlockFormat(uint8_t code);

class AtfReader {
 public:
  // `maxSwfVersion` is the player's highest accepted SWF version, which decides whether the long header
  // form is accepted (and which container versions); `version` is the container version the caller read
  // from the long form (0 for the short form) and is replaced by the header's own byte. `workers` (may be
  // null) is the player's background pool, on which large planes are split. The data must outlive the
  // reader.
  AtfReader(int32_t maxSwfVersion, const uint8_t* data, uint64_t size, bool acceptCompressedAlpha,
            uint8_t version, host::BackgroundThreadManager* workers = nullptr);
  ~AtfReader();
  AtfReader(const AtfReader&) = delete;
  AtfReader& operator=(const AtfReader&) = delete;

  // Parses the header and builds a new output image for `target`. `outputLimit` is the largest output
  // image (header included) the caller accepts; a header asking for more fails before anything is
  // allocated. On false the output may be partly written and must not be used.
  bool decode(uint32_t target, uint64_t outputLimit);

  // Parses only the header for `target`: false where decode would fail before its output. The header
  // fields below are then those of the container.
  bool checkHeader(uint32_t target);

  // The empty flag of a level after the last decode: every plane of the section read for it was empty.
  bool isLevelEmpty(uint32_t level) const { return level < kAtfMaxLevels ? emptyLevel_[level] : true; }
  // The level's data in the output image, or null for a level or face the image does not have. Valid
  // until the next decode or the reader's end.
  const uint8_t* levelData(uint32_t level, uint32_t face) const;

  const uint8_t* output() const { return output_.get(); }
  uint64_t outputSize() const { return outputSize_; }
  const PvrTextureHeader* header() const { return reinterpret_cast<const PvrTextureHeader*>(output_.get()); }

  uint8_t version() const { return version_; }
  uint8_t format() const { return format_; }
  uint8_t formatCode() const { return format_ & 0x7F; }
  bool isCube() const { return format_ & kAtfCubeBit; }
  uint32_t faceCount() const { return isCube() ? 6 : 1; }
  uint32_t log2Width() const { return log2Width_; }
  uint32_t log2Height() const { return log2Height_; }
  uint32_t levelCount() const { return levelCount_; }
  bool hasAlpha() const { return hasAlpha_; }
  bool modePlane() const { return modePlane_; }
  uint32_t target() const { return target_; }

  // The bytes of one level of one face of the current format and target (W × H the level's size).
  uint64_t levelSize(uint32_t level) const;

 private:
  bool readHeader();
  bool readByte(uint8_t* out);
  void writePvrHeader();
  bool decodeLevel(uint32_t level, uint32_t w, uint32_t h, uint8_t* out);
  bool decodePixelLevel(uint32_t level, uint32_t w, uint32_t h, uint8_t* out);
  bool decodeBlockLevel(uint32_t level, uint32_t w, uint32_t h, uint8_t* out);
  bool decodeBlocksToPixels(uint32_t level, uint32_t w, uint32_t h, uint8_t* out);
  // The cursor over the data and the destination of one level's sections.
  struct AtfSectionReader sectionReader(uint8_t* blocks, size_t blocksSize);

  const int32_t maxSwfVersion_;
  const uint8_t* const data_;
  const uint64_t size_;
  uint64_t cursor_ = 0;
  uint8_t version_;
  uint32_t length_ = 0;
  uint8_t format_ = 0;
  uint32_t log2Width_ = 0, log2Height_ = 0, levelCount_ = 0;
  bool hasAlpha_ = false, modePlane_ = false;
  const bool acceptCompressedAlpha_;
  uint32_t target_ = 0;
  host::BackgroundThreadManager* const workers_;
  std::unique_ptr<uint8_t[]> output_;
  uint64_t outputSize_ = 0;
  bool emptyLevel_[kAtfMaxLevels] = {};
  const uint8_t constructedVersion_;
};

}  // namespace coreplayer
