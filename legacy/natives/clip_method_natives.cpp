// Class 900, the movie-clip methods that act on a clip's timeline and display node: attaching library
// symbols (and the empty clips of the drawing class), depths, point conversion, hit tests, bounds, frame
// steps, duplication and removal, dragging, tab order, the cached bitmap, the opaque background and the
// scroll rectangle, filters, the transform and the blend mode, masks and frame jumps, attached bitmaps and
// the node flag 0x80, the byte counts, the clip's audio source. Script values are pixels, the display list's
// twips; script depth d is stored d + 16384.
//
// The arguments are converted before the clip is looked at (a conversion may run script code); a call
// whose calling clip went away meanwhile ends without effect.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "legacy/natives/bitmap_records.h"
#include "legacy/natives/clip_attach.h"
#include "legacy/natives/display_arguments.h"
#include "legacy/natives/display_values.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/bitmap_reference.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/place_object.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "render/soft/surface_display_list.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyClipClass = 900;
constexpr int64_t kDepthBase = 16384;
constexpr int64_t kHighestDepth = 0x7EFFFFFC;
constexpr int64_t kFirstScriptDepth = 0x4000;
constexpr int64_t kScriptDepthEndBefore9 = 0x104000;
constexpr int64_t kScriptDepthEnd = 0x7EFFFFF0;
constexpr uint8_t kClipBlendShader = 15;

enum ClipMethod : uint64_t {
  kClipAttachMovie = 0,
  kClipSwapDepths = 1,
  kClipLocalToGlobal = 2,
  kClipGlobalToLocal = 3,
  kClipHitTest = 4,
  kClipGetBounds = 5,
  kClipBytesTotal = 6,
  kClipBytesLoaded = 7,
  kClipAttachAudio = 8,
  kClipGetDepth = 10,
  kClipSetMask = 11,
  kClipPlay = 12,
  kClipStop = 13,
  kClipNextFrame = 14,
  kClipPrevFrame = 15,
  kClipGotoAndPlay = 16,
  kClipGotoAndStop = 17,
  kClipDuplicate = 18,
  kClipRemove = 19,
  kClipStartDrag = 20,
  kClipStopDrag = 21,
  kClipNextHighestDepth = 22,
  kClipInstanceAtDepth = 23,
  kClipSwfVersion = 24,
  kClipAttachBitmap = 25,
  kClipGetRect = 26,
  kClipGetTabIndex = 200,
  kClipSetTabIndex = 201,
  kClipGetFlag80 = 300,
  kClipSetFlag80 = 301,
  kClipGetCacheAsBitmap = 401,
  kClipSetCacheAsBitmap = 402,
  kClipGetOpaqueBackground = 403,
  kClipSetOpaqueBackground = 404,
  kClipGetScrollRect = 405,
  kClipSetScrollRect = 406,
  kClipGetFilters = 417,
  kClipSetFilters = 418,
  kClipGetTransform = 419,
  kClipSetTransform = 420,
  kClipGetBlendMode = 500,
  kClipSetBlendMode = 501,
};

