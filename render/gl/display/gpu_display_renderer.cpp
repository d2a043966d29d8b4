// The display list on the GL renderer. A character's tessellated shapes live in the renderer's object
// cache; the character's slot points at a small holder that the cache's eviction callback deletes after
// clearing the slot, and that a character going first deletes together with its cache entry.
#include "render/gl/display/gpu_display_renderer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "player/core/player/movie_images.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/scale9.h"
#include "player/movie/timeline/character_def.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gpu_render_interface.h"
#include "render/gl/programs/draw_setup.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/render_target.h"
#include "render/gl/vector/gpu_object_cache.h"
#include "render/gl/vector/gpu_path_recorder.h"
#include "render/gl/vector/gpu_shape_builder.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/bitmap_snapping.h"

namespace coreplayer {

namespace {

enum class GPUCachedKind : uint8_t { kShape, kMorph, kBitmap, kGlyphs };

// The glyph shapes of one font, by glyph index (none: its records failed), charged as they are made.
class GPUFontGlyphs final : public GPUCacheEntry {
 public:
  GPUShape* find(int32_t index, bool* known) const {
    auto it = glyphs_.find(index);
    *known = it != glyphs_.end();
    return *known ? it->second.get() : nullptr;
  }
  GPUShape* add(int32_t index, std::unique_ptr<GPUShape> shape) {
    if (shape) addCost(shape->memorySize());
    return (glyphs_[index] = std::move(shape)).get();
  }

 private:
  std::unordered_map<int32_t, std::unique_ptr<GPUShape>> glyphs_;
};

// A placed bitmap's texture as an entry of the object cache, charged for its texels.
class GPUBitmapEntry final : public GPUCacheEntry {
 public:
  GPUBitmapEntry(std::shared_ptr<GLTextureSource> texture, const FillBitmap* pixels)
      : texture(std::move(texture)), pixels(pixels) {
    addCost(uint32_t(std::min<int64_t>(
        int64_t(this->texture->sourceWidth()) * this->texture->sourceHeight() * 4, INT32_MAX)));
  }
  std::shared_ptr<GLTextureSource> texture;
  const FillBitmap* pixels;  // held by the texture: the address stays its own
};

// The link between a character's slot and its container in the object cache.
class GPUCharacterHolder final : public GpuCachedObject {
 public:
  GPUCharacterHolder(GPUCacheEntry* entry, GpuCachedObject** slot, GPUCachedKind kind)
      : entry_(entry), slot_(slot), kind_(kind) {
    entry_->setEvictionCallback(&GPUCharacterHolder::evicted, this);
  }
  // The character goes: its container goes with it, without the callback.
  void ownerGone() override {
    entry_->setEvictionCallback(nullptr, nullptr);
    delete entry_;
    delete this;
  }
  GPUCacheEntry* entry() const { return entry_; }
  GPUCachedKind kind() const { return kind_; }

 private:
  ~GPUCharacterHolder() = default;
  static void evicted(void* self, GPUCacheEntry*) {
    auto* holder = static_cast<GPUCharacterHolder*>(self);
    if (holder->slot_ && *holder->slot_ == holder) *holder->slot_ = nullptr;
    delete holder;
  }

