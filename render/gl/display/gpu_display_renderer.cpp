// The display list on the GL renderer. A character's tessellated shapes live in the renderer's object
// cache; the character's slot points at a small holder that the cache's eviction callback deletes after
// clearing the slot, and that a character going first deletes together with its cache entry.
#include "render/gl/display/gpu_display_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "player/core/player/movie_images.h"
#include "player/movie/draw/draw_curves.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/geom/fixed_arith.h"
#include "player/movie/node/node_draw_paths.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/scale9.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/timeline/character_def.h"
#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gpu_render_interface.h"
#include "render/gl/programs/draw_setup.h"
#include "render/gl/programs/triangle_mesh.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/render_target.h"
#include "render/gl/vector/glyph_atlas.h"
#include "render/gl/vector/gpu_object_cache.h"
#include "render/gl/vector/gpu_path_recorder.h"
#include "render/gl/vector/gpu_shape_builder.h"
#include "render/gl/vector/text_run_textures.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/bitmap_snapping.h"
#include "render/soft/blur.h"
#include "render/soft/colour_math.h"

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

// The glyph shapes a font keeps in `*slot`, made and entered in the object cache when missing; null when
// the slot holds another kind of object.
GPUFontGlyphs* fontGlyphsIn(GLRenderer* r, GpuCachedObject** slot) {
  auto* holder = static_cast<GPUCharacterHolder*>(*slot);
  if (holder && holder->kind() != GPUCachedKind::kGlyphs) return nullptr;
  if (holder) {
    auto* glyphs = static_cast<GPUFontGlyphs*>(holder->entry());
    r->objectCache().touch(glyphs);
    return glyphs;
  }
  auto made = std::make_unique<GPUFontGlyphs>();
  GPUFontGlyphs* glyphs = made.get();
  *slot = new GPUCharacterHolder(glyphs, slot, GPUCachedKind::kGlyphs);
  r->objectCache().insert(std::move(made));
  return glyphs;
}

// The font engine's outline command words as one even-odd fill (the outline's twips, 32-bit), as the
// rasteriser's edges of the outline fill it. Null when the words draw nothing.
std::unique_ptr<GPUShape> outlineShape(GPUShapeBuilder& b, const std::vector<int32_t>& words) {
  b.setSingleFill(false);
  b.setFillRuleOverride(false, true);
  b.setWide(true);
  b.begin(1, 0);
  b.moveTo(0, 0);
  b.setFill1(1, true);
  size_t cursor = 0;
  SPOINT current{};
  ShapeEdgeRecord e;
  for (int k;
       (k = EngineFont::readOutlineWords(words, &cursor, &current, nullptr, &e)) != EngineFont::kEnd;) {
    if (k == EngineFont::kMoved)
      b.moveTo(current.x, current.y);
    else if (e.straight)
      b.lineTo(e.end.x, e.end.y);
    else
      b.curveTo(e.control.x, e.control.y, e.end.x, e.end.y);
  }
  std::unique_ptr<GPUShape> shape = b.end();
  b.setWide(false);
  return shape && shape->isValid() && !shape->isEmpty() ? std::move(shape) : nullptr;
}

}  // namespace

// A drawing list's export as an entry of the object cache: its paths' shapes and its textured triangle
// meshes, drawn in the order the list made them, each mesh with the texture its fill samples.
class GPUDrawingGroup final : public GPUCacheEntry {
 public:
  void addShape(std::unique_ptr<GPUShape> shape) {
    addCost(shape->memorySize());
    parts_.push_back({std::move(shape), nullptr, nullptr});
  }
  void addMesh(std::unique_ptr<GPUTriangleMesh> mesh, std::shared_ptr<GLTextureSource> texture) {
    addCost(uint32_t(std::min<int64_t>(mesh->memorySize(), INT32_MAX)));
    parts_.push_back({nullptr, std::move(mesh), std::move(texture)});
  }
  void draw(GLRenderer* renderer, const DrawTransform& t, const Scale9Info* scale9) {
    for (const Part& part : parts_) {
      if (part.shape)
        part.shape->draw(renderer, t, scale9, nullptr);
      else
        part.mesh->draw(renderer, t, scale9);
    }
    if (cache()) cache()->touch(this);
  }

 private:
  struct Part {
    std::unique_ptr<GPUShape> shape;
    std::unique_ptr<GPUTriangleMesh> mesh;
    std::shared_ptr<GLTextureSource> texture;  // what the mesh's fill samples
  };
  std::vector<Part> parts_;
};

namespace {

// A drawing list's export (an entry of the object cache) as the resource the list keeps in its slot:
// releasing it deletes the entry; an eviction tells the list and deletes the link.
class GPUDrawingHolder final : public NodeResource {
 public:
  GPUDrawingHolder(GPUDrawingGroup* entry, DrawingList* list) : entry_(entry), list_(list) {
    entry_->setEvictionCallback(&GPUDrawingHolder::evicted, this);
  }
  void release() override {
    entry_->setEvictionCallback(nullptr, nullptr);
    delete entry_;
    delete this;
  }
  GPUDrawingGroup* entry() const { return entry_; }

 private:
  ~GPUDrawingHolder() override = default;
  static void evicted(void* self, GPUCacheEntry*) {
    auto* holder = static_cast<GPUDrawingHolder*>(self);
    if (holder->list_) holder->list_->cacheReleased(holder);
    delete holder;
  }

  GPUDrawingGroup* entry_;
  DrawingList* list_;
};

}  // namespace

// The drawing list's path builder over the renderer's shape builder: each path a shape of the group, its
// style tables filled as the list attaches styles; textured triangles a mesh of the group.
class GPUDrawingPathBuilder final : public GpuPathBuilder {
 public:
  void start(GLRenderer* renderer) {
    renderer_ = renderer;
    group_ = std::make_unique<GPUDrawingGroup>();
    open_ = false;
  }
  // The group; one without parts (nothing to draw, or paths past the vertex limits) is kept all the
  // same, so that the list is not exported again every frame.
  std::unique_ptr<GPUDrawingGroup> take() {
    if (open_) finishPath();
    renderer_ = nullptr;
    return std::move(group_);
  }

