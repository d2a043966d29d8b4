// The memory operations of the software video codecs, over the system allocator in its may-fail form: a
// codec answers a status when memory runs out, never the out-of-memory abort.
#include <cstring>

#include "media/codecs/video_codec_handle.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer::vcodec {

namespace {
constexpr uint32_t kMayFail = 2;
}

void* codecAlloc(size_t length) {
  return QZgc::systemAlloc(length ? length : 1, kMayFail);
}

void* codecAllocZeroed(size_t length, uint8_t fill) {
  void* block = codecAlloc(length);
  if (block) std::memset(block, fill, length);
  return block;
}

void codecFree(void* block) {
  if (block) QZgc::systemFree(block);
}

void* codecAllocAligned(size_t length, size_t alignment) {
  if (alignment == 0 || alignment % 4 != 0 || length > SIZE_MAX - alignment - 4) return nullptr;
  auto* raw = static_cast<uint8_t*>(codecAlloc(length + alignment + 4));
  if (!raw) return nullptr;
  // At least 4 bytes in front of the block for the distance back to the raw allocation.
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + 4;
  uint8_t* block = raw + 4 + (alignment - start % alignment) % alignment;
  const uint32_t distance = uint32_t(block - raw);
  std::memcpy(block - 4, &distance, 4);
  return block;
}

void codecFreeAligned(void* block) {
  if (!block) return;
  auto* p = static_cast<uint8_t*>(block);
  uint32_t distance = 0;
  std::memcpy(&distance, p - 4, 4);
  codecFree(p - distance);
}

}  // namespace coreplayer::vcodec
