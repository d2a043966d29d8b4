// The BitmapData natives of the object and its pixel access: construction and its size limits, clone,
// single pixels, byte-array and vector transfers, fills, the flood fill, colour bounds, compare, histogram,
// lock, scroll and dispose. Pixels are the core's stored words (premultiplied on transparent bitmaps); every
// rectangle from script is converted by the display natives' rule and clipped before a pixel is touched.
#include <algorithm>
#include <cstring>
#include <span>

#include "diag/telemetry/player/player_telemetry.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/display_units.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/bitmap_reference.h"
#include "player/core/player/movie_images.h"
#include "player/movie/timeline/character_def.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_pixels.h"
#include "render/soft/canvas_pixels.h"
#include "render/soft/colour_math.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_class.h"

namespace coreplayer {

namespace {

constexpr int32_t kBitmapDataInvalid = 2015;
constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kOutOfMemory = 1000;

PlayerAvmCore* bitmapCoreOf(korvex::ScriptObject* object) {
  return static_cast<PlayerAvmCore*>(object->core());
}

// The core of a valid bitmap (ArgumentError 2015 otherwise).
SBitmapCore& validCore(BitmapDataObject* self, bool sync = true) {
  BitmapDataObject::checkValid(self, sync);
  return *self->bitmapCore();
}

// The core of a bitmap whose pixels are its own (no shared image to bring back first), else null. A pixel
// that core's pixelAt finds lies on a valid bitmap, so the single-pixel natives use it without validCore's
// separate check; anywhere else they take validCore's path.
SBitmapCore* ownPixelsCore(BitmapDataObject* self) {
  SBitmapCore* core = self ? self->bitmapCore() : nullptr;
  return core && !core->sharesImage() ? core : nullptr;
}

template <class T>
T* requireParameter(korvex::ScriptObject* self, T* value, const char* name) {
  if (!value) self->toplevel()->throwNullArgumentError(name);
  return value;
}

SRECT scriptRect(korvex::ScriptObject* rect) {
  const double* r = scripts_platform::geom::fields(rect);
  return rectangleToIntRect(r[0], r[1], r[2], r[3]);
}

SRECT wholeBitmap(const SBitmapCore& core) {
  return {0, core.getWidth(), 0, core.getHeight()};
}

// The stored form of a straight colour on the core's canvas.
uint32_t storedColour(const SBitmapCore& core, uint32_t argb) {
  return core.transparent() ? multiplyArgbByAlpha(argb | 0xFF000000u, argb >> 24) : argb | 0xFF000000u;
}

// A stored word as script sees it.
uint32_t straightColour(const SBitmapCore& core, uint32_t word) {
  return core.transparent() ? unmultiplyArgb(word) : word;
}

uint32_t clippedPixels(const SRECT& r) {
  return r.isEmpty() ? 0 : uint32_t(r.width()) * uint32_t(r.height());
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

void BitmapData_private_ctor(BitmapDataObject* self, int32_t width, int32_t height, bool transparent,
                             uint32_t fillColor) {
  SBitmapCore* core = SBitmapCore::create(bitmapHostOf(bitmapCoreOf(self)));
  // A class linked to a library bitmap takes that bitmap's pixels whatever the arguments say.
  auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
  if (const CharacterDef* linked = toplevel->characterOfClass(self->traits(), kBitmapChar))
    core->initFromImage(shareMovieBitmap(movieBitmapLookup(linked, nullptr)));
  else
    core->initWithSize(width, height, transparent, fillColor, true);
  if (!core->isValid()) {
    core->removeListener(nullptr);
    self->toplevel()->throwArgumentError(kBitmapDataInvalid);
  }
  self->attachCore(core);
  CorePlayer* player = bitmapCoreOf(self) ? bitmapCoreOf(self)->player() : nullptr;
  if (auto* metrics =
          player ? dynamic_cast<diag::PlayerTelemetry*>(player->playerTelemetryObject()) : nullptr)
    self->telemetryId = metrics->bitmapDataCreated(core->getWidth(), core->getHeight());
}

BitmapDataObject* BitmapData_clone(BitmapDataObject* self) {
  SBitmapCore& source = validCore(self);
  BitmapDataObject* made = BitmapDataObject::cloneOf(static_cast<PlayerToplevel*>(self->toplevel()), source);
  if (!made) self->toplevel()->throwArgumentError(kBitmapDataInvalid);
  return made;
}

int32_t BitmapData_get_width(BitmapDataObject* self) {
  return validCore(self, false).getWidth();
}

int32_t BitmapData_get_height(BitmapDataObject* self) {
  return validCore(self, false).getHeight();
}

bool BitmapData_get_transparent(BitmapDataObject* self) {
  return validCore(self, false).transparent();
}

uint32_t BitmapData_getPixel(BitmapDataObject* self, int32_t x, int32_t y) {
  return validCore(self).getPixel32(x, y) & 0xFFFFFFu;
}

uint32_t BitmapData_getPixel32(BitmapDataObject* self, int32_t x, int32_t y) {
  if (const SBitmapCore* core = ownPixelsCore(self)) {
    if (const uint32_t* p = core->pixelAt(x, y)) return core->straightAt(p);
  }
  return validCore(self).getPixel32(x, y);
}

void BitmapData_setPixel(BitmapDataObject* self, int32_t x, int32_t y, uint32_t color) {
  validCore(self).setPixel(x, y, color);
}

void BitmapData_setPixel32(BitmapDataObject* self, int32_t x, int32_t y, uint32_t color) {
  if (SBitmapCore* core = ownPixelsCore(self)) {
    if (uint32_t* p = core->pixelAt(x, y)) return core->setPixel32At(p, x, y, color);
  }
  validCore(self).setPixel32(x, y, color);
}

void BitmapData_copyPixelsToByteArray(BitmapDataObject* self, RectangleObject* rect,
                                      korvex::ByteArrayObject* data) {
  requireParameter(self, rect, "rect");
  requireParameter(self, data, "data");
  SBitmapCore& core = validCore(self);
  const SRECT r = SRECT::intersect(scriptRect(rect), self->boundsRect());
  korvex::ByteArray& bytes = data->array();
  const uint64_t n = uint64_t(clippedPixels(r)) * 4;
  const uint32_t start = bytes.position();
  if (start + n > 0xFFFFFFFFu) self->toplevel()->throwMemoryError(kOutOfMemory);
  if (n == 0) return;
  if (bytes.length() < start + n) bytes.setLength(uint32_t(start + n));
  uint8_t* out = bytes.writableBytesAt(start);
  if (!out) self->toplevel()->throwMemoryError(kOutOfMemory);
  const bool little = bytes.littleEndian();
  for (int32_t y = r.ymin; y < r.ymax; y++) {
    const uint32_t* row = core.row(y);
    for (int32_t x = r.xmin; x < r.xmax; x++) {
      const uint32_t p = straightColour(core, row[x]);
      if (little) {
        out[0] = uint8_t(p), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p >> 16), out[3] = uint8_t(p >> 24);
      } else {
        out[0] = uint8_t(p >> 24), out[1] = uint8_t(p >> 16), out[2] = uint8_t(p >> 8), out[3] = uint8_t(p);
      }
      out += 4;
    }
  }
  bytes.setPosition(uint32_t(start + n));
}

korvex::ByteArrayObject* BitmapData_getPixels(BitmapDataObject* self, RectangleObject* rect) {
  requireParameter(self, rect, "rect");
  validCore(self);
  korvex::ClassClosure* cls = self->toplevel()->builtinClass(korvex::kAmfByteArrayClassIndex);
  Atom argv[1] = {cls->toAtom()};
  auto* bytes = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(cls->construct(0, argv)));
  BitmapData_copyPixelsToByteArray(self, rect, bytes);
  return bytes;
}

void BitmapData_setPixels(BitmapDataObject* self, RectangleObject* rect,
                          korvex::ByteArrayObject* inputByteArray) {
  requireParameter(self, rect, "rect");
  requireParameter(self, inputByteArray, "inputByteArray");
  SBitmapCore& core = validCore(self);
  const SRECT r = SRECT::intersect(scriptRect(rect), wholeBitmap(core));
  if (r.isEmpty()) return;
  korvex::ByteArray& bytes = inputByteArray->array();
  const uint32_t rowBytes = uint32_t(r.width()) * 4;
  // The rows written so far are reported even when the array runs out part way.
  SRECT written = r;
  written.ymax = r.ymin;
  struct Notify {
    SBitmapCore& core;
    SRECT& rect;
    ~Notify() {
      if (rect.ymax > rect.ymin) core.changed(rect, true);
    }
  } notify{core, written};
  for (int32_t y = r.ymin; y < r.ymax; y++) {
    uint32_t* row = core.row(y) + r.xmin;
    if (bytes.available() < rowBytes) {
      for (int32_t x = 0; x < r.width(); x++) row[x] = storedColour(core, bytes.readUnsignedInt());
    } else {
      bytes.read(row, rowBytes);
      for (int32_t x = 0; x < r.width(); x++) {
        uint32_t w = row[x];
        if (!bytes.littleEndian()) w = __builtin_bswap32(w);
        row[x] = storedColour(core, w);
      }
    }
    written.ymax = y + 1;
  }
}

korvex::UIntVectorObject* BitmapData_getVector(BitmapDataObject* self, RectangleObject* rect) {
  requireParameter(self, rect, "rect");
  SBitmapCore& core = validCore(self);
  const SRECT r = SRECT::intersect(scriptRect(rect), self->boundsRect());
  const uint32_t n = clippedPixels(r);
  korvex::Toplevel* toplevel = self->toplevel();
  auto* out = static_cast<korvex::UIntVectorObject*>(
      korvex::VectorClass::newVector(toplevel, toplevel->uintClass(), n));
  uint32_t i = 0;
  for (int32_t y = r.ymin; n && y < r.ymax; y++) {
    const uint32_t* row = core.row(y);
    for (int32_t x = r.xmin; x < r.xmax; x++) out->setElementAt(i++, straightColour(core, row[x]));
  }
  return out;
}

void BitmapData_setVector(BitmapDataObject* self, RectangleObject* rect,
                          korvex::UIntVectorObject* inputVector) {
  requireParameter(self, rect, "rect");
  requireParameter(self, inputVector, "imputVector");
  SBitmapCore& core = validCore(self);
  const SRECT r = SRECT::intersect(scriptRect(rect), wholeBitmap(core));
  const uint32_t n = clippedPixels(r);
  if (inputVector->length() < n) self->toplevel()->throwRangeError(kIndexOutOfBounds);
  if (r.isEmpty()) return;
  const std::span<const uint32_t> pixels = inputVector->elementRange(0, n);
  uint32_t i = 0;
  for (int32_t y = r.ymin; y < r.ymax; y++) {
    uint32_t* row = core.row(y);
    for (int32_t x = r.xmin; x < r.xmax; x++) row[x] = storedColour(core, pixels[i++]);
  }
  core.changed(r, true);
}

void BitmapData_fillRect(BitmapDataObject* self, RectangleObject* rect, uint32_t color) {
  requireParameter(self, rect, "rect");
  SBitmapCore& core = validCore(self);
  const SRECT r = scriptRect(rect);
  fillCanvasRect(core.canvas(), r, storedColour(core, color));
  core.changed(r, true);
}

void BitmapData_floodFill(BitmapDataObject* self, int32_t x, int32_t y, uint32_t color) {
  SBitmapCore& core = validCore(self);
  const uint32_t fill = core.transparent() ? storedColour(core, color) : color;
  SRECT changed;
  if (floodFillCanvas(*core.canvas(), self->boundsRect(), x, y, fill, &changed) && !changed.isEmpty()) {
    // The fill reports the last written column and row; the notification takes half-open edges.
    core.changed({changed.xmin, changed.xmax + 1, changed.ymin, changed.ymax + 1}, true);
  }
}

RectangleObject* BitmapData_getColorBoundsRect(BitmapDataObject* self, uint32_t mask, uint32_t color,
                                               bool findColor) {
  SBitmapCore& core = validCore(self);
  const uint32_t wanted = core.transparent() ? storedColour(core, color) : color;
  SRECT found;
  if (!colorBoundsCanvas(*core.canvas(), self->boundsRect(), mask, wanted, &found, findColor)) return nullptr;
  auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
  if (found.isEmpty()) found = {0, 0, 0, 0};
  return static_cast<RectangleObject*>(toplevel->newObjectFromFourInts(
      found.xmin, found.ymin, found.xmax - found.xmin, found.ymax - found.ymin));
}

Atom BitmapData_compare(BitmapDataObject* self, BitmapDataObject* otherBitmapData) {
  requireParameter(self, otherBitmapData, "otherBitmapData");
  SBitmapCore& core = validCore(self);
  SBitmapCore* other = otherBitmapData->bitmapCore();
  if (other) other->ensureOwnPixels();
  if (!other || !other->canvas() || !other->pixels()) return korvex::intToAtom(-2);
  if (other->getWidth() != core.getWidth()) return korvex::intToAtom(-3);
  if (other->getHeight() != core.getHeight()) return korvex::intToAtom(-4);
  SBitmapCore* difference = core.compare(other);
  if (!difference) return korvex::intToAtom(0);
  auto* cls = static_cast<korvex::ClassClosure*>(
      static_cast<PlayerToplevel*>(self->toplevel())->platformClass(scripts_platform_ids::kClass_BitmapData));
  return BitmapDataObject::wrapCore(cls, difference)->toAtom();
}

korvex::ObjectVectorObject* BitmapData_histogram(BitmapDataObject* self, RectangleObject* hRect) {
  SBitmapCore& core = validCore(self);
  const SRECT r = hRect ? SRECT::intersect(scriptRect(hRect), wholeBitmap(core)) : self->boundsRect();
  uint32_t counts[4][256] = {};
  for (int32_t y = r.ymin; clippedPixels(r) && y < r.ymax; y++) {
    const uint32_t* row = core.row(y);
    for (int32_t x = r.xmin; x < r.xmax; x++) {
      const uint32_t p = straightColour(core, row[x]);
      counts[0][(p >> 16) & 0xFF]++;
      counts[1][(p >> 8) & 0xFF]++;
      counts[2][p & 0xFF]++;
      counts[3][p >> 24]++;
    }
  }
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::TypedVectorClass* numbers =
      korvex::VectorClass::getTypedVectorClass(toplevel, toplevel->numberClass());
  auto* out = static_cast<korvex::ObjectVectorObject*>(korvex::VectorClass::newVector(toplevel, numbers, 4));
  for (uint32_t channel = 0; channel < 4; channel++) {
    korvex::VectorObject* list = numbers->newVector(256);
    for (uint32_t v = 0; v < 256; v++)
      list->setUintProperty(v, self->core()->doubleToAtom(double(counts[channel][v])));
    out->setUintProperty(channel, list->toAtom());
  }
  return out;
}

void BitmapData_lock(BitmapDataObject* self) {
  validCore(self, false).setNotificationsSuspended(true);
}

void BitmapData_unlock(BitmapDataObject* self, RectangleObject* changeRect) {
  SBitmapCore& core = validCore(self, false);
  core.setNotificationsSuspended(false);
  core.changed(changeRect ? scriptRect(changeRect) : self->boundsRect(), false);
}

void BitmapData_scroll(BitmapDataObject* self, int32_t x, int32_t y) {
  SBitmapCore& core = validCore(self);
  core.scroll(x, y);
  core.changed(self->boundsRect(), true);
}

void BitmapData_dispose(BitmapDataObject* self) {
  SBitmapCore* core = self->bitmapCore();
  if (!core) self->toplevel()->throwArgumentError(kBitmapDataInvalid);
  core->scaledCopy.reset();
  core->changed(self->boundsRect(), true);
  core->dispose();
  core->updateMemoryCharge();
}

}  // namespace scripts_platform::natives
