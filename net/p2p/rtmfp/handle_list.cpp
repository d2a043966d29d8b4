// Node management of `HandleList`: the free list is filled at most 16 nodes at a time, nodes are taken from
// its head and returned to its tail (a removed handle is the last to be reused), and the array grows 6 → 16 →
// 26 → 41 ... by half again plus two.
#include "net/p2p/rtmfp/handle_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rtmfp {

namespace {
void noValueFn(RefObject*) {}
}  // namespace

HandleList::HandleList(ValueFn retainFn, ValueFn releaseFn)
    : retainFn_(retainFn ? retainFn : noValueFn), releaseFn_(releaseFn ? releaseFn : noValueFn) {
  nodes_[0] = {0, 0, nullptr, false};
  // The free list's sentinel counts as free so that no operation takes it for a value's node.
  nodes_[1] = {1, 1, nullptr, true};
  fillFreeList();
}

HandleList::~HandleList() {
  clear();
  if (nodes_ != inline_) std::free(nodes_);
}

void HandleList::fillFreeList() {
  int32_t end = std::min(capacity_, used_ + 16);
  for (int32_t h = used_; h < end; ++h) {
    nodes_[h] = {0, 0, nullptr, true};
    linkAfter(h, nodes_[1].prev);
  }
  used_ = std::max(used_, end);
}

bool HandleList::grow() {
  int32_t request = capacity_ * 3 / 2;
  int32_t grown = capacity_;
  if (capacity_ < request + 2) grown = request < 14 ? 16 : request + 2;
  if (grown <= capacity_ || grown > (1 << 28)) return false;
  Node* moved;
  if (nodes_ == inline_) {
    moved = static_cast<Node*>(std::malloc(sizeof(Node) * static_cast<size_t>(grown)));
    if (moved) std::memcpy(moved, inline_, sizeof inline_);
  } else {
    moved = static_cast<Node*>(std::realloc(nodes_, sizeof(Node) * static_cast<size_t>(grown)));
  }
  if (!moved) return false;
  nodes_ = moved;
  capacity_ = grown;
  return true;
}

void HandleList::unlink(int32_t handle) {
  Node& n = nodes_[handle];
  nodes_[n.prev].next = n.next;
  nodes_[n.next].prev = n.prev;
}

void HandleList::linkAfter(int32_t handle, int32_t at) {
  Node& n = nodes_[handle];
  n.prev = at;
  n.next = nodes_[at].next;
  nodes_[n.next].prev = handle;
  nodes_[at].next = handle;
}

bool HandleList::isValid(int32_t handle) const {
  return handle >= 0 && handle < used_ && !nodes_[handle].free;
}

int32_t HandleList::insert(RefObject* value, int32_t handle, bool after) {
  if (!isValid(handle)) return kInvalid;
  if (nodes_[1].next == 1) {
    if (used_ >= capacity_ && !grow()) return kInvalid;
    fillFreeList();
  }
  int32_t h = nodes_[1].next;
  unlink(h);
  nodes_[h].free = false;
  nodes_[h].value = value;
  linkAfter(h, after ? handle : nodes_[handle].prev);
  ++count_;
  retainFn_(value);
  return h;
}

bool HandleList::remove(int32_t handle) {
  if (handle <= 0 || !isValid(handle)) return false;
  unlink(handle);
  --count_;
  RefObject* old = nodes_[handle].value;
  nodes_[handle].value = nullptr;
  nodes_[handle].free = true;
  linkAfter(handle, nodes_[1].prev);
  releaseFn_(old);
  return true;
}

int32_t HandleList::next(int32_t handle) const {
  return isValid(handle) ? nodes_[handle].next : kInvalid;
}

int32_t HandleList::previous(int32_t handle) const {
  return isValid(handle) ? nodes_[handle].prev : kInvalid;
}

RefObject* HandleList::valueAt(int32_t handle) const {
  return isValid(handle) ? nodes_[handle].value : nullptr;
}

int32_t HandleList::find(const RefObject* value) const {
  for (int32_t h = nodes_[0].next; h > 0; h = nodes_[h].next) {
    if (nodes_[h].value == value) return h;
  }
  return kInvalid;
}

void HandleList::clear() {
  while (count_ > 0) remove(nodes_[0].next);
}

bool HandleList::rotateAfter(int32_t handle) {
  if (!isValid(handle)) return false;
  if (handle == 0) return true;
  unlink(0);
  linkAfter(0, handle);
  return true;
}

bool HandleList::moveToFront(int32_t handle) {
  if (!isValid(handle)) return false;
  if (handle == 0) return true;
  unlink(handle);
  linkAfter(handle, 0);
  return true;
}

bool HandleList::moveToBack(int32_t handle) {
  if (!isValid(handle)) return false;
  if (handle == 0) return true;
  unlink(handle);
  linkAfter(handle, nodes_[0].prev);
  return true;
}

bool HandleList::appendAll(const HandleList* other) {
  if (!other) return false;
  // Counted, so that appending a list to itself copies it once instead of chasing its own tail.
  int32_t h = other->nodes_[0].next;
  for (int32_t n = other->count_; n > 0; --n, h = other->nodes_[h].next) {
    if (append(other->nodes_[h].value) < 0) return false;
  }
  return true;
}

ReleasePool::ReleasePool() : HandleList(nullptr, releaseObject) {}

SizedHandleList::SizedHandleList(SizeFn sizeFn, ValueFn retainFn, ValueFn releaseFn)
    : HandleList(retainFn, releaseFn), sizeFn_(sizeFn) {}

int32_t SizedHandleList::insert(RefObject* value, int32_t handle, bool after) {
  int32_t h = HandleList::insert(value, handle, after);
  if (h > 0 && sizeFn_) total_ += sizeFn_(value, h);
  return h;
}

bool SizedHandleList::remove(int32_t handle) {
  if (handle <= 0 || !isValid(handle)) return false;
  if (sizeFn_) total_ -= sizeFn_(valueAt(handle), handle);
  return HandleList::remove(handle);
}

}  // namespace rtmfp
