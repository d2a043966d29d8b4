// The settings of a display object's node that scripts read and write: the name, the blend mode and blend
// shader, the mask, the transform taken from another object,
// the cached-bitmap settings (cacheAsBitmap, its matrix, the opaque background, the scroll rectangle, the
// filter list), the scale-9 grid, and the members stored as they are given (metaData, the accessibility
// properties, the soft keyboard's area of interest), with the flag-word rows of InteractiveObject and
// DisplayObjectContainer. A change of what the node draws invalidates it; the next frame redraws.
#include "natives/display/container_object.h"
#include "natives/display/display_handover.h"
#include "natives/display/display_object.h"
#include "natives/display/display_units.h"
#include "natives/display/filter_objects.h"
#include "natives/display/interactive_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/scale9.h"
#include "player/movie/node/sobject.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kWrongArgumentType = 2005;
constexpr int32_t kTimelineNameIsFixed = 2078;
constexpr int32_t kFirstBlendModeString = 244;  // "opaque"; the table's 16 names follow in index order
constexpr int32_t kShaderBlendMode = 15;

// The player's surface record of the node: its cache settings live in the list behind it.
PlayerCachedSurface* surfaceRecordOf(DisplayObject* object) {
  return static_cast<PlayerCachedSurface*>(DisplayObject::ensureRenderRecord(object));
}

void invalidate(SObject* node) {
  node->setDirty(SObject::kChanged);
}

[[noreturn]] void throwArgumentError(korvex::ScriptObject* self, int32_t code) {
  PlayerToplevel* toplevel = toplevelOf(self);
  coreOf(self)->throwErrorWithArgs(toplevel->builtinClass(korvex::kArgumentErrorClassIndex), code);
}