  void beginPath() override {
    if (!renderer_) return;
    if (open_) finishPath();
    GPUShapeBuilder& b = renderer_->shapeBuilder();
    b.setSingleFill(false);
    b.setFillRuleOverride(false, true);
    // Scripts draw anywhere in 32-bit twips.
    b.setWide(true);
    b.begin(0, 0);
    open_ = true;
    fill_ = line_ = 0;
    fillOn_ = lineOn_ = true;
    evenOdd_ = true;
    current_ = {0, 0};
  }
  int32_t addFill(const GpuFillDescription& style) override {
    GPUShape* shape = open_ ? renderer_->shapeBuilder().shape() : nullptr;
    if (!shape) return 0;
    const int32_t index = shape->fillStyleCount();
    shape->setFillStyle(index, fillStyle(style));
    return index;
  }
  int32_t addStroke(const GpuStrokeDescription& style) override {
    GPUShape* shape = open_ ? renderer_->shapeBuilder().shape() : nullptr;
    if (!shape) return 0;
    auto line = std::make_unique<GPULineStyle>();
    line->setWidth(uint16_t(std::clamp(style.width, 0, 0xFFFF)));
    line->startCap = style.flags >> 6 & 3;
    line->endCap = style.flags >> 8 & 3;
    line->join = style.flags >> 4 & 3;
    line->scaleMode =
        (style.flags & 0x04 ? kGPUNoHorizontalScale : 0) | (style.flags & 0x02 ? kGPUNoVerticalScale : 0);
    line->setMiterLimit(style.miterLimit);
    line->setFill(fillStyle(style.fill));
    // The line table starts empty (a path is begun without styles): entry 0 stays unused.
    if (shape->lineStyleCount() == 0) shape->setLineStyle(0, nullptr);
    const int32_t index = shape->lineStyleCount();
    shape->setLineStyle(index, std::move(line));
    return index;
  }
  void selectFill(int32_t index, bool evenOdd) override {
    fill_ = index;
    evenOdd_ = evenOdd;
    fillOn_ = true;
    if (open_) renderer_->shapeBuilder().setFill1(fill_, evenOdd_);
  }
  void selectStroke(int32_t index) override {
    line_ = index;
    lineOn_ = true;
    if (open_) renderer_->shapeBuilder().setLine(line_);
  }
  void finishPath() override {
    if (!open_) return;
    open_ = false;
    std::unique_ptr<GPUShape> shape = renderer_->shapeBuilder().end();
    if (shape && shape->isValid() && !shape->isEmpty()) group_->addShape(std::move(shape));
  }
  void addTriangles(const TriangleBatchData& batch, const GpuFillDescription& bitmap) override {
    if (!renderer_ || batch.vertices.size() < 6 || bitmap.kind != GpuFillDescription::kBitmap) return;
    if (open_) finishPath();
    std::shared_ptr<GLTextureSource> texture = textureOf(bitmap);
    // A bitmap without pixels draws nothing, as in software.
    if (!texture) return;
    GPUBitmapFill fill;
    sampleWith(&fill, bitmap, texture.get());
    const int32_t vertexCount = int32_t(std::min<size_t>(batch.vertices.size() / 2, INT32_MAX));
    TriangleRequest request;
    request.vertices = batch.vertices.data();
    request.vertexCount = vertexCount;
    if (!batch.indices.empty()) {
      request.indices = batch.indices.data();
      request.indexCount = int32_t(std::min<size_t>(batch.indices.size(), INT32_MAX));
    }
    request.uvt = batch.uvt.empty() ? nullptr : batch.uvt.data();
    request.uvtKind = batch.uvtDimension;
    request.culling = batch.culling;
    request.fill = &fill;
    if (std::unique_ptr<GPUTriangleMesh> mesh = GPUTriangleMesh::create(&request))
      group_->addMesh(std::move(mesh), std::move(texture));
  }

