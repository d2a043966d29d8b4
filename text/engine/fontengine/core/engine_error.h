// The font engine's status word: one unsigned code per owner, composed as site × 65536 + module × 256 + kind.
// The first failure wins; later failures caused by it are not recorded. Operations that fail return neutral
// results (0, nothing) and carry on, so the owner decides at its own decision points what to abandon.
#pragma once

#include <cstdint>

namespace fontengine {

using EngineError = uint32_t;

// Failure kinds (the low byte of a code).
enum EngineErrorKind : uint32_t {
  kKindOutOfMemory = 0x01,
  kKindRange = 0x02,
  kKindArgument = 0x03,
  kKindUnsupported = 0x04,
  kKindMissingTable = 0x05,
  kKindReadPastEnd = 0x06,
  kKindMalformed = 0x07,
  kKindOutputBuffer = 0x0E,
  kKindGlyphProgram = 0x0F,
  kKindNumericRange = 0x11,
};

constexpr EngineError engineErrorCode(uint32_t site, uint32_t module, uint32_t kind) {
  return site * 65536 + module * 256 + kind;
}

constexpr uint32_t engineErrorKind(EngineError code) {
  return code & 0xFF;
}

// Stores `code` only while the word is still 0; a null word is ignored.
inline void setEngineError(EngineError* status, EngineError code) {
  if (status && *status == 0) *status = code;
}

inline bool failed(const EngineError* status) {
  return status && *status != 0;
}

}  // namespace fontengine
