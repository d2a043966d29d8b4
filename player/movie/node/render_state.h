// The state the render walk hands from a node to its children, copied by value at every level: the
// concatenated matrix and colour transform, and the stack of blend levels open above the node (at most 24;
// a node met with 24 open levels opens none of its own). A level may carry a deferred colour transform,
// which the layer applies when it is composited, and the shader of a shader blend.
#pragma once

#include <cstdint>
#include <memory>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"

namespace coreplayer {

class NodeResource;
class SObject;

class BlendStack {
 public:
  static constexpr int kMaxLevels = 24;
  static constexpr uint8_t kNormal = 1;
  static constexpr uint8_t kLayer = 2;
  static constexpr uint8_t kAlpha = 11;
  static constexpr uint8_t kErase = 12;
  static constexpr uint8_t kShader = 15;

  BlendStack() = default;
  BlendStack(const BlendStack& other) { copyFrom(other); }
  BlendStack& operator=(const BlendStack& other) {
    if (this != &other) copyFrom(other);
    return *this;
  }

  // Copies min(count, 24) levels (ids, modes, private copies of the level transforms, shaders); levels above
  // the new count are cleared.
  void copyFrom(const BlendStack& other);
  // Opens a level (false, and nothing changes, when 24 are open).
  bool push(uint8_t mode, NodeResource* shader);
  void setLevelTransform(int level, const ColorTransform& transform);
  void freeLevelTransform(int level);
  void clear();

  int count() const { return count_; }
  bool empty() const { return count_ == 0; }
  uint8_t mode(int level) const { return modes_[level]; }
  uint8_t topMode() const { return count_ ? modes_[count_ - 1] : 0; }
  const ColorTransform* levelTransform(int level) const { return transforms_[level].get(); }
  NodeResource* shader(int level) const { return shaders_[level]; }
  // The layer id of a level; slot n + 1 holds level n's, slot 0 the one below the first level.
  int16_t layerId(int slot) const { return layerIds_[slot]; }
  void setLayerId(int slot, int16_t id) { layerIds_[slot] = id; }

 private:
  uint8_t count_ = 0;
  int16_t layerIds_[kMaxLevels + 1] = {};
  uint8_t modes_[kMaxLevels] = {};
  std::unique_ptr<ColorTransform> transforms_[kMaxLevels];
  NodeResource* shaders_[kMaxLevels] = {};
};

struct RenderState {
  MATRIX matrix;
  ColorTransform colorTransform;
  BlendStack blend;

  void copy(const RenderState& from) { *this = from; }
  // The node's matrix after this state's, then its colour transform inside this state's.
  void concatNode(const SObject* node);
};

}  // namespace coreplayer