  // GpuPathSink
  void moveTo(int32_t x, int32_t y) override {
    if (open_) renderer_->shapeBuilder().moveTo(x, y);
    current_ = {x, y};
  }
  void lineTo(int32_t x, int32_t y) override {
    if (open_) renderer_->shapeBuilder().lineTo(x, y);
    current_ = {x, y};
  }
  void curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay) override {
    if (open_) renderer_->shapeBuilder().curveTo(cx, cy, ax, ay);
    current_ = {ax, ay};
  }
  // Quadratic pieces whose points are rounded to twips (the error measured at a fifth of the list's scale).
  void cubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax, int32_t ay) override {
    const float points[8] = {float(current_.x), float(current_.y), float(c1x), float(c1y),
                             float(c2x),        float(c2y),        float(ax),  float(ay)};
    CubicFlattenBuffer buffer;
    buffer.measure = {0.2f, 0, 0, 0.2f, 0, 0};
    flattenCubic(points, 0, 4.0f, &buffer);
    for (int i = 0; i + 4 <= buffer.count; i += 4) {
      const float* q = buffer.values + i;
      curveTo(rintToInt32(q[0]), rintToInt32(q[1]), rintToInt32(q[2]), rintToInt32(q[3]));
    }
  }
  void setFill(bool on) override {
    fillOn_ = on;
    if (open_) renderer_->shapeBuilder().setFill1(on ? fill_ : 0, evenOdd_);
  }
  void setLineStyle(bool on) override {
    lineOn_ = on;
    if (open_) renderer_->shapeBuilder().setLine(on ? line_ : 0);
  }

 private:
  // The texture of a bitmap fill's pixels; none when the bitmap has none.
  std::shared_ptr<GLTextureSource> textureOf(const GpuFillDescription& style) const {
    const std::shared_ptr<FillBitmap> pixels =
        style.bitmap ? movieBitmapLookup(nullptr, style.bitmap) : nullptr;
    return pixels ? renderer_->fillBitmapTexture(pixels) : nullptr;
  }
  // A bitmap fill sampling `texture` as the list's fill says: clipped or repeated, smoothed or not.
  static void sampleWith(GPUBitmapFill* fill, const GpuFillDescription& style, GLTextureSource* texture) {
    fill->source = texture;
    fill->repeat = style.clipped ? 0 : 1;
    fill->smooth = style.smooth;
    fill->hasTransparency = true;
  }
  // The GPU style of a list's fill: a bitmap without pixels draws nothing, as in software.
  std::unique_ptr<GPUFillStyle> fillStyle(const GpuFillDescription& style) const {
    if (style.kind == GpuFillDescription::kLinearGradient ||
        style.kind == GpuFillDescription::kRadialGradient) {
      auto g = std::make_unique<GPUGradientFill>();
      const bool linear = style.kind == GpuFillDescription::kLinearGradient;
      g->setType(linear ? 0 : style.focalRatio != 0 ? 2 : 1);
      g->setSpread(style.spread);
      g->setInterpolation(style.linearRgb ? 1 : 0);
      if (style.colors && style.ratios) g->setStops(style.stopCount, style.colors, style.ratios);
      if (!linear) g->setFocalRatio(style.focalRatio);
      g->setMatrix(style.matrix);
      return g;
    }
    if (style.kind == GpuFillDescription::kBitmap) {
      if (std::shared_ptr<GLTextureSource> texture = textureOf(style)) {
        auto b = std::make_unique<GPUBitmapFill>();
        sampleWith(b.get(), style, texture.get());
        b->heldSource = std::move(texture);
        b->setMatrix(style.matrix);
        return b;
      }
      auto none = std::make_unique<GPUSolidFill>();
      none->setColor(0);
      return none;
    }
    auto solid = std::make_unique<GPUSolidFill>();
    solid->setColor(style.argb);
    return solid;
  }

  GLRenderer* renderer_ = nullptr;
  std::unique_ptr<GPUDrawingGroup> group_;
  bool open_ = false;
  int32_t fill_ = 0, line_ = 0;
  bool fillOn_ = true, lineOn_ = true;
  bool evenOdd_ = true;
  SPOINT current_{0, 0};
};

namespace {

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
  // Inside a blend layer (the levels from the first that carries the top level's id, which only layers
  // give) only the levels above it count: the layer is composited in its own mode.
  const int count = state.blend.count();
  int first = 0;
  if (const int16_t top = count > 0 ? state.blend.layerId(count) : 0; top != 0) {
    while (first < count && state.blend.layerId(first + 1) != top) first++;
    first++;
  }
  const int levels = std::min(count - first, kMaxBlendNesting);
  t.nesting.count = uint8_t(std::max(levels, 0));
  for (int level = 0; level < levels; level++) {
    t.nesting.ids[level + 1] = 0;
    t.nesting.modes[level + 1] = state.blend.mode(first + level);
  }
  return t;
}

bool sameNesting(const BlendNesting& a, const BlendNesting& b) {
  if (a.count != b.count) return false;
  for (int32_t level = 1; level <= a.count; level++)
    if (a.ids[level] != b.ids[level] || a.modes[level] != b.modes[level]) return false;
  return true;
}

}  // namespace

// The run textures of one text device, kept in the device's slot: the cache and the source of the current
// draw (counted). Going first, it clears the slot; the device going first says so through ownerGone.
struct GPUDisplayRenderer::TextRuns final : public TextRunFontSource,
                                            public TextRunOwner,
                                            public GpuCachedObject {
  TextRuns(GPUDisplayRenderer* display, GLRenderer* renderer, GpuCachedObject** slot)
      : display(display), slot(slot), cache(this, this, renderer) {
    *slot = this;
  }
  ~TextRuns() {
    if (slot) *slot = nullptr;
  }
  void ownerGone() override {
    slot = nullptr;
    display->textRuns_.erase(this);
  }
  void fontMetrics(const TextRunFont& font, int32_t* first, int32_t* second) override {
    source->fontMetrics(font, first, second);
  }
  void measureRun(const TextRunFont& font, const uint16_t* chars, int32_t count, int32_t* advance,
                  int32_t* ascent, int32_t* descent) override {
    source->measureRun(font, chars, count, advance, ascent, descent);
  }
  void renderRun(const TextRunFont& font, const uint16_t* chars, int32_t count, Canvas* canvas, int32_t x,
                 int32_t y) override {
    display->textRunRasterisations_++;
    source->renderRun(font, chars, count, canvas, x, y);
  }
  int32_t contentScale() const override { return scale; }
  void contentOrigin(int32_t* x, int32_t* y) const override {
    *x = origin.x;
    *y = origin.y;
  }
  int32_t contentVersion() const override { return version; }

  GPUDisplayRenderer* display;
  GpuCachedObject** slot;
  TextRunFontSource* source = nullptr;
  int32_t scale = 0x10000;
  SPOINT origin{0, 0};
  int32_t version = 0;
  TextRunTextureCache cache;
};

GPUDisplayRenderer::GPUDisplayRenderer(GPUDisplayContext* context)
    : context_(context), paths_(std::make_unique<GPUDrawingPathBuilder>()) {}

GPUDisplayRenderer::~GPUDisplayRenderer() = default;

GLRenderer* GPUDisplayRenderer::renderer() const {
  return context_ ? context_->renderer() : nullptr;
}

void GPUDisplayRenderer::activate() {
  closeSmoothingLayer();
  if (GLRenderer* r = renderer()) r->makeCurrent();
}

void GPUDisplayRenderer::setPixelScale(int32_t scale) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (r && scale > 0 && r->quality() != scale) r->setQuality(scale);
}

void GPUDisplayRenderer::dropCaches() {
  closeSmoothingLayer();
  if (GLRenderer* r = renderer()) r->objectCache().clear();
  textRuns_.clear();
}

