// The instruction form of a pixel-shader program (20-byte little-endian records, the first one a header with
// the instruction and register counts) and its loader. Programs come from outside the player, so the loader
// validates everything the interpreter would otherwise trust: the counts against the bytes given, every
// register an instruction names, the slot indices, and the nesting of conditionals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

struct ShaderInstruction {
  uint8_t opcode = 0;
  uint8_t sampling = 0;   // opcode 132: bit 0 selects bilinear filtering
  uint8_t writeMask = 0;  // opcodes 132, 135: bit 3 red/component 0 ... bit 0 alpha/component 3
  uint8_t slot = 0;       // opcodes 132, 133, 134
  int32_t d = 0;          // destination register
  int32_t b = 0;          // first source; the declared nesting depth on a conditional's begin
  int32_t a = 0;          // second source
  int32_t e = 0;          // third source (select) or the constant (opcode 131)
};

enum ShaderOpcode : uint8_t {
  kShaderCopy = 0,
  kShaderFloatToInt = 33,
  kShaderIntAdd = 48,
  kShaderIntToFloat = 60,
  kShaderMask = 61,
  kShaderHeader = 129,
  kShaderNextGroup = 130,
  kShaderConstant = 131,
  kShaderSample = 132,
  kShaderCoordX = 133,
  kShaderCoordY = 134,
  kShaderOutput = 135,
  kShaderSelect = 136,
  kShaderIf = 137,
  kShaderElse = 138,
  kShaderEndIf = 139,
};

enum class ShaderLoadStatus {
  kOk,
  kNoProgram,       // too short, no header opcode or a zero count: the instance runs nothing
  kTruncated,       // the header counts more instructions than the bytes hold
  kTooLarge,        // more instructions or registers than a program may have
  kBadRegister,     // an instruction names a register outside 0 .. N-1
  kBadSlot,         // a sampling or coordinate slot above 15
  kBadConditional,  // else/end without a begin, a begin never ended, or a declared depth out of range
};

struct ShaderProgram {
  static constexpr uint32_t kMaxInstructions = 1u << 20;
  static constexpr int32_t kMaxRegisters = 1 << 16;
  static constexpr int32_t kMaxConditionalDepth = 1024;

  std::vector<ShaderInstruction> instructions;  // instruction 0 is the header
  int32_t registerCount = 0;
  bool headerFlag = false;

  bool valid() const { return !instructions.empty(); }
};

// Decodes and validates `size` bytes; on any status but kOk the program is left empty.
ShaderLoadStatus loadShaderProgram(const uint8_t* bytes, size_t size, ShaderProgram* out);

// Encodes instructions (header included) into their 20-byte form, for tools and tests.
std::vector<uint8_t> encodeShaderProgram(const std::vector<ShaderInstruction>& instructions);

}  // namespace coreplayer
