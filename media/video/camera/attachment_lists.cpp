#include "media/video/camera/attachment_lists.h"

namespace coreplayer {

void AttachedVideoList::add(SObject* node, NodeHandle* handle, void** backSlot) {
  for (Entry* e = head_; e; e = e->next)
    if (nodeOf(e) == node) return;
  if (handle) handle->acquireHandle();
  head_ = new Entry{head_, handle, backSlot};
}

namespace {

// Unlinks the entry at `at`: its back slot cleared, its handle reference released.
void unlinkEntry(AttachedVideoList::Entry** at) {
  AttachedVideoList::Entry* e = *at;
  *at = e->next;
  if (e->backSlot) *e->backSlot = nullptr;
  if (e->handle) e->handle->releaseHandle();
  delete e;
}

}  // namespace

void AttachedVideoList::remove(SObject* node) {
  for (Entry** at = &head_; *at; at = &(*at)->next)
    if (nodeOf(*at) == node) {
      unlinkEntry(at);
      return;
    }
}

void AttachedVideoList::removeGone() {
  for (Entry** at = &head_; *at;)
    if (nodeOf(*at))
      at = &(*at)->next;
    else
      unlinkEntry(at);
}

void AttachedVideoList::clear() {
  while (head_) unlinkEntry(&head_);
}

}  // namespace coreplayer
