// The program cache's hash and chains.
#include "render/gl/programs/program_cache.h"

#include <utility>

namespace coreplayer {

uint32_t programKeyHash(const ProgramKey& key) {
  uint32_t h = key.family ^ key.flags ^ uint32_t(reinterpret_cast<uintptr_t>(key.owner));
  h = h ^ (h >> 16) ^ (h >> 24) ^ (h >> 8);
  return (h >> 4) ^ h;
}

ProgramCache::~ProgramCache() {
  // Chains are unlinked iteratively: a long chain must not recurse through its destructors.
  for (auto& head : buckets_)
    while (head) head = std::move(head->next);
}

ProgramCache::Entry* ProgramCache::lookup(const ProgramKey& key) const {
  for (Entry* e = buckets_[bucketOf(key)].get(); e; e = e->next.get())
    if (e->key == key) return e;
  return nullptr;
}

ProgramCache::Entry* ProgramCache::insert(const ProgramKey& key, std::unique_ptr<GlShaderProgram> program) {
  if (count_ >= buckets_.size() / 2) {
    std::vector<std::unique_ptr<Entry>> old = std::move(buckets_);
    buckets_.clear();
    buckets_.resize(old.size() * 2);
    for (auto& head : old) {
      while (head) {
        std::unique_ptr<Entry> e = std::move(head);
        head = std::move(e->next);
        auto& slot = buckets_[bucketOf(e->key)];
        e->next = std::move(slot);
        slot = std::move(e);
      }
    }
  }
  auto e = std::make_unique<Entry>();
  e->key = key;
  e->program = std::move(program);
  auto& slot = buckets_[bucketOf(key)];
  e->next = std::move(slot);
  slot = std::move(e);
  count_++;
  return slot.get();
}

void ProgramCache::clear() {
  for (auto& head : buckets_)
    while (head) head = std::move(head->next);
  buckets_.clear();
  buckets_.resize(kInitialBuckets);
  count_ = 0;
}

}  // namespace coreplayer
