// The font engine's growable array: plain bytes of one element size, grown through the owner's allocator in
// steps of 10 elements. Failures go to the owner's status word (module 0x2B) and leave the array as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"

namespace fontengine {

struct DynArray {
  EngineAllocator* allocator;
  EngineError* status;
  uint64_t elementSize;
  uint32_t capacity;
  uint32_t growthStep;
  uint32_t count;
  uint64_t byteCapacity;
  uint8_t* storage;

  void init(EngineAllocator* allocator, EngineError* status, uint64_t elementSize);
  bool reserve(uint32_t n);
  bool resize(uint32_t n);
  // The common case, with room at the end, is inline and skips the shifting and the bounded copy of `insert`
  // (the scan converter appends for every crossing).
  bool append(const void* element) {
    if (count < capacity) {
      std::memcpy(storage + count * elementSize, element, elementSize);
      ++count;
      return true;
    }
    return growAndAppend(element);
  }
  bool insert(uint32_t index, const void* element);
  bool remove(uint32_t index);
  // The element's address; out of range: the status is set and a read-only element of zeros is given, so a
  // caller that reads it before looking at the status reads harmless bytes (none for elements above 64
  // bytes).
  void* at(uint32_t index);
  uint32_t size() const { return count; }
  void* data() { return storage; }
  void clear() { count = 0; }
  void release();

 private:
  bool growAndAppend(const void* element);
};

}  // namespace fontengine
