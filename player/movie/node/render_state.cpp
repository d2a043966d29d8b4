// Blend levels and the render state copied down the render walk.
#include "player/movie/node/render_state.h"

#include "player/movie/node/sobject.h"

namespace coreplayer {

void BlendStack::copyFrom(const BlendStack& other) {
  int n = other.count_ < kMaxLevels ? other.count_ : kMaxLevels;
  for (int i = 0; i <= kMaxLevels; i++) layerIds_[i] = i <= n ? other.layerIds_[i] : 0;
  for (int i = 0; i < kMaxLevels; i++) {
    if (i < n) {
      modes_[i] = other.modes_[i];
      shaders_[i] = other.shaders_[i];
      if (other.transforms_[i])
        transforms_[i] = std::make_unique<ColorTransform>(*other.transforms_[i]);
      else
        transforms_[i].reset();
    } else {
      modes_[i] = 0;
      shaders_[i] = nullptr;
      transforms_[i].reset();
    }
  }
  count_ = static_cast<uint8_t>(n);
}

bool BlendStack::push(uint8_t mode, NodeResource* shader) {
  if (count_ >= kMaxLevels) return false;
  modes_[count_] = mode;
  shaders_[count_] = mode == kShader ? shader : nullptr;
  transforms_[count_].reset();
  count_++;
  return true;
}

void BlendStack::setLevelTransform(int level, const ColorTransform& transform) {
  if (level < 0 || level >= kMaxLevels) return;
  transforms_[level] = std::make_unique<ColorTransform>(transform);
}

void BlendStack::freeLevelTransform(int level) {
  if (level >= 0 && level < kMaxLevels) transforms_[level].reset();
}

void BlendStack::clear() {
  for (auto& t : transforms_) t.reset();
  for (auto& s : shaders_) s = nullptr;
  for (auto& m : modes_) m = 0;
  for (auto& id : layerIds_) id = 0;
  count_ = 0;
}

void RenderState::concatNode(const SObject* node) {
  MATRIX own = node->matrix();
  MATRIX::concat(own, matrix, &matrix);
  colorTransform.concat(node->colorTransform());
}

}  // namespace coreplayer
