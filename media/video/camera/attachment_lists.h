// The two small lists a live media source keeps of what is attached to it: the display nodes of the Videos
// that show its pictures and the publishing streams that take its data. Each entry may name a back slot, a
// word of the attached side that points back at the source and that the list clears when the attachment
// ends, so neither side keeps a stale pointer. A node is held through a counted handle that forgets the node
// once the node let go of it, so a node that went shows up as an empty entry instead of a dangling pointer
// until its source drops it. New entries go first. Player thread only.
#pragma once

#include <cstdint>

namespace coreplayer {

class SObject;

// A counted hold on one display node.
class NodeHandle {
 public:
  // The node, or null once it let go of the handle.
  virtual SObject* attachedNode() const = 0;
  virtual void acquireHandle() = 0;
  virtual void releaseHandle() = 0;

 protected:
  virtual ~NodeHandle() = default;
};

class AttachedVideoList {
 public:
  struct Entry {
    Entry* next = nullptr;
    NodeHandle* handle = nullptr;
    void** backSlot = nullptr;
  };

  AttachedVideoList() = default;
  ~AttachedVideoList() { clear(); }
  AttachedVideoList(const AttachedVideoList&) = delete;
  AttachedVideoList& operator=(const AttachedVideoList&) = delete;

  // Nothing when an entry already holds the node (an entry without a live node matches a null node);
  // otherwise a new first entry holding one more reference on `handle`.
  void add(SObject* node, NodeHandle* handle, void** backSlot);
  // The first entry holding the node goes: its back slot cleared, its handle reference released.
  void remove(SObject* node);
  // Every entry whose node let go of its handle goes, the same way.
  void removeGone();
  static SObject* nodeOf(const Entry* entry) {
    return entry && entry->handle ? entry->handle->attachedNode() : nullptr;
  }
  void clear();
  Entry* head() const { return head_; }
  bool empty() const { return head_ == nullptr; }

 private:
  Entry* head_ = nullptr;
};

template <typename Stream>
class AttachedStreamList {
 public:
  struct Entry {
    Entry* next = nullptr;
    Stream* stream = nullptr;
    void** backSlot = nullptr;
  };

  AttachedStreamList() = default;
  ~AttachedStreamList() { clear(); }
  AttachedStreamList(const AttachedStreamList&) = delete;
  AttachedStreamList& operator=(const AttachedStreamList&) = delete;

  void add(Stream* stream, void** backSlot) {
    for (Entry* e = head_; e; e = e->next)
      if (e->stream == stream) return;
    head_ = new Entry{head_, stream, backSlot};
  }
  void remove(Stream* stream) {
    for (Entry** at = &head_; *at; at = &(*at)->next)
      if ((*at)->stream == stream) {
        Entry* e = *at;
        *at = e->next;
        if (e->backSlot) *e->backSlot = nullptr;
        delete e;
        return;
      }
  }
  void clear() {
    while (Entry* e = head_) {
      head_ = e->next;
      if (e->backSlot) *e->backSlot = nullptr;
      delete e;
    }
  }
  Entry* head() const { return head_; }
  bool empty() const { return head_ == nullptr; }

 private:
  Entry* head_ = nullptr;
};

}  // namespace coreplayer
