#include "text/engine/fontengine/core/dyn_array.h"

#include <cstring>

#include "text/engine/fontengine/core/bounded_copy.h"

namespace fontengine {

namespace {

constexpr uint32_t kModule = 0x2B;
constexpr uint32_t kGrowthStep = 10;

// What `at` hands out for an index out of range: zeros, read-only, so that arrays of different owners on
// different threads share no writable state.
alignas(16) const uint8_t outOfRangeElement[64] = {};

}  // namespace

void DynArray::init(EngineAllocator* a, EngineError* s, uint64_t size) {
  allocator = a;
  status = s;
  elementSize = size;
  capacity = 0;
  growthStep = kGrowthStep;
  count = 0;
  byteCapacity = 0;
  storage = nullptr;
}

bool DynArray::reserve(uint32_t n) {
  if (n < count) {
    setEngineError(status, engineErrorCode(0x5B, kModule, kKindRange));
    return false;
  }
  // 64-bit size: a capacity that cannot be addressed is an allocation failure, not a wrapped small block.
  unsigned __int128 bytes = static_cast<unsigned __int128>(n) * elementSize;
  void* grown =
      bytes > SIZE_MAX / 2 ? nullptr : allocator->resize(allocator, storage, static_cast<size_t>(bytes));
  if (!grown && bytes != 0) {
    setEngineError(status, engineErrorCode(0x64, kModule, kKindOutOfMemory));
    return false;
  }
  storage = static_cast<uint8_t*>(grown);
  capacity = n;
  byteCapacity = static_cast<uint64_t>(bytes);
  return true;
}

bool DynArray::resize(uint32_t n) {
  if (capacity < n && !reserve(n)) return false;
  count = n;
  return true;
}

bool DynArray::growAndAppend(const void* element) {
  return insert(count, element);
}

bool DynArray::insert(uint32_t index, const void* element) {
  if (index > count) {
    setEngineError(status, engineErrorCode(0xD6, kModule, kKindRange));
    return false;
  }
  if (count == capacity && !reserve(count + growthStep)) return false;
  uint8_t* slot = storage + index * elementSize;
  std::memmove(slot + elementSize, slot, (count - index) * elementSize);
  copyBounded(slot, byteCapacity - index * elementSize, element, elementSize);
  ++count;
  return true;
}

bool DynArray::remove(uint32_t index) {
  if (index >= count) {
    setEngineError(status, engineErrorCode(0xF7, kModule, kKindRange));
    return false;
  }
  uint8_t* slot = storage + index * elementSize;
  std::memmove(slot, slot + elementSize, (count - index - 1) * elementSize);
  --count;
  return true;
}

void* DynArray::at(uint32_t index) {
  if (index >= count) {
    setEngineError(status, engineErrorCode(0x98, kModule, kKindRange));
    if (elementSize > sizeof outOfRangeElement) return nullptr;
    return const_cast<uint8_t*>(outOfRangeElement);
  }
  return storage + index * elementSize;
}

void DynArray::release() {
  releaseBlock(allocator, storage);
  storage = nullptr;
  capacity = 0;
  byteCapacity = 0;
  count = 0;
}

}  // namespace fontengine
