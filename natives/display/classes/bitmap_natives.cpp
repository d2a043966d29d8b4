// The Bitmap natives: the bitmap data shown, and the reference's pixel snapping and smoothing.
#include "natives/display/bitmap_objects.h"
#include "player/core/player/bitmap_reference.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr const char* kSnappingNames[3] = {"never", "always", "auto"};

BitmapDisplayState* shownState(BitmapObject* self) {
  ScriptBitmapImage* image = ScriptBitmapImage::of(self->node());
  return image ? &image->state() : nullptr;
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

void Bitmap_private_ctor(BitmapObject* self, BitmapDataObject* bitmapData, korvex::String* pixelSnapping,
                         bool smoothing) {
  if (bitmapData || !self->constructedWithData()) self->setBitmapData(bitmapData);
  Bitmap_set_pixelSnapping(self, pixelSnapping);
  Bitmap_set_smoothing(self, smoothing);
}

BitmapDataObject* Bitmap_get_bitmapData(BitmapObject* self) {
  return self->bitmapData();
}

void Bitmap_set_bitmapData(BitmapObject* self, BitmapDataObject* value) {
  self->setBitmapData(value);
}

korvex::String* Bitmap_get_pixelSnapping(BitmapObject* self) {
  if (!self->node()) return nullptr;
  BitmapDisplayState* state = shownState(self);
  const int32_t mode = state ? state->pixelSnapping : BitmapDisplayState::kSnapAuto;
  return self->core()->internConstantString(kSnappingNames[mode >= 0 && mode <= 2 ? mode : 2]);
}

void Bitmap_set_pixelSnapping(BitmapObject* self, korvex::String* value) {
  if (!value) self->toplevel()->throwNullArgumentError("pixelSnapping");
  SObject* node = self->node();
  BitmapDisplayState* state = shownState(self);
  if (!node || !state) return;
  const int32_t current = state->pixelSnapping >= 0 && state->pixelSnapping <= 2 ? state->pixelSnapping : 2;
  if (value->equalsLatin1(kSnappingNames[current])) return;
  for (int32_t mode = 0; mode < 3; mode++) {
    if (!value->equalsLatin1(kSnappingNames[mode])) continue;
    state->pixelSnapping = mode;
    node->setDirty(SObject::kChanged);
    return;
  }
  self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "pixelSnapping");
}

bool Bitmap_get_smoothing(BitmapObject* self) {
  BitmapDisplayState* state = shownState(self);
  return self->node() && state && state->smoothing;
}

void Bitmap_set_smoothing(BitmapObject* self, bool value) {
  BitmapDisplayState* state = shownState(self);
  if (!self->node() || !state || state->smoothing == value) return;
  state->smoothing = value;
  self->node()->setDirty(SObject::kChanged);
}

}  // namespace scripts_platform::natives