// The arguments that may run script code, converted in place before the clip is looked at.
void prepareClipArguments(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptAtom* args = callArguments(call);
  auto toText = [&](int32_t i) {
    if (i < call.argc) args[i] = bridge.coerceToStringAtom(args[i]);
  };
  auto toNumber = [&](int32_t i) {
    if (i < call.argc) args[i] = bridge.numberToAtom(bridge.toNumber(args[i], false));
  };
  auto toObject = [&](int32_t i) {
    if (i < call.argc && atomKind(args[i]) == kKindClip) {
      ScriptObject* o = bridge.toScriptObject(args[i]);
      args[i] = o ? objectAtom(o) : kUndefinedValue;
    }
  };
  switch (call.index) {
    case kClipAttachMovie:
      toText(0);
      if (call.argc > 1) args[1] = bridge.toNameAtom(args[1]);
      toNumber(2);
      toObject(3);
      return;
    case kClipSwapDepths:
      if (call.argc >= 1 && atomKind(args[0]) != kKindNumber && atomKind(args[0]) != kKindInteger &&
          atomKind(args[0]) != kKindClip)
        toText(0);
      return;
    case kClipLocalToGlobal:
    case kClipGlobalToLocal:
      toObject(0);
      return;
    case kClipHitTest:
      if (call.argc >= 2) {
        toNumber(0);
        toNumber(1);
      } else if (call.argc == 1 && atomKind(args[0]) != kKindClip) {
        toText(0);
      }
      return;
    case kClipGetBounds:
    case kClipGetRect:
    case kClipSetMask:
      if (call.argc >= 1 && atomKind(args[0]) != kKindClip && atomKind(args[0]) != kKindUndefined &&
          atomKind(args[0]) != kKindNull)
        toText(0);
      return;
    case kClipGotoAndPlay:
    case kClipGotoAndStop:
      toText(0);
      return;
    case kClipDuplicate:
      toText(0);
      toNumber(1);
      toObject(2);
      return;
    case kClipStartDrag:
      for (int32_t i = 1; i < 5; i++)
        if (given(call, i)) toNumber(i);
      return;
    case kClipInstanceAtDepth:
    case kClipSetTabIndex:
      if (given(call, 0) && atomKind(args[0]) != kKindNull) toNumber(0);
      return;
    case kClipSetScrollRect:
      if (call.argc >= 1 && atomKind(args[0]) == kKindObject) bridge.rectToArray(&args[0]);
      return;
    case kClipAttachBitmap:
      if (call.argc >= 1) resolveClipArgument(call, &args[0]);
      toNumber(1);
      toText(2);
      return;
    default:
      return;
  }
}

// The clip's own timeline, null when the node has none.
ScriptThread* timelineOf(SObject* node) {
  ScriptThread* t = node ? node->timeline() : nullptr;
  return t && t->displayNode == node ? t : nullptr;
}

// The reference to the object of a node, undefined without one.
ScriptAtom clipReference(LegacyBridge& bridge, SObject* node) {
  ScriptAtom reference = kUndefinedValue;
  bridge.setMovieClip(&reference, node);
  return reference;
}

// The node's bounds in stage twips (strokes left out when asked); empty for a node outside a window.
SRECT stageBounds(CorePlayer* player, SObject* node, bool excludeStrokes) {
  SRECT r;
  r.setEmpty();
  MATRIX stage;
  if (player->stageMatrix(node, false, &stage))
    node->subtreeBounds(stage, &r, false, excludeStrokes, false, false, &stage);
  return r;
}

bool containsInclusive(const SRECT& r, SPOINT p) {
  return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

void hitTest(LegacyBridge& bridge, NativeCallInfo& call, SObject* node) {
  CorePlayer* player = call.player;
  call.result = kFalseValue;
  const ScriptAtom* args = call.args;
  if (call.argc >= 2) {
    // The point is in the root's space.
    SPOINT p{static_cast<int32_t>(LegacyBridge::toUint32(bridge.toNumber(args[0], false) * 20)),
             static_cast<int32_t>(LegacyBridge::toUint32(bridge.toNumber(args[1], false) * 20))};
    ScriptPlayer* root = player->rootMovie();
    if (root && root->displayNode) player->localToStage(root->displayNode, &p, false);
    const bool shape = call.argc >= 3 && bridge.atomToBoolean(args[2]);
    const SRECT bounds = stageBounds(player, node, false);
    const bool hit = containsInclusive(bounds, p) && (!shape || player->shapeHitOnStage(node, p));
    call.result = hit ? kTrueValue : kFalseValue;
    return;
  }
  if (call.argc < 1) return;
  SObject* other = displayNodeOfArgument(call, args[0]);
  if (!other) return;
  const SRECT a = stageBounds(player, node, false), b = stageBounds(player, other, false);
  if (a.isEmpty() || b.isEmpty()) return;
  const bool meet = b.xmax >= a.xmin && a.xmax >= b.xmin && b.ymax >= a.ymin && a.ymax >= b.ymin;
  call.result = meet ? kTrueValue : kFalseValue;
}

void getBounds(LegacyBridge& bridge, NativeCallInfo& call, SObject* node, bool excludeStrokes) {
  CorePlayer* player = call.player;
  SObject* space = node;
  if (call.argc >= 1 && atomKind(call.args[0]) != kKindUndefined) {
    space = displayNodeOfArgument(call, call.args[0]);
    if (!space) return;
  }
  SRECT r;
  r.setEmpty();
  node->subtreeBounds(MATRIX::identity(player->usesFloatMatrices()), &r, true, excludeStrokes);
  if (space != node && !r.isEmpty()) {
    SPOINT corners[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmin, r.ymax}, {r.xmax, r.ymax}};
    for (SPOINT& c : corners) {
      player->localToStage(node, &c, false);
      player->globalToLocalPoint(space, &c, false);
    }
    r = SRECT{corners[0].x, corners[0].x, corners[0].y, corners[0].y};
    for (const SPOINT& c : corners) {
      r.xmin = std::min(r.xmin, c.x);
      r.xmax = std::max(r.xmax, c.x);
      r.ymin = std::min(r.ymin, c.y);
      r.ymax = std::max(r.ymax, c.y);
    }
  }
  ScriptObject* out = bridge.createScriptObject();
  const std::pair<const char*, int32_t> members[] = {
      {"xMin", r.xmin}, {"xMax", r.xmax}, {"yMin", r.ymin}, {"yMax", r.ymax}};
  for (const auto& [name, value] : members)
    out->setSlot(player->internName(name), bridge.numberToAtom(value / 20.0), 0);
  call.result = objectAtom(out);
}

