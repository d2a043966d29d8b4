// Registration of collector callbacks; the sweep (sweep.cpp) and the reaper call them.
#include "vm/gc/gc_callback.h"

#include "vm/gc/gc.h"

namespace QZgc {

GCCallback::GCCallback(GC* gc) {
  if (!gc) return;
  gc->addCallback(this);
  gc->zct().addObjectWatcher();
}

GCCallback::~GCCallback() {
  if (!gc_) return;
  if (!ignoresObjects_) gc_->zct().dropObjectWatcher();
  gc_->removeCallback(this);
}

void GCCallback::prereapObject(void*) {
  if (ignoresObjects_) return;
  ignoresObjects_ = true;
  if (gc_) gc_->zct().dropObjectWatcher();
}

}  // namespace QZgc
