// The texture block compressor of GPU texture uploads: 32-bit pixels (blue, green, red, alpha in memory)
// become 4x4 blocks of the S3TC formats, 8-byte colour blocks (formats 1 and 2) or 16-byte blocks with an
// alpha block first (format 5). Images whose size is not a multiple of 4 are padded by repeating their last
// column and row. The work is split in whole block rows over the player's idle background threads; the
// output does not depend on how it was split.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// The player's pool of background threads, as the compressor uses it.
class BackgroundThreadManager {
 public:
  static constexpr int32_t kTextureJob = 10;

  virtual ~BackgroundThreadManager() = default;
  virtual int32_t idleThreadCount() = 0;
  // Claims up to count idle threads; answers how many it got.
  virtual int32_t claimThreads(int32_t count) = 0;
  // Runs fn(arg) on the index-th thread of the last claim.
  virtual void postJob(int32_t index, int32_t jobKind, void (*fn)(void*), void* arg) = 0;
  // Waits until every claimed thread has finished its job, and gives them back.
  virtual void waitForClaimed() = 0;
};

// Compresses width x height pixels, rows strideBytes apart (negative for bottom-up images), in format 1, 2
// or 5. On success *output is a zero-initialised block of *outputLength bytes from the system allocator
// that the caller frees with QZgc::systemFree. False (nothing allocated) for a null source or output, a size
// below 1, |stride| below 4 x width, another format, or when the memory cannot be had.
bool compressTextureBlocks(const void* source, int32_t width, int32_t height, int32_t strideBytes,
                           int32_t format, uint8_t** output, size_t* outputLength,
                           BackgroundThreadManager* manager);

// One block of 4x4 pixels starting at pixels, rows strideBytes apart.
uint64_t encodeColorBlock(const uint8_t* pixels, ptrdiff_t strideBytes);
// The alpha half of a format-5 block.
uint64_t encodeAlphaBlock(const uint8_t* pixels, ptrdiff_t strideBytes);

}  // namespace korvex
