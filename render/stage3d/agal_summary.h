// The summary of a validated 3D program — which registers and components it reads and writes, its samplers,
// its used constant ranges and the features it needs — and the linkage check of a vertex and fragment pair.
// The rewriting passes, the GLSL writer and the native limit check read programs through their summaries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/stage3d/agal_error_report.h"
#include "render/stage3d/agal_format.h"

namespace korvex {
class Toplevel;
}

namespace coreplayer {

// One entry per intermediate register the rewriting passes can reach (one per iteration).
inline constexpr int32_t kAgalIntermediateCount = 26;

struct AgalConstantRange {
  uint16_t first;
  uint16_t count;
};

struct AgalProgramSummary {
  uint8_t shaderType;
  uint32_t version;
  uint32_t tokenCount;
  uint32_t varyingCount;
  uint64_t fragmentSamplers[16];  // register type 5 in the word marks a declared sampler
  uint64_t vertexSamplers[4];
  uint8_t attributeMasks[16];
  uint8_t varyingMasks[10];
  uint8_t conditionalVaryingMasks[10];
  uint8_t constantMasks[250];
  uint8_t outputMasks[4];
  uint8_t temporaryMasks[26];
  uint8_t depthOutputMask;
  uint8_t inlineConstantMasks[4];
  uint8_t intermediateMasks[kAgalIntermediateCount];
  uint8_t scratchMask;
  uint8_t indirect;
  uint8_t trigonometry;
  uint8_t comparison;
  uint8_t derivatives;
  uint8_t instanceId;
  uint32_t textureCount;
  uint32_t killCount;
  uint32_t constantRangeCount;
  AgalConstantRange constantRanges[8];
};

// Fills a zeroed summary from a validated program (also from the internal form).
void summarizeAgalProgram(const uint8_t* bytes, size_t length, AgalProgramSummary& summary);
// Records the reads of one source operand over `registers` consecutive registers.
void markAgalSourceReads(const uint8_t* operand, AgalProgramSummary& summary, uint32_t registers);
// Varyings, outputs and versions of a pair; false with the failure in the report.
bool checkAgalLinkage(const AgalProgramSummary& fragment, const AgalProgramSummary& vertex,
                      AgalErrorReport& report);

// The two summaries a program resource keeps.
struct AgalProgramPair {
  AgalProgramSummary fragment;
  AgalProgramSummary vertex;
};

// Validates the fragment then the vertex program at the profile, summarises both into the pair and checks
// their linkage. The report's context is the caller's; its program name is set per program.
bool validateProgramPair(AgalProgramPair& pair, const uint8_t* fragmentBytes, size_t fragmentLength,
                         const uint8_t* vertexBytes, size_t vertexLength, uint32_t profile,
                         AgalErrorReport& report);

}  // namespace coreplayer