  GPUCacheEntry* entry_;
  GpuCachedObject** slot_;
  GPUCachedKind kind_;
};

// The shape tag's record version: colours with alpha from DefineShape3, the extended line styles of
// DefineShape4 and DefineMorphShape2.
int32_t shapeVersionOf(uint16_t tag) {
  switch (tag) {
    case 22:
      return 2;
    case 32:
    case 46:
      return 3;
    case 83:
    case 84:
      return 4;
    default:
      return 1;
  }
}

// Under a scale-9 grid the program maps positions through the grid's own matrices; the draw matrix is then
// the grid's outer one after its inner one (what strokes and the fill mappings measure with).
DrawTransform drawTransformOf(const RenderState& state, const Scale9Info* scale9) {
  DrawTransform t;
  t.matrix = state.matrix;
  if (scale9) {
    MATRIX inner = scale9->inner, outer = scale9->outer;
    MATRIX::concat(inner, outer, &t.matrix);
  }
  t.colorTransform = state.colorTransform;
  // The walk's blend levels, whose shared layer ids let the set-up pick the mode each draw blends with.
  const int levels = std::min(state.blend.count(), kMaxBlendNesting);
  t.nesting.count = uint8_t(levels);
  for (int level = 0; level < levels; level++) {
    t.nesting.ids[level + 1] = uint16_t(state.blend.layerId(level + 1));
    t.nesting.modes[level + 1] = state.blend.mode(level);
  }
  return t;
}

}  // namespace

GLRenderer* GPUDisplayRenderer::renderer() const {
  return context_ ? context_->renderer() : nullptr;
}

void GPUDisplayRenderer::activate() {
  if (GLRenderer* r = renderer()) r->makeCurrent();
}

void GPUDisplayRenderer::setPixelScale(int32_t scale) {
  GLRenderer* r = renderer();
  if (r && scale > 0 && r->quality() != scale) r->setQuality(scale);
}

bool GPUDisplayRenderer::beginUpdate(const SRECT* rects, int count, uint32_t background) {
  GLRenderer* r = renderer();
  RenderTargetState* target = context_ ? renderTargetOf(context_->stageSurface()) : nullptr;
  if (!r || !target || count <= 0) return false;
  // The pass clears at most three rectangles: more are joined into the last.
  SRECT joined[3];
  const int n = std::min(count, 3);
  std::copy(rects, rects + n, joined);
  for (int i = 3; i < count; i++) joined[2] = SRECT::unionWith(joined[2], rects[i]);
  inPass_ = r->beginClearedPass(target, joined, n, background);
  clips_.clear();
  return inPass_;
}

bool GPUDisplayRenderer::clearsWholeSurface(SRECT* whole) const {
  RenderTargetState* target = context_ ? renderTargetOf(context_->stageSurface()) : nullptr;
  IGPURenderInterface* ri = context_ ? context_->renderInterface() : nullptr;
  if (!target || !ri || !ri->lateFlags[0] || !target->isStageSurface()) return false;
  *whole = SRECT{0, target->targetWidth(), 0, target->targetHeight()};
  return !whole->isEmpty();
}

void GPUDisplayRenderer::endUpdate() {
  GLRenderer* r = renderer();
  if (!r || !inPass_) return;
  while (!clips_.empty()) popClip();
  r->endPass();
  inPass_ = false;
}

void GPUDisplayRenderer::strokeRect(const SRECT& rect, int32_t thickness, uint32_t argb) {
  GLRenderer* r = renderer();
  if (!r || !inPass_ || rect.isEmpty()) return;
  GPUSolidFill fill;
  fill.setColor(argb);
  DrawTransform t;
  t.matrix = MATRIX::identity();
  if (!r->setupFill(t, 0, &fill, nullptr, 0)) return;
  // The four bars inside the rectangle, as the software update pass lays them.
  const int32_t k = std::min({thickness, (rect.xmax - rect.xmin + 1) / 2, (rect.ymax - rect.ymin + 1) / 2});
  const SRECT bars[4] = {{rect.xmin, rect.xmin + k, rect.ymin, rect.ymax},
                         {rect.xmax - k, rect.xmax, rect.ymin, rect.ymax},
                         {rect.xmin + k, rect.xmax - k, rect.ymin, rect.ymin + k},
                         {rect.xmin + k, rect.xmax - k, rect.ymax - k, rect.ymax}};
  for (const SRECT& b : bars)
    if (b.xmin < b.xmax && b.ymin < b.ymax)
      r->drawQuad(float(b.xmin), float(b.ymin), float(b.xmax), float(b.ymax));
}

void GPUDisplayRenderer::beginClipMask(const SRECT& scissor) {
  GLRenderer* r = renderer();
  if (!r) return;
  r->beginMask(scissor);
  clips_.push_back(ClipKind::kMask);
}

void GPUDisplayRenderer::endClipMask() {
  if (GLRenderer* r = renderer()) r->endMaskContent();
}

void GPUDisplayRenderer::popClip() {
  if (clips_.empty()) return;
  const ClipKind kind = clips_.back();
  clips_.pop_back();
  GLRenderer* r = renderer();
  if (!r) return;
  if (kind == ClipKind::kMask)
    r->endMask();
  else
    r->popClip();
}

bool GPUDisplayRenderer::tessellate(const GpuShapeRecords& records, bool morph, GpuCachedObject** slot) {
  GLRenderer* r = renderer();
  if (!r || !slot || !records.data || records.length <= 0) return false;
  SwfBitParser p;
  p.attach(records.data, 0, records.length);
  const GPUShapeSource source{&p, shapeVersionOf(records.tagCode), records.nonZeroWinding,
                              records.forceSmoothing, records.contentVersion};
  const bool lineStyle2 = records.tagCode == 83 || records.tagCode == 84;
  reader_.setBitmapResolver(r->bitmapResolver(records.movie, movieBitmapLookup));
  std::unique_ptr<GPUCacheEntry> entry;
  if (morph)
    entry = reader_.readMorphShape(r->pathRecorder(), source, lineStyle2, records.largeCoordinates);
  else
    entry = reader_.readShape(r->shapeBuilder(), source, lineStyle2, records.largeCoordinates);
  reader_.setBitmapResolver(nullptr);
  if (!entry) return false;
  tessellations_++;
  GPUCacheEntry* raw = entry.get();
  *slot = new GPUCharacterHolder(raw, slot, morph ? GPUCachedKind::kMorph : GPUCachedKind::kShape);
  r->objectCache().insert(std::move(entry));
  return true;
}

void GPUDisplayRenderer::drawShape(GpuCachedObject* shape, const RenderState& state,
                                   const Scale9Info* scale9) {
  GLRenderer* r = renderer();
  auto* holder = static_cast<GPUCharacterHolder*>(shape);
  if (!r || !inPass_ || !holder || holder->kind() != GPUCachedKind::kShape) return;
  static_cast<GPUShapeGroup*>(holder->entry())->draw(r, drawTransformOf(state, scale9), scale9);
}

void GPUDisplayRenderer::drawMorph(GpuCachedObject* morph, const RenderState& state, float ratio,
                                   const Scale9Info* scale9) {
  GLRenderer* r = renderer();
  auto* holder = static_cast<GPUCharacterHolder*>(morph);
  if (!r || !inPass_ || !holder || holder->kind() != GPUCachedKind::kMorph) return;
  static_cast<GPUMorphShapeGroup*>(holder->entry())->draw(r, drawTransformOf(state, scale9), ratio, scale9);
}

void GPUDisplayRenderer::drawBitmap(const CharacterDef* character, const PlacedBitmapInfo& info,
                                    const RenderState& state, GpuCachedObject** slot) {
  GLRenderer* r = renderer();
  if (!r || !inPass_ || !character || !slot || character->bounds.isEmpty()) return;
  const std::shared_ptr<FillBitmap> pixels = movieBitmapLookup(character, info.source);
  if (!pixels) return;
  auto* holder = static_cast<GPUCharacterHolder*>(*slot);
  if (holder && holder->kind() != GPUCachedKind::kBitmap) return;
  auto* entry = holder ? static_cast<GPUBitmapEntry*>(holder->entry()) : nullptr;
  // Other pixels, or pixels that changed: the texture is made again.
  if (entry && (entry->pixels != pixels.get() || !info.dirtyRect.isEmpty())) {
    *slot = nullptr;
    holder->ownerGone();
    entry = nullptr;
  }
  if (!entry) {
    std::shared_ptr<GLTextureSource> texture = r->fillBitmapTexture(pixels);
    if (!texture) return;
    auto made = std::make_unique<GPUBitmapEntry>(std::move(texture), pixels.get());
    entry = made.get();
    *slot = new GPUCharacterHolder(entry, slot, GPUCachedKind::kBitmap);
    r->objectCache().insert(std::move(made));
  } else {
    r->objectCache().touch(entry);
  }
  GPUBitmapFill fill;
  fill.source = entry->texture.get();
  fill.smooth = info.smoothing;
  fill.hasTransparency = info.hasAlpha || state.colorTransform.lowersAlpha();
  fill.setMatrix(MATRIX::scale(20 << 16, 20 << 16));
  DrawTransform t = drawTransformOf(state, nullptr);
  // A bitmap shown at its own size starts on a whole pixel when it snaps, as the rasteriser places it.
  snapBitmapMatrix(&t.matrix, info.pixelSnapping, std::max(r->quality(), 1));
  if (!r->setupFill(t, 0, &fill, nullptr, 0)) return;
  const SRECT& b = character->bounds;
  r->drawQuad(float(b.xmin), float(b.ymin), float(b.xmax), float(b.ymax));
}

void GPUDisplayRenderer::drawGlyph(CharacterDef* font, int32_t index, const uint8_t* data, int32_t start,
                                   int32_t length, const MATRIX& matrix, uint32_t argb,
                                   const RenderState& state) {
  GLRenderer* r = renderer();
  if (!r || !inPass_ || !font || !data || start < 0 || start >= length) return;
  GpuCachedObject** slot = &font->gpuObjects[cacheKind()];
  auto* holder = static_cast<GPUCharacterHolder*>(*slot);
  if (holder && holder->kind() != GPUCachedKind::kGlyphs) return;
  GPUFontGlyphs* glyphs = holder ? static_cast<GPUFontGlyphs*>(holder->entry()) : nullptr;
  if (!glyphs) {
    auto made = std::make_unique<GPUFontGlyphs>();
    glyphs = made.get();
    *slot = new GPUCharacterHolder(glyphs, slot, GPUCachedKind::kGlyphs);
    r->objectCache().insert(std::move(made));
  } else {
    r->objectCache().touch(glyphs);
  }
  bool known;
  GPUShape* shape = glyphs->find(index, &known);
  if (!known) {
    SwfBitParser p;
    p.attach(data, start, length);
    shape = glyphs->add(index, reader_.readGlyph(r->shapeBuilder(), p, false));
    tessellations_++;
  }
  if (!shape) return;
  // The glyph's colour after the state's transform, as the rasteriser's colour record takes it.
  GPUSolidFill fill;
  fill.setColor(state.colorTransform.flags != 0 ? ColorTransform::apply(state.colorTransform, argb) : argb);
  DrawTransform t = drawTransformOf(state, nullptr);
  t.matrix = matrix;
  t.colorTransform = ColorTransform{};
  shape->draw(r, t, nullptr, &fill);
}

}  // namespace coreplayer
