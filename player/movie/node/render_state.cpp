// The render pass's scratch arena, blend levels and the render state copied down the render walk.
#include "player/movie/node/render_state.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "player/movie/node/sobject.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

RenderArena::~RenderArena() {
  for (Block* b = first_; b;) {
    Block* next = b->next;
    QZgc::systemFree(b);
    b = next;
  }
}

void* RenderArena::alloc(size_t n, bool zero) {
  if (n > 0xFFFFFFFEu) std::abort();
  const size_t size = (n + 7) & ~size_t{7};
  if (!current_) current_ = first_;
  while (current_ && current_->size - current_->used < size) {
    Block* next = current_->next;
    if (!next) break;
    next->used = 0;
    current_ = next;
  }
  if (!current_ || current_->size - current_->used < size) {
    const size_t capacity = size > blockSize_ ? size : blockSize_;
    auto* b = static_cast<Block*>(QZgc::systemAlloc(sizeof(Block) + capacity));
    b->size = capacity;
    b->used = 0;
    // A new block goes right after the current one, so that the blocks after it are still taken in order.
    if (current_) {
      b->next = current_->next;
      current_->next = b;
    } else {
      b->next = nullptr;
      first_ = b;
    }
    current_ = b;
  }
  void* p = current_->data() + current_->used;
  current_->used += size;
  if (zero) std::memset(p, 0, size);
  return p;
}

void RenderArena::reset() {
  current_ = first_;
  if (current_) current_->used = 0;
}

size_t RenderArena::blockCount() const {
  size_t n = 0;
  for (const Block* b = first_; b; b = b->next) n++;
  return n;
}

void BlendStack::copyFrom(const BlendStack& other) {
  int n = other.count_ < kMaxLevels ? other.count_ : kMaxLevels;
  for (int i = 0; i <= kMaxLevels; i++) layerIds_[i] = i <= n ? other.layerIds_[i] : 0;
  for (int i = 0; i < kMaxLevels; i++) {
    if (i < n) {
      modes_[i] = other.modes_[i];
      shaders_[i] = other.shaders_[i];
      if (other.transforms_[i])
        transforms_[i] = Slot(new ColorTransform(*other.transforms_[i]));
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
  if (ColorTransform* slot = transformSlot(level)) *slot = transform;
}

ColorTransform* BlendStack::transformSlot(int level, RenderArena* arena) {
  if (level < 0 || level >= kMaxLevels) return nullptr;
  Slot& slot = transforms_[level];
  if (!slot) {
    if (arena)
      slot = Slot(new (arena->alloc(sizeof(ColorTransform))) ColorTransform(), LevelTransformDelete{true});
    else
      slot = Slot(new ColorTransform());
  }
  *slot = ColorTransform::identity();
  return slot.get();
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
