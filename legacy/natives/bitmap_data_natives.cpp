// Class 1100, the bitmap object: construction, the library load, the single-pixel reads and writes, fills,
// scrolling, generated noise, the colour transform, clone and dispose, and the size properties (the methods
// with a source bitmap, a filter or a drawable are bitmap_source_natives.cpp's), each over the
// renderer's bitmap core (render/soft/bitmap_core.h) and its pixel operations. Every method but the
// constructor answers a status number (-1 when it did nothing). The rules of this engine that the cores do
// not have stay here: written colours premultiplied on a transparent bitmap and made opaque on an opaque
// one, the clamps of the noise arguments and the offsets of the perlin noise.
#include <algorithm>
#include <vector>

#include "legacy/natives/bitmap_records.h"
#include "legacy/natives/display_values.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/bitmap_reference.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/player_bitmap_host.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "render/soft/bitmap_pixels.h"
#include "render/soft/canvas_pixels.h"
#include "render/soft/colour_math.h"
#include "render/soft/filter_surface.h"

namespace coreplayer {

LegacyBitmapRecord* LegacyBitmapRecord::make(QZgc::GC* gc, SBitmapCore* core) {
  constexpr uint32_t flags = QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced | QZgc::kCanFail;
  void* memory = gc->alloc(sizeof(LegacyBitmapRecord), flags);
  if (!memory) return nullptr;
  auto* record = new (memory) LegacyBitmapRecord;
  record->core = core;
  core->setMemoryCharged(true);
  core->updateMemoryCharge();
  return record;
}

void LegacyBitmapRecord::release() {
  SBitmapCore* c = core;
  if (!c) return;
  core = nullptr;
  c->setMemoryCharged(false);
  c->updateMemoryCharge();
  c->removeListener(nullptr);
}

namespace {

LegacyBitmapRecord* bitmapRecordOf(ScriptAtom value) {
  ScriptObject* o = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
  if (!o || o->kind != kObjectBitmapData) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  if (!aux || !aux->nativeDataTraced()) return nullptr;
  return dynamic_cast<LegacyBitmapRecord*>(reinterpret_cast<QZgc::GCObject*>(aux->nativeData()));
}

}  // namespace

SBitmapCore* bitmapCoreOf(ScriptAtom value) {
  LegacyBitmapRecord* record = bitmapRecordOf(value);
  return record ? record->core : nullptr;
}

bool attachBitmapCore(ScriptObject* o, SBitmapCore* core) {
  if (LegacyBitmapRecord* old = bitmapRecordOf(objectAtom(o))) old->release();
  LegacyBitmapRecord* record = LegacyBitmapRecord::make(QZgc::gcOf(o), core);
  if (!record) {
    core->removeListener(nullptr);
    return false;
  }
  o->kind = kObjectBitmapData;
  o->setNativePointer(record);
  return true;
}

namespace {

enum BitmapMethod : uint64_t {
  kBitmapConstructor = 0,
  kGetPixel = 1,
  kSetPixel = 2,
  kFillRect = 3,
  kScroll = 6,
  kGetPixel32 = 10,
  kSetPixel32 = 11,
  kFloodFill = 12,
  kGetColorBoundsRect = 13,
  kPerlinNoise = 14,
  kBitmapColorTransform = 15,
  kNoise = 19,
  kBitmapClone = 21,
  kDispose = 22,
  kGenerateFilterRect = 23,
  kLibraryLoad = 40,
  kWidthRead = 100,
  kHeightRead = 102,
  kRectangleRead = 104,
  kTransparentRead = 106,
};

// The arguments each method converts before it looks up the core: n a number, r a rectangle (kept as a
// snapshot), t a text, - one left as it is.
const char* bitmapArgumentKinds(uint64_t index, int32_t argc) {
  switch (index) {
    case kBitmapConstructor:
      return argc >= 4 ? "nn-n" : "nn";
    case kGetPixel:
    case kScroll:
    case kGetPixel32:
    case kGetColorBoundsRect:
      return "nn";
    case kSetPixel:
    case kSetPixel32:
    case kFloodFill:
      return "nnn";
    case kFillRect:
      return "rn";
    case kPerlinNoise:
      return "nnnn--n";
    case kBitmapColorTransform:
      return "r";
    case kNoise:
      return "nnnn";
    case kLibraryLoad:
      return "t";
    default:
      return "";
  }
}

// A rectangle of a script object in pixels: "x", "y", "width" and "height" all present, each truncated.
struct RectSnapshot {
  bool usable = false;
  SRECT r;
};

bool numberMember(LegacyBridge& bridge, ScriptObject* o, const char* name, double* out) {
  ScriptAtom v = kUndefinedValue;
  if (!bridge.getPropertyByName(o, name, &v, 0, nullptr)) return false;
  *out = bridge.toNumber(v, false);
  return true;
}

RectSnapshot rectSnapshot(LegacyBridge& bridge, ScriptAtom value) {
  RectSnapshot s;
  ScriptObject* o = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
  double x = 0, y = 0, w = 0, h = 0;
  if (!o || !numberMember(bridge, o, "x", &x) || !numberMember(bridge, o, "y", &y) ||
      !numberMember(bridge, o, "width", &w) || !numberMember(bridge, o, "height", &h))
    return s;
  auto truncated = [](double d) { return static_cast<int32_t>(LegacyBridge::toUint32(d)); };
  const int32_t left = truncated(x), top = truncated(y);
  s.r = {left, int32_t(int64_t{left} + truncated(w)), top, int32_t(int64_t{top} + truncated(h))};
  s.usable = true;
  return s;
}

// The bitmap's bounds, a negative size counted as 0.
SRECT bitmapBounds(const SBitmapCore& core) {
  return {0, std::max(0, core.getWidth()), 0, std::max(0, core.getHeight())};
}

// A written colour as the core stores it: premultiplied on a transparent bitmap, opaque on an opaque one.
uint32_t writtenColour(const SBitmapCore& core, uint32_t argb) {
  return core.transparent() ? multiplyArgbByAlpha(argb | 0xFF000000u, argb >> 24) : argb | 0xFF000000u;
}

struct BitmapCall {
  LegacyBridge& bridge;
  NativeCallInfo& call;
  RectSnapshot rect;  // of the first argument, for the methods that take one

