// TextEventObject's key record copy and TextEvent's native copyNativeData.
#include "natives/events/text_event.h"

#include <new>

#include "scripts_platform/scripts_platform_natives.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

TextEventObject::~TextEventObject() {
  copyNativeData(nullptr);
}

void TextEventObject::copyNativeData(const VexilKey* key) {
  if (key_) {
    key_->~VexilKey();
    QZgc::systemFree(key_);
    key_ = nullptr;
  }
  if (!key) return;
  key_ = new (QZgc::systemAlloc(sizeof(VexilKey))) VexilKey(*key);
  key_->securityContext = nullptr;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

// The receiver gets its own copy of the other event's record; an event without one changes nothing.
void TextEvent_private_copyNativeData(coreplayer::TextEventObject* self, coreplayer::TextEventObject* event) {
  if (event && event->keyRecord()) self->copyNativeData(event->keyRecord());
}

}  // namespace scripts_platform::natives