bool GPUDisplayRenderer::beginUpdate(const SRECT* rects, int count, uint32_t background) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  RenderTargetState* target = context_ ? renderTargetOf(context_->stageSurface()) : nullptr;
  if (!r || !target || count <= 0) return false;
  // The pass clears at most three rectangles: more are joined into the last.
  SRECT joined[3];
  const int n = std::min(count, 3);
  std::copy(rects, rects + n, joined);
  for (int i = 3; i < count; i++) joined[2] = SRECT::unionWith(joined[2], rects[i]);
  inPass_ = r->beginClearedPass(target, joined, n, background);
  if (inPass_) updatePasses_++;
  clips_.clear();
  openLayers_ = 0;
  layersOpened_ = 0;
  return inPass_;
}

bool GPUDisplayRenderer::clearsWholeSurface(SRECT* whole) const {
  RenderTargetState* target = context_ ? renderTargetOf(context_->stageSurface()) : nullptr;
  IGPURenderInterface* ri = context_ ? context_->renderInterface() : nullptr;
  if (!target || !ri || !ri->lateFlags[0] || !target->isStageSurface()) return false;
  *whole = SRECT{0, target->targetWidth(), 0, target->targetHeight()};
  return !whole->isEmpty();
}

bool GPUDisplayRenderer::surfaceSize(int32_t* width, int32_t* height) const {
  RenderTargetState* target = context_ ? renderTargetOf(context_->stageSurface()) : nullptr;
  if (!target || target->targetWidth() <= 0 || target->targetHeight() <= 0) return false;
  *width = target->targetWidth();
  *height = target->targetHeight();
  return true;
}

void GPUDisplayRenderer::endUpdate() {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || !inPass_) return;
  while (!clips_.empty()) popClip();
  // A walk cut short (a quit request) may leave layers open: they are composited before the pass ends.
  while (!surfaceRenders_.empty()) endSurfaceRender();
  while (openLayers_ > 0) endBlendLayer(2, ColorTransform::identity());
  r->endPass();
  inPass_ = false;
}

void GPUDisplayRenderer::strokeRect(const SRECT& rect, int32_t thickness, uint32_t argb) {
  closeSmoothingLayer();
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

bool GPUDisplayRenderer::beginSurfaceRender(Canvas* surface, const SRECT& rect, uint32_t argb) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  RenderTargetState* target = renderTargetOf(surface);
  if (!r || !inPass_ || !target || target->isStageSurface() || rect.isEmpty()) return false;
  const SRECT area = SRECT::intersect(rect, {0, target->targetWidth(), 0, target->targetHeight()});
  if (area.isEmpty() || !target->begin(r, false) || !r->pushTarget(target)) return false;
  // The clip stays until the target is resolved: only the rectangle is written back into the surface.
  if (!(area == target->full)) r->pushClip(area, true);
  r->requestDepthClear(nullptr, true);
  r->clearToColor(nullptr, argb);
  surfaceRenders_.push_back({target, clips_.size(), openLayers_});
  surfaceRendersTotal_++;
  return true;
}

void GPUDisplayRenderer::endSurfaceRender() {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || surfaceRenders_.empty()) return;
  const SurfaceRender open = surfaceRenders_.back();
  surfaceRenders_.pop_back();
  // What the content left open is closed inside the surface.
  while (clips_.size() > open.clips) popClip();
  while (openLayers_ > open.layers) endBlendLayer(2, ColorTransform::identity());
  if (r->currentTarget() != open.target) return;
  // The surface is resolved while it is still bound; popping the target then binds the one below again.
  r->applyPendingClears();
  open.target->end(r);
  r->popTarget();
}

bool GPUDisplayRenderer::compositeSurface(Canvas* surface, const SRECT& source, const SRECT& target,
                                          const ColorTransform& colorTransform, const BlendStack* blend) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  auto* texture = dynamic_cast<GLCanvasTexture*>(surface);
  if (!r || !inPass_ || !surface) return false;
  if (!texture && !surface->getGPURenderTarget()) {
    // A surface in memory: the part shown is uploaded for this draw.
    if (source.isEmpty() || target.isEmpty()) return true;
    RenderState state;
    state.colorTransform = colorTransform;
    if (blend) state.blend = *blend;
    std::shared_ptr<GLTextureSource> pixels = uploadPixels(surface, source);
    if (!pixels || !drawUploaded(pixels.get(), source.width(), source.height(), target.xmin, target.ymin,
                                 std::max(r->quality(), 1), drawTransformOf(state, nullptr)))
      return false;
    surfaceComposites_++;
    return true;
  }
  if (!texture || texture->sampledTexture() == 0) return false;
  if (source.isEmpty() || target.isEmpty()) return true;
  RenderState state;
  state.colorTransform = colorTransform;
  if (blend) state.blend = *blend;
  const DrawTransform t = drawTransformOf(state, nullptr);
  r->drawSurface(texture, {float(source.xmin), float(source.xmax), float(source.ymin), float(source.ymax)},
                 {float(target.xmin), float(target.xmax), float(target.ymin), float(target.ymax)}, &t);
  surfaceComposites_++;
  return true;
}

bool GPUDisplayRenderer::compositeProjected(Canvas* surface, int32_t width, int32_t height, int32_t count,
                                            const float* points, const float projective[16],
                                            const ColorTransform& colorTransform, const BlendStack* blend) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  auto* texture = dynamic_cast<GLCanvasTexture*>(surface);
  if (!r || !inPass_ || !texture || texture->sampledTexture() == 0 || !points || !projective) return false;
  const int32_t w = std::min(width, texture->width()), h = std::min(height, texture->height());
  if (w <= 0 || h <= 0 || count < 3) return true;
  GLTextureRef source(texture->sampledTexture(), texture->allocatedWidth(), texture->allocatedHeight(),
                      texture->width(), texture->height());
  // The picture fills the texture's first w columns and h rows (from the bottom): s and t, fractions of the
  // picture, become fractions of the allocation (the x and y output rows of the column-major matrix).
  float m[16];
  std::copy(projective, projective + 16, m);
  const float sx = float(w) / float(std::max(texture->allocatedWidth(), 1));
  const float sy = float(h) / float(std::max(texture->allocatedHeight(), 1));
  for (int col = 0; col < 4; col++) {
    m[4 * col] *= sx;
    m[4 * col + 1] *= sy;
  }
  RenderState state;
  state.colorTransform = colorTransform;
  if (blend) state.blend = *blend;
  const DrawTransform t = drawTransformOf(state, nullptr);
  // Sampled linearly, as the rasteriser's perspective fill samples the surface.
  if (!r->drawTexturedPolygon(&source, t, std::min(count, 16), points, m, true)) return false;
  surfaceComposites_++;
  return true;
}

