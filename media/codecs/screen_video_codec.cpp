// The screen-video decoder: frame header, grid layout, the blocks of both codec versions (plain zlib blocks;
// palette-coded, changed-rows and primed blocks of version 2) and the copy of the picture into bits.
//
// Every block ends at its own size: a block whose data inflates short is zero-filled to its size, so no
// stale or missing bytes reach the picture.
#include "media/codecs/screen_video_codec.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "media/codecs/bitmap_bits.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr uint32_t kMayFail = 2;

const uint32_t kDefaultPalette[128] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF, 0x330000, 0x660000, 0x990000, 0xCC0000,
    0xFF0000, 0x003300, 0x006600, 0x009900, 0x00CC00, 0x00FF00, 0x000033, 0x000066, 0x000099, 0x0000CC,
    0x0000FF, 0x333300, 0x666600, 0x999900, 0xCCCC00, 0xFFFF00, 0x003333, 0x006666, 0x009999, 0x00CCCC,
    0x00FFFF, 0x330033, 0x660066, 0x990099, 0xCC00CC, 0xFF00FF, 0xFFFF33, 0xFFFF66, 0xFFFF99, 0xFFFFCC,
    0xFF33FF, 0xFF66FF, 0xFF99FF, 0xFFCCFF, 0x33FFFF, 0x66FFFF, 0x99FFFF, 0xCCFFFF, 0xCCCC33, 0xCCCC66,
    0xCCCC99, 0xCCCCFF, 0xCC33CC, 0xCC66CC, 0xCC99CC, 0xCCFFCC, 0x33CCCC, 0x66CCCC, 0x99CCCC, 0xFFCCCC,
    0x999933, 0x999966, 0x9999CC, 0x9999FF, 0x993399, 0x996699, 0x99CC99, 0x99FF99, 0x339999, 0x669999,
    0xCC9999, 0xFF9999, 0x666633, 0x666699, 0x6666CC, 0x6666FF, 0x663366, 0x669966, 0x66CC66, 0x66FF66,
    0x336666, 0x996666, 0xCC6666, 0xFF6666, 0x333366, 0x333399, 0x3333CC, 0x3333FF, 0x336633, 0x339933,
    0x33CC33, 0x33FF33, 0x663333, 0x993333, 0xCC3333, 0xFF3333, 0x003366, 0x336600, 0x660033, 0x006633,
    0x330066, 0x663300, 0x336699, 0x669933, 0x993366, 0x339966, 0x663399, 0x996633, 0x6699CC, 0x99CC66,
    0xCC6699, 0x66CC99, 0x9966CC, 0xCC9966, 0x99CCFF, 0xCCFF99, 0xFF99CC, 0x99FFCC, 0xCC99FF, 0xFFCC99,
    0x111111, 0x222222, 0x444444, 0x555555, 0xAAAAAA, 0xBBBBBB, 0xDDDDDD, 0xEEEEEE,
};

int32_t scratchBytes(int32_t blockWidth, int32_t blockHeight, int32_t floor) {
  const int32_t n = int32_t((int64_t{blockWidth} * blockHeight * 312 / 100 + 64) & ~int64_t{15});
  return n > floor ? n : floor;
}

// Makes the buffer hold at least `room` bytes (its contents are not kept).
bool reserve(ScreenVideoBuffer& b, int32_t room) {
  if (b.capacity >= room && b.data) return true;
  if (b.data) QZgc::systemFree(b.data);
  b.data = static_cast<uint8_t*>(QZgc::systemAlloc(size_t(room), kMayFail));
  b.capacity = b.data ? room : 0;
  b.length = 0;
  return b.data != nullptr;
}

bool copyBuffer(ScreenVideoBuffer& to, const uint8_t* data, int32_t length) {
  if (!reserve(to, length > 0 ? length : 1)) return false;
  if (length > 0) std::memcpy(to.data, data, size_t(length));
  to.length = length;
  return true;
}

int32_t blockBytes(const ScreenVideoBlock& b) {
  return b.width * b.height * 3;
}

// A changed-rows block keeps the rows after its band: only the band is completed with zeros.
void finishBand(ScreenVideoBlock& b, int32_t end) {
  if (b.flags & 4 && b.changedRows > 0) {
    const int32_t bandEnd = (b.firstChangedRow + b.changedRows) * 3 * b.width;
    if (end < bandEnd) std::memset(b.pixels.data + end, 0, size_t(bandEnd - end));
    b.pixels.length = b.width * b.height * 3;
    return;
  }
  if (end < 0) end = 0;
  const int32_t size = b.width * b.height * 3;
  if (end < size) std::memset(b.pixels.data + end, 0, size_t(size - end));
  b.pixels.length = size;
}

