// Registration of collector callbacks; the sweep (sweep.cpp) calls them.
#include "vm/gc/gc_callback.h"

#include "vm/gc/gc.h"

namespace QZgc {

GCCallback::GCCallback(GC* gc) {
  if (gc) gc->addCallback(this);
}

GCCallback::~GCCallback() {
  if (gc_) gc_->removeCallback(this);
}

void GCCallback::prereapObject(void*) {
  if (!objectCalls_) return;
  objectCalls_ = false;
  if (gc_) gc_->objectCallbacks_--;
}

}  // namespace QZgc