bool GPUDisplayRenderer::compositeSurfaceThrough(Canvas* surface, int32_t width, int32_t height,
                                                 const MATRIX& surfaceToDevice, int32_t pixelScale,
                                                 const ColorTransform& colorTransform,
                                                 const BlendStack* blend) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  auto* texture = dynamic_cast<GLCanvasTexture*>(surface);
  if (!r || !inPass_ || !texture || texture->sampledTexture() == 0) return false;
  const int32_t w = std::min(width, texture->width()), h = std::min(height, texture->height());
  if (w <= 0 || h <= 0) return true;
  GLTextureRef source(texture->sampledTexture(), texture->allocatedWidth(), texture->allocatedHeight(),
                      texture->width(), texture->height());
  GPUBitmapFill fill;
  fill.source = &source;
  fill.smooth = true;
  fill.hasTransparency = true;
  // Texels onto the surface's pixels at 20 units each, the texture's rows bottom-up: its row h - 1 is the
  // picture's first.
  MATRIX texels = MATRIX::scale(20 << 16, -(20 << 16));
  texels.ty = 20 * h;
  fill.setMatrix(texels);
  RenderState state;
  state.colorTransform = colorTransform;
  if (blend) state.blend = *blend;
  DrawTransform t = drawTransformOf(state, nullptr);
  // Those units through the surface's render units onto the target's.
  const double k = double(std::max(pixelScale, 1)) / 20;
  t.matrix = MATRIX::identity(true);
  t.matrix.setComponents(surfaceToDevice.tx, surfaceToDevice.ty, surfaceToDevice.getA() * k,
                         surfaceToDevice.getB() * k, surfaceToDevice.getC() * k, surfaceToDevice.getD() * k);
  if (r->setupFill(t, 0, &fill, nullptr, 0)) r->drawQuad(0, 0, float(w * 20), float(h * 20));
  source.unbindSource(r, 0);
  surfaceComposites_++;
  return true;
}

bool GPUDisplayRenderer::filterSurface(Canvas* surface, const SRECT& source, Canvas* filtered,
                                       const SRECT& placed, BitmapFilterCore* first,
                                       const FilterScale& scale) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  auto* texture = dynamic_cast<GLCanvasTexture*>(surface);
  RenderTargetState* target = renderTargetOf(filtered);
  if (!r || !inPass_ || !texture || texture->sampledTexture() == 0 || !target || !first) return false;
  // A chain without a GPU form answers false having drawn nothing: the caller draws the software result.
  if (!beginSurfaceRender(filtered, {0, target->targetWidth(), 0, target->targetHeight()}, 0)) return false;
  GLTextureRef input(texture->sampledTexture(), texture->allocatedWidth(), texture->allocatedHeight(),
                     texture->width(), texture->height());
  // The surface's picture lies in its texture's first rows, bottom row first; the source rectangle is read
  // top down over the whole texture.
  const float rows = float(texture->allocatedHeight() - texture->height());
  const GLRectF from{float(source.xmin), float(source.xmax), float(source.ymin) + rows,
                     float(source.ymax) + rows};
  const GLRectF to{float(placed.xmin), float(placed.xmax), float(placed.ymin), float(placed.ymax)};
  const bool done = r->applyFilters(&input, from, to, first, nullptr, float(scale.x), float(scale.y));
  input.unbindSource(r, 0);
  endSurfaceRender();
  if (done) gpuFilterRuns_++;
  return done;
}

bool GPUDisplayRenderer::readSurface(Canvas* surface, Canvas* into) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  auto* texture = dynamic_cast<GLCanvasTexture*>(surface);
  if (!r || !inPass_ || !texture || texture->sampledTexture() == 0 || !into || !into->is32Bit()) return false;
  const int32_t w = std::min(texture->width(), into->width()),
                h = std::min(texture->height(), into->height());
  if (w <= 0 || h <= 0) return false;
  // The texture as the colour buffer of a single-sampled target: the surface's own may be multisampled.
  GLRenderTarget* reader = r->acquireTarget(true, texture->allocatedWidth(), texture->allocatedHeight());
  if (!reader) return false;
  reader->attach(texture->sampledTexture(), texture->allocatedWidth(), texture->allocatedHeight());
  std::vector<uint8_t> rgba;
  if (reader->begin(r, true) && r->pushTarget(reader)) {
    rgba.resize(size_t(w) * size_t(h) * 4);
    gl().glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl().glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    r->popTarget();
    reader->end(r);
  }
  r->returnTarget(reader);
  if (rgba.empty() || !into->lock()) return false;
  // GL's rows run bottom-up; the canvas keeps its pixels as B, G, R, A bytes.
  for (int32_t y = 0; y < h; y++) {
    const uint8_t* from = rgba.data() + size_t(h - 1 - y) * size_t(w) * 4;
    uint8_t* to = into->row(y);
    for (int32_t x = 0; x < w; x++) {
      to[x * 4 + 0] = from[x * 4 + 2];
      to[x * 4 + 1] = from[x * 4 + 1];
      to[x * 4 + 2] = from[x * 4 + 0];
      to[x * 4 + 3] = from[x * 4 + 3];
    }
  }
  into->unlock(false);
  softwareFilterRuns_++;
  return true;
}

