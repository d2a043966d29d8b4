// Morph shapes on the GPU: the paired start and end paths are recorded as a compact command stream, and a
// recorded shape replays it through the shape builder whenever it is drawn at a ratio other than the last
// one, into a fresh shape that borrows the recorded morph styles set to that ratio.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "render/gl/vector/gpu_shape_builder.h"

namespace coreplayer {

enum GPUPathCommand : uint8_t {
  kPathMove = 0,
  kPathLine = 1,
  kPathCurve = 2,
  kPathFill0 = 3,  // one-byte index; the four-byte forms are these plus 3
  kPathFill1 = 4,
  kPathLineStyle = 5,
  kPathFill0Wide = 6,
  kPathFill1Wide = 7,
  kPathLineStyleWide = 8,
};

class GPURecordedShape {
 public:
  explicit GPURecordedShape(GPUShapeBuilder* builder) : builder_(builder) {}
  virtual ~GPURecordedShape() = default;
  GPURecordedShape(const GPURecordedShape&) = delete;
  GPURecordedShape& operator=(const GPURecordedShape&) = delete;

  // Rebuilds the shape for `ratio` unless the current one is for it; true when a shape exists afterwards.
  bool ensureShape(float ratio);
  virtual bool draw(GLRenderer* renderer, const DrawTransform& t, float ratio,
                    const Scale9Info* scale9 = nullptr);

  virtual int32_t fillStyleCount() const { return fills_.size(); }
  virtual int32_t lineStyleCount() const { return lines_.size(); }
  virtual void setFillStyle(int32_t index, std::unique_ptr<GPUFillStyle> style) {
    fills_.set(index, std::move(style));
  }
  virtual void setLineStyle(int32_t index, std::unique_ptr<GPULineStyle> style) {
    lines_.set(index, std::move(style));
  }
  virtual uint32_t memorySize() const;

  void sizeTables(int32_t fillCount, int32_t lineCount) {
    fills_.reset(size_t(std::max(fillCount, 0)) + 1);
    lines_.reset(size_t(std::max(lineCount, 0)) + 1);
  }
  void record(uint8_t command) { commands_.push_back(command); }
  void recordIndex(uint8_t shortCommand, int32_t index);
  void recordCoordinates(std::initializer_list<int32_t> values) {
    coordinates_.insert(coordinates_.end(), values);
  }

  const std::vector<uint8_t>& commands() const { return commands_; }
  const std::vector<int32_t>& coordinates() const { return coordinates_; }
  GPUShape* currentShape() const { return current_.get(); }
  float currentRatio() const { return ratio_; }
  int32_t buildCount() const { return builds_; }

 private:
  std::vector<int32_t> coordinates_;
  std::vector<uint8_t> commands_;
  std::unique_ptr<GPUShape> current_;
  GPUShapeBuilder* builder_;
  GPUStyleTable<GPUFillStyle> fills_;
  GPUStyleTable<GPULineStyle> lines_;
  float ratio_ = 0;
  int32_t builds_ = 0;
};

class GPUPathRecorder {
 public:
  explicit GPUPathRecorder(GPUShapeBuilder* builder) : builder_(builder) {}
  virtual ~GPUPathRecorder() = default;

  virtual void setWide(bool wide) { builder_->setWide(wide); }
  virtual void begin(int32_t fillCount, int32_t lineCount);
  virtual std::unique_ptr<GPURecordedShape> end() { return std::move(shape_); }
  virtual void setFill0(int32_t index) { indexCommand(kPathFill0, index); }
  virtual void setFill1(int32_t index) { indexCommand(kPathFill1, index); }
  virtual void setLine(int32_t index) { indexCommand(kPathLineStyle, index); }
  virtual void moveTo(GPUIntPoint start, GPUIntPoint end) {
    pointCommand(kPathMove, {start.x, start.y, end.x, end.y});
  }
  virtual void lineTo(GPUIntPoint start, GPUIntPoint end) {
    pointCommand(kPathLine, {start.x, start.y, end.x, end.y});
  }
  virtual void curveTo(GPUIntPoint startControl, GPUIntPoint startAnchor, GPUIntPoint endControl,
                       GPUIntPoint endAnchor) {
    pointCommand(kPathCurve, {startControl.x, startControl.y, startAnchor.x, startAnchor.y, endControl.x,
                              endControl.y, endAnchor.x, endAnchor.y});
  }

 private:
  void indexCommand(uint8_t command, int32_t index) {
    if (shape_) shape_->recordIndex(command, index);
  }
  void pointCommand(uint8_t command, std::initializer_list<int32_t> values) {
    if (!shape_) return;
    shape_->record(command);
    shape_->recordCoordinates(values);
  }

  GPUShapeBuilder* builder_;
  std::unique_ptr<GPURecordedShape> shape_;
};

}  // namespace coreplayer
