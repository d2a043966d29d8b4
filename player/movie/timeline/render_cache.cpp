#include "player/movie/timeline/render_cache.h"

#include <unordered_map>
#include <utility>

#include "player/movie/timeline/character_def.h"

namespace coreplayer {

struct RenderCacheTable {
  struct Entry : RenderCacheList::Node {
    uint32_t key = 0;
    std::unique_ptr<CachedRenderObject> object;
    CharacterDef* character = nullptr;

    // Destroying an entry destroys its object and takes it out of its list.
    ~Entry() {
      object.reset();
      if (list) list->unlink(this);
    }
  };

  explicit RenderCacheTable(size_t buckets) : entries(buckets) {}
  std::unordered_map<uint32_t, Entry*> entries;
};

namespace {

// The list's eviction: the key leaves the character's table, then the entry goes.
void evictEntry(RenderCacheList::Node* node) {
  auto* e = static_cast<RenderCacheTable::Entry*>(node);
  if (RenderCacheTable* table = e->character->renderCache) table->entries.erase(e->key);
  delete e;
}

}  // namespace

RenderCacheList::~RenderCacheList() {
  while (head_) {
    Node* n = head_;
    detach(n);
    n->list = nullptr;
    if (n->evict) n->evict(n);
  }
}

void RenderCacheList::append(Node* node) {
  node->previous = tail_;
  node->next = nullptr;
  if (tail_)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  node->useStamp = ++nextStamp_;
}

void RenderCacheList::detach(Node* node) {
  if (node->previous)
    node->previous->next = node->next;
  else
    head_ = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else
    tail_ = node->previous;
  node->previous = node->next = nullptr;
  total_ -= node->size;
  count_--;
}

void RenderCacheList::link(Node* node) {
  node->list = this;
  append(node);
  total_ += node->size;
  count_++;
  evictOver(node);
}

void RenderCacheList::touch(Node* node) {
  if (node->list != this) return;
  const uint64_t size = node->size;
  detach(node);
  append(node);
  total_ += size;
  count_++;
}

void RenderCacheList::unlink(Node* node) {
  if (node->list != this) return;
  detach(node);
  node->list = nullptr;
}

void RenderCacheList::setLimit(uint64_t limit) {
  limit_ = limit;
  evictOver(nullptr);
}

void RenderCacheList::evictOver(const Node* keep) {
  while (limit_ && total_ > limit_ && head_ && head_ != keep) {
    Node* n = head_;
    detach(n);
    n->list = nullptr;
    if (n->evict) n->evict(n);
  }
}

bool RenderCache::store(CharacterDef* character, RenderCacheList* list, uint32_t key,
                        std::unique_ptr<CachedRenderObject> object) {
  if (!character || !list || !object) return false;
  if (!character->renderCache) character->renderCache = new RenderCacheTable(kBuckets);
  auto* e = new RenderCacheTable::Entry;
  e->key = key;
  e->size = object->sizeFor(key);
  e->object = std::move(object);
  e->character = character;
  if (!character->renderCache->entries.emplace(key, e).second) {
    delete e;
    return false;
  }
  e->evict = evictEntry;
  list->link(e);
  return true;
}

CachedRenderObject* RenderCache::find(CharacterDef* character, uint32_t key) {
  RenderCacheTable* table = character ? character->renderCache : nullptr;
  if (!table) return nullptr;
  auto it = table->entries.find(key);
  if (it == table->entries.end()) return nullptr;
  RenderCacheTable::Entry* e = it->second;
  if (e->list) e->list->touch(e);
  return e->object.get();
}

void RenderCache::clear(CharacterDef* character) {
  RenderCacheTable* table = character->renderCache;
  if (!table) return;
  character->renderCache = nullptr;
  for (auto& [key, e] : table->entries) delete e;
  delete table;
}

uint32_t RenderCache::count(const CharacterDef* character) {
  return character->renderCache ? uint32_t(character->renderCache->entries.size()) : 0;
}

}  // namespace coreplayer