bool GPUDisplayRenderer::uploadSurface(Canvas* pixels, Canvas* surface) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  RenderTargetState* target = renderTargetOf(surface);
  if (!r || !inPass_ || !pixels || !target) return false;
  const int32_t w = std::min(pixels->width(), target->targetWidth());
  const int32_t h = std::min(pixels->height(), target->targetHeight());
  if (w <= 0 || h <= 0) return false;
  std::shared_ptr<GLTextureSource> texture = uploadPixels(pixels, {0, w, 0, h});
  if (!texture) return false;
  if (!beginSurfaceRender(surface, {0, target->targetWidth(), 0, target->targetHeight()}, 0)) return false;
  DrawTransform t;
  t.matrix = MATRIX::identity();
  drawUploaded(texture.get(), w, h, 0, 0, std::max(r->quality(), 1), t);
  endSurfaceRender();
  return true;
}

std::shared_ptr<GLTextureSource> GPUDisplayRenderer::uploadPixels(Canvas* pixels, const SRECT& from) {
  GLRenderer* r = renderer();
  if (!r || !pixels || pixels->format() != kPixelArgb32 || !pixels->hasStorage() || from.isEmpty() ||
      from.xmin < 0 || from.ymin < 0 || from.xmax > pixels->width() || from.ymax > pixels->height() ||
      from.width() > FillBitmap::kMaxWrap || from.height() > FillBitmap::kMaxWrap || !pixels->lock())
    return nullptr;
  auto bitmap = std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, from.width(), from.height(),
                                             int32_t(pixels->rowStep()),
                                             pixels->row(from.ymin) + size_t(from.xmin) * 4, true);
  // Uploaded as it is made: the pixels are not read again.
  std::shared_ptr<GLTextureSource> texture = r->fillBitmapTexture(bitmap);
  pixels->unlock(false);
  return texture;
}

bool GPUDisplayRenderer::drawUploaded(GLTextureSource* texture, int32_t width, int32_t height, int32_t x,
                                      int32_t y, int32_t pixelScale, DrawTransform t) {
  GLRenderer* r = renderer();
  GPUBitmapFill fill;
  fill.source = texture;
  fill.smooth = false;
  fill.hasTransparency = true;
  // Texels onto the target's pixels, one each, in render units.
  const int32_t q = pixelScale;
  MATRIX placement = MATRIX::scale(q << 16, q << 16);
  placement.tx = x * q;
  placement.ty = y * q;
  fill.setMatrix(placement);
  t.matrix = MATRIX::identity();
  if (!r || !r->setupFill(t, 0, &fill, nullptr, 0)) return false;
  r->drawQuad(float(x * q), float(y * q), float((x + width) * q), float((y + height) * q));
  return true;
}

void GPUDisplayRenderer::multiplyByMaskAlpha(Canvas* mask, const SRECT& placed, const SRECT& area) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || surfaceRenders_.empty() || area.isEmpty()) return;
  auto* texture = dynamic_cast<GLCanvasTexture*>(mask);
  const SRECT overlap =
      texture && texture->sampledTexture() != 0 ? SRECT::intersect(area, placed) : SRECT::empty();
  // Blended straight into the surface: "alpha" keeps the surface times the mask's alpha, "erase" with an
  // opaque fill clears.
  DrawTransform t;
  t.matrix = MATRIX::identity();
  t.nesting.count = 1;
  t.nesting.modes[1] = BlendStack::kAlpha;
  if (!overlap.isEmpty()) {
    const SRECT from{overlap.xmin - placed.xmin, overlap.xmax - placed.xmin, overlap.ymin - placed.ymin,
                     overlap.ymax - placed.ymin};
    r->drawSurface(texture, {float(from.xmin), float(from.xmax), float(from.ymin), float(from.ymax)},
                   {float(overlap.xmin), float(overlap.xmax), float(overlap.ymin), float(overlap.ymax)}, &t);
  }
  t.nesting.modes[1] = BlendStack::kErase;
  GPUSolidFill fill;
  fill.setColor(0xFF000000);
  if (!r->setupFill(t, 0, &fill, nullptr, 0)) return;
  const int32_t q = std::max(r->quality(), 1);
  const auto erase = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (x0 < x1 && y0 < y1) r->drawQuad(float(x0 * q), float(y0 * q), float(x1 * q), float(y1 * q));
  };
  if (overlap.isEmpty()) {
    erase(area.xmin, area.xmax, area.ymin, area.ymax);
    return;
  }
  erase(area.xmin, area.xmax, area.ymin, overlap.ymin);
  erase(area.xmin, area.xmax, overlap.ymax, area.ymax);
  erase(area.xmin, overlap.xmin, overlap.ymin, overlap.ymax);
  erase(overlap.xmax, area.xmax, overlap.ymin, overlap.ymax);
}

void GPUDisplayRenderer::beginClipMask(const SRECT& scissor) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r) return;
  r->beginMask(scissor);
  clips_.push_back(ClipKind::kMask);
}

void GPUDisplayRenderer::endClipMask() {
  closeSmoothingLayer();
  if (GLRenderer* r = renderer()) r->endMaskContent();
}

void GPUDisplayRenderer::popClip() {
  closeSmoothingLayer();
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

int16_t GPUDisplayRenderer::beginBlendLayer(const SRECT* scissor) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || !inPass_ || (scissor && scissor->isEmpty()) || !r->beginLayer(scissor)) return 0;
  openLayers_++;
  blendLayersTotal_++;
  // Ids of their own, never 0 (the stage's): 1 to 0x7fff.
  return int16_t(layersOpened_++ % 0x7fff + 1);
}

void GPUDisplayRenderer::endBlendLayer(int32_t mode, const ColorTransform& transform) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || openLayers_ == 0) return;
  openLayers_--;
  DrawTransform t;
  t.colorTransform = transform;
  r->endLayer(mode, &t);
}