// Zero-fills the pixels from `length` to the block's size.
void completePixels(ScreenVideoBlock& b, int32_t length) {
  const int32_t size = blockBytes(b);
  if (length < 0) length = 0;
  if (length < size) std::memset(b.pixels.data + length, 0, size_t(size - length));
  b.pixels.length = size;
}

}  // namespace

ScreenVideoCodec::~ScreenVideoCodec() = default;

bool ScreenVideoCodec::decompress(uint8_t* destination, uint32_t* destinationLength, const uint8_t* source,
                                  uint32_t sourceLength) {
  if (sourceLength == 0) {
    *destinationLength = 0;
    return true;
  }
  uLongf out = *destinationLength;
  const int rc = uncompress(destination, &out, source, sourceLength);
  *destinationLength = uint32_t(out);
  return rc == Z_OK;
}

int32_t ScreenVideoCodec::blockCount(int32_t size, int32_t blockSize, int32_t* remainder) {
  return ceilDivide(size, blockSize, remainder);
}

bool ScreenVideoCodec::configure(int32_t width, int32_t height, int32_t bw, int32_t bh) {
  if (blocks && width == imageWidth && height == imageHeight && bw == blockWidth && bh == blockHeight)
    return true;
  if (scratch) QZgc::systemFree(scratch);
  scratch = nullptr;
  scratchSize = scratchBytes(bw, bh, 1024);
  releaseBlocks();
  imageWidth = width, imageHeight = height, blockWidth = bw, blockHeight = bh;
  return layoutBlocks();
}

bool ScreenVideoCodec::layoutBlocks() {
  int32_t lastWidth = 0, lastHeight = 0;
  columns = ceilDivide(imageWidth, blockWidth, &lastWidth);
  rows = ceilDivide(imageHeight, blockHeight, &lastHeight);
  if (int64_t{columns} * rows > 0x1FFFFFFF) {
    columns = rows = 0;
    return false;
  }
  const size_t count = size_t(columns) * size_t(rows);
  blocks = static_cast<ScreenVideoBlock**>(
      QZgc::systemAlloc(sizeof(ScreenVideoBlock*) * (count ? count : 1), 1 | kMayFail));
  if (!blocks) {
    columns = rows = 0;
    return false;
  }
  for (int32_t r = 0; r < rows; r++) {
    for (int32_t c = 0; c < columns; c++) {
      void* memory = QZgc::systemAlloc(sizeof(ScreenVideoBlock), 1 | kMayFail);
      if (!memory) {
        releaseBlocks();
        columns = rows = 0;
        return false;
      }
      auto* b = new (memory) ScreenVideoBlock();
      b->width = c + 1 == columns && lastWidth ? lastWidth : blockWidth;
      b->height = r + 1 == rows && lastHeight ? lastHeight : blockHeight;
      b->offset = (r * blockHeight * imageWidth + c * blockWidth) * 3;
      b->rowBytes = 3 * imageWidth;
      blocks[c + r * columns] = b;
    }
  }
  return true;
}

ScreenVideoBlock* ScreenVideoCodec::block(int32_t row, int32_t column) const {
  if (!blocks || row < 0 || row >= rows || column < 0 || column >= columns) return nullptr;
  return blocks[column + row * columns];
}

bool ScreenVideoCodec::ensureTables() {
  if (!scratch) {
    scratch = static_cast<uint8_t*>(QZgc::systemAlloc(size_t(scratchSize), kMayFail));
    if (!scratch) return false;
  }
  if (!colourTable) {
    colourTable = static_cast<uint32_t*>(QZgc::systemAlloc(sizeof(uint32_t) * 32768, kMayFail));
    if (!colourTable) return false;
    for (uint32_t v = 0; v < 32768; v++)
      colourTable[v] = ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
  }
  if (!palette) {
    palette = static_cast<uint32_t*>(QZgc::systemAlloc(sizeof(uint32_t) * 128, kMayFail));
    if (!palette) return false;
    std::memcpy(palette, kDefaultPalette, sizeof(kDefaultPalette));
  }
  return true;
}

bool ScreenVideoCodec::decodeFrame(const uint8_t* data, int32_t length) {
  if (!data || length <= 6 || (data[0] >> 4) == 0) return false;
  const int32_t codec = data[0] & 15;
  if (codec != 3 && codec != 6) return false;
  const int32_t width = (data[1] & 15) << 8 | data[2], height = (data[3] & 15) << 8 | data[4];
  if (width == 0 || height == 0) return false;
  if (!configure(width, height, ((data[1] >> 4) + 1) * 16, ((data[3] >> 4) + 1) * 16)) return false;
  if (decodeFrameData(data, length, codec) < 0) return false;
  frames_++;
  return true;
}

