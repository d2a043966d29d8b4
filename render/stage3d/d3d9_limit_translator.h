// The native limit check of the two lowest device profiles: each program is translated into a Direct3D 9
// shader token stream (shader model 2.0, 2.x or 3.0) only to be measured, and its counts are compared with
// the limits of the shader hardware those profiles stand for (ShaderResourceCounts::check). The stream is
// never executed and is dropped after each translation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/stage3d/agal_summary.h"
#include "render/stage3d/shader_token_buffer.h"

namespace coreplayer {

class D3d9LimitTranslator {
 public:
  // shaderModel2: the baselineConstrained limits; clear: baseline. compactAttributes renumbers the used
  // attributes 0, 1, 2 … in declaration order.
  D3d9LimitTranslator(bool shaderModel2, bool compactAttributes);

  // Translates and measures one program (0 vertex, 1 fragment); the summary is replaced by the rewritten
  // program's when the rewrite changed it. False when the program has no translation (a failed rewrite, an
  // opcode without one): the pair's limit check is then skipped.
  bool translate(int32_t programType, const uint8_t* bytes, size_t length, AgalProgramSummary& summary);

  // The counts and limits of the last translation.
  const ShaderResourceCounts& counts() const { return counts_; }
  // The stream of the last translation.
  const ShaderTokenBuffer& tokens() const { return tokens_; }
  uint32_t version() const { return version_; }

  // The rewrite flags of the estimate.
  static constexpr uint64_t kFragmentPasses = 0x1B31DD321Bull;
  static constexpr uint64_t kVertexPasses = 0x07B34370ull;

 private:
  struct Emitter;
  bool shaderModel2_;
  bool compactAttributes_;
  ShaderResourceCounts counts_{};
  ShaderTokenBuffer tokens_;
  uint32_t version_ = 0;
};

}  // namespace coreplayer