void GPUDisplayRenderer::drawVideoPicture(const NodeVideoPicture& picture, const SRECT& bounds,
                                          const MATRIX& matrix, bool smooth) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || !inPass_ || !picture.pixels || picture.width <= 0 || picture.height <= 0 || bounds.isEmpty() ||
      picture.width > FillBitmap::kMaxWrap || picture.height > FillBitmap::kMaxWrap)
    return;
  // The picture's 32-bit rows, uploaded for this draw (each shown frame is another picture).
  auto pixels =
      std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, picture.width, picture.height,
                                   picture.width * 4, static_cast<const uint8_t*>(picture.pixels), true);
  std::shared_ptr<GLTextureSource> texture = r->fillBitmapTexture(pixels);
  if (!texture) return;
  GPUBitmapFill fill;
  fill.source = texture.get();
  fill.smooth = smooth;
  fill.hasTransparency = true;
  // Picture pixels onto the node's bounds.
  MATRIX m = MATRIX::identity();
  m.a =
      int32_t(std::clamp<int64_t>(int64_t(bounds.xmax - bounds.xmin) * 65536 / picture.width, 1, INT32_MAX));
  m.d =
      int32_t(std::clamp<int64_t>(int64_t(bounds.ymax - bounds.ymin) * 65536 / picture.height, 1, INT32_MAX));
  m.tx = bounds.xmin;
  m.ty = bounds.ymin;
  fill.setMatrix(m);
  DrawTransform t;
  t.matrix = matrix;
  if (!r->setupFill(t, 0, &fill, nullptr, 0)) return;
  r->drawQuad(float(bounds.xmin), float(bounds.ymin), float(bounds.xmax), float(bounds.ymax));
}

bool GPUDisplayRenderer::tessellate(const GpuShapeRecords& records, bool morph, GpuCachedObject** slot) {
  closeSmoothingLayer();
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
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  auto* holder = static_cast<GPUCharacterHolder*>(shape);
  if (!r || !inPass_ || !holder || holder->kind() != GPUCachedKind::kShape) return;
  static_cast<GPUShapeGroup*>(holder->entry())->draw(r, drawTransformOf(state, scale9), scale9);
}

int32_t GPUDisplayRenderer::flattenings(const CharacterDef* character) const {
  auto* holder = character ? static_cast<GPUCharacterHolder*>(character->gpuObjects[cacheKind()]) : nullptr;
  if (!holder || holder->kind() != GPUCachedKind::kShape) return 0;
  int32_t n = 0;
  for (const auto& part : static_cast<GPUShapeGroup*>(holder->entry())->parts()) n += part->flattenCount();
  return n;
}

void GPUDisplayRenderer::drawMorph(GpuCachedObject* morph, const RenderState& state, float ratio,
                                   const Scale9Info* scale9) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  auto* holder = static_cast<GPUCharacterHolder*>(morph);
  if (!r || !inPass_ || !holder || holder->kind() != GPUCachedKind::kMorph) return;
  static_cast<GPUMorphShapeGroup*>(holder->entry())->draw(r, drawTransformOf(state, scale9), ratio, scale9);
}

void GPUDisplayRenderer::drawBitmap(const CharacterDef* character, const PlacedBitmapInfo& info,
                                    const RenderState& state, GpuCachedObject** slot) {
  closeSmoothingLayer();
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

void GPUDisplayRenderer::drawGlyphShape(GLRenderer* r, GPUShape* shape, const MATRIX& matrix, uint32_t argb,
                                        const RenderState& state) {
  GPUSolidFill fill;
  fill.setColor(state.colorTransform.flags != 0 ? ColorTransform::apply(state.colorTransform, argb) : argb);
  DrawTransform t = drawTransformOf(state, nullptr);
  t.matrix = matrix;
  t.colorTransform = ColorTransform{};
  enterSmoothingLayer(r, &t);
  shape->draw(r, t, nullptr, &fill);
}

void GPUDisplayRenderer::enterSmoothingLayer(GLRenderer* r, DrawTransform* t) {
  if (smoothingLayerOpen_ && !sameNesting(smoothingLayerNesting_, t->nesting)) closeSmoothingLayer();
  // A mask's draws go into the target's mask.
  if (r->isDrawingMask()) {
    closeSmoothingLayer();
    return;
  }
  // Only draws that blend over what is below ("normal" and "layer") go through a layer: in another mode
  // (alpha, or none, which replaces) the layer's empty pixels would change the target where the draws leave
  // it alone.
  if (const int32_t mode = effectiveBlendMode(&t->nesting, 1); mode != 1 && mode != 2) return;
  if (!smoothingLayerOpen_ && r->beginSmoothingLayer()) {
    smoothingLayerOpen_ = true;
    smoothingLayerNesting_ = t->nesting;
    smoothingLayers_++;
  }
  // Inside the layer the draws blend normally; the layer takes their levels.
  if (smoothingLayerOpen_) t->nesting = BlendNesting{};
}

void GPUDisplayRenderer::closeSmoothingLayer() {
  if (!smoothingLayerOpen_) return;
  smoothingLayerOpen_ = false;
  GLRenderer* r = renderer();
  if (!r) return;
  DrawTransform t;
  t.nesting = smoothingLayerNesting_;
  r->endLayer(1, &t);
}

void GPUDisplayRenderer::drawGlyph(const CharacterDef* font, int32_t index, const uint8_t* data,
                                   int32_t start, int32_t length, const MATRIX& matrix, uint32_t argb,
                                   const RenderState& state) {
  GLRenderer* r = renderer();
  if (!r || !inPass_ || !font || !data || start < 0 || start >= length) return;
  GPUFontGlyphs* glyphs = fontGlyphsIn(r, &font->gpuObjects[cacheKind()]);
  if (!glyphs) return;
  bool known;
  GPUShape* shape = glyphs->find(index, &known);
  if (!known) {
    SwfBitParser p;
    p.attach(data, start, length);
    shape = glyphs->add(index, reader_.readGlyph(r->shapeBuilder(), p, false));
    tessellations_++;
  }
  if (shape) drawGlyphShape(r, shape, matrix, argb, state);
}

void GPUDisplayRenderer::drawOutlineGlyph(GpuCachedObject** slot, int32_t glyph,
                                          const std::function<const std::vector<int32_t>*()>& outline,
                                          const MATRIX& matrix, uint32_t argb, const RenderState& state) {
  GLRenderer* r = renderer();
  if (!r || !inPass_ || !slot) return;
  GPUFontGlyphs* glyphs = fontGlyphsIn(r, slot);
  if (!glyphs) return;
  bool known;
  GPUShape* shape = glyphs->find(glyph, &known);
  if (!known) {
    const std::vector<int32_t>* words = outline ? outline() : nullptr;
    shape = glyphs->add(glyph, words ? outlineShape(r->shapeBuilder(), *words) : nullptr);
    tessellations_++;
  }
  if (shape) drawGlyphShape(r, shape, matrix, argb, state);
}

GpuPathBuilder* GPUDisplayRenderer::beginPaths() {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r) return nullptr;
  paths_->start(r);
  return paths_.get();
}