int32_t ScreenVideoCodec::decodeFrameData(const uint8_t* data, int32_t length, int32_t codec) {
  if (!blocks || length < 5) return -1;
  if (codec == 3) {
    const int32_t n = parseBlocks(data + 5, length - 5, codec);
    return n < 0 ? -1 : 5 + n;
  }
  if (length < 6 || !ensureTables()) return -1;
  for (int32_t i = 0; i < rows * columns; i++)
    if (blocks[i]) blocks[i]->updated = false;
  const int32_t flags = data[5];
  int32_t at = 6;
  if (flags & 1) at += readPalette(data + at, length - at);
  int32_t n = parseBlocks(data + at, length - at, codec);
  if (n < 0) return -1;
  at += n;
  if ((flags & 2) && at < length) {
    for (int32_t i = 0; i < rows * columns; i++)
      if (blocks[i]) blocks[i]->updated = false;
    n = parseBlocks(data + at, length - at, codec);
    if (n < 0) return -1;
    at += n;
  }
  return at;
}

int32_t ScreenVideoCodec::readPalette(const uint8_t* data, int32_t length) {
  if (length < 2) return length < 0 ? 0 : length;
  const int32_t n = data[0] << 8 | data[1];
  if (n == 0 || n > length - 2) return 2;
  uint32_t out = uint32_t(scratchSize);
  if (decompress(scratch, &out, data + 2, uint32_t(n)) && out == 384)
    for (int32_t i = 0; i < 128; i++)
      palette[i] = uint32_t(scratch[3 * i]) << 16 | uint32_t(scratch[3 * i + 1]) << 8 | scratch[3 * i + 2];
  return n + 2;
}

int32_t ScreenVideoCodec::parseBlocks(const uint8_t* data, int32_t length, int32_t codec) {
  const int32_t room = scratchBytes(blockWidth, blockHeight, 256);
  int32_t at = 0;
  for (int32_t r = 0; r < rows; r++) {
    for (int32_t c = 0; c < columns; c++) {
      if (length - at < 2) return -1;
      const int32_t s = data[at] << 8 | data[at + 1];
      at += 2;
      if (s > length - at) return -1;
      ScreenVideoBlock* b = blocks[c + r * columns];
      if (s > 0 && b) {
        if (codec == 3) {
          if (!reserve(b->pixels, room)) return -1;
          uint32_t out = uint32_t(b->pixels.capacity);
          if (!decompress(b->pixels.data, &out, data + at, uint32_t(s))) return -1;
          completePixels(*b, int32_t(out));
        } else if (!b->updated) {
          if (!reserve(b->pixels, room) || !decodeBlock(*b, data + at, s)) return -1;
        }
      }
      at += s;
    }
  }
  return at;
}

bool ScreenVideoCodec::inflateInto(uint8_t* out, int32_t room, const uint8_t* data, int32_t length,
                                   int32_t* written) {
  uint32_t n = uint32_t(room);
  const bool ok = decompress(out, &n, data, uint32_t(length));
  *written = ok ? int32_t(n) : 0;
  return ok;
}

bool ScreenVideoCodec::decodeBlock(ScreenVideoBlock& b, const uint8_t* data, int32_t length) {
  if (length < 1) return false;
  b.flags = data[0];
  int32_t at = 1;
  b.firstChangedRow = 0, b.changedRows = 0;
  if (b.flags & 4) {
    if (length - at < 2) return false;
    b.firstChangedRow = data[1], b.changedRows = data[2];
    at += 2;
  }
  const bool palette = ((b.flags >> 3) & 3) != 0;
  const int32_t size = blockBytes(b);
  if (b.flags & 7) {
    // A block built on earlier pixels leaves the prime copy and the palette-coded data as they are.
    if (!decodePrimed(b, data + at, length - at, palette)) return false;
    b.updated = true;
    return true;
  }
  if (palette) {
    int32_t n = 0;
    if (!inflateInto(scratch, scratchSize, data + at, length - at, &n)) return false;
    if (!copyBuffer(b.paletteData, scratch, n)) return false;
    completePixels(b, expandHybrid(b, scratch, n, 0));
  } else {
    int32_t n = 0;
    if (!inflateInto(b.pixels.data, b.pixels.capacity, data + at, length - at, &n)) return false;
    completePixels(b, n);
  }
  if (!copyBuffer(b.prime, b.pixels.data, size)) return false;
  b.updated = true;
  return true;
}

