// The rewriting passes: AGAL that a target cannot express directly becomes equivalent AGAL in the internal
// form (matrix instructions as dot products, a two-plane sampler read twice, varyings written only inside
// conditional blocks given a start value, and the instruction-set restrictions of the native cost estimate).
// Each rewrite is chosen by a bit of the caller's flag word; passes repeat, one intermediate register per
// pass, until a pass changes nothing. Every changed pass is re-validated in the internal form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/stage3d/agal_summary.h"

namespace coreplayer {

// Flag bits of the rewrites.
enum AgalRewriteBit : uint32_t {
  kRewriteMatrices = 0,
  kRewriteNrmSplit = 1,
  kRewriteDiv = 4,
  kRewriteSat = 5,
  kRewriteNrmDestination = 6,
  kRewriteScratchIndex = 8,
  kRewriteSqt = 9,
  kRewriteNeg = 10,
  kRewriteTextureMask = 12,
  kRewriteKil = 13,
  kRewriteTwoAttributes = 14,
  kRewritePowCrsDestination = 15,
  kRewritePerComponent = 16,
  kRewriteNrmNarrow = 17,
  kRewriteTwoVaryings = 18,
  kRewriteTextureSwizzle = 19,
  kRewriteCrsSwizzle = 20,
  kRewriteIndirectSource1 = 21,
  kRewriteOutput = 22,
  kRewritePowDestination = 23,
  kRewriteCrsDestination = 24,
  kRewriteMatrixDestination = 25,
  kRewriteMatricesUnlessRows = 26,
  kRewriteSwizzlePatterns = 27,
  kRewriteTextureReadMode1 = 28,
  kRewriteTextureConstant = 29,
  kRewriteTwoPlaneAlpha = 30,
  kRewriteSeqSne = 31,
  kRewriteTextureReadMode45 = 32,
  kRewriteDepthOutput = 35,
  kRewriteTwoConstants = 36,
};

inline constexpr uint64_t rewriteFlag(AgalRewriteBit bit) {
  return uint64_t(1) << bit;
}

// The four values of inline constant register n.
extern const float kAgalInlineConstants[4][4];

// Rewrites `bytes` under `flags`. True with `out` empty when nothing changed, true with the new program in
// `out` when something did, false when a pass failed (its output did not validate, or it would pass the last
// intermediate register). The summary's conditional varying masks are consumed by the first pass. `level`
// is the intermediate register of this pass; callers pass 0.
bool rewriteAgalProgram(const uint8_t* bytes, size_t length, uint64_t flags, std::vector<uint8_t>& out,
                        AgalProgramSummary& summary, uint32_t level = 0);

// The translators' preparation: the program rewritten under `flags`; when that changed it, the summary is
// the new program's and bytes and length point at it (kept in `storage`). False when the rewrite fails.
bool rewriteForTranslation(const uint8_t*& bytes, size_t& length, uint64_t flags,
                           std::vector<uint8_t>& storage, AgalProgramSummary& summary);

}  // namespace coreplayer
