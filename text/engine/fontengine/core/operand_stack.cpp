#include "text/engine/fontengine/core/operand_stack.h"

namespace fontengine {

namespace {

constexpr uint32_t kOperandStackModule = 0x33;

int32_t wrapMultiply(int32_t value, uint32_t factor) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) * factor);
}

}  // namespace

int32_t operandAsFixed(OperandEntry entry) {
  switch (entry.type) {
    case kOperandInteger:
      return wrapMultiply(entry.value, 65536);
    case kOperandFraction:
      return static_cast<int32_t>((static_cast<int64_t>(entry.value) + 8192) >> 14);
    default:
      return entry.value;
  }
}

int32_t operandAsFraction(OperandEntry entry) {
  switch (entry.type) {
    case kOperandInteger:
      return wrapMultiply(entry.value, 1u << 30);
    case kOperandFixed:
      return wrapMultiply(entry.value, 16384);
    default:
      return entry.value;
  }
}

OperandStack* OperandStack::create(EngineAllocator* allocator, EngineError* status) {
  OperandStack* stack = allocRecord<OperandStack>(allocator);
  if (!stack) return nullptr;
  stack->allocator = allocator;
  stack->status = status;
  return stack;
}

void OperandStack::destroy(OperandStack* stack) {
  if (stack) releaseBlock(stack->allocator, stack);
}

namespace {

void push(OperandStack* stack, int32_t value, int32_t type, uint32_t site) {
  if (stack->top >= OperandStack::kCapacity) {
    setEngineError(stack->status, engineErrorCode(site, kOperandStackModule, kKindRange));
    return;
  }
  stack->entries[stack->top++] = {value, type};
}

}  // namespace

void OperandStack::pushInteger(int32_t value) {
  push(this, value, kOperandInteger, 0x46);
}
void OperandStack::pushFixed(int32_t value) {
  push(this, value, kOperandFixed, 0x54);
}
void OperandStack::pushFraction(int32_t value) {
  push(this, value, kOperandFraction, 0x62);
}

int32_t OperandStack::popInteger() {
  if (top == 0 || entries[top - 1].type != kOperandInteger) {
    setEngineError(status, engineErrorCode(0x70, kOperandStackModule, kKindRange));
    return 0;
  }
  return entries[--top].value;
}

int32_t OperandStack::popFixed() {
  if (top == 0) {
    setEngineError(status, engineErrorCode(0x7E, kOperandStackModule, kKindRange));
    return 0;
  }
  return operandAsFixed(entries[--top]);
}

int32_t OperandStack::popFraction() {
  if (top == 0) {
    setEngineError(status, engineErrorCode(0x93, kOperandStackModule, kKindRange));
    return 0;
  }
  return operandAsFraction(entries[--top]);
}

int32_t OperandStack::fixedAt(uint32_t index) {
  if (index >= top) {
    setEngineError(status, engineErrorCode(0xBE, kOperandStackModule, kKindRange));
    return 0;
  }
  return operandAsFixed(entries[index]);
}

void OperandStack::drop(uint32_t n) {
  if (n > top) {
    setEngineError(status, engineErrorCode(0xE2, kOperandStackModule, kKindRange));
    return;
  }
  top -= n;
}

}  // namespace fontengine
