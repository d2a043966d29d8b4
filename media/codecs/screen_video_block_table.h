// The block grid of a screen-video decoder (FLV video codecs 3 and 6): the picture and block sizes, one
// record per block with its buffers, the colour tables of the second codec version and a decompression
// scratch. Every screen-video decoder derives from it and replaces `decompress` with zlib's one-call form.
// All of its memory is the system allocator's.
#pragma once

#include <cstdint>

namespace coreplayer {

// A byte buffer of a block: its bytes, the bytes in use and the room.
struct ScreenVideoBuffer {
  uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;
};

struct ScreenVideoBlock {
  ScreenVideoBuffer pixels;       // blue, green, red; rows bottom-up
  ScreenVideoBuffer prime;        // the previous pixels, which primed blocks build on
  ScreenVideoBuffer paletteData;  // the previous palette-coded data
  int32_t height = 0, width = 0;
  int32_t offset = 0;    // of the block in a 3-byte-per-pixel picture
  int32_t rowBytes = 0;  // of that picture
  int32_t flags = 0;
  int32_t firstChangedRow = 0, changedRows = 0;
  bool updated = false;

  // Frees the three buffers.
  void releaseBuffers();
};

class ScreenVideoBlockTable {
 public:
  ScreenVideoBlockTable() = default;
  virtual ~ScreenVideoBlockTable();
  ScreenVideoBlockTable(const ScreenVideoBlockTable&) = delete;
  ScreenVideoBlockTable& operator=(const ScreenVideoBlockTable&) = delete;

  // (destination, in/out destination length, source, source length): the table's own answers false.
  virtual bool decompress(uint8_t* destination, uint32_t* destinationLength, const uint8_t* source,
                          uint32_t sourceLength);
  // Frees the grid and its records.
  void releaseBlocks();

  uint32_t* colourTable = nullptr;  // 32768 colours of the 15-bit codes
  uint32_t* palette = nullptr;      // 128 colours
  uint8_t* scratch = nullptr;
  int32_t scratchSize = 0;
  int32_t imageWidth = 0, imageHeight = 0;
  int32_t columns = 0, rows = 0;
  int32_t blockWidth = 64, blockHeight = 64;
  ScreenVideoBlock** blocks = nullptr;  // rows x columns, row-major; an entry may be null
};

// a / b rounded up, with a - (a / b) x b in `remainder` (b != 0).
int32_t ceilDivide(int32_t a, int32_t b, int32_t* remainder);

}  // namespace coreplayer
