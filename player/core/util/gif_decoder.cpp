// The GIF reader: header and colour tables, the extension blocks before the first image, and the LZW decoder
// of that image with plain and interlaced row order. Every read is checked against the buffer's size; a
// malformed or truncated structure is a false result, never a read outside the buffer. Turning the indexed
// pixels into displayable ones is left to the image code.
#include "player/core/util/gif_decoder.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

GifDecoder::GifDecoder(const uint8_t* data, int32_t size, GifBitmapTarget* target)
    : size_(data ? size : 0), data_(data), target_(target) {
  work_ = static_cast<WorkArea*>(QZgc::systemAlloc(sizeof(WorkArea), 1));
}

GifDecoder::~GifDecoder() {
  QZgc::systemFree(work_);
}

bool GifDecoder::readHeader() {
  if (!available(6)) return false;
  const uint8_t* p = data_ + position_;
  if (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0) return false;
  position_ += 6;
  if (!available(7)) return false;
  p = data_ + position_;
  screenWidth_ = static_cast<uint16_t>(p[0] | p[1] << 8);
  screenHeight_ = static_cast<uint16_t>(p[2] | p[3] << 8);
  uint8_t packed = p[4];
  backgroundIndex_ = p[5];
  position_ += 7;
  globalTableSize_ = static_cast<uint16_t>(2 << (packed & 7));
  if (packed & 0x80) return readColorTable(globalTableSize_, &globalPalette_);
  return true;
}

int32_t GifDecoder::readSubBlock(uint8_t* destination) {
  if (!available(1)) return -1;
  uint32_t n = data_[position_];
  if (!available(1 + n)) return -1;
  std::memcpy(destination, data_ + position_ + 1, n);
  position_ += 1 + n;
  return static_cast<int32_t>(n);
}

