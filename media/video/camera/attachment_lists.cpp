#include "media/video/camera/attachment_lists.h"

namespace coreplayer {

void AttachedVideoList::add(SObject* node, NodeHandle* handle, void** backSlot) {
  for (Entry* e = head_; e; e = e->next)
    if (nodeOf(e) == node) return;
  if (handle) handle->acquireHandle();
  head_ = new Entry{head_, handle, backSlot};
}

void AttachedVideoList::remove(SObject* node) {
  for (Entry** at = &head_; *at; at = &(*at)->next)
    if (nodeOf(*at) == node) {
      Entry* e = *at;
      *at = e->next;
      if (e->backSlot) *e->backSlot = nullptr;
      if (e->handle) e->handle->releaseHandle();
      delete e;
      return;
    }
}

void AttachedVideoList::clear() {
  while (Entry* e = head_) {
    head_ = e->next;
    if (e->backSlot) *e->backSlot = nullptr;
    if (e->handle) e->handle->releaseHandle();
    delete e;
  }
}

}  // namespace coreplayer
