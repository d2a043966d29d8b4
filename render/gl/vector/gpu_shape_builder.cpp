// Path commands into GPU shape edges. A subpath that ends where it started is closed: its last segment joins
// its first and neither end gets a cap; an open one caps its first piece's start and its last piece's end.
#include "render/gl/vector/gpu_shape_builder.h"

namespace coreplayer {

void GPUShapeBuilder::begin(int32_t fillCount, int32_t lineCount) {
  fill0Index_ = fill1Index_ = lineIndex_ = 0;
  fill0_ = fill1_ = nullptr;
  line_ = nullptr;
  current_ = pendingStart_ = pendingControl_ = subpathStart_ = firstSegmentEnd_ = {};
  pendingStraight_ = true;
  idle_ = true;
  capBits_ = kGPUEdgeStartCap;
  shape_ = std::make_unique<GPUShape>();
  shape_->sizeTables(fillCount, lineCount);
  if (clientArrays_) shape_->releaseGPUBuffers();
}

std::unique_ptr<GPUShape> GPUShapeBuilder::end() {
  if (!shape_) return nullptr;
  endSubpath();
  shape_->finish();
  shape_->compact();
  fill0_ = fill1_ = nullptr;
  line_ = nullptr;
  return std::move(shape_);
}

void GPUShapeBuilder::flush() {
  if (idle_ || !shape_) return;
  GPUEdge e = pendingStraight_ ? GPUEdge::line(pendingStart_.x, pendingStart_.y, current_.x, current_.y)
                               : GPUEdge::curve(pendingStart_.x, pendingStart_.y, pendingControl_.x,
                                                pendingControl_.y, current_.x, current_.y);
  e.flags = uint16_t((e.flags & kGPUEdgeStraight) | capBits_);
  shape_->addEdge(e, wide_, fill0_, fill1_, line_);
  capBits_ = 0;
}

void GPUShapeBuilder::endSubpath() {
  if (idle_) return;
  if (line_) {
    if (current_ == subpathStart_) {
      capBits_ = 0;
      line_->clearLastStartCap();
      line_->addJoin(joinFrom(), current_, firstSegmentEnd_);
    } else {
      capBits_ |= kGPUEdgeEndCap;
    }
  }
  flush();
  capBits_ = kGPUEdgeStartCap;
  idle_ = true;
}

void GPUShapeBuilder::moveTo(int32_t x, int32_t y) {
  endSubpath();
  current_ = subpathStart_ = {x, y};
  capBits_ = kGPUEdgeStartCap;
  idle_ = true;
}

void GPUShapeBuilder::startSegment(GPUIntPoint next) {
  flush();
  if (idle_)
    firstSegmentEnd_ = next;
  else if (line_)
    line_->addJoin(joinFrom(), current_, next);
}

void GPUShapeBuilder::lineTo(int32_t x, int32_t y) {
  GPUIntPoint p{x, y};
  if (p == current_) return;
  startSegment(p);
  pendingStraight_ = true;
  pendingStart_ = current_;
  current_ = p;
  idle_ = false;
}

void GPUShapeBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
  GPUIntPoint c{cx, cy}, p{x, y};
  if (c == current_ || c == p) {
    lineTo(x, y);
    return;
  }
  startSegment(c);
  pendingStraight_ = false;
  pendingStart_ = current_;
  pendingControl_ = c;
  current_ = p;
  idle_ = false;
}

void GPUShapeBuilder::selectFill(int32_t index, bool evenOdd, int32_t* storedIndex, GPUFillGroup** group) {
  if (singleFill_ && index != 0) {
    index = 1;
    if (overrideEnabled_) evenOdd = overrideEvenOdd_;
  }
  endSubpath();
  subpathStart_ = current_;
  *storedIndex = index;
  if (index == 0)
    *group = nullptr;
  else if (!*group || (*group)->styleIndex() != index)
    *group = shape_ ? shape_->fillGroupFor(index, evenOdd) : nullptr;
}

void GPUShapeBuilder::setFill0(int32_t index, bool evenOdd) {
  selectFill(index, evenOdd, &fill0Index_, &fill0_);
}

void GPUShapeBuilder::setFill1(int32_t index, bool evenOdd) {
  selectFill(index, evenOdd, &fill1Index_, &fill1_);
}

void GPUShapeBuilder::setLine(int32_t index) {
  if (singleFill_ && index != 0) return;
  endSubpath();
  subpathStart_ = current_;
  lineIndex_ = index;
  line_ = index != 0 && shape_ ? shape_->lineGroupFor(index) : nullptr;
}

}  // namespace coreplayer