// The point of an object's "x" and "y" (pixels), mapped and written back; nothing unless both are numbers.
void convertPoint(LegacyBridge& bridge, NativeCallInfo& call, SObject* node, bool toStage) {
  if (call.argc != 1) return;
  ScriptObject* o = atomKind(call.args[0]) == kKindObject ? atomObject(call.args[0]) : nullptr;
  ScriptAtom x = kUndefinedValue, y = kUndefinedValue;
  if (!o || !bridge.getPropertyByName(o, "x", &x, 0, nullptr) ||
      !bridge.getPropertyByName(o, "y", &y, 0, nullptr))
    return;
  auto isNumber = [](ScriptAtom v) { return atomKind(v) == kKindNumber || atomKind(v) == kKindInteger; };
  if (!isNumber(x) || !isNumber(y)) return;
  SPOINT p{static_cast<int32_t>(LegacyBridge::toUint32(bridge.toNumber(x, false) * 20)),
           static_cast<int32_t>(LegacyBridge::toUint32(bridge.toNumber(y, false) * 20))};
  if (toStage)
    call.player->localToStage(node, &p, false);
  else if (!call.player->globalToLocalPoint(node, &p, false))
    return;
  o->setSlot(call.player->internName("x"), bridge.numberToAtom(p.x / 20.0), 0);
  o->setSlot(call.player->internName("y"), bridge.numberToAtom(p.y / 20.0), 0);
}

void swapDepths(LegacyBridge& bridge, NativeCallInfo& call, SObject* node) {
  SObject* parent = node->parent();
  if (!parent || call.argc < 1) return;
  const ScriptAtom value = call.args[0];
  int64_t depth = 0;
  if (atomKind(value) == kKindNumber || atomKind(value) == kKindInteger) {
    depth = int64_t{bridge.atomToInt(value)} + kDepthBase;
  } else {
    SObject* other = displayNodeOfArgument(call, value);
    if (!other || other->parent() != parent) return;
    depth = other->depth;
  }
  // Compared as unsigned: a stored depth below 0 is refused too.
  if (uint64_t(uint32_t(node->depth)) > uint64_t(kHighestDepth) || depth < 0 || depth > kHighestDepth) return;
  DisplayList::swapDepths(parent, node->depth, parent, int32_t(depth));
}

// The frame a frame argument names on the clip's timeline (1-based number, else a label); a text with a
// target path ("path:frame") names a frame of the movie it reaches. -1, and the timeline null, when it
// names none.
int32_t frameOf(LegacyBridge& bridge, NativeCallInfo& call, ScriptThread* clip, ScriptThread** timeline) {
  *timeline = clip;
  char* text = call.argc >= 1 ? bridge.atomToCString(call.args[0]) : nullptr;
  if (!text) return -1;
  int32_t frame = -1;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*text && end && *end == '\0') {
    frame = n >= 1 && n <= INT32_MAX ? int32_t(n - 1) : -1;
  } else if (std::strchr(text, ':')) {
    *timeline = bridge.resolveFrameTarget(text, clip, &frame);
    if (!*timeline) frame = -1;
  } else {
    frame = clip->findFrameLabel(text, 0, bridge.host().isCaseSensitive());
  }
  QZgc::systemFree(text);
  return frame;
}

