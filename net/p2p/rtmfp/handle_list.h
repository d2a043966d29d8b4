// `HandleList`: the library's ordered list with stable integer handles, its nodes in one array linked by
// index so that handles stay valid while the array moves. Node 0 is the list's sentinel, node 1 the sentinel
// of the free list; values get handles from 2 up. The sentinels and four value nodes are inline, so a list on
// the stack (above all a `ReleasePool`) needs no heap until it grows. `ReleasePool` owns one reference of
// each object added to it; `SizedHandleList` keeps a running total of its values' sizes.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class HandleList {
 public:
  using ValueFn = void (*)(RefObject* value);
  static constexpr int32_t kInvalid = -1;

  // Null callbacks do nothing.
  explicit HandleList(ValueFn retainFn = nullptr, ValueFn releaseFn = nullptr);
  virtual ~HandleList();
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  // The new handle, or -1 when `handle` is not a live node (or the sentinel) or memory ran out.
  virtual int32_t insert(RefObject* value, int32_t handle, bool after);
  // Refuses the sentinel, handles out of range and free nodes.
  virtual bool remove(int32_t handle);

  int32_t append(RefObject* value) { return insert(value, 0, false); }
  int32_t prepend(RefObject* value) { return insert(value, 0, true); }
  int32_t insertAfter(int32_t handle, RefObject* value) { return insert(value, handle, true); }
  int32_t insertBefore(int32_t handle, RefObject* value) { return insert(value, handle, false); }

  // Iteration: start at next(0) and go on while the handle is above 0.
  int32_t next(int32_t handle) const;
  int32_t previous(int32_t handle) const;
  RefObject* valueAt(int32_t handle) const;
  RefObject* first() const { return nodes_[nodes_[0].next].value; }
  RefObject* last() const { return nodes_[nodes_[0].prev].value; }
  int32_t firstHandle() const { return nodes_[0].next; }
  int32_t lastHandle() const { return nodes_[0].prev; }

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  bool isValid(int32_t handle) const;
  int32_t find(const RefObject* value) const;

  bool removeFirst() { return remove(count_ ? nodes_[0].next : kInvalid); }
  bool removeLast() { return remove(count_ ? nodes_[0].prev : kInvalid); }
  void clear();

  // The round-robin step: the node of `handle` becomes the last, the ones after it the first.
  bool rotateAfter(int32_t handle);
  bool moveToFront(int32_t handle);
  bool moveToBack(int32_t handle);
  bool appendAll(const HandleList* other);

 private:
  struct Node {
    int32_t next;
    int32_t prev;
    RefObject* value;
    bool free;
  };
  // The two sentinels and four values: a list of up to four values (most pools) never touches the heap.
  static constexpr int32_t kInline = 6;

  void fillFreeList();
  bool grow();
  void unlink(int32_t handle);
  void linkAfter(int32_t handle, int32_t at);

  Node inline_[kInline];
  Node* nodes_ = inline_;
  int32_t capacity_ = kInline;
  int32_t used_ = 2;
  int32_t count_ = 0;
  ValueFn retainFn_;
  ValueFn releaseFn_;
};

// The scope holder of a library function's temporaries: `add` hands it one reference, given up when the pool
// is cleared or destroyed.
class ReleasePool : public HandleList {
 public:
  ReleasePool();
  template <typename T>
  T* add(T* object) {
    if (object) append(object);
    return object;
  }
};

class SizedHandleList : public HandleList {
 public:
  using SizeFn = int64_t (*)(RefObject* value, int32_t handle);
  SizedHandleList(SizeFn sizeFn, ValueFn retainFn = nullptr, ValueFn releaseFn = nullptr);
  ~SizedHandleList() override { clear(); }

  int32_t insert(RefObject* value, int32_t handle, bool after) override;
  bool remove(int32_t handle) override;
  int64_t total() const { return total_; }

 private:
  SizeFn sizeFn_;
  int64_t total_ = 0;
};

}  // namespace rtmfp
