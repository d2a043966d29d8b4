// The renderer's least-recently-used cache of tessellated objects under a byte budget, and the shape
// containers it holds: the parts of one shape character, drawn in the order they were added. An evicted
// entry is deleted after its callback ran; the callback is the only notice its owner (the character that
// built it) gets, and the next draw of the character builds it again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/vector/gpu_path_recorder.h"
#include "render/gl/vector/gpu_shape.h"

namespace coreplayer {

class GPUObjectCache;

class GPUCacheEntry {
 public:
  using EvictionCallback = void (*)(void* userData, GPUCacheEntry* entry);

  GPUCacheEntry() = default;
  // Leaves the cache (its cost is no longer counted).
  virtual ~GPUCacheEntry();
  GPUCacheEntry(const GPUCacheEntry&) = delete;
  GPUCacheEntry& operator=(const GPUCacheEntry&) = delete;

  void setEvictionCallback(EvictionCallback callback, void* userData) {
    callback_ = callback;
    userData_ = userData;
  }
  GPUObjectCache* cache() const { return cache_; }
  int32_t cost() const { return cost_; }
  int32_t stamp() const { return stamp_; }

 protected:
  void addCost(uint32_t bytes);

 private:
  friend class GPUObjectCache;
  GPUObjectCache* cache_ = nullptr;
  GPUCacheEntry* older_ = nullptr;
  GPUCacheEntry* newer_ = nullptr;
  int32_t cost_ = 0;
  int32_t stamp_ = 0;
  EvictionCallback callback_ = nullptr;
  void* userData_ = nullptr;
};

class GPUObjectCache {
 public:
  explicit GPUObjectCache(int32_t budget = 1000000) : budget_(budget) {}
  ~GPUObjectCache() { clear(); }
  GPUObjectCache(const GPUObjectCache&) = delete;
  GPUObjectCache& operator=(const GPUObjectCache&) = delete;

  // Takes the entry as the newest and evicts from the oldest end until the total fits; the entry itself is
  // never evicted by its own insertion.
  void insert(std::unique_ptr<GPUCacheEntry> entry);
  // Makes a cached entry the newest and stamps it with the use counter.
  void touch(GPUCacheEntry* entry);
  // Evicts everything, newest first.
  void clear();

  // A lower budget evicts from the oldest end until the total fits; the newest entry stays, as it does when
  // it was inserted over the budget.
  void setBudget(int32_t budget);
  int32_t budget() const { return budget_; }
  int32_t totalCost() const { return total_; }
  GPUCacheEntry* newest() const { return newest_; }
  GPUCacheEntry* oldest() const { return oldest_; }

 private:
  friend class GPUCacheEntry;
  void unlink(GPUCacheEntry* e);
  void evict(GPUCacheEntry* e);

  GPUCacheEntry* newest_ = nullptr;
  GPUCacheEntry* oldest_ = nullptr;
  int32_t total_ = 0;
  int32_t budget_;
  int32_t useCounter_ = 0;
};

// The parts of one shape character (one per style block), owned and drawn in order.
class GPUShapeGroup : public GPUCacheEntry {
 public:
  // Charges the part's memory size at this moment (a later re-flatten does not change the cost).
  void addPart(std::unique_ptr<GPUShape> part);
  void draw(GLRenderer* renderer, const DrawTransform& t, const Scale9Info* scale9 = nullptr);
  const std::vector<std::unique_ptr<GPUShape>>& parts() const { return parts_; }

 private:
  std::vector<std::unique_ptr<GPUShape>> parts_;
};

// The recorded parts of one morph shape character, drawn at the display object's ratio.
class GPUMorphShapeGroup : public GPUCacheEntry {
 public:
  void addPart(std::unique_ptr<GPURecordedShape> part);
  void draw(GLRenderer* renderer, const DrawTransform& t, float ratio, const Scale9Info* scale9 = nullptr);
  const std::vector<std::unique_ptr<GPURecordedShape>>& parts() const { return parts_; }

 private:
  std::vector<std::unique_ptr<GPURecordedShape>> parts_;
};

}  // namespace coreplayer
