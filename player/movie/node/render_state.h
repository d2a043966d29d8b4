// The state the render walk hands from a node to its children, copied by value at every level: the
// concatenated matrix and colour transform, and the stack of blend levels open above the node (at most 24;
// a node met with 24 open levels opens none of its own). A level may carry a deferred colour transform,
// which the layer applies when it is composited, and the shader of a shader blend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"

namespace coreplayer {

class NodeResource;
class SObject;

// Scratch memory of a render pass: allocations are carved from blocks in 8-byte steps and never freed one by
// one; `reset` hands every block out again from the start and the destructor frees them. Blocks stay in a
// list so that a pass after a reset reuses what earlier passes grew.
class RenderArena {
 public:
  explicit RenderArena(size_t blockSize = 4096) : blockSize_(blockSize < 8 ? 8 : blockSize) {}
  ~RenderArena();
  RenderArena(const RenderArena&) = delete;
  RenderArena& operator=(const RenderArena&) = delete;

  // n bytes rounded up to 8 from the current block, else from the next block of the list that has room, else
  // from a new block of max(block size, n) bytes. More than 0xFFFFFFFE bytes end the process.
  void* alloc(size_t n, bool zero = false);
  void reset();
  size_t blockCount() const;

 private:
  struct Block {
    Block* next;
    size_t size;
    size_t used;
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
  };
  Block* first_ = nullptr;
  Block* current_ = nullptr;
  size_t blockSize_;
};

// A level transform made in an arena belongs to the arena: its holder only lets go of it.
struct LevelTransformDelete {
  bool inArena = false;
  void operator()(ColorTransform* t) const {
    if (!inArena) delete t;
  }
};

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
  // The colour-transform slot of a level, made on first use (from `arena` when given, else the heap) and
  // reset to the identity; null for a level outside the stack.
  ColorTransform* transformSlot(int level, RenderArena* arena = nullptr);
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
  using Slot = std::unique_ptr<ColorTransform, LevelTransformDelete>;
  Slot transforms_[kMaxLevels];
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