bool GifDecoder::readColorTable(int32_t count, BitmapPalette* palette) {
  count = std::clamp(count, 0, 256);
  palette->count = count;
  std::memset(palette->entries, 0, sizeof palette->entries);
  if (!available(static_cast<uint32_t>(count) * 3)) return false;
  const uint8_t* p = data_ + position_;
  for (int32_t i = 0; i < count; i++, p += 3) {
    palette->entries[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  position_ += static_cast<uint32_t>(count) * 3;
  return true;
}

int32_t GifDecoder::readCode(int32_t bits, bool reset) {
  if (reset) {
    work_->bitPosition = 0;
    work_->bitsLeft = 0;
    return 0;
  }
  int32_t code = 0;
  for (int32_t i = 0; i < bits; i++) {
    if (work_->bitsLeft == 0) {
      int32_t n = readSubBlock(work_->block);
      if (n < 0) return -2;
      if (n == 0) return -1;
      work_->bitPosition = 0;
      work_->bitsLeft = static_cast<uint16_t>(n * 8);
    }
    uint16_t at = work_->bitPosition++;
    work_->bitsLeft--;
    code |= ((work_->block[at >> 3] >> (at & 7)) & 1) << i;
  }
  return code;
}

bool GifDecoder::skipSubBlocks() {
  uint8_t scratch[255];
  for (;;) {
    int32_t n = readSubBlock(scratch);
    if (n <= 0) return n == 0;
  }
}

bool GifDecoder::readFirstImage() {
  for (;;) {
    if (!available(1)) return false;
    uint8_t introducer = data_[position_++];
    if (introducer == 0x21) {
      if (!available(1)) return false;
      uint8_t label = data_[position_++];
      if (label == 0xF9) {
        uint8_t control[255];
        if (readSubBlock(control) != 4) return false;
        if (control[0] & 1) transparentIndex_ = control[3];
      }
      if (!skipSubBlocks()) return false;
    } else if (introducer == 0x2C) {
      if (!available(9)) return false;
      const uint8_t* p = data_ + position_;
      auto left = static_cast<int16_t>(p[0] | p[1] << 8);
      auto top = static_cast<int16_t>(p[2] | p[3] << 8);
      auto width = static_cast<uint16_t>(p[4] | p[5] << 8);
      auto height = static_cast<uint16_t>(p[6] | p[7] << 8);
      uint8_t packed = p[8];
      position_ += 9;
      BitmapPalette local;
      BitmapPalette* palette = &globalPalette_;
      if (packed & 0x80) {
        if (!readColorTable(2 << (packed & 7), &local)) return false;
        palette = &local;
      }
      return decodeImage(left, top, width, height, palette, (packed & 0x40) != 0);
    } else {
      return false;  // the trailer before any image, or an unknown block
    }
  }
}

bool GifDecoder::decodeImage(int32_t left, int32_t top, uint16_t width, uint16_t height,
                             BitmapPalette* palette, bool interlaced) {
  if (!target_) return decodeLzw(left, top, width, height, *palette, interlaced, nullptr, 0, 0, 0);
  if (!target_->hasStorage()) {
    if (transparentIndex_ >= 0) palette->entries[transparentIndex_ & 0xFF] = 0;
    if (!target_->initIndexed(screenWidth_, screenHeight_, *palette, transparentIndex_ >= 0)) return false;
  }
  uint8_t* pixels = target_->lockBitsForWrite();
  if (!pixels) return false;
  int32_t rowBytes = target_->rowBytes();
  // A target made earlier may be smaller than this file's screen: write only where both exist.
  int32_t outWidth = std::min<int32_t>({screenWidth_, target_->width(), rowBytes});
  int32_t outHeight = std::min<int32_t>(screenHeight_, target_->height());
  for (int32_t y = 0; y < outHeight; y++) {
    std::memset(pixels + static_cast<size_t>(y) * rowBytes, backgroundIndex_ & 0xFF, outWidth);
  }
  bool ok = decodeLzw(left, top, width, height, *palette, interlaced, pixels, rowBytes, outWidth, outHeight);
  target_->unlockBits();
  return ok;
}

bool GifDecoder::decodeLzw(int32_t left, int32_t top, uint16_t width, uint16_t height,
                           const BitmapPalette& palette, bool interlaced, uint8_t* pixels, int32_t rowBytes,
                           int32_t outWidth, int32_t outHeight) {
  static constexpr int32_t kPassStep[4] = {8, 8, 4, 2};
  static constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
  readCode(0, true);
  if (!available(1)) return false;
  int32_t minimumSize = data_[position_++];
  // Beyond 11 the first code width would pass the 12-bit limit of the table.
  if (minimumSize < 1 || minimumSize > 11) return false;
  const int32_t clear = 1 << minimumSize;
  const int32_t end = clear + 1;
  const int32_t firstFree = clear + 2;
  int32_t codeWidth = minimumSize + 1;
  int32_t nextFree = firstFree;
  int32_t previous = -1;  // none: the state right after a clear code
  uint8_t previousFirst = 0;
  const auto mask = static_cast<uint8_t>(palette.count - 1);
  uint16_t* prefix = work_->prefix;
  uint8_t* suffix = work_->suffix;
  uint8_t* stack = work_->stack;
  int32_t x = 0, y = 0, pass = 0;

  for (;;) {
    int32_t code = readCode(codeWidth, false);
    if (code == -2) return false;
    if (code == -1) return true;
    if (code == end) {
      for (;;) {
        int32_t rest = readCode(codeWidth, false);
        if (rest == -1) return true;
        if (rest == -2) return false;
      }
    }
    if (code == clear) {
      codeWidth = minimumSize + 1;
      nextFree = firstFree;
      previous = -1;
      continue;
    }
    // After a clear only a literal can stand; otherwise a code names an entry of the table or the one
    // being defined now. Anything else would read table slots this stream never defined.
    if ((previous < 0 && code >= clear) || code > nextFree) return false;
    int32_t sp = 0;
    int32_t c = code;
    if (code == nextFree) {
      stack[sp++] = previousFirst;
      c = previous;
    }
    while (c >= clear) {
      if (c > 4095 || sp >= 4096) return false;
      stack[sp++] = suffix[c];
      c = prefix[c];
    }
    if (sp >= 4096) return false;
    stack[sp++] = static_cast<uint8_t>(c);
    const auto first = static_cast<uint8_t>(c);
    if (previous >= 0) {
      if (nextFree > 4095) return false;  // a full table must be followed by a clear code
      prefix[nextFree] = static_cast<uint16_t>(previous);
      suffix[nextFree] = first;
      nextFree++;
      if (nextFree == (1 << codeWidth) && codeWidth < 12) codeWidth++;
    }
    previous = code;
    previousFirst = first;
    if (!pixels || y >= height) continue;  // past the last row nothing more is written
    while (sp > 0) {
      uint8_t index = stack[--sp] & mask;
      // Rows past the image's own height (extra data, or the rows after the last interlace pass) are
      // dropped rather than spilling into the screen below the image.
      if (y < height && width > 0) {
        auto px = static_cast<uint16_t>(left + x);
        auto py = static_cast<uint16_t>(top + y);
        if (px < outWidth && py < outHeight) pixels[static_cast<size_t>(py) * rowBytes + px] = index;
      }
      if (++x >= width) {
        x = 0;
        if (!interlaced) {
          y++;
        } else {
          y += kPassStep[pass];
          while (y >= height && pass < 3) y = kPassStart[++pass];
        }
      }
    }
  }
}

}  // namespace coreplayer
