// The typed number stack shared by the CFF DICT reader and the charstring interpreter: 48 entries of a signed
// 32-bit value and its type, in one block from the owner's allocator. Overflow and underflow drop or yield 0
// and report to the owner's status word (module 0x33).
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"

namespace fontengine {

enum OperandType : int32_t { kOperandFixed = 0, kOperandFraction = 1, kOperandInteger = 2 };

struct OperandEntry {
  int32_t value;
  int32_t type;
};

struct OperandStack {
  static constexpr uint32_t kCapacity = 48;

  EngineAllocator* allocator;
  EngineError* status;
  OperandEntry entries[kCapacity];
  uint32_t top;

  // None when the allocator fails; the caller reports its own out-of-memory code.
  static OperandStack* create(EngineAllocator* allocator, EngineError* status);
  static void destroy(OperandStack* stack);

  void pushInteger(int32_t value);
  void pushFixed(int32_t value);
  void pushFraction(int32_t value);
  int32_t popInteger();
  int32_t popFixed();
  int32_t popFraction();
  // The entry at index (0 = bottom) as 16.16 fixed; nothing is removed.
  int32_t fixedAt(uint32_t index);
  void drop(uint32_t n);
  uint32_t count() const { return top; }
  void clear() { top = 0; }
};

// Conversions between the entry types, wrapping in 32 bits.
int32_t operandAsFixed(OperandEntry entry);
int32_t operandAsFraction(OperandEntry entry);

}  // namespace fontengine
