// The VRE functions of bitmap data. An acquired bitmap's pixel surface is locked over its whole area for
// the extension, which reads and writes the pixels in place; changes are reported to the bitmap core,
// clamped to the bitmap. A bitmap never stays acquired past the extension call that acquired it.
#include <algorithm>
#include <atomic>

#include "platform/services/extensions/bitmap_access.h"
#include "platform/services/extensions/vre_call.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/canvas/canvas.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"

namespace coreplayer {

namespace {

std::atomic<BitmapCoreLookup> gLookup{nullptr};

Canvas* canvasOf(korvex::ScriptObject* bitmapData) {
  SBitmapCore* core = extensionBitmapCoreOf(bitmapData);
  return core ? core->canvas() : nullptr;
}

}  // namespace

void setExtensionBitmapCoreLookup(BitmapCoreLookup lookup) {
  gLookup.store(lookup);
}

SBitmapCore* extensionBitmapCoreOf(korvex::ScriptObject* bitmapData) {
  BitmapCoreLookup lookup = gLookup.load();
  return lookup ? lookup(bitmapData) : nullptr;
}

void ExtensionContextObject::releaseHeldBitmaps() {
  while (acquiredBitmaps.length() != 0) {
    if (Canvas* canvas = canvasOf(acquiredBitmaps.get(acquiredBitmaps.length() - 1))) canvas->unlock(false);
    acquiredBitmaps.removeLast();
  }
}

namespace {

// The object check of the bitmap functions: a valid handle (2) of an object (3) that is a BitmapData (3; a
// script error in the test gives 4).
VREResult bitmapObject(ExtensionContextObject* context, VREObject handle, korvex::ScriptObject** out) {
  korvex::Atom atom;
  if (!context->resolve(handle, &atom)) return VRE_INVALID_OBJECT;
  if (!korvex::isObject(atom)) return VRE_TYPE_MISMATCH;
  bool typed = false;
  const VREResult result = vre::scripted(
      context,
      [&] {
        auto* toplevel = static_cast<PlayerToplevel*>(context->toplevel());
        korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_BitmapData);
        typed = cls && cls->isType(atom);
      },
      [&](korvex::Atom) { return VRE_SCRIPT_ERROR; });
  if (result != VRE_OK) return result;
  if (!typed) return VRE_TYPE_MISMATCH;
  *out = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(atom));
  return VRE_OK;
}

int32_t heldIndex(ExtensionContextObject* context, korvex::ScriptObject* bitmap) {
  for (uint32_t i = 0; i < context->acquiredBitmaps.length(); i++)
    if (context->acquiredBitmaps.get(i) == bitmap) return int32_t(i);
  return -1;
}

}  // namespace

}  // namespace coreplayer

using coreplayer::ExtensionContextObject;

extern "C" {

VREResult VREAcquireBitmapData(VREObject object, VREBitmapData* descriptorToSet) {
  ExtensionContextObject* context = coreplayer::vre::current();
  if (!context) return VRE_WRONG_THREAD;
  if (!descriptorToSet) return VRE_INVALID_ARGUMENT;
  korvex::ScriptObject* bitmap = nullptr;
  if (VREResult r = coreplayer::bitmapObject(context, object, &bitmap)) return r;
  if (coreplayer::heldIndex(context, bitmap) >= 0) return VRE_ILLEGAL_STATE;
  context->acquiredBitmaps.add(bitmap);
  coreplayer::SBitmapCore* core = coreplayer::extensionBitmapCoreOf(bitmap);
  if (core) core->ensureOwnPixels();
  coreplayer::Canvas* canvas = core ? core->canvas() : nullptr;
  if (!canvas || !canvas->lock(nullptr)) {
    context->acquiredBitmaps.removeLast();
    return VRE_ILLEGAL_STATE;
  }
  VREBitmapData& d = *descriptorToSet;
  d.width = uint32_t(core->getWidth());
  d.height = uint32_t(core->getHeight());
  d.hasAlpha = core->transparent() ? 1 : 0;
  d.isPremultiplied = 1;
  // The core's row pointer is the image's top row and its stride is signed (both read through their
  // guard words); rows that run upward in memory are handed out from the lowest-addressed, bottom row.
  uint32_t* top = core->pixels();
  const int32_t stride = core->rowStride();
  if (stride < 0) {
    d.isBottomUp = 1;
    d.rowStride32 = uint32_t(-int64_t(stride));
    d.pixels = top + ptrdiff_t{stride} * (core->getHeight() - 1);
  } else {
    d.isBottomUp = 0;
    d.rowStride32 = uint32_t(stride);
    d.pixels = top;
  }
  return VRE_OK;
}

VREResult VREAcquireBitmapData2(VREObject object, VREBitmapData2* descriptorToSet) {
  if (!descriptorToSet && coreplayer::vre::current()) return VRE_INVALID_ARGUMENT;
  VREBitmapData d{};
  VREResult r = VREAcquireBitmapData(object, &d);
  if (r != VRE_OK) return r;
  *descriptorToSet = {d.width,       d.height,     d.hasAlpha, d.isPremultiplied,
                      d.rowStride32, d.isBottomUp, d.pixels};
  return VRE_OK;
}

VREResult VREInvalidateBitmapDataRect(VREObject object, uint32_t x, uint32_t y, uint32_t width,
                                      uint32_t height) {
  ExtensionContextObject* context = coreplayer::vre::current();
  if (!context) return VRE_WRONG_THREAD;
  korvex::ScriptObject* bitmap = nullptr;
  if (VREResult r = coreplayer::bitmapObject(context, object, &bitmap)) return r;
  if (coreplayer::heldIndex(context, bitmap) < 0) return VRE_ILLEGAL_STATE;
  coreplayer::SBitmapCore* core = coreplayer::extensionBitmapCoreOf(bitmap);
  if (!core) return VRE_ILLEGAL_STATE;
  // In 64 bits and clamped to the bitmap: a rectangle past the edge reports only its part on the bitmap.
  const int64_t w = core->getWidth(), h = core->getHeight();
  const int64_t x0 = std::min<int64_t>(x, w), y0 = std::min<int64_t>(y, h);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + width, w), y1 = std::min<int64_t>(int64_t(y) + height, h);
  if (x1 <= x0 || y1 <= y0) return VRE_OK;
  coreplayer::SRECT changed;
  changed.xmin = int32_t(x0);
  changed.xmax = int32_t(x1);
  changed.ymin = int32_t(y0);
  changed.ymax = int32_t(y1);
  core->changed(changed, true);
  return VRE_OK;
}

VREResult VREReleaseBitmapData(VREObject object) {
  ExtensionContextObject* context = coreplayer::vre::current();
  if (!context) return VRE_WRONG_THREAD;
  korvex::ScriptObject* bitmap = nullptr;
  if (VREResult r = coreplayer::bitmapObject(context, object, &bitmap)) return r;
  const int32_t index = coreplayer::heldIndex(context, bitmap);
  if (index < 0) return VRE_ILLEGAL_STATE;
  if (coreplayer::Canvas* canvas = coreplayer::canvasOf(bitmap)) canvas->unlock(false);
  context->acquiredBitmaps.removeAt(uint32_t(index));
  return VRE_OK;
}

}  // extern "C"
