// The token buffer, its resource walk and the limit comparison.
#include "render/stage3d/shader_token_buffer.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/enter_frame.h"

namespace coreplayer {

namespace {

// Arithmetic and texture slots of opcodes 0 to 96.
struct SlotCost {
  uint8_t arithmetic;
  uint8_t texture;
};

constexpr SlotCost costOf(uint32_t op) {
  switch (op) {
    case 18:
    case 24:
    case 25:
    case 29:
    case 33:
    case 39:
    case 89:
    case 90:
    case 91:
    case 92:
      return {2, 0};
    case 21:
    case 23:
    case 26:
    case 27:
    case 32:
    case 36:
    case 38:
    case 40:
    case 41:
    case 45:
      return {3, 0};
    case 20:
    case 22:
      return {4, 0};
    case 37:
      return {8, 0};
    case 96:
      return {5, 0};
    case 64:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87:
      return {0, 1};
    case 65:
      return {0, 2};
    case 93:
      return {0, 3};
    case 95:
      return {0, 5};
    case 30:
    case 31:
    case 47:
    case 48:
    case 81:
      return {0, 0};
    default:
      break;
  }
  if (op >= 66 && op <= 77) return {0, 1};
  if (op <= 17 || op == 19 || op == 28 || op == 34 || op == 35 || (op >= 42 && op <= 44) || op == 46 ||
      (op >= 78 && op <= 80) || op == 88 || op == 94)
    return {1, 0};
  return {0, 0};
}

constexpr uint32_t kRegisterMapSize = 2048;

uint32_t registerType(uint32_t token) {
  return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}
uint32_t registerIndex(uint32_t token) {
  return token & 0x7FF;
}
bool relative(uint32_t token) {
  return (token & 0x2000) != 0;
}

struct RegisterMaps {
  std::unique_ptr<bool[]> marked = std::make_unique<bool[]>(3 * kRegisterMapSize);
  int32_t highest[3] = {-1, -1, -1};
  std::unique_ptr<bool[]> holdsTextureRead = std::make_unique<bool[]>(kRegisterMapSize);

