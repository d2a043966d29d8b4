// The BitmapData natives that combine two bitmaps or make pixels from parameters: copyPixels (through a
// temporary canvas when a copy onto itself would read what it already wrote), copyChannel, merge,
// colorTransform, threshold, paletteMap, pixelDissolve, noise, perlinNoise, hitTest and draw of a bitmap.
// Each validates and converts its arguments and calls the bitmap core's routine, which clips.
#include <algorithm>
#include <memory>

#include "diag/telemetry/tlm_records.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/display_draw.h"
#include "natives/display/display_geometry.h"
#include "natives/display/display_object.h"
#include "natives/display/display_units.h"
#include "natives/display/filter_objects.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_draw.h"
#include "render/soft/bitmap_size.h"
#include "render/soft/canvas_pixels.h"
#include "render/soft/colour_math.h"
#include "render/soft/filter_surface.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/native_tables.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kCompositeInvalid = 2015;
constexpr int32_t kIncorrectType = 2005;
constexpr int32_t kInvalidDrawQuality = 2004;
constexpr int32_t kNegativeCount = 2027;
constexpr int32_t kInvalidArgument = 1508;
constexpr int64_t kDirectSelfCopyPixels = 65536;
constexpr int32_t kFilterCannotApply = 2077;
constexpr int32_t kDrawOutOfMemory = 1000;

PlayerToplevel* compositeToplevel(korvex::ScriptObject* object) {
  return static_cast<PlayerToplevel*>(object->toplevel());
}

SBitmapCore& checkedCore(BitmapDataObject* bitmap) {
  BitmapDataObject::checkValid(bitmap, true);
  return *bitmap->bitmapCore();
}

void nonNull(korvex::ScriptObject* self, const void* value, const char* name) {
  if (!value) self->toplevel()->throwNullArgumentError(name);
}

SRECT integerRect(korvex::ScriptObject* rect) {
  const double* r = scripts_platform::geom::fields(rect);
  return rectangleToIntRect(r[0], r[1], r[2], r[3]);
}

SPOINT integerPoint(korvex::ScriptObject* point) {
  const double* p = scripts_platform::geom::fields(point);
  return {toWholeUnits(p[0], Rounding::kTowardZero), toWholeUnits(p[1], Rounding::kTowardZero)};
}