korvex::ScriptObject* newRectangle(korvex::ScriptObject* self, double x, double y, double w, double h) {
  korvex::ClassClosure* cls = toplevelOf(self)->platformClass(ids::kClass_Rectangle);
  return cls ? scripts_platform::geom::newInstanceOf(cls, {x, y, w, h}) : nullptr;
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::ContainerObject;
using coreplayer::DisplayObject;
using coreplayer::InteractiveObject;
using coreplayer::PlayerCachedSurface;
using coreplayer::PlayerToplevel;
using coreplayer::SObject;
using coreplayer::SRECT;
using namespace coreplayer;

// ---- name

korvex::String* DisplayObject_get_name(DisplayObject* self) {
  SObject* node = self->node();
  return node ? coreOf(self)->nameOfNode(node) : nullptr;
}

void DisplayObject_set_name(DisplayObject* self, korvex::String* value) {
  PlayerToplevel::checkNull(self, value, "name");
  SObject* node = self->node();
  if (!node) return;
  if (self->hasFlag(DisplayObject::kTimelinePlaced))
    self->toplevel()->throwIllegalOperationError(kTimelineNameIsFixed);
  node->setName(coreOf(self)->internString(value)->toAtom());
}

// ---- blend mode

korvex::String* DisplayObject_get_blendMode(DisplayObject* self) {
  SObject* node = self->node();
  const int32_t mode = node ? node->blendMode() : 0;
  if (mode < 1 || mode > kShaderBlendMode) return nullptr;
  return coreOf(self)->constantString(kFirstBlendModeString + mode);
}

void DisplayObject_set_blendMode(DisplayObject* self, korvex::String* value) {
  PlayerToplevel::checkNull(self, value, "blendMode");
  const int32_t mode = toplevelOf(self)->blendModeIndexOrThrow(value);
  SObject* node = self->node();
  if (!node || mode == node->blendMode()) return;
  node->setBlendMode(uint8_t(mode));
  node->flags |= SObject::kScriptControlled;
  invalidate(node);
}

// ---- blend shader

void DisplayObject_set_blendShader(DisplayObject* self, ShaderObject* value) {
  PlayerToplevel::checkNull(self, value, "blendShader");
  DisplayHandover& handover = displayHandover();
  korvex::ScriptObject* data = handover.shaderData(value);
  PlayerToplevel::checkNull(self, data, "data");
  handover.prepareShaderData(data);
  SObject* node = self->node();
  if (!node) return;
  self->setBlendShaderObject(value);
  NodeResource* instance = nullptr;
  NodeResource* program = nullptr;
  handover.makeBlendShader(value, &instance, &program);
  self->setBlendShaderInstance(instance);
  NodeResource* previous = node->blendShader();
  node->setBlendShader(program);
  if (previous && previous != program) previous->release();
  DisplayObject_set_blendMode(self, coreOf(self)->constantString(kFirstBlendModeString + kShaderBlendMode));
}

// ---- mask

DisplayObject* DisplayObject_get_mask(DisplayObject* self) {
  SObject* node = self->node();
  SObject* mask = node ? node->maskPartner() : nullptr;
  if (!mask || (node->flags & SObject::kIsMask)) return nullptr;
  auto* object = static_cast<korvex::ScriptObject*>(mask->getScriptObject());
  return object ? static_cast<DisplayObject*>(object) : nullptr;
}

void DisplayObject_set_mask(DisplayObject* self, DisplayObject* value) {
  SObject* node = self->node();
  if (!node) return;
  node->setMask(value ? value->node() : nullptr);
}

// ---- cached bitmaps

bool DisplayObject_get_cacheAsBitmap(DisplayObject* self) {
  SObject* node = self->node();
  CachedSurface* cs = node ? node->cachedSurface() : nullptr;
  return cs && (cs->requestFlags & (CachedSurface::kRequestCache | CachedSurface::kRequestFilters));
}

void DisplayObject_set_cacheAsBitmap(DisplayObject* self, bool value) {
  SObject* node = self->node();
  if (!node) return;
  const bool was = DisplayObject_get_cacheAsBitmap(self);
  CachedSurface* cs = value ? DisplayObject::ensureRenderRecord(self) : node->cachedSurface();
  if (!cs) return;
  if (value)
    cs->requestFlags |= CachedSurface::kRequestCache;
  else
    cs->requestFlags &= ~CachedSurface::kRequestCache;
  if (DisplayObject_get_cacheAsBitmap(self) != was) {
    invalidate(node);
    cs->changed = true;
  }
}

MatrixObject* DisplayObject_get_cacheAsBitmapMatrix(DisplayObject* self) {
  SObject* node = self->node();
  const CacheAsBitmapBlock* block = node ? node->getCacheAsBitmapMatrix() : nullptr;
  return block ? toplevelOf(self)->newMatrix(block->matrix) : nullptr;
}

void DisplayObject_set_cacheAsBitmapMatrix(DisplayObject* self, MatrixObject* matrix) {
  SObject* node = self->node();
  if (!node) return;
  if (!matrix) {
    node->setCacheAsBitmapMatrix(nullptr);
    return;
  }
  MATRIX m;
  scriptMatrixToMATRIX(matrix, &m);
  MATRIX inverse;
  if (!m.invert(&inverse, true)) {
    node->setCacheAsBitmapMatrix(nullptr);
    throwArgumentError(self, kInvalidParameter);
  }
  node->setCacheAsBitmapMatrix(&m);
}

Atom DisplayObject_get_opaqueBackground(DisplayObject* self) {
  SObject* node = self->node();
  auto* cs = node ? PlayerCachedSurface::of(node) : nullptr;
  uint32_t rgb = 0;
  if (!cs || !cs->opaqueBackground(&rgb)) return korvex::kNullObjectAtom;
  return korvex::AvmCore::intToAtom(int32_t(rgb));
}

void DisplayObject_set_opaqueBackground(DisplayObject* self, Atom value) {
  SObject* node = self->node();
  if (!node) return;
  if (korvex::isNullOrUndefined(value)) {
    if (auto* cs = PlayerCachedSurface::of(node)) {
      cs->requestFlags &= ~CacheSettings::kOpaqueBackground;
      cs->setOpaqueBackground(false, 0);
      cs->changed = true;
    }
  } else {
    const int32_t color = korvex::AvmCore::toInt32(value);
    PlayerCachedSurface* cs = surfaceRecordOf(self);
    if (!cs) return;
    cs->requestFlags |= CacheSettings::kOpaqueBackground;
    cs->setOpaqueBackground(true, uint32_t(color) & 0xFFFFFF);
    cs->changed = true;
  }
  node->flags |= SObject::kScriptControlled;
  invalidate(node);
}

RectangleObject* DisplayObject_get_scrollRect(DisplayObject* self) {
  SObject* node = self->node();
  auto* cs = node ? PlayerCachedSurface::of(node) : nullptr;
  int32_t r[4];
  if (!cs || !cs->scrollRect(r)) return nullptr;
  return newRectangle(self, r[0] / 20, r[1] / 20, r[2] / 20, r[3] / 20);
}

void DisplayObject_set_scrollRect(DisplayObject* self, RectangleObject* value) {
  SObject* node = self->node();
  if (!node) return;
  if (!value) {
    if (auto* cs = PlayerCachedSurface::of(node)) cs->clearScrollRect();
  } else {
    const double* r = scripts_platform::geom::fields(value);
    const SRECT edges = rectangleToIntRect(r[0], r[1], r[2], r[3]);
    PlayerCachedSurface* cs = surfaceRecordOf(self);
    if (!cs) return;
    // The edges are at most 2^30 - 1 apart from 0, so twenty times a difference fits in 64 bits.
    auto twips = [](int64_t pixels) { return toWholeUnits(double(pixels) * 20, Rounding::kTowardZero); };
    const int32_t width = edges.xmax < edges.xmin ? 0 : twips(int64_t(edges.xmax) - edges.xmin);
    const int32_t height = edges.ymax < edges.ymin ? 0 : twips(int64_t(edges.ymax) - edges.ymin);
    cs->setScrollRect(twips(edges.xmin), twips(edges.ymin), width, height);
  }
  node->flags |= SObject::kScriptControlled;
  invalidate(node);
}

// The filters: copies of the filter objects' records in the node's render record, and new filter objects
// made from them when a script reads them back.
korvex::ArrayObject* DisplayObject_get_filters(DisplayObject* self) {
  korvex::ArrayObject* out = korvex::ArrayClass::of(self->toplevel())->newArray(0);
  SObject* node = self->node();
  CachedSurface* cs = node ? node->cachedSurface() : nullptr;
  const auto* list = cs ? static_cast<const FilterList*>(cs->filters) : nullptr;
  uint32_t i = 0;
  for (const BitmapFilterCore* f = list ? list->head : nullptr; f; f = f->next) {
    if (BitmapFilterObject* made = BitmapFilterObject::fromRecord(toplevelOf(self), *f))
      out->setUintProperty(i++, made->toAtom());
  }
  return out;
}

void DisplayObject_set_filters(DisplayObject* self, korvex::ArrayObject* value) {
  SObject* node = self->node();
  if (!node) return;
  if (!value && !node->cachedSurface()) return;
  CachedSurface* cs = DisplayObject::ensureRenderRecord(self);
  if (!cs) return;
  FilterList built;
  // However the copy ends, the record holds what was built, the flags follow it and the node redraws.
  struct Store {
    DisplayObject* self;
    SObject* node;
    CachedSurface* cs;
    FilterList& list;
    ~Store() {
      cs->copyFilterList(list.count ? &list : nullptr);
      if (list.count)
        cs->requestFlags |= CachedSurface::kRequestFilters;
      else
        cs->requestFlags &= ~CachedSurface::kRequestFilters;
      cs->updateFlags |= CachedSurface::kUpdateFilters;
      node->flags |= SObject::kScriptControlled;
      invalidate(node);
    }
  } store{self, node, cs, built};
  if (!value) return;
  korvex::ClassClosure* filterClass = toplevelOf(self)->platformClass(ids::kClass_BitmapFilter);
  const uint32_t length = value->getLength();
  for (uint32_t i = 0; i < length; i++) {
    korvex::Atom element = value->getUintProperty(i);
    auto* filter = filterClass && filterClass->isType(element)
                       ? dynamic_cast<BitmapFilterObject*>(
                             reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(element)))
                       : nullptr;
    if (!filter) {
      PlayerAvmCore* core = coreOf(self);
      core->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kArgumentErrorClassIndex),
                               kWrongArgumentType,
                               {core->newStringUTF8Cstr("0"), core->newStringUTF8Cstr("Filter")});
    }
    filter->prepareFilter();
    if (BitmapFilterCore* record = filter->filterRecord()) built.append(record->clone());
  }
}