// setMask: null or undefined removes the mask; a path (resolved from the root movie, as no calling clip
// takes part) or a clip reference names the mask clip.
void setMask(LegacyBridge& bridge, NativeCallInfo& call, SObject* node) {
  const ScriptAtom value = call.argc >= 1 ? call.args[0] : kUndefinedValue;
  const uint32_t kind = atomKind(value);
  if (kind == kKindUndefined || kind == kKindNull) {
    call.result = node->setMask(nullptr) ? kTrueValue : kFalseValue;
    return;
  }
  NativeCallInfo fromRoot = call;
  fromRoot.target = nullptr;
  SObject* mask = displayNodeOfArgument(fromRoot, value);
  call.result = mask && node->setMask(mask) ? kTrueValue : kFalseValue;
}

bool isScriptDepth(int32_t depth, uint32_t version) {
  return depth >= kFirstScriptDepth && depth < (version >= 9 ? kScriptDepthEnd : kScriptDepthEndBefore9);
}

// The node's cached-surface record, made when it has none (making it asks for a redraw).
PlayerCachedSurface* extendedRecord(CorePlayer* player, SObject* node) {
  if (!node->cachedSurface() && player->placement()) {
    player->placement()->ensureCachedSurface(node);
    node->setDirty(SObject::kChanged);
  }
  return PlayerCachedSurface::of(node);
}

void markScriptTransformed(SObject* node) {
  if (node->getSwfVersion() >= 9) node->flags |= SObject::kScriptControlled;
}

void setScrollRect(LegacyBridge& bridge, NativeCallInfo& call, SObject* node, PlayerCachedSurface* cs) {
  SRECT r;
  // The flag is set only once the rectangle converted: a failed conversion leaves no scroll rectangle,
  // as a value that is no object does.
  if (call.argc >= 1 && atomKind(call.args[0]) == kKindObject && bridge.safeToRect(call.args[0], &r)) {
    auto twips = [](int64_t pixels) {
      return static_cast<int32_t>(std::clamp<int64_t>(pixels * 20, INT32_MIN, INT32_MAX));
    };
    cs->setScrollRect(twips(r.xmin), twips(r.ymin), twips(int64_t{r.xmax} - r.xmin),
                      twips(int64_t{r.ymax} - r.ymin));
  } else {
    cs->clearScrollRect();
  }
  cs->changed = true;
  node->setDirty(SObject::kChanged);
}

// The pixel snapping a text names, with letter case ignored: "never" 0, "always" 1, anything else 2.
int32_t snappingOfText(LegacyBridge& bridge, ScriptAtom value) {
  char* text = bridge.atomToCString(value);
  int32_t snapping = BitmapDisplayState::kSnapAuto;
  if (text && strcasecmp(text, "never") == 0) snapping = 0;
  if (text && strcasecmp(text, "always") == 0) snapping = BitmapDisplayState::kSnapAlways;
  if (text) QZgc::systemFree(text);
  return snapping;
}

// The byte counts of a clip: a streamed image's total (-1 while unknown) and loaded bytes; else the movie's
// total length and loaded bytes for its root, a clip's own tag bytes (loaded as they are read with the
// movie).
double byteCount(ScriptObject* self, SObject* node, ScriptThread* t, bool total) {
  ScriptPlayer* movie = self->clipMovie();
  if (!movie) return 0;
  if (isImageContent(movie->contentKind)) {
    if (total) return double(int32_t(movie->expectedContentLength));
    return double(uint32_t(movie->bytesLoaded));
  }
  if (t && t == movie) return double(total ? movie->totalLength : movie->bytesLoaded);
  const CharacterDef* def = node->character();
  if (!t || !def || def->kind != kSpriteChar) return 0;
  if (total) return double(uint32_t(def->kindData.sprite.tagBytes));
  return double(std::max<int64_t>(0, int64_t{t->bytesLoaded} - int64_t{t->firstTagPosition}));
}

