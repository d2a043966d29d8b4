// Decoding and validation of shader programs (see shader_program.h).
#include "render/soft/shader_program.h"

namespace coreplayer {

namespace {

int32_t readI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void putI32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// Which operands an opcode reads or writes as registers: bit 0 D, 1 B, 2 A, 3 E, bit 4 D..D+3.
unsigned operandsOf(uint8_t op) {
  constexpr unsigned D = 1, B = 2, A = 4, E = 8, D4 = 16;
  if (op == kShaderCopy) return D | B;
  if (op <= 10) return D | A | B;  // binary float operations, power, step, atan2
  if (op <= 28) return D | B;      // unary float operations
  if (op <= 32) return D | A | B;  // float compares
  if (op == kShaderFloatToInt) return D | B;
  if (op >= 48 && op <= 61) return op == 52 || op == 60 || op == 61 ? D | B : D | A | B;
  switch (op) {
    case kShaderConstant:
    case kShaderCoordX:
    case kShaderCoordY:
    case kShaderIf:
      return D;
    case kShaderSample:
    case kShaderOutput:
      return D4;
    case kShaderSelect:
      return D | A | B | E;
    default:
      return 0;  // header, next group, else, end and the opcodes without a meaning
  }
}

}  // namespace

ShaderLoadStatus loadShaderProgram(const uint8_t* bytes, size_t size, ShaderProgram* out) {
  *out = ShaderProgram{};
  if (size < 20 || bytes[0] != kShaderHeader) return ShaderLoadStatus::kNoProgram;
  uint32_t count = uint32_t(readI32(bytes + 4));
  int32_t registers = readI32(bytes + 12);
  if (count == 0) return ShaderLoadStatus::kNoProgram;
  if (count > ShaderProgram::kMaxInstructions) return ShaderLoadStatus::kTooLarge;
  if (uint64_t{count} * 20 > size) return ShaderLoadStatus::kTruncated;
  if (registers < 0 || registers > ShaderProgram::kMaxRegisters) return ShaderLoadStatus::kTooLarge;

  ShaderProgram p;
  p.registerCount = registers;
  p.headerFlag = bytes[1] != 0;
  p.instructions.resize(count);
  auto inRange = [&](int32_t r) { return r >= 0 && r < registers; };
  int32_t depth = 0;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* b = bytes + size_t{i} * 20;
    ShaderInstruction& in = p.instructions[i];
    in = {b[0], b[1], b[2], b[3], readI32(b + 4), readI32(b + 8), readI32(b + 12), readI32(b + 16)};
    if (i == 0) continue;
    unsigned ops = operandsOf(in.opcode);
    if (((ops & 1) && !inRange(in.d)) || ((ops & 2) && !inRange(in.b)) || ((ops & 4) && !inRange(in.a)) ||
        ((ops & 8) && !inRange(in.e)) || ((ops & 16) && (!inRange(in.d) || in.d > registers - 4))) {
      return ShaderLoadStatus::kBadRegister;
    }
    if ((in.opcode == kShaderSample || in.opcode == kShaderCoordX || in.opcode == kShaderCoordY) &&
        in.slot > 15) {
      return ShaderLoadStatus::kBadSlot;
    }
    if (in.opcode == kShaderIf) {
      // The outermost begin declares how deep its conditional nests; the stack is sized by it.
      if (depth == 0 && (in.b < 1 || in.b > ShaderProgram::kMaxConditionalDepth)) {
        return ShaderLoadStatus::kBadConditional;
      }
      depth++;
    } else if (in.opcode == kShaderElse || in.opcode == kShaderEndIf) {
      if (depth == 0) return ShaderLoadStatus::kBadConditional;
      if (in.opcode == kShaderEndIf) depth--;
    }
  }
  if (depth != 0) return ShaderLoadStatus::kBadConditional;
  *out = std::move(p);
  return ShaderLoadStatus::kOk;
}

std::vector<uint8_t> encodeShaderProgram(const std::vector<ShaderInstruction>& instructions) {
  std::vector<uint8_t> out;
  for (const ShaderInstruction& in : instructions) {
    out.insert(out.end(), {in.opcode, in.sampling, in.writeMask, in.slot});
    putI32(out, in.d);
    putI32(out, in.b);
    putI32(out, in.a);
    putI32(out, in.e);
  }
  return out;
}

}  // namespace coreplayer