NodeResource* GPUDisplayRenderer::endPaths(DrawingList* owner) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  std::unique_ptr<GPUDrawingGroup> group = paths_->take();
  if (!r || !group) return nullptr;
  pathExports_++;
  auto* holder = new GPUDrawingHolder(group.get(), owner);
  r->objectCache().insert(std::move(group));
  return holder;
}

void GPUDisplayRenderer::drawPaths(NodeResource* paths, const RenderState& state, const Scale9Info* scale9) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  auto* holder = static_cast<GPUDrawingHolder*>(paths);
  if (!r || !inPass_ || !holder) return;
  r->objectCache().touch(holder->entry());
  holder->entry()->draw(r, drawTransformOf(state, scale9), scale9);
}

void GPUDisplayRenderer::fillRect(const SRECT& rect, const MATRIX& matrix, uint32_t argb,
                                  const RenderState& state) {
  GLRenderer* r = renderer();
  if (!r) closeSmoothingLayer();
  if (!r || !inPass_ || rect.isEmpty() || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax) return;
  GPUSolidFill fill;
  fill.setColor(argb);
  DrawTransform t = drawTransformOf(state, nullptr);
  t.matrix = matrix;
  t.colorTransform = ColorTransform{};
  // Boxes and underlines join the glyphs' smoothing layer.
  enterSmoothingLayer(r, &t);
  if (r->setupFill(t, 0, &fill, nullptr, 0))
    r->drawQuad(float(rect.xmin), float(rect.ymin), float(rect.xmax), float(rect.ymax));
}

bool GPUDisplayRenderer::drawCanvas(Canvas* pixels, const SRECT& area, int32_t pixelScale,
                                    const RenderState& state) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || !inPass_ || !pixels || area.isEmpty()) return false;
  const int32_t w = std::min(pixels->width(), area.width()), h = std::min(pixels->height(), area.height());
  if (w <= 0 || h <= 0) return false;
  std::shared_ptr<GLTextureSource> texture = uploadPixels(pixels, {0, w, 0, h});
  if (!texture) return false;
  DrawTransform t = drawTransformOf(state, nullptr);
  t.colorTransform = ColorTransform{};
  if (!drawUploaded(texture.get(), w, h, area.xmin, area.ymin, std::max(pixelScale, 1), t)) return false;
  canvasDraws_++;
  return true;
}

void GPUDisplayRenderer::drawGlyphBitmap(textclassic::advanced::GlyphImage* image, const SRECT& box,
                                         uint32_t argb) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || !inPass_ || !image || box.isEmpty()) return;
  // The image's rows are stored bottom first: its first row goes to the box's bottom edge.
  const int32_t dest[4] = {box.xmin, box.ymax, box.xmax, box.ymin};
  // The glyph program multiplies the colour by the coverage and then premultiplies it.
  r->glyphAtlas().addGlyph(image, dest, unmultiplyArgb(argb));
  glyphBitmaps_++;
}

void GPUDisplayRenderer::flushGlyphs() {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || !inPass_) return;
  // Glyphs blend normally over what the pass drew; device pixels into render units.
  r->setGlyphBlendMode(nullptr, 1);
  r->glyphAtlas().flush(r, std::max(r->quality(), 1) << 16);
  glyphFlushes_++;
}

void GPUDisplayRenderer::endOfFrameHousekeeping() {
  closeSmoothingLayer();
  housekeepingRuns_++;
  GLRenderer* r = renderer();
  if (GlyphAtlas* atlas = r ? r->madeGlyphAtlas() : nullptr) atlas->endFrame();
}

bool GPUDisplayRenderer::drawTextRun(GpuCachedObject** slot, TextRunFontSource* source, Canvas* scratch,
                                     SPOINT origin, int32_t x, int32_t y, const uint16_t* chars,
                                     int32_t count, const TextRunFont& font, uint32_t argb, const SRECT& clip,
                                     int32_t version) {
  closeSmoothingLayer();
  GLRenderer* r = renderer();
  if (!r || !inPass_ || !slot || !source) return false;
  // Every object in a device's slot is one of these; one of another renderer is let go.
  auto* runs = static_cast<TextRuns*>(*slot);
  if (runs && runs->display != this) {
    runs->ownerGone();
    runs = nullptr;
  }
  if (!runs) {
    auto made = std::make_unique<TextRuns>(this, r, slot);
    runs = made.get();
    textRuns_.emplace(runs, std::move(made));
  }
  runs->source = source;
  runs->scale = std::max(r->quality(), 1) << 16;
  runs->version = version;
  runs->origin = origin;
  r->setGlyphBlendMode(nullptr, 1);
  runs->cache.drawRun(scratch, x, y, chars, count, font, argb, clip);
  runs->source = nullptr;
  textRunsDrawn_++;
  return true;
}

}  // namespace coreplayer
