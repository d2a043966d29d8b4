// The per-character cache of render objects (tessellated shapes, glyph outline paths) that a renderer keeps
// under 32-bit keys, and the renderer's size-accounted list that bounds all such caches together. The
// character owns its table; each entry is also a node of the list, which evicts the least recently used
// entries when it is over its limit and takes every entry with it when it goes. What the objects are and
// which renderer makes them is left to the renderer.
#pragma once

#include <cstdint>
#include <memory>

namespace coreplayer {

struct CharacterDef;

// A render object kept in a character's cache; destroyed by the cache.
class CachedRenderObject {
 public:
  virtual ~CachedRenderObject() = default;
  // The bytes the object counts for in the renderer's list when kept under `key`.
  virtual uint64_t sizeFor(uint32_t key) const = 0;
};

// The renderer's list of cached entries, least recently used first, with the total of their sizes. With a
// limit, linking an entry that takes the total above it evicts the least recently used others (never the
// entry just linked, which its caller is about to use).
class RenderCacheList {
 public:
  struct Node {
    Node* previous = nullptr;
    Node* next = nullptr;
    RenderCacheList* list = nullptr;
    uint64_t size = 0;
    uint64_t useStamp = 0;
    // Called when the list evicts the node: takes it out of its owner and destroys it.
    void (*evict)(Node*) = nullptr;
  };

  explicit RenderCacheList(uint64_t limit = 0) : limit_(limit) {}
  RenderCacheList(const RenderCacheList&) = delete;
  RenderCacheList& operator=(const RenderCacheList&) = delete;
  // Evicts every node: no character keeps an entry of a list that is gone.
  ~RenderCacheList();

  void link(Node* node);
  // Moves the node to the most recent end with the next use stamp.
  void touch(Node* node);
  void unlink(Node* node);

  uint64_t totalSize() const { return total_; }
  uint32_t count() const { return count_; }
  // 0: no limit.
  void setLimit(uint64_t limit);
  const Node* leastRecent() const { return head_; }

 private:
  void append(Node* node);
  void detach(Node* node);
  void evictOver(const Node* keep);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  uint64_t total_ = 0;
  uint64_t limit_;
  uint64_t nextStamp_ = 0;
  uint32_t count_ = 0;
};

// The table a character owns: key to entry.
struct RenderCacheTable;

class RenderCache {
 public:
  static constexpr size_t kBuckets = 127;

  // Keeps `object` under `key` in the character's table (made on first use) and links it into `list`. False
  // (the object destroyed) when the key is already taken.
  static bool store(CharacterDef* character, RenderCacheList* list, uint32_t key,
                    std::unique_ptr<CachedRenderObject> object);
  // The object kept under the key, or null; a hit makes the entry the most recently used of its list.
  static CachedRenderObject* find(CharacterDef* character, uint32_t key);
  // Destroys every entry (unlinking it from its list) and then the table.
  static void clear(CharacterDef* character);
  static uint32_t count(const CharacterDef* character);
};

}  // namespace coreplayer
