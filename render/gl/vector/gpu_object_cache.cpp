// The object cache's list runs from the newest entry (most recently inserted or touched) to the oldest, which
// is evicted first.
#include "render/gl/vector/gpu_object_cache.h"

#include <algorithm>

namespace coreplayer {

GPUCacheEntry::~GPUCacheEntry() {
  if (cache_) cache_->unlink(this);
}

void GPUCacheEntry::addCost(uint32_t bytes) {
  int64_t total = int64_t(cost_) + bytes;
  int32_t grown = int32_t(std::min<int64_t>(total, INT32_MAX));
  if (cache_)
    cache_->total_ = int32_t(std::min<int64_t>(int64_t(cache_->total_) + (grown - cost_), INT32_MAX));
  cost_ = grown;
}

void GPUObjectCache::unlink(GPUCacheEntry* e) {
  (e->older_ ? e->older_->newer_ : oldest_) = e->newer_;
  (e->newer_ ? e->newer_->older_ : newest_) = e->older_;
  e->older_ = e->newer_ = nullptr;
  total_ -= e->cost_;
  e->cache_ = nullptr;
}

void GPUObjectCache::evict(GPUCacheEntry* e) {
  unlink(e);
  if (e->callback_) e->callback_(e->userData_, e);
  delete e;
}

void GPUObjectCache::insert(std::unique_ptr<GPUCacheEntry> owned) {
  GPUCacheEntry* e = owned.release();
  e->older_ = newest_;
  e->newer_ = nullptr;
  if (newest_) newest_->newer_ = e;
  newest_ = e;
  if (!oldest_) oldest_ = e;
  e->cache_ = this;
  total_ = int32_t(std::min<int64_t>(int64_t(total_) + e->cost_, INT32_MAX));
  while (total_ > budget_ && oldest_ && oldest_ != e) evict(oldest_);
}

void GPUObjectCache::setBudget(int32_t budget) {
  budget_ = budget;
  while (total_ > budget_ && oldest_ && oldest_ != newest_) evict(oldest_);
}

void GPUObjectCache::touch(GPUCacheEntry* e) {
  if (!e || e->cache_ != this) return;
  if (newest_ != e) {
    int32_t cost = e->cost_;
    unlink(e);
    e->older_ = newest_;
    if (newest_) newest_->newer_ = e;
    newest_ = e;
    if (!oldest_) oldest_ = e;
    e->cache_ = this;
    total_ += cost;
  }
  e->stamp_ = useCounter_++;
}

void GPUObjectCache::clear() {
  while (newest_) evict(newest_);
}

void GPUShapeGroup::addPart(std::unique_ptr<GPUShape> part) {
  if (!part) return;
  addCost(part->memorySize());
  parts_.push_back(std::move(part));
}

void GPUShapeGroup::draw(GLRenderer* renderer, const DrawTransform& t, const Scale9Info* scale9) {
  for (const auto& part : parts_) part->draw(renderer, t, scale9, nullptr);
  if (cache()) cache()->touch(this);
}

void GPUMorphShapeGroup::addPart(std::unique_ptr<GPURecordedShape> part) {
  if (!part) return;
  addCost(part->memorySize());
  parts_.push_back(std::move(part));
}

void GPUMorphShapeGroup::draw(GLRenderer* renderer, const DrawTransform& t, float ratio,
                              const Scale9Info* scale9) {
  for (const auto& part : parts_) part->draw(renderer, t, ratio, scale9);
  if (cache()) cache()->touch(this);
}

}  // namespace coreplayer