bool ScreenVideoCodec::decodePrimed(ScreenVideoBlock& b, const uint8_t* data, int32_t length, bool palette) {
  if (!b.prime.data || b.prime.length <= 0) return false;
  const int32_t size = blockBytes(b);
  const int32_t rowBytes = 3 * b.width;
  int32_t start = 0;
  if (b.flags & 4) {
    const int32_t r = b.firstChangedRow, c = b.changedRows;
    if (c == 0) {
      std::memcpy(b.pixels.data, b.prime.data, size_t(b.prime.length < size ? b.prime.length : size));
    } else {
      if (r + c > b.height || (r + c) * rowBytes > b.prime.length || b.prime.length < size) return false;
      std::memcpy(b.pixels.data, b.prime.data, size_t(r * rowBytes));
      std::memcpy(b.pixels.data + (r + c) * rowBytes, b.prime.data + (r + c) * rowBytes,
                  size_t(size - (r + c) * rowBytes));
      start = r * rowBytes;
    }
  }
  z_stream z{};
  // Priming: a raw inflater whose window already holds the previous data; otherwise a zlib stream.
  const bool primed = b.flags & 1;
  if ((primed ? inflateInit2(&z, -15) : inflateInit(&z)) != Z_OK) return false;
  if (primed) {
    const ScreenVideoBuffer& previous = palette && b.paletteData.length > 0 ? b.paletteData : b.prime;
    if (inflateSetDictionary(&z, previous.data, uInt(previous.length)) != Z_OK) {
      inflateEnd(&z);
      return false;
    }
  }
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(length > 0 ? length : 0);
  if (palette) {
    z.next_out = scratch;
    z.avail_out = uInt(scratchSize);
    const int rc = inflate(&z, Z_FINISH);
    const int32_t n = int32_t(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) return false;
    finishBand(b, start + expandHybrid(b, scratch, n, start));
    return true;
  }
  z.next_out = b.pixels.data + start;
  z.avail_out = uInt(size - start);
  const int rc = inflate(&z, Z_SYNC_FLUSH);
  const int32_t n = int32_t(z.total_out);
  inflateEnd(&z);
  // An inflate error zero-fills the rows from where it stopped.
  const bool good = rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
  finishBand(b, start + (good ? n : (n / rowBytes) * rowBytes));
  return true;
}

int32_t ScreenVideoCodec::expandHybrid(ScreenVideoBlock& b, const uint8_t* input, int32_t length,
                                       int32_t at) {
  const int32_t room = blockBytes(b) - at;
  if (((b.flags >> 3) & 3) != 2 || int64_t{room} * 2 < int64_t{length} * 3) return b.pixels.length - at;
  uint8_t* out = b.pixels.data + at;
  int32_t written = 0;
  for (int32_t i = 0; i < length && written + 3 <= room;) {
    uint32_t colour;
    if (input[i] & 0x80) {
      if (i + 1 >= length) break;
      colour = colourTable[(input[i] & 0x7F) << 8 | input[i + 1]];
      i += 2;
    } else {
      colour = palette[input[i]];
      i++;
    }
    out[written] = uint8_t(colour);
    out[written + 1] = uint8_t(colour >> 8);
    out[written + 2] = uint8_t(colour >> 16);
    written += 3;
  }
  return written;
}

void ScreenVideoCodec::copyToBits(BitmapBits* bits) {
  if (!bits || bits->format() == bmExternal) return;
  bits->lockBits(true);
  uint8_t* base = bits->getBaseAddress();
  if (base && bits->format() == bm32Bit && blocks) {
    const int32_t width = bits->getWidth() < imageWidth ? bits->getWidth() : imageWidth;
    const int32_t height = bits->getHeight() < imageHeight ? bits->getHeight() : imageHeight;
    for (int32_t r = rows - 1; r >= 0; r--) {
      for (int32_t c = 0; c < columns; c++) {
        const ScreenVideoBlock* b = blocks[c + r * columns];
        if (!b) continue;
        const bool has = b->pixels.data && b->pixels.length >= blockBytes(*b);
        for (int32_t i = 0; i < b->height; i++) {
          // Block rows run bottom-up, as the grid's rows do.
          const int32_t y = imageHeight - 1 - (r * blockHeight + i);
          if (y < 0 || y >= height) continue;
          auto* out = reinterpret_cast<uint32_t*>(base + size_t(y) * bits->rowBytes());
          const uint8_t* p = has ? b->pixels.data + i * 3 * b->width : nullptr;
          for (int32_t j = 0; j < b->width; j++) {
            const int32_t x = c * blockWidth + j;
            if (x >= width) break;
            out[x] = p ? 0xFF000000u | uint32_t(p[3 * j + 2]) << 16 | uint32_t(p[3 * j + 1]) << 8 | p[3 * j]
                       : 0xFF000000u;
          }
        }
      }
    }
    bits->invalidateMipRect({0, width - 1, 0, height - 1});
  }
  bits->unlockBits();
}

}  // namespace coreplayer