// attachBitmap: a bitmap character of the calling clip's movie, over a reference of the bitmap, placed into
// the clip at the script depth.
void attachBitmap(LegacyBridge& bridge, NativeCallInfo& call, ScriptThread* t) {
  if (call.argc < 2 || !t || !call.target) return;
  SBitmapCore* core = bitmapOfArgument(call, call.args[0], false);
  const int64_t depth = int64_t{bridge.atomToInt(call.args[1])} + kDepthBase;
  ScriptPlayer* movie = call.target->clipMovie();
  if (!core || !core->isValid() || depth < 0 || depth > kHighestDepth || !movie) return;
  void* memory = QZgc::systemAlloc(sizeof(CharacterDef), 1 | 2);
  if (!memory) return;
  auto* def = new (memory) CharacterDef;
  def->init(movie, kPlacedBitmapId, kPlacedBitmapChar, 0);
  def->flags |= CharacterDef::kStandalone;
  const int32_t w = core->getWidth() * 20, h = core->getHeight() * 20;
  def->bounds = def->renderBounds = SRECT{std::min(0, w), std::max(0, w), std::min(0, h), std::max(0, h)};
  auto* image = new ScriptBitmapImage(nullptr);
  def->kindData.bitmap.image = static_cast<PlacedImage*>(image);
  def->kindData.bitmap.releaseImage = &ScriptBitmapImage::release;
  image->show(core, def);
  if (call.argc >= 3) image->state().pixelSnapping = snappingOfText(bridge, call.args[2]);
  if (call.argc >= 4) image->state().smoothing = bridge.atomToBoolean(call.args[3]);
  SObject* made = ScriptThread::attachCharacter(t, def, int32_t(depth), call.player->internName(""));
  if (!made) {
    freeSynthesizedCharacter(def);
    return;
  }
  image->setNode(made);
  made->setDirty(SObject::kChanged);
}

}  // namespace

double clipByteCount(ScriptObject* clip, bool total) {
  SObject* node = clip && clip->clipMovie() ? clip->getDisplayObject() : nullptr;
  return node ? byteCount(clip, node, timelineOf(node), total) : 0;
}

void legacyClipNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  CorePlayer* player = call.player;
  // A counted hold on the calling clip across the conversions.
  ScriptObjectHandle* caller = call.target ? call.target->getHandle() : nullptr;
  prepareClipArguments(*bridge, call);
  if (caller) {
    ScriptObject* o = caller->object();
    SObject* n = o && !o->isDestroyed() ? o->getDisplayObject() : nullptr;
    if (!n || (n->flags & SObject::kRemoved)) return;
  }
  ScriptObject* self = resolveReceiver(*bridge, call);
  SObject* node = self && self->clipMovie() ? self->getDisplayObject() : nullptr;
  if (!node || (node->flags & SObject::kRemoved)) return;
  ScriptThread* t = timelineOf(node);
  ScriptAtom* args = callArguments(call);
  const ScriptAtom value = call.argc >= 1 ? args[0] : kUndefinedValue;
  switch (call.index) {
    case kClipAttachMovie: {
      if (call.argc < 3 || !t) return;
      char* id = bridge->atomToCString(args[0]);
      CharacterDef* def = id ? t->findExportForTimeline(id) : nullptr;
      if (id) QZgc::systemFree(id);
      if (!def) return;
      const ScriptAtom init = call.argc >= 4 ? args[3] : kUndefinedValue;
      if (SObject* made = attachClipCharacter(call, t, def, args[1], bridge->atomToInt(args[2]), init))
        call.result = clipReference(*bridge, made);
      return;
    }
    case kClipSwapDepths:
      swapDepths(*bridge, call, node);
      return;
    case kClipLocalToGlobal:
    case kClipGlobalToLocal:
      convertPoint(*bridge, call, node, call.index == kClipLocalToGlobal);
      return;
    case kClipHitTest:
      hitTest(*bridge, call, node);
      return;
    case kClipGetBounds:
    case kClipGetRect:
      getBounds(*bridge, call, node, call.index == kClipGetRect);
      return;
    case kClipAttachAudio:
      // A net stream's sound or a microphone of the player's table; any other value detaches.
      if (t) player->attachClipAudio(t, player->audioSourceOf(atomObject(value)));
      return;
    case kClipGetDepth:
      call.result = bridge->numberToAtom(double(int64_t{node->depth} - kDepthBase));
      return;
    case kClipPlay:
      if (t) t->play(false);
      return;
    case kClipStop:
      if (t) t->stopPlaying();
      return;
    case kClipNextFrame:
    case kClipPrevFrame:
      if (t) t->gotoFrameAndStop(t->currentFrame + (call.index == kClipNextFrame ? 1 : -1));
      return;
    case kClipSetMask:
      setMask(*bridge, call, node);
      return;
    case kClipGotoAndPlay:
    case kClipGotoAndStop: {
      if (!t) return;
      ScriptThread* target = nullptr;
      const int32_t frame = frameOf(*bridge, call, t, &target);
      if (frame < 0 || !target) return;
      target->gotoFrameAndStop(frame);
      if (call.index == kClipGotoAndPlay) target->play(false);
      return;
    }
    case kClipDuplicate: {
      if (call.argc < 2 || !t) return;
      const ScriptAtom name = bridge->toNameAtom(args[0]);
      const int64_t depth = int64_t{bridge->atomToInt(args[1])} + kDepthBase;
      if (depth < 0 || depth > kHighestDepth) return;
      SObject* made =
          player->duplicateClip(t, name, int32_t(depth), call.argc >= 3 ? args[2] : kUndefinedValue);
      if (made) {
        copyInitObject(call, made, call.argc >= 3 ? args[2] : kUndefinedValue);
        call.result = clipReference(*bridge, made);
      }
      return;
    }
    case kClipRemove:
      if (t && isScriptDepth(node->depth, uint32_t(player->contentVersion()))) player->removeClip(t);
      return;
    case kClipStartDrag: {
      if (!t) return;
      const bool lock = call.argc >= 1 && bridge->atomToBoolean(value);
      const bool bounded = given(call, 1);
      auto edge = [&](int32_t i) { return call.argc > i ? bridge->atomToInt(args[i]) : 0; };
      player->startDrag(t, lock, bounded, edge(1), edge(2), edge(3), edge(4));
      return;
    }
    case kClipStopDrag:
      player->stopDrag();
      return;
    case kClipNextHighestDepth: {
      int64_t highest = -1;
      for (SObject* c = node->firstChild(); c; c = c->nextSibling())
        if (c->depth < kHighestDepth + 1)
          highest = std::max<int64_t>(highest, int64_t{c->depth} - kDepthBase);
      call.result = bridge->numberToAtom(highest < 0 ? 0.0 : double(highest + 1));
      return;
    }
    case kClipInstanceAtDepth: {
      if (call.argc < 1) return;
      const int64_t depth = int64_t{bridge->atomToInt(value)} + kDepthBase;
      if (depth > kHighestDepth) return;
      for (SObject* c = node->firstChild(); c; c = c->nextSibling()) {
        if (c->depth != depth) continue;
        ScriptObject* o = bridge->host().nodeObject(c);
        if (o && bridge->canAccessScriptObject(o, 1)) call.result = clipAtom(o->getHandle());
        return;
      }
      return;
    }
    case kClipSwfVersion: {
      ScriptPlayer* movie = self->clipMovie();
      call.result = bridge->numberToAtom(movie ? double(movie->getSwfVersion()) : -1.0);
      return;
    }
    case kClipBytesTotal:
    case kClipBytesLoaded:
      call.result = bridge->numberToAtom(byteCount(self, node, t, call.index == kClipBytesTotal));
      return;
    case kClipAttachBitmap:
      attachBitmap(*bridge, call, t);
      return;
    case kClipGetFlag80:
      call.result = node->flags & SObject::kPlacementFlag7 ? kTrueValue : kFalseValue;
      return;
    case kClipSetFlag80:
      if (call.argc >= 1 && bridge->atomToBoolean(value))
        node->flags |= SObject::kPlacementFlag7;
      else if (call.argc >= 1)
        node->flags &= ~uint32_t(SObject::kPlacementFlag7);
      return;
    case kClipGetTabIndex:
      if (node->tabIndex() != -1) call.result = bridge->numberToAtom(double(node->tabIndex()));
      return;
    case kClipSetTabIndex: {
      const uint32_t kind = atomKind(value);
      node->setTabIndex(kind == kKindUndefined || kind == kKindNull ? -1 : bridge->atomToInt(value));
      return;
    }
    case kClipGetCacheAsBitmap:
      extendedRecord(player, node);
      call.result = node->getCacheAsBitmap() ? kTrueValue : kFalseValue;
      return;
    case kClipSetCacheAsBitmap:
      extendedRecord(player, node);
      node->setCacheAsBitmap(call.argc, value);
      return;
    case kClipGetOpaqueBackground: {
      PlayerCachedSurface* cs = extendedRecord(player, node);
      uint32_t rgb = 0;
      if (cs && cs->opaqueBackground(&rgb)) call.result = bridge->numberToAtom(double(rgb));
      return;
    }
    case kClipSetOpaqueBackground: {
      PlayerCachedSurface* cs = extendedRecord(player, node);
      if (!cs) return;
      const uint32_t kind = atomKind(value);
      const bool on = call.argc >= 1 && (kind == kKindNumber || kind == kKindInteger);
      if (on)
        cs->requestFlags |= CacheSettings::kOpaqueBackground;
      else
        cs->requestFlags &= ~CacheSettings::kOpaqueBackground;
      cs->setOpaqueBackground(on, on ? uint32_t(bridge->atomToInt(value)) & 0xFFFFFF : 0);
      cs->changed = true;
      node->setDirty(SObject::kChanged);
      markScriptTransformed(node);
      return;
    }
    case kClipGetScrollRect: {
      PlayerCachedSurface* cs = extendedRecord(player, node);
      int32_t r[4];
      if (cs && cs->scrollRect(r)) makeRectangle(call, r[0] / 20, r[1] / 20, r[2] / 20, r[3] / 20);
      return;
    }
    case kClipSetScrollRect: {
      PlayerCachedSurface* cs = extendedRecord(player, node);
      if (!cs) return;
      setScrollRect(*bridge, call, node, cs);
      markScriptTransformed(node);
      return;
    }
    case kClipGetFilters:
      if (const uint64_t filters = node->getFilters()) call.result = static_cast<ScriptAtom>(filters);
      return;
    case kClipSetFilters:
      node->setFilters(call.argc, value);
      return;
    case kClipGetTransform: {
      ScriptAtom found = kUndefinedValue;
      if (!bridge->getVariable(call.target, bridge->cstringToNameAtom("vexil.geom.Transform", 6), nullptr,
                               &found, 0))
        return;
      ScriptObject* cls = atomKind(found) == kKindObject ? atomObject(found) : nullptr;
      if (!cls) return;
      ActionScriptStack& stack = bridge->actionStack();
      const size_t depth = stack.depth();
      stack.push(clipAtom(self->getHandle()));
      ScriptObject* made = bridge->createScriptObject();
      if (bridge->callAndRun(made, nullptr, kUndefinedValue, 1, true, cls, kCallPlain))
        player->afterScriptCall(false);
      call.result = stack.depth() > depth ? stack.pop() : kUndefinedValue;
      stack.truncate(depth);
      return;
    }
    case kClipSetTransform: {
      ScriptObject* o = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
      ObjectAuxiliary* aux = o && o->kind == kObjectTransform ? o->auxiliaryRecord(false) : nullptr;
      auto* handle =
          aux && aux->nativeDataTraced()
              ? dynamic_cast<ScriptObjectHandle*>(reinterpret_cast<QZgc::GCObject*>(aux->nativeData()))
              : nullptr;
      ScriptObject* shown = handle ? handle->object() : nullptr;
      SObject* source = shown ? shown->getDisplayObject() : nullptr;
      if (!source) return;
      node->setMatrix(source->matrix());
      node->setColorTransform(source->colorTransform());
      node->setDirty(SObject::kChanged);
      if (node->getSwfVersion() > 8) node->flags |= SObject::kScriptControlled;
      return;
    }
    case kClipGetBlendMode: {
      const uint8_t mode = node->blendMode();
      if (mode == kClipBlendShader)
        call.result = newTextValue(player, "");
      else if (const char* name = node->getBlendModeName())
        call.result = textValue(*bridge, player, name);
      return;
    }
    case kClipSetBlendMode: {
      uint8_t mode = 0;
      if (call.argc < 1 || !parseBlendMode(*bridge, value, &mode)) return;
      if (mode != node->blendMode()) {
        node->setBlendMode(mode);
        node->setDirty(SObject::kChanged);
        if (node->hasActiveCachedSurface()) node->flags |= SObject::kSurfaceChanged;
      }
      if (!t || node->getSwfVersion() >= 9) node->flags |= SObject::kScriptControlled;
      return;
    }
    default:
      return;
  }
}

namespace {
const bool clipRegistered = registerLegacyNativeClass(kLegacyClipClass, &legacyClipNative);
}  // namespace

}  // namespace coreplayer