  int32_t integer(int32_t i) { return bridge.atomToInt(call.args[i]); }
  double number(int32_t i) { return bridge.toNumber(call.args[i], false); }
  bool boolean(int32_t i) { return bridge.atomToBoolean(call.args[i]); }
  void status(int32_t s) { call.result = intAtom(s); }
};

void constructBitmap(BitmapCall& c) {
  NativeCallInfo& call = c.call;
  ScriptObject* self = atomObject(call.thisValue);
  if (!call.constructing || !self) return;
  if (!isPlainObject(self) && self->kind != kObjectBitmapData) return;
  if (call.argc < 2) {
    call.thisValue = kUndefinedValue;
    return;
  }
  const int32_t width = c.integer(0), height = c.integer(1);
  const bool transparent = call.argc >= 3 ? c.boolean(2) : true;
  const uint32_t fill = call.argc >= 4 ? uint32_t(c.integer(3)) : 0xFFFFFFFFu;
  SBitmapCore* core = SBitmapCore::create(playerBitmapHost(call.player));
  core->initWithSize(width, height, transparent, fill, true);
  if (!core->isValid()) {
    core->removeListener(nullptr);
    call.thisValue = kUndefinedValue;
    return;
  }
  if (!attachBitmapCore(self, core)) call.thisValue = kUndefinedValue;
}

// perlinNoise's offsets: (0, 0) for every octave, then one point for all, or an array of points (either
// member may be missing).
void perlinOffsets(BitmapCall& c, int32_t octaves, std::vector<double>* xs, std::vector<double>* ys) {
  xs->assign(size_t(octaves) + 1, 0.0);
  ys->assign(size_t(octaves) + 1, 0.0);
  if (c.call.argc < 9 || atomKind(c.call.args[8]) != kKindObject) return;
  ScriptObject* o = atomObject(c.call.args[8]);
  double x = 0, y = 0;
  if (o->findProperty(c.call.player->internName("x")) && o->findProperty(c.call.player->internName("y"))) {
    numberMember(c.bridge, o, "x", &x);
    numberMember(c.bridge, o, "y", &y);
    std::fill_n(xs->begin(), octaves, x);
    std::fill_n(ys->begin(), octaves, y);
    return;
  }
  double length = 0;
  if (!numberMember(c.bridge, o, "length", &length) || !(length > 0)) return;
  const int32_t n = length < octaves ? int32_t(length) : octaves;
  for (int32_t i = 0; i < n; i++) {
    ScriptAtom e = kUndefinedValue;
    o->getElement(i, &e);
    ScriptObject* point = atomKind(e) == kKindObject ? atomObject(e) : nullptr;
    if (!point) continue;
    numberMember(c.bridge, point, "x", &(*xs)[size_t(i)]);
    numberMember(c.bridge, point, "y", &(*ys)[size_t(i)]);
  }
}

void runBitmapMethod(BitmapCall& c, SBitmapCore& core, ScriptObject* self) {
  NativeCallInfo& call = c.call;
  const SRECT bounds = bitmapBounds(core);
  switch (call.index) {
    case kGetPixel:
    case kGetPixel32:
      if (call.argc < 2) return;
      c.status(int32_t(core.getPixel32(c.integer(0), c.integer(1)) &
                       (call.index == kGetPixel ? 0xFFFFFFu : 0xFFFFFFFFu)));
      return;
    case kSetPixel:
    case kSetPixel32:
      if (call.argc < 3) return;
      if (call.index == kSetPixel) {
        core.setPixel(c.integer(0), c.integer(1), uint32_t(c.integer(2)));
      } else {
        core.setPixel32(c.integer(0), c.integer(1), uint32_t(c.integer(2)));
      }
      c.status(0);
      return;
    case kFillRect: {
      if (call.argc < 2 || !c.rect.usable) return;
      const SRECT r = SRECT::intersect(c.rect.r, bounds);
      fillCanvasRect(core.canvas(), r, writtenColour(core, uint32_t(c.integer(1))));
      core.changed(r, true);
      c.status(0);
      return;
    }
    case kScroll:
      if (call.argc < 2) return;
      core.scroll(c.integer(0), c.integer(1));
      core.changed(bounds, true);
      c.status(0);
      return;
    case kFloodFill: {
      if (call.argc < 3) return;
      const uint32_t colour = uint32_t(c.integer(2));
      const uint32_t fill = core.transparent() ? writtenColour(core, colour) : colour;
      SRECT changed;
      c.status(0);
      if (floodFillCanvas(*core.canvas(), bounds, c.integer(0), c.integer(1), fill, &changed) &&
          !changed.isEmpty()) {
        // The fill reports the last written column and row; the notification takes half-open edges.
        core.changed({changed.xmin, changed.xmax + 1, changed.ymin, changed.ymax + 1}, true);
        c.status(1);
      }
      return;
    }
    case kGetColorBoundsRect: {
      if (call.argc < 2) return;
      const uint32_t mask = uint32_t(c.integer(0)), colour = uint32_t(c.integer(1));
      const bool findColor = call.argc >= 3 ? c.boolean(2) : true;
      const uint32_t wanted = core.transparent() ? writtenColour(core, colour) : colour;
      SRECT found;
      if (!colorBoundsCanvas(*core.canvas(), bounds, mask, wanted, &found, findColor)) return;
      if (found.isEmpty()) found = {0, 0, 0, 0};
      makeRectangle(call, found.xmin, found.ymin, found.xmax - found.xmin, found.ymax - found.ymin);
      return;
    }
    case kPerlinNoise: {
      if (call.argc < 6) return;
      const int32_t octaves = std::clamp(c.integer(2), 0, 30);
      const uint32_t channels = call.argc >= 7 ? uint32_t(c.integer(6)) : 7;
      const bool grey = call.argc >= 8 && c.boolean(7);
      std::vector<double> xs, ys;
      perlinOffsets(c, octaves, &xs, &ys);
      if (!core.perlinNoise(bounds, octaves, c.integer(3), c.boolean(4), c.boolean(5), channels, grey,
                            c.number(0), c.number(1), xs.data(), ys.data()))
        return;
      core.changed(bounds, true);
      c.status(0);
      return;
    }
    case kBitmapColorTransform: {
      if (call.argc < 2) return;
      ColorTransform t;
      if (!c.rect.usable) {
        c.status(-2);
        return;
      }
      if (!objectToColorTransform(call.args[1], &t)) {
        c.status(-3);
        return;
      }
      applyColorTransformToCanvas(core.canvas(), SRECT::intersect(c.rect.r, bounds), t, nullptr);
      core.changed(c.rect.r, true);
      return;
    }
    case kNoise: {
      if (call.argc < 1) return;
      const int32_t low = call.argc >= 2 ? std::clamp(c.integer(1), 0, 255) : 0;
      const int32_t high = call.argc >= 3 ? std::clamp(c.integer(2), low, 255) : 255;
      const uint32_t channels = call.argc >= 4 ? uint32_t(c.integer(3)) : 7;
      const bool grey = call.argc >= 5 && c.boolean(4);
      core.noise(bounds, c.integer(0), uint32_t(low), uint32_t(high), channels, grey);
      core.changed(bounds, true);
      c.status(0);
      return;
    }
    case kBitmapClone: {
      ScriptObject* copy = c.bridge.createScriptObject();
      if (ScriptObject* prototype = self->getPrototype()) copy->setPrototype(objectAtom(prototype), 0);
      SBitmapCore* made = SBitmapCore::create(playerBitmapHost(call.player));
      made->initClone(core, true);
      if (!made->isValid()) {
        made->removeListener(nullptr);
        return;
      }
      if (attachBitmapCore(copy, made)) call.result = objectAtom(copy);
      return;
    }
    case kDispose:
      core.scaledCopy.reset();
      core.changed(bounds, true);
      core.dispose();
      core.updateMemoryCharge();
      if (LegacyBitmapRecord* record = bitmapRecordOf(call.thisValue)) record->release();
      return;
    case kWidthRead:
      c.status(core.getWidth());
      return;
    case kHeightRead:
      c.status(core.getHeight());
      return;
    case kRectangleRead:
      makeRectangle(call, 0, 0, core.getWidth(), core.getHeight());
      return;
    case kTransparentRead:
      call.result = core.transparent() ? kTrueValue : kFalseValue;
      return;
    default:
      return;
  }
}

// Library load (40): the bitmap exported under the name from the calling timeline's movie (else the root
// movie's), as a new object linked to the constructor's prototype over a core that shares the character's
// image until its first write.
void loadLibraryBitmap(BitmapCall& c) {
  NativeCallInfo& call = c.call;
  ScriptObject* constructor = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  if (!constructor || call.argc < 1) return;
  SObject* node = call.target ? call.target->getDisplayObject() : nullptr;
  ScriptThread* timeline = node ? node->timeline() : nullptr;
  if (!timeline) timeline = call.player->rootMovie();
  char* name = c.bridge.atomToCString(call.args[0]);
  CharacterDef* def = name && timeline ? timeline->findExportForTimeline(name) : nullptr;
  if (name) QZgc::systemFree(name);
  if (!def || def->kind != kBitmapChar) return;
  SBitmapCore* core = SBitmapCore::create(playerBitmapHost(call.player));
  core->initFromImage(shareMovieBitmap(movieBitmapLookup(def, nullptr)));
  if (!core->isValid()) {
    core->removeListener(nullptr);
    return;
  }
  ScriptObject* made = c.bridge.createScriptObject();
  ScriptAtom prototype = kUndefinedValue;
  if (c.bridge.getPropertyByName(constructor, "prototype", &prototype, 0, nullptr) &&
      atomKind(prototype) == kKindObject)
    made->setPrototype(prototype, 0);
  if (attachBitmapCore(made, core)) call.result = objectAtom(made);
}

void legacyBitmapDataNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  BitmapCall c{*bridge, call, {}};
  // A counted hold on the calling clip across the argument preparation, before the core is looked up.
  ScriptObjectHandle* caller = call.target ? call.target->getHandle() : nullptr;
  if (!prepareBitmapSourceArguments(call)) {
    ScriptAtom* args = callArguments(call);
    const char* kinds = bitmapArgumentKinds(call.index, call.argc);
    for (int32_t i = 0; kinds[i] && i < call.argc; i++) {
      if (kinds[i] == 'r') {
        c.rect = rectSnapshot(*bridge, args[i]);
      } else if (kinds[i] == 'n' && atomKind(args[i]) == kKindObject) {
        args[i] = bridge->numberToAtom(bridge->toNumber(args[i], false));
      } else if (kinds[i] == 't') {
        args[i] = bridge->coerceToStringAtom(args[i]);
      }
    }
  }
  if (caller) {
    ScriptObject* o = caller->object();
    SObject* n = o && !o->isDestroyed() ? o->getDisplayObject() : nullptr;
    if (!n || (n->flags & SObject::kRemoved)) return;
  }
  if (call.index == kBitmapConstructor) {
    constructBitmap(c);
    return;
  }
  if (call.index == kLibraryLoad) {
    loadLibraryBitmap(c);
    return;
  }
  ScriptObject* self = resolveReceiver(*bridge, call);
  if (!self) return;
  c.status(-1);
  SBitmapCore* core = bitmapCoreOf(call.thisValue);
  if (!core) return;
  const bool readsPixels = call.index != kDispose && call.index != kGenerateFilterRect &&
                           call.index != kWidthRead && call.index != kHeightRead &&
                           call.index != kRectangleRead;
  if (readsPixels) core->ensureOwnPixels();
  if (!core->isValid() || (readsPixels && !core->pixels())) return;
  if (runBitmapSourceMethod(call, *core)) return;
  runBitmapMethod(c, *core, self);
}

const bool bitmapDataRegistered = registerLegacyNativeClass(1100, &legacyBitmapDataNative);

}  // namespace

}  // namespace coreplayer