  void mark(uint32_t token) {
    const uint32_t type = registerType(token);
    if (type > 2) return;
    const uint32_t index = registerIndex(token);
    marked[type * kRegisterMapSize + index] = true;
    highest[type] = std::max(highest[type], int32_t(index));
  }
  uint32_t used(uint32_t type) const {
    uint32_t n = 0;
    for (int32_t i = 0; i <= highest[type]; i++) n += marked[type * kRegisterMapSize + uint32_t(i)] ? 1 : 0;
    return n;
  }
};

}  // namespace

ShaderTokenBuffer::ShaderTokenBuffer()
    : tokens_(std::make_unique<uint32_t[]>(kInitialCapacity)), capacity_(kInitialCapacity) {}

void ShaderTokenBuffer::reserve(uint32_t n) {
  if (uint64_t(count_) + n <= capacity_) return;
  uint64_t grown = (uint64_t(capacity_) + n + 32) & ~uint64_t(31);
  grown = std::max<uint64_t>(grown, uint64_t(count_) + n + 1);
  if (grown >= 0xFFFFFFFEull || grown * sizeof(uint32_t) > 0xFFFFFFFFull) QZgc::abortTooLargeAllocation();
  auto tokens = std::make_unique<uint32_t[]>(size_t(grown));
  std::memcpy(tokens.get(), tokens_.get(), count_ * sizeof(uint32_t));
  tokens_ = std::move(tokens);
  capacity_ = uint32_t(grown);
}

void ShaderTokenBuffer::countResources(ShaderResourceCounts& c) const {
  c.instructionSlots = c.arithmeticSlots = c.textureSlots = 0;
  c.constants = c.temporaries = c.inputs = c.dependentReads = c.secondTextureCount = 0;
  if (count_ < 2) return;
  RegisterMaps maps;
  auto operand = [&](uint32_t at) -> const uint32_t* { return at < count_ ? &tokens_[at] : nullptr; };
  auto mark = [&](uint32_t at) {
    if (const uint32_t* t = operand(at)) maps.mark(*t);
  };
  for (uint32_t i = 1; i < count_;) {
    const uint32_t instruction = tokens_[i];
    const uint32_t op = instruction & 0xFFFF;
    const uint32_t length = (instruction >> 24) & 0xF;
    if (op <= 96) {
      const SlotCost cost = costOf(op);
      c.instructionSlots += cost.arithmetic + cost.texture;
      c.arithmeticSlots += cost.arithmetic;
      c.textureSlots += cost.texture;
    }
    switch (op) {
      case 1:
      case 6:
      case 7:
      case 14:
      case 15:
      case 19:
      case 26:
      case 34:
      case 35:
      case 36:
      case 46:
      case 91:
      case 92:
      case 41:
      case 45:
        mark(i + 1);
        mark(i + 2);
        break;
      case 2:
      case 3:
      case 5:
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
      case 13:
      case 20:
      case 21:
      case 22:
      case 23:
      case 24:
      case 32:
      case 33:
      case 94:
        mark(i + 1);
        mark(i + 2);
        mark(i + 3);
        break;
      case 4:
      case 18:
      case 37:
      case 88:
      case 90:
        mark(i + 1);
        mark(i + 2);
        if (length >= 3) {
          mark(i + 3);
          mark(i + 4);
        }
        break;
      case 25:
      case 30:
      case 38:
      case 40:
      case 96:
      case 31:
      case 47:
      case 48:
      case 81:
        mark(i + 1);
        break;
      case 65: {
        const uint32_t* t = operand(i + 1);
        if (t && registerType(*t) == 0 && !relative(*t)) {
          c.dependentReads++;
          maps.holdsTextureRead[registerIndex(*t)] = true;
        }
        mark(i + 1);
        break;
      }
      case 66:
      case 95: {
        const uint32_t* d = operand(i + 1);
        if (d && registerType(*d) == 0 && !relative(*d)) {
          if (maps.holdsTextureRead[registerIndex(*d)]) {
            c.dependentReads++;
          } else {
            maps.holdsTextureRead[registerIndex(*d)] = true;
          }
        }
        mark(i + 1);
        const uint32_t* coordinate = operand(i + 2);
        if (coordinate && registerType(*coordinate) == 0 && !relative(*coordinate)) c.dependentReads++;
        mark(i + 2);
        mark(i + 3);
        break;
      }
      default:
        break;
    }
    i += 1 + length;
  }
  c.temporaries = maps.used(0);
  c.inputs = maps.used(1);
  c.constants = maps.used(2);
}

bool ShaderResourceCounts::check(AgalErrorReport& report, bool vertex) const {
  auto fail = [&](int32_t id, uint32_t limit, uint32_t count) {
    recordNativeLimitError(report, id, int32_t(limit), int32_t(count), !vertex);
    return false;
  };
  const uint32_t slotLimit = vertex ? vertexInstructionLimit : fragmentInstructionLimit;
  if (instructionSlots > slotLimit) return fail(3715, slotLimit, instructionSlots);
  if (!vertex) {
    if (arithmeticSlots > arithmeticLimit) return fail(3716, arithmeticLimit, arithmeticSlots);
    if (textureSlots > textureLimit) return fail(3717, textureLimit, textureSlots);
  }
  const uint32_t constantLimit = vertex ? vertexConstantLimit : fragmentConstantLimit;
  if (constants > constantLimit) return fail(3718, constantLimit, constants);
  if (inputs > inputLimit) return fail(3720, inputLimit, inputs);
  if (temporaries > temporaryLimit) return fail(3719, temporaryLimit, temporaries);
  if (dependentReads >= dependentReadLimit) return fail(3721, dependentReadLimit - 1, dependentReads);
  if (secondTextureCount > secondTextureLimit) return fail(3717, secondTextureLimit, secondTextureCount);
  return true;
}

}  // namespace coreplayer
