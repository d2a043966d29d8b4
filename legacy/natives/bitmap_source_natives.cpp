// The methods of class 1100 that take a source bitmap, a filter or a drawable besides the bitmap itself:
// copyPixels, applyFilter, threshold, draw, pixelDissolve, hitTest, paletteMap, merge, copyChannel,
// generateFilterRect and compare. Each converts its arguments (bitmap_data_natives.cpp prepares them before
// the core of `this` is looked up), checks them, calls the pixel operation of the renderer's bitmap core or
// filter (render/soft) and answers a status number; the rules of this engine stay here: the status numbers,
// the thresholds' operation table with "<" for an unknown text, a copy of a bitmap onto itself through a
// temporary surface, and the draw's security refusal reported through the player.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "legacy/natives/bitmap_records.h"
#include "legacy/natives/display_arguments.h"
#include "legacy/natives/display_values.h"
#include "legacy/natives/filter_records.h"
#include "legacy/natives/native_call.h"
#include "player/core/player/display_draw_node.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/player_window.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "render/soft/bitmap_draw.h"
#include "render/soft/canvas_pixels.h"
#include "render/soft/colour_math.h"
#include "render/soft/filter_core.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

namespace {

enum BitmapSourceMethod : uint64_t {
  kSourceCopyPixels = 4,
  kSourceApplyFilter = 5,
  kSourceThreshold = 7,
  kSourceDraw = 8,
  kSourcePixelDissolve = 9,
  kSourceHitTest = 16,
  kSourcePaletteMap = 17,
  kSourceMerge = 18,
  kSourceCopyChannel = 20,
  kSourceFilterRect = 23,
  kSourceCompare = 24,
};

constexpr int32_t kDrawRefusedCode = 2;

// What each method prepares, by argument: s a source bitmap (a target path becomes the clip it names),
// r a rectangle, p a point, m a matrix (objects become snapshots of their members as numbers), n a number,
// t a text, h the hit test's second object (a rectangle snapshot unless it is a bitmap object), - left.
const char* sourceArgumentKinds(uint64_t index, int32_t argc) {
  switch (index) {
    case kSourceCopyPixels:
      return argc >= 5 ? "srpsp" : "srp";
    case kSourceApplyFilter:
    case kSourcePaletteMap:
      return "srp";
    case kSourceThreshold:
      return "srptnnn";
    case kSourceDraw:
      return argc >= 5 ? "sm--r" : "sm";
    case kSourcePixelDissolve:
      return "srpnnn";
    case kSourceHitTest:
      return "pnhpn";
    case kSourceMerge:
      return "srpnnnn";
    case kSourceCopyChannel:
      return "srpnn";
    case kSourceFilterRect:
      return "r";
    case kSourceCompare:
      return "s";
    default:
      return nullptr;
  }
}

bool isBitmapObject(ScriptAtom value) {
  return atomKind(value) == kKindObject && atomObject(value)->kind == kObjectBitmapData;
}

int32_t saturated(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The destination area of a copy: the rectangle at the point with the source rectangle's size.
SRECT destinationArea(SPOINT p, const SRECT& source) {
  return {p.x, saturated(int64_t{p.x} + source.xmax - source.xmin), p.y,
          saturated(int64_t{p.y} + source.ymax - source.ymin)};
}

// A use of a core held while script code may run (element conversions), so that it stays addressable;
// whether its pixels are still there is checked afterwards.
class CoreUse {
 public:
  explicit CoreUse(SBitmapCore* core) : core_(core) {
    if (core_) core_->addListener(nullptr);
  }
  ~CoreUse() {
    if (core_) core_->removeListener(nullptr);
  }
  CoreUse(const CoreUse&) = delete;
  CoreUse& operator=(const CoreUse&) = delete;

 private:
  SBitmapCore* core_;
};

struct SourceCall {
  LegacyBridge& bridge;
  NativeCallInfo& call;
  SBitmapCore& core;  // of `this`

  int32_t integer(int32_t i) { return bridge.atomToInt(call.args[i]); }
  void status(int32_t s) { call.result = intAtom(s); }
  bool point(int32_t i, SPOINT* out) { return bridge.objectToPoint(call.args[i], &out->x, &out->y); }
  SRECT bounds() const { return {0, std::max(0, core.getWidth()), 0, std::max(0, core.getHeight())}; }
};

struct SourceTriple {
  SBitmapCore* source = nullptr;
  SRECT rect;
  SPOINT point{0, 0};
};

// The source triple, or false with its status as the result.
bool sourceTriple(SourceCall& c, SourceTriple* t) {
  const int32_t s = checkCopyArguments(c.call, &t->source, &t->rect, &t->point);
  if (s == 0) return true;
  c.status(s);
  return false;
}

void copyPixels(SourceCall& c) {
  NativeCallInfo& call = c.call;
  SourceTriple t;
  if (call.argc < 3 || !sourceTriple(c, &t)) return;
  Canvas* mask = nullptr;
  SPOINT maskPoint{0, 0};
  if (call.argc >= 5) {
    SBitmapCore* alpha = bitmapOfArgument(call, call.args[3], true);
    if (alpha && alpha->getWidth() > 0 && alpha->getHeight() > 0 && alpha->canvas() && alpha->transparent()) {
      mask = alpha->canvas();
      if (!c.point(4, &maskPoint)) maskPoint = {0, 0};
    }
  }
  const bool copyAlpha = !(call.argc >= 6 && c.bridge.atomToBoolean(call.args[5]));
  Canvas* from = t.source->canvas();
  SRECT s = t.rect;
  std::unique_ptr<Canvas> temporary;
  const SPOINT p = t.point;
  const bool inside = p.x >= s.xmin && p.x <= s.xmax && p.y >= s.ymin && p.y <= s.ymax;
  if (t.source == &c.core && inside && (p.x != s.xmin || p.y != s.ymin)) {
    // A copy onto itself that would read what it already wrote: the source rectangle (the part inside the
    // bitmap) is copied out first, and the copy reads from there.
    const SRECT clipped = SRECT::intersect(s, {0, from->width(), 0, from->height()});
    CanvasFactory* views = c.core.host() ? c.core.host()->canvasFactory() : nullptr;
    if (!clipped.isEmpty())
      temporary = views ? views->createCanvas(clipped.width(), clipped.height(), from->format(), 256)
                        : std::make_unique<MemoryCanvas>(clipped.width(), clipped.height(), from->format());
    if (!temporary || !temporary->hasStorage()) {
      c.status(-4);
      return;
    }
    copyPixels32(*from, clipped, *temporary, 0, 0);
    from = temporary.get();
    t.point = {saturated(int64_t{p.x} + clipped.xmin - s.xmin),
               saturated(int64_t{p.y} + clipped.ymin - s.ymin)};
    if (mask)
      maskPoint = {saturated(int64_t{maskPoint.x} + clipped.xmin - s.xmin),
                   saturated(int64_t{maskPoint.y} + clipped.ymin - s.ymin)};
    s = {0, clipped.width(), 0, clipped.height()};
  }
  SRECT written;
  blitCanvas(blitSourceFromCanvas(*from), *c.core.canvas(), s, t.point, mask, mask ? &maskPoint : nullptr,
             copyAlpha, &written);
  if (!written.isEmpty()) c.core.changed(written, true);
  c.status(0);
}

void applyFilter(SourceCall& c) {
  SourceTriple t;
  if (c.call.argc < 3 || !sourceTriple(c, &t)) return;
  BitmapFilterCore* filter = c.call.argc >= 4 ? legacyFilterCoreOf(c.call.args[3]) : nullptr;
  if (!filter) {
    c.status(-5);
    return;
  }
  const int32_t version = c.call.player->contentVersion();
  filter->environment.factory = c.core.host() ? c.core.host()->canvasFactory() : nullptr;
  filter->environment.contentVersion = version;
  const SRECT content{0, std::max(0, t.source->getWidth()), 0, std::max(0, t.source->getHeight())};
  SRECT placed;
  if (applyFilterAt(*filter, t.source->canvas(), t.rect, content, c.core.canvas(), t.point, version,
                    &placed) != FilterPlacement::kApplied) {
    c.status(-6);
    return;
  }
  c.core.changed(placed, true);
  c.status(0);
}

void threshold(SourceCall& c) {
  NativeCallInfo& call = c.call;
  SourceTriple t;
  if (call.argc < 5 || !sourceTriple(c, &t)) return;
  static constexpr const char* kOperations[6] = {"<", ">", "==", "!=", "<=", ">="};
  char* text = c.bridge.atomToCString(call.args[3]);
  int32_t operation = 0;
  for (int32_t i = 0; text && i < 6; i++)
    if (std::strcmp(text, kOperations[i]) == 0) operation = i;
  if (text) QZgc::systemFree(text);
  uint32_t colour = call.argc >= 6 ? uint32_t(c.integer(5)) : 0;
  if (call.player->contentVersion() >= 9) colour = multiplyArgbByAlpha(colour | 0xFF000000u, colour >> 24);
  const uint32_t mask = call.argc >= 7 ? uint32_t(c.integer(6)) : 0xFFFFFFFFu;
  const bool copySource = call.argc >= 8 && c.bridge.atomToBoolean(call.args[7]);
  const int32_t count = t.source->threshold(c.core.canvas(), t.rect, t.point, uint32_t(c.integer(4)), colour,
                                            mask, operation, copySource);
  c.core.changed(destinationArea(t.point, t.rect), true);
  c.status(count);
}

// The draw check of this engine: a node's content is its movie's security context, which the calling
// context may read when it is the same or shares its security domain.
class LegacyDrawContent final : public NodeDrawContent {
 public:
  explicit LegacyDrawContent(CorePlayer* player) : player_(player) {}
  DrawNode::Content contentOf(SObject* node, const SecurityContext*) override {
    DrawNode::Content content;
    SObject* shown = node;
    while (shown && !shown->timeline()) shown = shown->parent();
    auto* movie = shown ? static_cast<ScriptPlayer*>(shown->timeline()->rootMovie.get()) : nullptr;
    QZgc::GCObject* caller = player_->currentSecurityContext;
    QZgc::GCObject* context = movie ? player_->movieSecurityContext(movie) : nullptr;
    if (!caller || !context || caller == context || player_->sameSecurityDomain(caller, context))
      return content;
    content.kind = DrawNode::Content::kDenied;
    content.code = kDrawRefusedCode;
    content.url = movie->url;
    return content;
  }

 private:
  CorePlayer* player_;
};

// Every answer comes from the content above.
class LegacyDrawSecurity final : public DrawSecurity {
 public:
  int32_t accessResult(const SecurityContext*, const SecurityContext*) override { return 1; }
  std::string urlOf(const SecurityContext*) override { return {}; }
};

void draw(SourceCall& c) {
  NativeCallInfo& call = c.call;
  if (call.argc < 1) return;
  c.status(0);
  CorePlayer* player = call.player;
  DrawPlacement placement;
  placement.matrix = MATRIX::identity(player->usesFloatMatrices());
  if (call.argc >= 2 && !readMatrixArgument(player, call.args[1], &placement.matrix)) {
    c.status(-4);
    return;
  }
  if (call.argc >= 3) objectToColorTransform(call.args[2], &placement.colorTransform);
  uint8_t mode = 1;
  if (call.argc >= 4 && parseBlendMode(c.bridge, call.args[3], &mode) && mode != 1)
    placement.blendMode = mode;
  SRECT clip = c.bounds();
  SRECT given;
  if (call.argc >= 5 && c.bridge.objectToRect(call.args[4], &given)) clip = given;
  const uint8_t smoothing = call.argc >= 6 && c.bridge.atomToBoolean(call.args[5]) ? 1 : 0;
  PlayerWindowHost rasterPlayer(player, callWindow(call));
  const ScriptAtom source = call.args[0];
  if (isBitmapObject(source)) {
    SBitmapCore* from = bitmapCoreOf(source);
    if (from) from->ensureOwnPixels();
    if (!from || !from->isValid() || !from->pixels()) {
      c.status(-3);
      return;
    }
    RasterBitmapFills fills(1);
    c.status(c.core.drawBitmap(*from, placement, clip, smoothing, 1, &rasterPlayer, &fills));
    return;
  }
  ScriptObject* drawn = designatedObject(c.bridge, source);
  SObject* node = drawn ? drawn->getDisplayObject() : nullptr;
  if (!node || (node->flags & SObject::kRemoved)) {
    c.status(-2);
    return;
  }
  LegacyDrawContent content(player);
  DisplayDrawNode root(node, true, placement.colorTransform, content);
  LegacyDrawSecurity security;
  DrawSecurityError error;
  const int32_t result = drawDisplayObject(c.core, nullptr, root, placement, clip, security, &error, -1,
                                           false, false, drawWindowFactor(node), 1, &rasterPlayer);
  if (result == kDrawSecurityError) {
    const LegacySecurityContext* caller = LegacySecurityContext::from(player->currentSecurityContext);
    player->reportSecurityError(caller ? caller->url : std::string(), error.url);
  }
  c.status(result);
}

void pixelDissolve(SourceCall& c) {
  NativeCallInfo& call = c.call;
  SourceTriple t;
  if (call.argc < 5 || !sourceTriple(c, &t)) return;
  const uint32_t fill = call.argc >= 6 ? uint32_t(c.integer(5)) : 0;
  CanvasFactory* views = c.core.host() ? c.core.host()->canvasFactory() : nullptr;
  const int32_t next = SBitmapCore::pixelDissolve(t.source->canvas(), t.rect, c.core.canvas(), t.point,
                                                  c.integer(3), c.integer(4), fill, views);
  c.core.changed(destinationArea(t.point, t.rect), true);
  c.status(next);
}

void hitTest(SourceCall& c) {
  NativeCallInfo& call = c.call;
  if (call.argc < 3) return;
  SPOINT position;
  if (!c.point(0, &position)) {
    c.status(-2);
    return;
  }
  const uint32_t first = uint32_t(std::clamp(c.integer(1), 0, 255));
  const ScriptAtom second = call.args[2];
  SRECT rect;
  SPOINT at;
  bool hit = false;
  if (!isBitmapObject(second) && c.bridge.objectToRect(second, &rect)) {
    hit = c.core.hitTestRect(first, position, rect);
  } else if (!isBitmapObject(second) && c.point(2, &at)) {
    hit = c.core.hitTestPoint(first, position, at);
  } else {
    SBitmapCore* other = bitmapOfArgument(call, second, true);
    if (!other || !other->isValid() || !other->pixels()) {
      c.status(-3);
      return;
    }
    SPOINT otherPosition{0, 0};
    if (call.argc >= 4 && !c.point(3, &otherPosition)) {
      c.status(-4);
      return;
    }
    const uint32_t otherThreshold = call.argc >= 5 ? uint32_t(std::clamp(c.integer(4), 0, 255)) : 1;
    hit = c.core.hitTestBitmap(first, position, *other, otherThreshold, otherPosition);
  }
  call.result = hit ? kTrueValue : kFalseValue;
}

void paletteMap(SourceCall& c) {
  NativeCallInfo& call = c.call;
  SourceTriple t;
  if (call.argc < 4 || !sourceTriple(c, &t)) return;
  std::vector<int32_t> tables(4 * 256, 0);
  const int32_t* used[4] = {};
  {
    // The element conversions may run script code: both cores stay addressable meanwhile.
    CoreUse self(&c.core), source(t.source);
    for (int32_t channel = 0; channel < 4; channel++) {
      const int32_t i = 3 + channel;
      ScriptObject* array =
          call.argc > i && atomKind(call.args[i]) == kKindObject ? atomObject(call.args[i]) : nullptr;
      if (!array) continue;
      int32_t* table = tables.data() + channel * 256;
      const int32_t n = std::min(c.bridge.arrayLength(array), 256);
      for (int32_t k = 0; k < n; k++) {
        ScriptAtom element = kUndefinedValue;
        array->getElement(k, &element);
        table[k] = c.bridge.atomToInt(element);
      }
      used[channel] = table;
    }
    if (!c.core.pixels() || !t.source->pixels()) return;
  }
  t.source->paletteMap(c.core.canvas(), t.rect, t.point, used[0], used[1], used[2], used[3]);
  c.core.changed(destinationArea(t.point, t.rect), true);
}

void merge(SourceCall& c) {
  NativeCallInfo& call = c.call;
  SourceTriple t;
  if (call.argc < 6 || !sourceTriple(c, &t)) return;
  auto multiplier = [&](int32_t i) { return uint32_t(std::clamp(c.integer(i), 0, 256)); };
  const uint32_t alpha = call.argc >= 7 ? multiplier(6) : 256;
  c.core.merge(t.source->canvas(), t.rect, t.point, multiplier(3), multiplier(4), multiplier(5), alpha);
  c.core.changed(destinationArea(t.point, t.rect), true);
}

void copyChannel(SourceCall& c) {
  SourceTriple t;
  if (c.call.argc < 5 || !sourceTriple(c, &t)) return;
  c.core.copyChannel(t.source->canvas(), t.rect, t.point, uint32_t(c.integer(3)), uint32_t(c.integer(4)));
  c.core.changed(destinationArea(t.point, t.rect), true);
}

void generateFilterRect(SourceCall& c) {
  NativeCallInfo& call = c.call;
  if (call.argc < 2) return;
  SRECT rect;
  if (!c.bridge.objectToRect(call.args[0], &rect)) return;
  BitmapFilterCore* filter = legacyFilterCoreOf(call.args[1]);
  if (!filter) {
    c.status(-2);
    return;
  }
  const SRECT bounds = c.bounds();
  SRECT in = SRECT::intersect(rect, bounds);
  SRECT out{0, 0, 0, 0};
  if (!in.isEmpty() && in.width() > 0 && in.height() > 0) {
    if (!filter->growBounds(bounds, in, &out, 1, FilterScale{})) return;
  }
  makeRectangle(call, out.xmin, out.ymin, out.xmax - out.xmin, out.ymax - out.ymin);
}

void compare(SourceCall& c) {
  NativeCallInfo& call = c.call;
  if (call.argc < 1) return;
  SBitmapCore* other = bitmapOfArgument(call, call.args[0], true);
  if (!other || !other->isValid() || !other->pixels()) {
    c.status(-2);
    return;
  }
  if (other->getWidth() != c.core.getWidth()) {
    c.status(-3);
    return;
  }
  if (other->getHeight() != c.core.getHeight()) {
    c.status(-4);
    return;
  }
  SBitmapCore* difference = c.core.compare(other);
  if (!difference) {
    c.status(0);
    return;
  }
  call.result = wrapBitmapData(call, difference);
}

}  // namespace

bool prepareBitmapSourceArguments(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  const char* kinds = sourceArgumentKinds(call.index, call.argc);
  if (!bridge || !kinds) return false;
  ScriptAtom* args = callArguments(call);
  for (int32_t i = 0; kinds[i] && i < call.argc; i++) {
    ScriptAtom& a = args[i];
    const bool snapshot = atomKind(a) == kKindObject && !isBitmapObject(a);
    switch (kinds[i]) {
      case 's':
        resolveClipArgument(call, &a);
        break;
      case 'h':
        if (atomKind(a) == kKindString || atomKind(a) == kKindName)
          resolveClipArgument(call, &a);
        else if (snapshot)
          bridge->rectToArray(&a);
        break;
      case 'r':
        if (snapshot) bridge->rectToArray(&a);
        break;
      case 'p':
        if (snapshot) bridge->pointToArray(&a);
        break;
      case 'm':
        if (snapshot) bridge->matrixToArray(&a);
        break;
      case 'n':
        if (atomKind(a) == kKindObject) a = bridge->numberToAtom(bridge->toNumber(a, false));
        break;
      case 't':
        a = bridge->coerceToStringAtom(a);
        break;
      default:
        break;
    }
  }
  return true;
}

bool runBitmapSourceMethod(NativeCallInfo& call, SBitmapCore& core) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return false;
  SourceCall c{*bridge, call, core};
  switch (call.index) {
    case kSourceCopyPixels:
      copyPixels(c);
      return true;
    case kSourceApplyFilter:
      applyFilter(c);
      return true;
    case kSourceThreshold:
      threshold(c);
      return true;
    case kSourceDraw:
      draw(c);
      return true;
    case kSourcePixelDissolve:
      pixelDissolve(c);
      return true;
    case kSourceHitTest:
      hitTest(c);
      return true;
    case kSourcePaletteMap:
      paletteMap(c);
      return true;
    case kSourceMerge:
      merge(c);
      return true;
    case kSourceCopyChannel:
      copyChannel(c);
      return true;
    case kSourceFilterRect:
      generateFilterRect(c);
      return true;
    case kSourceCompare:
      compare(c);
      return true;
    default:
      return false;
  }
}

}  // namespace coreplayer
