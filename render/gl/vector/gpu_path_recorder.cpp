// Recording and replaying morph paths. Replayed coordinates are s + int(ratio * (e - s)), truncated toward
// zero; the stream is untrusted only as far as the recorder wrote it, but a replay still stops at a command
// whose operands run past the streams.
#include "render/gl/vector/gpu_path_recorder.h"

#include <algorithm>

namespace coreplayer {

namespace {

int32_t morphCoordinate(int32_t s, int32_t e, float ratio) {
  return int32_t(int64_t(s) + int64_t(ratio * float(int64_t(e) - s)));
}

}  // namespace

void GPURecordedShape::recordIndex(uint8_t shortCommand, int32_t index) {
  if (index >= 0 && index < 256) {
    commands_.insert(commands_.end(), {shortCommand, uint8_t(index)});
    return;
  }
  uint8_t bytes[4];
  auto u = uint32_t(index);
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(u >> (8 * i));
  commands_.push_back(uint8_t(shortCommand + 3));
  commands_.insert(commands_.end(), bytes, bytes + 4);
}

bool GPURecordedShape::ensureShape(float ratio) {
  if (current_ && ratio_ == ratio) return true;
  if (!builder_) return current_ != nullptr;
  current_.reset();  // it only borrowed the styles
  ratio_ = ratio;
  builder_->setClientArrays(true);
  builder_->begin(fills_.size() - 1, lines_.size() - 1);
  size_t c = 0, k = 0;
  const size_t nc = commands_.size(), nk = coordinates_.size();
  auto coordinate = [&](size_t at) { return morphCoordinate(coordinates_[at], coordinates_[at + 2], ratio); };
  while (c < nc) {
    uint8_t command = commands_[c++];
    if (command <= kPathCurve) {
      size_t count = command == kPathCurve ? 8 : 4;
      if (k + count > nk) break;
      // Operands: the start state's values, then the end state's, pairwise (x, y) per point.
      if (command == kPathCurve) {
        int32_t cx = morphCoordinate(coordinates_[k], coordinates_[k + 4], ratio);
        int32_t cy = morphCoordinate(coordinates_[k + 1], coordinates_[k + 5], ratio);
        int32_t x = morphCoordinate(coordinates_[k + 2], coordinates_[k + 6], ratio);
        int32_t y = morphCoordinate(coordinates_[k + 3], coordinates_[k + 7], ratio);
        builder_->curveTo(cx, cy, x, y);
      } else {
        int32_t x = coordinate(k), y = coordinate(k + 1);
        if (command == kPathMove)
          builder_->moveTo(x, y);
        else
          builder_->lineTo(x, y);
      }
      k += count;
      continue;
    }
    int32_t index;
    if (command >= kPathFill0 && command <= kPathLineStyle) {
      if (c + 1 > nc) break;
      index = commands_[c++];
    } else if (command >= kPathFill0Wide && command <= kPathLineStyleWide) {
      if (c + 4 > nc) break;
      uint32_t u = 0;
      for (int i = 0; i < 4; ++i) u |= uint32_t(commands_[c + size_t(i)]) << (8 * i);
      c += 4;
      index = int32_t(u);
      command = uint8_t(command - 3);
    } else {
      break;
    }
    if (command == kPathFill0)
      builder_->setFill0(index, true);
    else if (command == kPathFill1)
      builder_->setFill1(index, true);
    else
      builder_->setLine(index);
  }
  current_ = builder_->end();
  builder_->setClientArrays(false);
  ++builds_;
  if (!current_) return false;
  for (int32_t i = 1; i < fills_.size(); ++i)
    if (GPUFillStyle* f = fills_.get(i)) {
      f->setRatio(ratio);
      current_->lendFillStyle(i, f);
    }
  for (int32_t i = 1; i < lines_.size(); ++i)
    if (GPULineStyle* l = lines_.get(i)) {
      l->setRatio(ratio);
      current_->lendLineStyle(i, l);
    }
  return true;
}

bool GPURecordedShape::draw(GLRenderer* renderer, const DrawTransform& t, float ratio,
                            const Scale9Info* scale9) {
  if (!ensureShape(ratio)) return false;
  return current_->draw(renderer, t, scale9, nullptr);
}

uint32_t GPURecordedShape::memorySize() const {
  size_t size =
      4 * coordinates_.capacity() + commands_.capacity() + 8 * (fills_.capacity() + lines_.capacity());
  if (current_) size += current_->memorySize();
  return uint32_t(std::min<size_t>(size, UINT32_MAX));
}

void GPUPathRecorder::begin(int32_t fillCount, int32_t lineCount) {
  shape_ = std::make_unique<GPURecordedShape>(builder_);
  shape_->sizeTables(fillCount, lineCount);
}

}  // namespace coreplayer