// ---- the scale-9 grid

RectangleObject* DisplayObject_get_scale9Grid(DisplayObject* self) {
  SObject* node = self->node();
  const SRECT grid = node ? node->scale9Grid() : SRECT::empty();
  if (grid.isEmpty()) return nullptr;
  return newRectangle(self, grid.xmin / 20, grid.ymin / 20, (int64_t(grid.xmax) - grid.xmin) / 20,
                      (int64_t(grid.ymax) - grid.ymin) / 20);
}

void DisplayObject_set_scale9Grid(DisplayObject* self, RectangleObject* innerRectangle) {
  SObject* node = self->node();
  if (!node) return;
  node->flags |= SObject::kScriptControlled;
  if (!innerRectangle) {
    node->setScale9Grid(SRECT::empty());
    invalidate(node);
    return;
  }
  const double* r = scripts_platform::geom::fields(innerRectangle);
  SRECT grid;
  grid.xmin = pixelsToTwipsBy(r[0], Rounding::kNearestEven);
  grid.xmax = pixelsToTwipsBy(r[0] + r[2], Rounding::kNearestEven);
  grid.ymin = pixelsToTwipsBy(r[1], Rounding::kNearestEven);
  grid.ymax = pixelsToTwipsBy(r[1] + r[3], Rounding::kNearestEven);
  node->setScale9Grid(grid);
  invalidate(node);
  // The grid stays stored even when the node's content cannot be drawn through it.
  Scale9Source source;
  source.grid = grid;
  source.nodeMatrix = MATRIX::identity(true);
  node->scale9ContentBounds(&source.contentBounds);
  Scale9Info info;
  info.init(source.nodeMatrix, true);
  if (!info.build(source, true)) throwArgumentError(self, kInvalidParameter);
}

// ---- stored members