int32_t saturatedSum(int32_t a, int32_t b) {
  return int32_t(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

// The change rectangle of a two-bitmap operation: the destination point extended by the source size.
SRECT changeRect(SPOINT p, const SRECT& source, bool ordered) {
  SRECT r{p.x, saturatedSum(p.x, source.xmax - source.xmin), p.y,
          saturatedSum(p.y, source.ymax - source.ymin)};
  if (ordered) {
    if (r.xmax < r.xmin) std::swap(r.xmin, r.xmax);
    if (r.ymax < r.ymin) std::swap(r.ymin, r.ymax);
  }
  return r;
}

// What every two-bitmap operation checks first; the converted source rectangle and destination point.
struct TwoBitmaps {
  SBitmapCore* dst;
  SBitmapCore* src;
  SRECT rect;
  SPOINT point;
};
TwoBitmaps prologue(BitmapDataObject* self, BitmapDataObject* source, korvex::ScriptObject* rect,
                    korvex::ScriptObject* point) {
  SBitmapCore& dst = checkedCore(self);
  nonNull(self, source, "sourceBitmapData");
  nonNull(self, rect, "sourceRect");
  nonNull(self, point, "destPoint");
  SBitmapCore& src = checkedCore(source);
  // The conversions read fields only; a core lost meanwhile is caught by the checks above.
  return {&dst, &src, integerRect(rect), integerPoint(point)};
}

uint32_t premultipliedByOwnAlpha(uint32_t argb) {
  return multiplyArgbByAlpha(argb | 0xFF000000u, argb >> 24);
}

// The draws' view of the player for the rasteriser.
class DrawRasterPlayer final : public RasterPlayer {
 public:
  explicit DrawRasterPlayer(CorePlayer* player) : player_(player) {}
  void flagContentError() override {}
  int32_t contentVersion() const override { return player_ ? player_->contentVersion() : 0; }

 private:
  CorePlayer* player_;
};

constexpr const char* kThresholdOperations[6] = {"<", ">", "==", "!=", "<=", ">="};

korvex::ScriptObject* bitmapArgumentObject(korvex::Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

bool isInstanceOf(korvex::ScriptObject* self, int32_t classIndex, korvex::Atom value) {
  korvex::ClassClosure* cls = compositeToplevel(self)->platformClass(classIndex);
  return cls && korvex::isObject(value) && cls->isType(value);
}

[[noreturn]] void throwIncorrectType(korvex::ScriptObject* self, const char* type) {
  korvex::AvmCore* core = self->core();
  self->toplevel()->throwArgumentError(kIncorrectType, core->newStringLatin1("0"),
                                       core->newStringLatin1(type));
}

// The first point placed with this bitmap's size must stay within 32 bits.
void checkPlacement(korvex::ScriptObject* self, SPOINT p, const SBitmapCore& core, const char* name) {
  const int64_t right = int64_t{p.x} + core.getWidth(), bottom = int64_t{p.y} + core.getHeight();
  if (right > INT32_MAX || bottom > INT32_MAX)
    self->toplevel()->throwArgumentErrorName(kInvalidArgument, name);
}

// The span of one operation of a bitmap data, begun when it is made while telemetry is active and written
// over the operation's area (pixels) with the bitmap data's number.
class BitmapOperationSpan {
 public:
  BitmapOperationSpan(BitmapDataObject* self, const char* name) : name_(name), self_(self) {
    CorePlayer* player = static_cast<PlayerAvmCore*>(self->core())->player();
    ::Telemetry* telemetry = player ? player->telemetryObject() : nullptr;
    if (!telemetry || !telemetry->active) return;
    telemetry_ = telemetry;
    start_ = telemetry->now();
  }
  void write(const SRECT& area) {
    if (!telemetry_ || !telemetry_->active) return;
    diag::TlmBitmapDataRegionRecord record(area.xmin, area.xmax, area.ymin, area.ymax, self_->telemetryId);
    telemetry_->writeSpanRecord(name_, start_, &record, false, false);
  }

 private:
  const char* name_;
  BitmapDataObject* self_;
  ::Telemetry* telemetry_ = nullptr;
  uint64_t start_ = 0;
};

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

void BitmapData_copyPixels(BitmapDataObject* self, BitmapDataObject* sourceBitmapData,
                           RectangleObject* sourceRect, PointObject* destPoint,
                           BitmapDataObject* alphaBitmapData, PointObject* alphaPoint, bool mergeAlpha) {
  BitmapOperationSpan span(self, ".rend.bitmapdata.copypixels");
  TwoBitmaps op = prologue(self, sourceBitmapData, sourceRect, destPoint);
  const SRECT spanArea = changeRect(op.point, op.rect, false);
  Canvas* mask = nullptr;
  SPOINT maskPoint{0, 0};
  if (alphaBitmapData) {
    SBitmapCore& alpha = checkedCore(alphaBitmapData);
    if (alpha.getWidth() >= 1 && alpha.getHeight() >= 1 && alpha.canvas() && alpha.transparent())
      mask = alpha.canvas();
    if (alphaPoint) maskPoint = integerPoint(alphaPoint);
  }
  Canvas* from = op.src->canvas();
  SRECT s = op.rect;
  std::unique_ptr<Canvas> temporary;
  if (op.src == op.dst) {
    SRECT n = s;
    if (n.xmax < n.xmin) std::swap(n.xmin, n.xmax);
    if (n.ymax < n.ymin) std::swap(n.ymin, n.ymax);
    const SPOINT p = op.point;
    const bool inside = p.x >= n.xmin && p.x <= n.xmax && p.y >= n.ymin && p.y <= n.ymax;
    const bool after = p.y > n.ymin || (p.y == n.ymin && p.x > n.xmin);
    const int64_t pixels = int64_t{n.xmax - n.xmin} * (n.ymax - n.ymin);
    CorePlayer* player = static_cast<PlayerAvmCore*>(self->core())->player();
    const SRECT moved = changeRect(p, n, true);
    const bool overlaps =
        moved.xmin <= n.xmax && n.xmin <= moved.xmax && moved.ymin <= n.ymax && n.ymin <= moved.ymax;
    if ((inside && after) ||
        (pixels > kDirectSelfCopyPixels && player && player->processorCount() >= 2 && overlaps)) {
      // Copied out first so that no row is read after it was written.
      const SRECT clipped = SRECT::intersect(n, {0, from->width(), 0, from->height()});
      if (clipped.isEmpty() || clipped.width() == 0 || clipped.height() == 0) return;
      CanvasFactory* views = op.src->host() ? op.src->host()->canvasFactory() : nullptr;
      temporary =
          views ? views->createCanvas(clipped.width(), clipped.height(), from->format(), 256) : nullptr;
      if (!temporary || !temporary->hasStorage()) return;
      copyPixels32(*from, clipped, *temporary, 0, 0);
      from = temporary.get();
      op.point = {saturatedSum(p.x, clipped.xmin - n.xmin), saturatedSum(p.y, clipped.ymin - n.ymin)};
      if (mask)
        maskPoint = {saturatedSum(maskPoint.x, clipped.xmin - n.xmin),
                     saturatedSum(maskPoint.y, clipped.ymin - n.ymin)};
      s = {0, clipped.width(), 0, clipped.height()};
    }
  }
  SRECT written;
  blitCanvas(blitSourceFromCanvas(*from), *op.dst->canvas(), s, op.point, mask, mask ? &maskPoint : nullptr,
             !mergeAlpha, &written);
  if (!written.isEmpty()) op.dst->changed(written, true);
  span.write(spanArea);
}

void BitmapData_copyChannel(BitmapDataObject* self, BitmapDataObject* sourceBitmapData,
                            RectangleObject* sourceRect, PointObject* destPoint, uint32_t sourceChannel,
                            uint32_t destChannel) {
  TwoBitmaps op = prologue(self, sourceBitmapData, sourceRect, destPoint);
  op.dst->copyChannel(op.src->canvas(), op.rect, op.point, sourceChannel, destChannel);
  op.dst->changed(changeRect(op.point, op.rect, true), true);
}

void BitmapData_merge(BitmapDataObject* self, BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                      PointObject* destPoint, uint32_t redMultiplier, uint32_t greenMultiplier,
                      uint32_t blueMultiplier, uint32_t alphaMultiplier) {
  TwoBitmaps op = prologue(self, sourceBitmapData, sourceRect, destPoint);
  op.dst->merge(op.src->canvas(), op.rect, op.point, redMultiplier, greenMultiplier, blueMultiplier,
                alphaMultiplier);
  op.dst->changed(changeRect(op.point, op.rect, true), true);
}

void BitmapData_colorTransform(BitmapDataObject* self, RectangleObject* rect,
                               ColorTransformObject* colorTransform) {
  SBitmapCore& core = checkedCore(self);
  nonNull(self, rect, "rect");
  nonNull(self, colorTransform, "colorTransform");
  const ColorTransform record = colorTransformToRecord(colorTransform);
  const SRECT r = integerRect(rect);
  applyColorTransformToCanvas(core.canvas(), SRECT::intersect(r, {0, core.getWidth(), 0, core.getHeight()}),
                              record, nullptr);
  core.changed(r, true);
}

uint32_t BitmapData_threshold(BitmapDataObject* self, BitmapDataObject* sourceBitmapData,
                              RectangleObject* sourceRect, PointObject* destPoint, korvex::String* operation,
                              uint32_t threshold, uint32_t color, uint32_t mask, bool copySource) {
  TwoBitmaps op = prologue(self, sourceBitmapData, sourceRect, destPoint);
  nonNull(self, operation, "operationStr");
  int32_t code = 0;
  while (code < 6 && !operation->equalsLatin1(kThresholdOperations[code])) code++;
  if (code == 6) throwIncorrectType(self, "Operation");
  const int32_t count = op.src->threshold(op.dst->canvas(), op.rect, op.point, threshold,
                                          premultipliedByOwnAlpha(color), mask, code, copySource);
  op.dst->changed(changeRect(op.point, op.rect, false), true);
  return uint32_t(count);
}

void BitmapData_paletteMap(BitmapDataObject* self, BitmapDataObject* sourceBitmapData,
                           RectangleObject* sourceRect, PointObject* destPoint, korvex::ArrayObject* redArray,
                           korvex::ArrayObject* greenArray, korvex::ArrayObject* blueArray,
                           korvex::ArrayObject* alphaArray) {
  TwoBitmaps op = prologue(self, sourceBitmapData, sourceRect, destPoint);
  std::vector<int32_t> tables(4 * 256, 0);
  korvex::ArrayObject* arrays[4] = {redArray, greenArray, blueArray, alphaArray};
  const int32_t* used[4] = {};
  for (int channel = 0; channel < 4; channel++) {
    korvex::ArrayObject* a = arrays[channel];
    if (!a) continue;
    int32_t* table = tables.data() + channel * 256;
    const uint32_t n = std::min<uint32_t>(a->getLength(), 256);
    // Element conversions may run script: the cores are checked again below.
    for (uint32_t i = 0; i < n; i++) table[i] = korvex::AvmCore::toInt32(a->getUintProperty(i));
    used[channel] = table;
  }
  // A conversion that disposed either bitmap ends in the invalid-bitmap error rather than in a draw.
  if (!op.dst->pixels() || !op.src->pixels() || !op.dst->canvas() || !op.src->canvas())
    self->toplevel()->throwArgumentError(kCompositeInvalid);
  op.src->paletteMap(op.dst->canvas(), op.rect, op.point, used[0], used[1], used[2], used[3]);
  op.dst->changed(changeRect(op.point, op.rect, true), true);
}

int32_t BitmapData_pixelDissolve(BitmapDataObject* self, BitmapDataObject* sourceBitmapData,
                                 RectangleObject* sourceRect, PointObject* destPoint, int32_t randomSeed,
                                 int32_t numPixels, uint32_t fillColor) {
  TwoBitmaps op = prologue(self, sourceBitmapData, sourceRect, destPoint);
  if (numPixels < 0) {
    korvex::AvmCore* core = self->core();
    self->toplevel()->throwRangeError(kNegativeCount, core->newStringLatin1("numPixels"),
                                      core->intToString(numPixels));
  }
  CorePlayer* player = static_cast<PlayerAvmCore*>(self->core())->player();
  const uint32_t fill =
      player && player->contentVersion() > 9 ? premultipliedByOwnAlpha(fillColor) : fillColor;
  CanvasFactory* views = op.dst->host() ? op.dst->host()->canvasFactory() : nullptr;
  const int32_t next = SBitmapCore::pixelDissolve(op.src->canvas(), op.rect, op.dst->canvas(), op.point,
                                                  randomSeed, numPixels, fill, views);
  op.dst->changed(changeRect(op.point, op.rect, false), true);
  return next;
}

void BitmapData_noise(BitmapDataObject* self, int32_t randomSeed, uint32_t low, uint32_t high,
                      uint32_t channelOptions, bool grayScale) {
  SBitmapCore& core = checkedCore(self);
  low = std::min<uint32_t>(low, 255);
  high = high < low ? low : std::min<uint32_t>(high, 255);
  const SRECT bounds = self->boundsRect();
  core.noise(bounds, randomSeed, low, high, channelOptions, grayScale);
  core.changed(bounds, true);
}

void BitmapData_perlinNoise(BitmapDataObject* self, double baseX, double baseY, uint32_t numOctaves,
                            int32_t randomSeed, bool stitch, bool fractalNoise, uint32_t channelOptions,
                            bool grayScale, korvex::ArrayObject* offsets) {
  SBitmapCore& core = checkedCore(self);
  const uint32_t octaves = std::min<uint32_t>(numOctaves, 255);
  std::vector<double> xs(octaves + 1, 0.0), ys(octaves + 1, 0.0);
  if (offsets) {
    const uint32_t n = std::min(offsets->getLength(), octaves);
    for (uint32_t i = 0; i < n; i++) {
      korvex::Atom element = offsets->getUintProperty(i);
      if (!isInstanceOf(self, scripts_platform_ids::kClass_Point, element)) continue;
      const double* p = scripts_platform::geom::fields(bitmapArgumentObject(element));
      xs[i] = p[0];
      ys[i] = p[1];
    }
  }
  SBitmapCore& target = checkedCore(self);  // an element's conversion may have run script
  const SRECT bounds = self->boundsRect();
  if (target.perlinNoise(bounds, int32_t(octaves), randomSeed, stitch, fractalNoise, channelOptions,
                         grayScale, baseX, baseY, xs.data(), ys.data()))
    core.changed(bounds, true);
}

bool BitmapData_hitTest(BitmapDataObject* self, PointObject* firstPoint, uint32_t firstAlphaThreshold,
                        Atom secondObject, PointObject* secondBitmapDataPoint,
                        uint32_t secondAlphaThreshold) {
  SBitmapCore& core = checkedCore(self);
  nonNull(self, firstPoint, "firstPoint");
  const uint32_t first = std::min<uint32_t>(firstAlphaThreshold, 255);
  const uint32_t second = std::min<uint32_t>(secondAlphaThreshold, 255);
  const SPOINT position = integerPoint(firstPoint);
  if (isInstanceOf(self, scripts_platform_ids::kClass_Rectangle, secondObject)) {
    checkPlacement(self, position, core, "firstPoint");
    return core.hitTestRect(first, position, integerRect(bitmapArgumentObject(secondObject)));
  }
  if (isInstanceOf(self, scripts_platform_ids::kClass_Point, secondObject)) {
    checkPlacement(self, position, core, "firstPoint");
    return core.hitTestPoint(first, position, integerPoint(bitmapArgumentObject(secondObject)));
  }
  BitmapDataObject* other = nullptr;
  korvex::ScriptObject* object =
      korvex::isObject(secondObject) ? bitmapArgumentObject(secondObject) : nullptr;
  if (auto* bitmap = dynamic_cast<BitmapObject*>(object)) {
    other = bitmap->bitmapData();
  } else {
    other = dynamic_cast<BitmapDataObject*>(object);
  }
  SBitmapCore* otherCore = other ? other->bitmapCore() : nullptr;
  if (otherCore) otherCore->ensureOwnPixels();
  if (!otherCore || !otherCore->isValid() || !otherCore->pixels()) throwIncorrectType(self, "BitmapData");
  nonNull(self, secondBitmapDataPoint, "secondBitmapDataPoint");
  const SPOINT otherPosition = integerPoint(secondBitmapDataPoint);
  checkPlacement(self, position, core, "firstPoint");
  checkPlacement(self, otherPosition, *otherCore, "secondBitmapDataPoint");
  return core.hitTestBitmap(first, position, *otherCore, second, otherPosition);
}

void BitmapData_applyFilter(BitmapDataObject* self, BitmapDataObject* sourceBitmapData,
                            RectangleObject* sourceRect, PointObject* destPoint, BitmapFilterObject* filter) {
  TwoBitmaps op = prologue(self, sourceBitmapData, sourceRect, destPoint);
  nonNull(self, filter, "filterObject");
  filter->prepareFilter();
  BitmapFilterCore* record = filter->filterRecord();
  checkedCore(self);
  checkedCore(sourceBitmapData);  // the preparation may have run script
  if (!record) self->toplevel()->throwArgumentError(kCompositeInvalid);
  const SRECT content = sourceBitmapData->boundsRect();
  CorePlayer* player = static_cast<PlayerAvmCore*>(self->core())->player();
  const int32_t version = player ? player->contentVersion() : 0;
  record->environment.factory = op.dst->host() ? op.dst->host()->canvasFactory() : nullptr;
  record->environment.contentVersion = version;
  SRECT placed;
  switch (applyFilterAt(*record, op.src->canvas(), op.rect, content, op.dst->canvas(), op.point, version,
                        &placed)) {
    case FilterPlacement::kBoundsRefused:
      self->toplevel()->throwArgumentError(kCompositeInvalid);
    case FilterPlacement::kApplyFailed:
      self->toplevel()->throwIllegalOperationError(kFilterCannotApply);
    case FilterPlacement::kApplied:
      break;
  }
  op.dst->changed(placed, true);
}

RectangleObject* BitmapData_generateFilterRect(BitmapDataObject* self, RectangleObject* sourceRect,
                                               BitmapFilterObject* filter) {
  BitmapDataObject::checkValid(self, false);
  nonNull(self, sourceRect, "sourceRect");
  nonNull(self, filter, "filterObject");
  const SRECT bounds = self->boundsRect();
  SRECT in = SRECT::intersect(integerRect(sourceRect), bounds);
  BitmapFilterCore* record = filter->filterRecord();
  SRECT out = in;
  if (record && !in.isEmpty() && !record->growBounds(bounds, in, &out, 1, FilterScale{})) out = in;
  if (out.isEmpty()) out = {0, 0, 0, 0};
  return static_cast<RectangleObject*>(compositeToplevel(self)->newObjectFromFourInts(
      out.xmin, out.ymin, out.xmax - out.xmin, out.ymax - out.ymin));
}

namespace {

// A display object's subtree rendered into this core through the player's render walk; the draw's colour
// transform applies above the object. Without a quality the window's own factor and quality are used.
void drawDisplayObjectInto(BitmapDataObject* self, SBitmapCore& core, DisplayObject* source,
                           const DrawPlacement& placement, const SRECT& clip, const DrawQuality* quality,
                           CorePlayer* player) {
  PlayerToplevel* toplevel = compositeToplevel(self);
  const char* operation = quality ? "BitmapData.drawWithQuality" : "BitmapData.draw";
  QZgc::GCObject* caller = toplevel->currentSecurityContextOrThrow();
  SObject* node = source->node();
  if (!node) return;
  DisplayObjectDrawContent content;
  DisplayDrawNode root(node, true, placement.colorTransform, content);
  auto* avmCore = static_cast<PlayerAvmCore*>(self->core());
  DisplayDrawSecurity security(avmCore);
  DrawSecurityError error;
  DrawRasterPlayer rasterPlayer(player);
  const int32_t factor = quality && quality->factor > 0 ? quality->factor : -1;
  const int32_t result = drawDisplayObject(
      core, SecurityContext::from(caller), root, placement, clip, security, &error, factor,
      quality && quality->best, quality && quality->linear, drawWindowFactor(node), 1, &rasterPlayer);
  if (result == kDrawSecurityError) {
    const std::string callerUrl = avmCore->securityContextUrl(caller);
    toplevel->throwSecurityViolation(error.code, operation, callerUrl.c_str(), error.url.c_str());
  }
  if (result == kDrawTooManyNodes) toplevel->throwMemoryError(kDrawOutOfMemory);
}

// draw and drawWithQuality: a BitmapData source through the rasteriser into this core.
void drawInto(BitmapDataObject* self, korvex::ScriptObject* source, MatrixObject* matrix,
              ColorTransformObject* colorTransform, korvex::String* blendMode, RectangleObject* clipRect,
              bool smoothing, korvex::String* quality) {
  BitmapOperationSpan span(self, ".rend.bitmapdata.draw");
  SBitmapCore& core = checkedCore(self);
  auto* sourceData = dynamic_cast<BitmapDataObject*>(source);
  SBitmapCore* sourceCore = sourceData ? sourceData->bitmapCore() : nullptr;
  if (sourceData && (!sourceCore || !sourceCore->isValid())) throwIncorrectType(self, "BitmapData");
  if (!sourceData && !dynamic_cast<DisplayObject*>(source)) throwIncorrectType(self, "IBitmapDrawable");
  DrawPlacement placement;
  CorePlayer* player = static_cast<PlayerAvmCore*>(self->core())->player();
  placement.matrix = MATRIX::identity(player && player->usesFloatMatrices());
  if (matrix) scriptMatrixToMATRIX(matrix, &placement.matrix);
  DrawQuality chosen;
  uint8_t smoothingWord = smoothing ? 1 : 0;
  if (quality) {
    korvex::StringUtf8Buffer name(quality);
    if (!drawQualityFromString(std::string_view(name.c_str(), size_t(name.length())), &chosen))
      self->toplevel()->throwArgumentError(kInvalidDrawQuality);
    if (chosen.best) smoothingWord |= 0x10;
  }
  if (colorTransform) placement.colorTransform = colorTransformToRecord(colorTransform);
  if (blendMode) {
    const int32_t index = compositeToplevel(self)->blendModeIndexOrThrow(blendMode);
    if (index > 1) placement.blendMode = uint8_t(index);
  }
  const SRECT clip = clipRect ? integerRect(clipRect) : self->boundsRect();
  if (!sourceData) {
    drawDisplayObjectInto(self, core, static_cast<DisplayObject*>(source), placement, clip,
                          quality ? &chosen : nullptr, player);
    span.write(clip);
    return;
  }
  sourceCore->ensureOwnPixels();
  const int32_t factor = quality ? chosen.factor : 1;
  DrawRasterPlayer rasterPlayer(player);
  RasterBitmapFills fills(factor > 0 ? factor : 1);
  core.drawBitmap(*sourceCore, placement, clip, smoothingWord, factor > 0 ? factor : 1, &rasterPlayer,
                  &fills);
  span.write(clip);
}

}  // namespace

void BitmapData_draw(BitmapDataObject* self, korvex::ScriptObject* source, MatrixObject* matrix,
                     ColorTransformObject* colorTransform, korvex::String* blendMode,
                     RectangleObject* clipRect, bool smoothing) {
  drawInto(self, source, matrix, colorTransform, blendMode, clipRect, smoothing, nullptr);
}

void BitmapData_drawWithQuality(BitmapDataObject* self, korvex::ScriptObject* source, MatrixObject* matrix,
                                ColorTransformObject* colorTransform, korvex::String* blendMode,
                                RectangleObject* clipRect, bool smoothing, korvex::String* quality) {
  drawInto(self, source, matrix, colorTransform, blendMode, clipRect, smoothing, quality);
}

}  // namespace scripts_platform::natives
