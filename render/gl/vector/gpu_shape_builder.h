// The way into the GPU vector path: move, line and curve commands with fill and line style selections become
// the edge pieces of a new GPUShape, with the joins between a subpath's segments and the caps of its open
// ends. One segment is kept pending, so that the join to the next one and the caps of a subpath's ends are
// known before it is recorded. The shape record reader and the morph recorder drive it.
#pragma once

#include <cstdint>
#include <memory>

#include "render/gl/vector/gpu_shape.h"

namespace coreplayer {

class GPUShapeBuilder {
 public:
  virtual ~GPUShapeBuilder() = default;

  virtual void begin(int32_t fillCount, int32_t lineCount);
  // The shape (ownership to the caller), recorded, swept and compacted.
  virtual std::unique_ptr<GPUShape> end();
  virtual void setFill0(int32_t index, bool evenOdd);
  virtual void setFill1(int32_t index, bool evenOdd);
  virtual void setLine(int32_t index);
  virtual void moveTo(int32_t x, int32_t y);
  virtual void lineTo(int32_t x, int32_t y);
  virtual void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
  // 64-bit differences for shapes beyond +-32767.
  virtual void setWide(bool wide) { wide_ = wide; }
  // Every non-zero fill index is 1 and line selections are ignored (glyphs, masks).
  virtual void setSingleFill(bool single) { singleFill_ = single; }
  virtual void setFillRuleOverride(bool enable, bool evenOdd) {
    overrideEnabled_ = enable;
    overrideEvenOdd_ = evenOdd;
  }
  virtual void setClientArrays(bool clientArrays) { clientArrays_ = clientArrays; }

  GPUShape* shape() const { return shape_.get(); }
  bool clientArrays() const { return clientArrays_; }

 private:
  void flush();
  void endSubpath();
  void selectFill(int32_t index, bool evenOdd, int32_t* storedIndex, GPUFillGroup** group);
  // The previous point of a join at the current point: the pending segment's start or control point.
  GPUIntPoint joinFrom() const { return pendingStraight_ ? pendingStart_ : pendingControl_; }
  void startSegment(GPUIntPoint next);

  int32_t fill0Index_ = 0, fill1Index_ = 0, lineIndex_ = 0;
  std::unique_ptr<GPUShape> shape_;
  GPUFillGroup* fill0_ = nullptr;
  GPUFillGroup* fill1_ = nullptr;
  GPULineGroup* line_ = nullptr;
  GPUIntPoint current_;
  GPUIntPoint pendingStart_, pendingControl_;
  GPUIntPoint subpathStart_;
  GPUIntPoint firstSegmentEnd_;
  bool pendingStraight_ = true;
  bool idle_ = true;
  bool singleFill_ = false;
  bool overrideEnabled_ = false;
  bool overrideEvenOdd_ = true;
  bool clientArrays_ = false;
  bool wide_ = false;
  uint16_t capBits_ = kGPUEdgeStartCap;
};

}  // namespace coreplayer