Atom DisplayObject_get_metaData(DisplayObject* self) {
  korvex::ScriptObject* data = self->metaData();
  return data ? data->toAtom() : korvex::kNullObjectAtom;
}

void DisplayObject_set_metaData(DisplayObject* self, Atom data) {
  if (!korvex::isObject(data) || korvex::isNullOrUndefined(data))
    coreOf(self)->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kTypeErrorClassIndex),
                                     kInvalidParameter);
  self->setMetaData(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(data)));
}

korvex::ScriptObject* DisplayObject_get_accessibilityProperties(DisplayObject* self) {
  return self->accessibilityProperties();
}

void DisplayObject_set_accessibilityProperties(DisplayObject* self, korvex::ScriptObject* value) {
  self->setAccessibilityProperties(value);
}

RectangleObject* InteractiveObject_get_softKeyboardInputAreaOfInterest(InteractiveObject* self) {
  return static_cast<RectangleObject*>(self->softKeyboardInputAreaOfInterest());
}

void InteractiveObject_set_softKeyboardInputAreaOfInterest(InteractiveObject* self, RectangleObject* value) {
  self->setSoftKeyboardInputAreaOfInterest(value);
}

// ---- bits of the flag word

bool InteractiveObject_get_mouseEnabled(InteractiveObject* self) {
  return self->hasFlag(DisplayObject::kMouseEnabled);
}

bool InteractiveObject_get_doubleClickEnabled(InteractiveObject* self) {
  return self->hasFlag(DisplayObject::kDoubleClickEnabled);
}

void InteractiveObject_set_doubleClickEnabled(InteractiveObject* self, bool enabled) {
  self->setFlag(DisplayObject::kDoubleClickEnabled, enabled);
}

bool InteractiveObject_get_needsSoftKeyboard(InteractiveObject* self) {
  return self->hasFlag(DisplayObject::kNeedsSoftKeyboard);
}

bool DisplayObjectContainer_get_mouseChildren(ContainerObject* self) {
  return self->hasFlag(DisplayObject::kMouseChildren);
}

}  // namespace scripts_platform::natives

namespace coreplayer {

void scriptMatrixToMATRIX(korvex::ScriptObject* matrix, MATRIX* out) {
  const double* f = scripts_platform::geom::fields(matrix);
  *out = MATRIX::identity(true);
  out->setComponents(pixelsToTwipsBy(f[4], Rounding::kTowardZero),
                     pixelsToTwipsBy(f[5], Rounding::kTowardZero), f[0], f[1], f[2], f[3]);
}

void DisplayObject::clearBlendShader(DisplayObject* object) {
  object->setBlendShaderObject(nullptr);
  object->setBlendShaderInstance(nullptr);
  SObject* node = object->node();
  if (NodeResource* program = node ? node->blendShader() : nullptr) {
    node->setBlendShader(nullptr);
    program->release();
  }
}

}  // namespace coreplayer

namespace scripts_platform::natives {

// A new Transform over the object on each read; its own natives (the matrix and colour transform views of
// the node) are the transform natives'.
coreplayer::TransformObject* DisplayObject_get_transform(coreplayer::DisplayObject* self) {
  korvex::ClassClosure* cls = static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
                                  ->platformClass(scripts_platform_ids::kClass_Transform);
  if (!cls) return nullptr;
  korvex::Atom argv[2] = {cls->toAtom(), self->toAtom()};
  korvex::Atom made = cls->construct(1, argv);
  return korvex::isObject(made) ? static_cast<coreplayer::TransformObject*>(
                                      reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made)))
                                : nullptr;
}

// The other object's placement: its 2D matrix, its 3D matrix when it is in 3D form (else a copy of its own
// perspective projection), and its colour transform.
void DisplayObject_set_transform(coreplayer::DisplayObject* self, coreplayer::TransformObject* value) {
  using namespace coreplayer;
  PlayerToplevel::checkNull(self, value, "transform");
  DisplayHandover& handover = displayHandover();
  DisplayObject* other = handover.displayObjectOfTransform(value);
  SObject* node = self->node();
  SObject* source = other ? other->node() : nullptr;
  if (!node || !source) return;
  node->setMatrix(source->matrix());
  if (NodeRenderer3D* from = NodeRenderer3D::of(source)) {
    const MATRIX3D local = from->renderer.local;
    if (NodeRenderer3D* to = DisplayObject::ensure3DTransform(self, false)) {
      to->setLocal(local);
      to->renderer.cache.valid = false;
    }
    handover.refreshMatrix3D(self);
  } else if (NodeProjection3D* projection = NodeProjection3D::of(source)) {
    node->setPerspectiveProjection(NodeProjection3D::create(&projection->projection));
  }
  node->setColorTransform(source->colorTransform());
  node->flags |= SObject::kScriptControlled;
  invalidate(node);
}

}  // namespace scripts_platform::natives
