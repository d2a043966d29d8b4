// The shader filter: a compiled 2D shader program run over every destination pixel with the source image as
// its input. The source is first copied into a canvas with a one-pixel transparent border, so samples just
// outside the image read transparent; each band builds its own interpreter, so none is shared between
// threads. Only script code makes shader filters (no movie record names them).
#pragma once

#include <cstdint>
#include <memory>

#include "render/soft/filter_core.h"
#include "render/soft/shader_program.h"

namespace coreplayer {

// What the display-list natives hand a shader filter at construction and the interpreter factory receives.
struct ShaderEnvironment;

class ShaderFilterCore : public BitmapFilterCore {
 public:
  explicit ShaderFilterCore(ShaderEnvironment* shaderEnvironment = nullptr)
      : shaderEnvironment_(shaderEnvironment) {}

  // The script shader object (only compared) and its compiled program, shared with it and with every
  // filter and interpreter made from it.
  void setShader(const void* shaderObject, std::shared_ptr<const ShaderProgram> program);
  void copyFrom(const ShaderFilterCore& other);
  const ShaderProgram* program() const { return program_.get(); }

  int32_t legacyKind() const override { return 0; }
  int32_t filterType() const override { return kFilterShader; }
  const char* className() const override { return "vexil.filters.ShaderFilter"; }
  bool growBounds(const SRECT& content, const SRECT& in, SRECT* out, int32_t multiplier,
                  const FilterScale& scale) const override;
  bool apply(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
             const FilterScale& scale) override;
  bool applyBand(Canvas* src, const SRECT& srcRect, Canvas* dst, const SRECT& dstRect, const SRECT& content,
                 const FilterScale& scale, const void* aux, const SRECT* auxRect) override;
  std::unique_ptr<BitmapFilterCore> clone() const override;
  bool equals(const BitmapFilterCore& other) const override;

  // How far the output reaches beyond the source on each side, in pixels.
  int32_t extendLeft = 0;
  int32_t extendRight = 0;
  int32_t extendTop = 0;
  int32_t extendBottom = 0;

 private:
  const void* shaderObject_ = nullptr;
  std::shared_ptr<const ShaderProgram> program_;
  ShaderEnvironment* shaderEnvironment_;
};

}  // namespace coreplayer
