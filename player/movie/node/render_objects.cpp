// The node's build step: its character becomes edges and colour records for the software rasteriser, once
// per change. Shapes go through the shape reader, static text glyph by glyph through its fonts' outlines,
// placed bitmaps become a rectangle with a bitmap fill (snapped to device pixels when drawn at their natural
// size). Corrupt data met here asks the player to quit; what was built so far stays on the node.
#include <algorithm>
#include <cmath>

#include "player/movie/draw/drawing_list.h"
#include "player/movie/geom/fixed_arith.h"
#include "player/movie/node/gpu_compositing.h"
#include "player/movie/node/node_draw_paths.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/render_edges.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/swf/morph_parser.h"
#include "player/movie/swf/shape_parser.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// |a - R/20| within this of one raster unit per twentieth: a bitmap pixel lands on a device pixel.
constexpr double kOneToOneTolerance = 5.0 / 32768;

// The edges of one shape's records (a shape's or a morph shape's reader), with the colours current at each
// edge.
template <class Reader>
void collectShapeEdges(Reader& p, NodeRenderObjects* o, bool mapped) {
  ShapeEdgeRecord e, m;
  for (;;) {
    int r = p.readShapeRecord(&e, mapped ? &m : nullptr);
    if (p.failed() || r == ShapeParser::kEnd) return;
    if (r != ShapeParser::kEdge) continue;
    const ShapeEdgeRecord& src = mapped ? m : e;
    NodeEdge edge;
    edge.start = src.start;
    edge.control = src.control;
    edge.end = src.end;
    edge.straight = src.straight;
    edge.fill0 = p.fill(p.fill0);
    edge.fill1 = p.fill(p.fill1);
    const LineStyleEntry& line = p.line(p.lineStyle);
    edge.line = line.color;
    edge.lineWidth = line.width;
    edge.lineFlags = line.flags;
    edge.miterLimit = line.miterLimit;
    if (!edge.fill0 && !edge.fill1 && !edge.line) continue;
    o->edges.push_back(edge);
  }
}

ShapeColor* newClipColor(NodeRenderObjects* o, RasterContext* raster) {
  ShapeColor* clip = ShapeColor::push(&o->colors);
  clip->setKind(ShapeColor::kClip);
  clip->id = o->nextColorId++;
  if (raster) raster->buildColor(clip);
  return clip;
}

int32_t floorTo(int32_t v, int32_t r) {
  int64_t q = v >= 0 ? v / r : -((-int64_t{v} + r - 1) / r);
  return static_cast<int32_t>(q * r);
}
int32_t ceilTo(int32_t v, int32_t r) {
  return static_cast<int32_t>(-int64_t{floorTo(static_cast<int32_t>(-int64_t{v}), r)});
}

}  // namespace

// ---- node records ----

NodeRenderObjects* SObject::builtObjects() const {
  return dynamic_cast<NodeRenderObjects*>(renderObjects_);
}

NodeRenderObjects* SObject::ensureBuiltObjects() {
  if (NodeRenderObjects* o = builtObjects()) return o;
  NodeRenderObjects* o = NodeRenderObjects::create();
  setRenderObjects(o);
  return o;
}

RasterContext* SObject::rasterContext() const {
  // A draw into a bitmap makes every record for its raster. Otherwise the node draws into its own surface
  // only while that one is in use as a cache; else it draws, and its records are made, for the raster of
  // the surface it is drawn into.
  if (const NodeHost* h = host(); h && h->offscreenRaster()) return h->offscreenRaster();
  CachedSurface* cs = cachedSurface();
  if (cs && hasActiveCachedSurface() && cs->inUseAsCache) return cs->rasterContext();
  NodeWindow* w = getWindow();
  if (w && renderSurface_ && renderSurface_ == w->mainSurface()) return w->mainRaster();
  return renderSurface_ ? renderSurface_->rasterContext() : nullptr;
}

NodeGpuRenderer* SObject::gpuRenderer() const {
  NodeWindow* w = getWindow();
  return w && !w->softwareCapture() ? w->nodeGpuRenderer() : nullptr;
}

void SObject::requestQuit() {
  if (NodeHost* h = host()) h->requestQuit();
}

ShapeColor* SObject::addColorRecord(uint32_t argb, const ColorTransform* transform) {
  NodeRenderObjects* o = ensureBuiltObjects();
  ShapeColor* c = ShapeColor::push(&o->colors);
  c->id = o->nextColorId++;
  c->setSolid(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24, transform);
  RasterContext* raster = rasterContext();
  if (raster && raster->hasCanvas()) raster->buildColor(c);
  return c;
}

// ---- rectangles ----

void addRectangleEdges(const SRECT& r, const MATRIX& m, ShapeColor* color, NodeWindow* list,
                       std::vector<NodeEdge>* edges, int32_t rasterFactor, bool bitmapSnaps,
                       int32_t version) {
  if (r.isEmpty()) return;
  SPOINT p[4] = {m.transformPoint({r.xmin, r.ymin}), m.transformPoint({r.xmax, r.ymin}),
                 m.transformPoint({r.xmax, r.ymax}), m.transformPoint({r.xmin, r.ymax})};
  bool capture = list && list->softwareCapture();
  if (list && !capture && list->limits16BitCoordinates()) {
    for (SPOINT& q : p) {
      q.x = std::clamp(q.x, -0x7fff, 0x7fff);
      q.y = std::clamp(q.y, -0x7fff, 0x7fff);
    }
  }
  const int32_t R = rasterFactor;
  bool bitmapFill = color && color->kind == ShapeColor::kBitmap && color->bitmap;
  bool scaledUp = bitmapFill && color->hasAlpha && color->bitmap->deviceMatrix.getA() > 1.0 &&
                  color->bitmap->deviceMatrix.getD() > 1.0;
  if (R > 1 && m.b == 0 && m.c == 0 && bitmapFill && (bitmapSnaps || scaledUp)) {
    p[0].x = floorTo(p[0].x, R);
    p[3].x = floorTo(p[3].x, R);
    p[2].y = floorTo(p[2].y, R);
    p[3].y = floorTo(p[3].y, R);
    p[1].x = ceilTo(p[1].x, R);
    p[2].x = ceilTo(p[2].x, R);
    p[0].y = ceilTo(p[0].y, R);
    p[1].y = ceilTo(p[1].y, R);
  }
  if (!(capture && version >= 9)) std::reverse(p, p + 4);
  for (int i = 0; i < 4; i++) {
    NodeEdge e;
    e.start = p[i];
    e.end = p[(i + 1) % 4];
    e.control = {static_cast<int32_t>((int64_t{e.start.x} + e.end.x) >> 1),
                 static_cast<int32_t>((int64_t{e.start.y} + e.end.y) >> 1)};
    e.kind = NodeEdge::kOneFill;
    e.fill0 = color;
    edges->push_back(e);
  }
}

void snapRectangleEdges(std::vector<NodeEdge>* edges, int32_t rasterFactor) {
  const int32_t R = rasterFactor;
  if (R <= 0) return;
  // Horizontal edges add nothing to a scanline; the rectangle is its two vertical edges.
  const NodeEdge* vertical[2] = {};
  int count = 0;
  for (const NodeEdge& e : *edges) {
    if (e.start.y == e.end.y) continue;
    if (!e.straight || e.start.x != e.end.x || count == 2) return;
    vertical[count++] = &e;
  }
  if (count != 2) return;
  int32_t top = std::min(vertical[0]->start.y, vertical[0]->end.y);
  int32_t bottom = std::max(vertical[0]->start.y, vertical[0]->end.y);
  if (top != std::min(vertical[1]->start.y, vertical[1]->end.y) ||
      bottom != std::max(vertical[1]->start.y, vertical[1]->end.y))
    return;
  int32_t left = std::min(vertical[0]->start.x, vertical[1]->start.x);
  int32_t right = std::max(vertical[0]->start.x, vertical[1]->start.x);
  const int64_t F = int64_t{4} * R;
  int32_t nl = left, nr = right, nt = top, nb = bottom;
  if (int64_t{right} - left > F) {
    nl = ceilTo(left, R);
    nr = floorTo(right, R);
  }
  if (int64_t{bottom} - top > F) {
    nt = ceilTo(top, R);
    nb = floorTo(bottom, R);
  }
  auto move = [&](SPOINT* q) {
    if (q->x == left)
      q->x = nl;
    else if (q->x == right)
      q->x = nr;
    if (q->y == top)
      q->y = nt;
    else if (q->y == bottom)
      q->y = nb;
  };
  for (NodeEdge& e : *edges) {
    move(&e.start);
    move(&e.end);
    e.control = {static_cast<int32_t>((int64_t{e.start.x} + e.end.x) >> 1),
                 static_cast<int32_t>((int64_t{e.start.y} + e.end.y) >> 1)};
  }
}

void makeClipEdges(NodeRenderObjects* o, ShapeColor* clip) {
  std::vector<NodeEdge> kept;
  for (NodeEdge e : o->edges) {
    // Kept from an earlier frame (a mask whose edges were not rebuilt): only the clip colour is new.
    if (e.kind == NodeEdge::kClipEdge) {
      e.fill0 = e.fill1 = clip;
      kept.push_back(e);
      continue;
    }
    bool left = e.fill0 != nullptr;
    bool right = e.fill1 != nullptr;
    // An edge with a fill on both sides lies inside the clip: it does not shape it.
    if (left == right) continue;
    e.dir = left ? 1 : -1;
    e.kind = NodeEdge::kClipEdge;
    e.fill0 = e.fill1 = clip;
    e.line = nullptr;
    kept.push_back(e);
  }
  o->edges.swap(kept);
}

// The em of the font engine's glyph edges (EngineFont::drawGlyph): 1024 pixels in twips.
constexpr int32_t kEngineGlyphEm = 20480;

void collectGlyphEdges(ShapeParser& p, NodeRenderObjects* o) {
  collectShapeEdges(p, o, false);
}

MATRIX glyphScaleMatrix(int32_t height, int32_t emSquare, bool floatForm) {
  if (emSquare <= 0) emSquare = 1024;
  if (floatForm) {
    float s = static_cast<float>(height) / static_cast<float>(emSquare);
    return MATRIX::scaleFloat(s, s);
  }
  int32_t s = static_cast<int32_t>(int64_t{height} * 65536 / emSquare);
  return MATRIX::scale(s, s);
}

// ---- the build step ----

void SObject::buildRenderObjects(const RenderState& state, const Scale9Info* scale9, int buildFlags,
                                 int pass) {
  if (!character_) return;
  bool edgesOnly = buildFlags & kEdgesOnly;
  RasterContext* raster = rasterContext();
  NodeRenderObjects* o = builtObjects();
  // Edges lie in the space the matrix of their build maps into: a build under another matrix (a hit test in
  // the stage's space after a frame drew the node in the canvas's raster units, or that frame after the
  // test) makes its own.
  if (o && !o->edges.empty() && !o->builtUnder(state.matrix)) {
    releaseRenderObjects();
    o = nullptr;
  }
  // Records built without a raster context (for a hit test or before the node was on a surface) are not
  // prepared for drawing.
  if (o && o->colors && !o->colors->renderContext && raster) {
    releaseRenderObjects();
    o = nullptr;
  }
  if (!o || o->edges.empty()) {
    if (edgesOnly)
      flags |= kBuiltForHitTest;
    else
      flags &= ~kBuiltForHitTest;
  } else if (!edgesOnly && (flags & kBuiltForHitTest)) {
    releaseRenderObjects();
    flags &= ~kBuiltForHitTest;
    o = nullptr;
  }
  auto* list = dynamic_cast<DrawingList*>(drawing());
  // The GPU renderer builds its own shapes from the character; a hit test still takes the node's edges.
  if (gpuRenderer() && (!edgesOnly || pass == 1)) {
    if (list && (kind_ == kShapeChar || kind_ == kSpriteChar || kind_ == kLoadedMovieChar ||
                 kind_ == kRootDisplayChar))
      buildGpuDrawing(*list, state, scale9);
    else if (kind_ == kShapeChar || kind_ == kMorphShapeChar)
      buildGpuShape(state, scale9);
    else if (kind_ == kPlacedBitmapChar)
      buildGpuBitmap(state);
    else if (kind_ == kTextChar)
      buildStaticText(state, false);
    return;
  }
  if (o && (!o->edges.empty() || o->colors)) return;
  ScriptPlayer* movie = character_->owner;
  if (movie && movie->player && movie->player->isAborting()) return;

  // A matrix that flattens the node to a line draws nothing for newer content.
  if (getSwfVersion() >= 8) {
    const MATRIX& m = state.matrix;
    if ((m.getA() == 0 && m.getB() == 0) || (m.getC() == 0 && m.getD() == 0)) return;
  }

  if (list && (kind_ == kShapeChar || kind_ == kSpriteChar || kind_ == kLoadedMovieChar ||
               kind_ == kRootDisplayChar)) {
    buildDrawing(*list, state, scale9, edgesOnly, pass);
  } else {
    switch (kind_) {
      case kShapeChar:
      case kMorphShapeChar:
        buildShape(state, scale9, edgesOnly, pass);
        break;
      case kTextChar:
        buildStaticText(state, edgesOnly);
        break;
      case kPlacedBitmapChar:
        buildBitmap(state, edgesOnly);
        break;
      case kVideoChar:
        buildVideo(state, edgesOnly);
        break;
      default:
        break;
    }
  }
  if (NodeRenderObjects* built = builtObjects()) built->builtMatrix = state.matrix;
}

bool SObject::buildGpuShape(const RenderState& state, const Scale9Info* scale9) {
  GpuCompositing* g = gpuContext();
  if (!g) return false;
  ScriptPlayer* owner = character_->owner;
  if (owner && owner->player && owner->player->isAborting()) return true;
  const MATRIX& m = state.matrix;
  if (getSwfVersion() >= 8 && ((m.getA() == 0 && m.getB() == 0) || (m.getC() == 0 && m.getD() == 0)))
    return true;
  // Drawn as nothing: not tessellated either.
  const ColorTransform& ct = state.colorTransform;
  if (ct.flags != 0 && ct.alphaMul + ct.alphaAdd <= 0) return true;
  const int kind = g->cacheKind();
  if (kind < 0 || kind >= GpuCompositing::kCacheKinds) return false;
  const bool morph = kind_ == kMorphShapeChar;
  GpuCachedObject*& slot = character_->gpuObjects[kind];
  if (!slot) {
    GpuShapeRecords records;
    if (!characterData(character_, &records.data, &records.length)) return true;
    records.tagCode = character_->tagCode;
    records.movie = character_->owner;
    records.contentVersion = getSwfVersion();
    records.nonZeroWinding = !morph && (character_->kindData.shape.flags & 0x04) && getSwfVersion() >= 10;
    records.forceSmoothing = parent_ && (parent_->auxFlags() & SObjectAuxiliaryData::kAuxFlag3);
    SRECT b = character_->bounds;
    if (morph) b = SRECT::unionWith(b, character_->kindData.morph.endBounds);
    records.largeCoordinates =
        !b.isEmpty() && (b.xmin < -0x7fff || b.ymin < -0x7fff || b.xmax > 0x7fff || b.ymax > 0x7fff);
    // Corrupt records end the player, as they do in software.
    if (!g->tessellate(records, morph, &slot)) {
      requestQuit();
      return true;
    }
  }
  if (!slot) return true;
  if (morph)
    g->drawMorph(slot, state, float(ratio()) / 65536.0f, scale9);
  else
    g->drawShape(slot, state, scale9);
  return true;
}

void SObject::buildGpuDrawing(DrawingList& list, const RenderState& state, const Scale9Info* scale9) {
  GpuCompositing* g = gpuContext();
  if (!g || list.count() == 0) return;
  ScriptPlayer* owner = character_ ? character_->owner : nullptr;
  if (owner && owner->player && owner->player->isAborting()) return;
  const ColorTransform& ct = state.colorTransform;
  if (ct.flags != 0 && ct.alphaMul + ct.alphaAdd <= 0) return;
  list.renderGpu(this, g, state, scale9);
}

void SObject::buildGpuBitmap(const RenderState& state) {
  GpuCompositing* g = gpuContext();
  NodeHost* h = host();
  PlacedBitmapInfo info;
  if (!g || !h || !h->placedBitmap(this, &info) || (!info.hasPixels && !info.hasTexture)) return;
  const int kind = g->cacheKind();
  if (kind < 0 || kind >= GpuCompositing::kCacheKinds) return;
  g->drawBitmap(character_, info, state, &character_->gpuObjects[kind]);
}

void SObject::buildShape(const RenderState& state, const Scale9Info* scale9, bool edgesOnly, int pass) {
  const uint8_t* data;
  int32_t length;
  if (!characterData(character_, &data, &length)) return;
  NodeWindow* w = getWindow();
  if (!w && host()) w = host()->mainWindow();
  RasterContext* raster = edgesOnly ? nullptr : rasterContext();
  uint16_t tag = character_->tagCode;
  bool forceSmoothing = parent_ && (parent_->auxFlags() & SObjectAuxiliaryData::kAuxFlag3);
  NodeRenderObjects* o = ensureBuiltObjects();
  bool failed;
  if (kind_ == kMorphShapeChar) {
    // Morph shapes fill by the even-odd rule.
    MorphShapeParser p(character_->owner, w, data, length, state.matrix, ratio(), tag == 84);
    p.start.forceSmoothing = forceSmoothing;
    p.start.colorTransform = state.colorTransform;
    p.start.renderContext = raster;
    p.start.setColorList(&o->colors);
    p.setScale9(scale9);
    o->nonZeroWinding = false;
    if (p.readStyles()) collectShapeEdges(p, o, scale9 != nullptr);
    failed = p.failed();
  } else {
    ShapeParser p(character_->owner, w, data, 0, length, state.matrix);
    p.hasAlpha = tag == 32 || tag == 83;
    p.lineStyleMode = tag == 83 ? 2 : 0;
    p.forceSmoothing = forceSmoothing;
    p.colorTransform = state.colorTransform;
    p.scale9 = scale9;
    p.renderContext = raster;
    o->nonZeroWinding = (character_->kindData.shape.flags & 0x04) && getSwfVersion() >= 10;
    p.setColorList(&o->colors);
    if (p.readStyles()) collectShapeEdges(p, o, scale9 != nullptr);
    failed = p.failed();
  }
  // Ids count the records in the order they were made; the list holds the newest first.
  int32_t made = 0;
  for (ShapeColor* c = o->colors; c; c = c->next) made++;
  int32_t id = o->nextColorId + made;
  for (ShapeColor* c = o->colors; c; c = c->next) c->id = --id;
  o->nextColorId += made;
  if (failed) {
    requestQuit();
    return;
  }
  if (isClipLayer()) makeClipEdges(o, newClipColor(o, raster));
}

// A node that scripts drew into: its drawing list's records and edges (a clip layer's edges shape its clip
// colour instead).
void SObject::buildDrawing(const DrawingList& list, const RenderState& state, const Scale9Info* scale9,
                           bool edgesOnly, int pass) {
  RasterContext* raster = edgesOnly ? nullptr : rasterContext();
  NodeRenderObjects* o = ensureBuiltObjects();
  list.render(this, state, raster, raster ? raster->rasterFactor() : rasterFactor(), pass, scale9, o);
  if (isClipLayer()) makeClipEdges(o, newClipColor(o, raster));
}

void SObject::buildBitmap(const RenderState& state, bool edgesOnly) {
  NodeHost* h = host();
  PlacedBitmapInfo info;
  if (!h || !h->placedBitmap(this, &info) || (!info.hasPixels && !info.hasTexture)) return;
  RasterContext* raster = rasterContext();
  const int32_t R = raster ? raster->rasterFactor() : rasterFactor();
  NodeRenderObjects* o = ensureBuiltObjects();
  bool clip = isClipLayer();
  ShapeColor* c = ShapeColor::push(&o->colors);
  c->id = o->nextColorId++;
  MATRIX m = state.matrix;
  if (clip) {
    c->setKind(ShapeColor::kClip);
  } else {
    c->setKind(ShapeColor::kBitmap);
    BitmapFillData* b = c->bitmap.get();
    b->source = info.source;
    b->bitmap = character_;
    b->fillType = info.smoothing ? 0x41 : 0x43;
    b->colorTransform = state.colorTransform;
    c->noSmoothing = !info.smoothing;
    c->hasAlpha = info.hasAlpha || state.colorTransform.lowersAlpha();
    double unit = R / 20.0;
    bool oneToOne = m.b == 0 && m.c == 0 && std::fabs(m.getA() - unit) <= kOneToOneTolerance &&
                    std::fabs(m.getD() - unit) <= kOneToOneTolerance;
    if (!edgesOnly && R > 1 && (info.pixelSnapping == 1 || (info.pixelSnapping == 2 && oneToOne))) {
      m.tx = (m.tx + R / 2) & -R;
      m.ty = (m.ty + R / 2) & -R;
    }
    if (oneToOne) {
      auto pixels16 = [R](int32_t t) {
        int64_t v = -(int64_t{t} * 65536) / R;
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
      };
      b->deviceMatrix = MATRIX::translation(pixels16(m.tx), pixels16(m.ty));
    } else {
      b->deviceMatrix = bitmapFillMatrix(MATRIX::scale(20 << 16, 20 << 16), m, R, floatMatrices());
    }
    b->deviceMatrix.form = 2;
  }
  if (!edgesOnly && raster) raster->buildColor(c);
  NodeWindow* w = getWindow();
  int32_t version = h->contentVersion();
  addRectangleEdges(character_->bounds, m, c, w, &o->edges, R, info.snapEdges, version);
  if (c->kind == ShapeColor::kBitmap && c->noSmoothing) snapRectangleEdges(&o->edges, R);
}

void SObject::buildVideo(const RenderState& state, bool edgesOnly) {
  auto* decoder = dynamic_cast<NodeVideoDecoder*>(videoSource());
  if (decoder) decoder->prepareFrame(this);
  const void* source = decoder ? decoder->fillSource() : nullptr;
  NodeVideoPicture picture;
  const SRECT& bounds = character_->bounds;
  if (!source || !decoder->currentPicture(&picture) || picture.width <= 0 || picture.height <= 0 ||
      bounds.isEmpty())
    return;
  RasterContext* raster = rasterContext();
  const int32_t R = raster ? raster->rasterFactor() : rasterFactor();
  NodeRenderObjects* o = ensureBuiltObjects();
  ShapeColor* c = ShapeColor::push(&o->colors);
  c->id = o->nextColorId++;
  if (isClipLayer()) {
    c->setKind(ShapeColor::kClip);
  } else {
    c->setKind(ShapeColor::kBitmap);
    BitmapFillData* b = c->bitmap.get();
    b->source = source;
    b->fillType = decoder->smoothing() ? 0x41 : 0x43;
    b->colorTransform = state.colorTransform;
    c->noSmoothing = !decoder->smoothing();
    c->hasAlpha = state.colorTransform.lowersAlpha();
    // The picture's pixels stretched over the character's bounds.
    MATRIX placement = MATRIX::scale(
        int32_t(std::clamp<int64_t>(int64_t{bounds.width()} * 65536 / picture.width, 1, INT32_MAX)),
        int32_t(std::clamp<int64_t>(int64_t{bounds.height()} * 65536 / picture.height, 1, INT32_MAX)));
    placement.tx = bounds.xmin;
    placement.ty = bounds.ymin;
    b->deviceMatrix = bitmapFillMatrix(placement, state.matrix, R, floatMatrices());
    b->deviceMatrix.form = 2;
  }
  if (!edgesOnly && raster) raster->buildColor(c);
  addRectangleEdges(bounds, state.matrix, c, getWindow(), &o->edges, R, false, getSwfVersion());
  if (c->kind == ShapeColor::kBitmap && c->noSmoothing) snapRectangleEdges(&o->edges, R);
}

void SObject::buildStaticText(const RenderState& state, bool edgesOnly) {
  const uint8_t* data;
  int32_t length;
  if (!characterData(character_, &data, &length)) return;
  ScriptPlayer* movie = character_->owner;
  NodeWindow* w = getWindow();
  bool capture = w && w->softwareCapture();
  bool floatForm = floatMatrices();
  // With a GPU context the glyphs are drawn through its glyph shapes, and no records are made.
  GpuCompositing* gpu = gpuRenderer() ? gpuContext() : nullptr;
  NodeRenderObjects* o = ensureBuiltObjects();
  RasterContext* raster = edgesOnly || gpu ? nullptr : rasterContext();

  SwfBitParser r;
  r.attach(data, 0, length);
  MATRIX textMatrix;
  r.readMatrix(&textMatrix);
  uint32_t glyphBits = r.readByte();
  uint32_t advanceBits = r.readByte();
  if (r.error || glyphBits > 32 || advanceBits > 32) {
    requestQuit();
    return;
  }
  MATRIX toDevice = state.matrix;
  MATRIX q;
  MATRIX::concat(textMatrix, toDevice, &q);

  bool clip = isClipLayer();
  ShapeColor* current = clip && !gpu ? newClipColor(o, raster) : nullptr;
  uint32_t argb = 0xFF000000;
  CharacterDef* fontDef = nullptr;
  FontGlyphTable font;
  bool fontUsable = false;
  EngineFont* engineFont = nullptr;  // a DefineFont4 font: its glyphs come from the font engine
  MATRIX scale = glyphScaleMatrix(0, 1024, floatForm);
  int32_t x = 0, y = 0;
  bool rgba = character_->tagCode == 33;
  for (;;) {
    uint32_t recordFlags = r.readByte();
    if (r.error) {
      requestQuit();
      return;
    }
    if (recordFlags == 0) break;
    if (recordFlags & 0x08) {
      uint16_t id = r.readU16();
      fontDef = movie ? movie->findCharacter(id) : nullptr;
      fontUsable = FontGlyphTable::read(fontDef, &font);
      engineFont = fontDef && fontDef->kind == kFontChar && fontDef->tagCode == 91
                       ? fontDef->kindData.font.engine
                       : nullptr;
    }
    if (recordFlags & 0x04) {
      Color16 c;
      r.readColor16(&c, rgba);
      argb = uint32_t{c.alpha} << 24 | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
      if (!clip && !gpu) current = addColorRecord(argb, &state.colorTransform);
    } else if (capture && !clip && !gpu) {
      current = addColorRecord(argb, &state.colorTransform);
    }
    if (recordFlags & 0x01) x = r.readS16();
    if (recordFlags & 0x02) y = r.readS16();
    if (recordFlags & 0x08)
      scale = glyphScaleMatrix(r.readU16(),
                               fontUsable   ? font.emSquare
                               : engineFont ? kEngineGlyphEm
                                            : 1024,
                               floatForm);
    uint32_t count = r.readByte();
    r.resetBits();
    for (uint32_t i = 0; i < count; i++) {
      int64_t bitsLeft = (int64_t{r.presentLength()} - r.position) * 8 + r.bitCount;
      if (r.error || bitsLeft < int64_t{glyphBits} + advanceBits) {
        requestQuit();
        return;
      }
      int32_t index = static_cast<int32_t>(r.getBits(static_cast<int>(glyphBits)));
      int32_t advance = r.getSBits(static_cast<int>(advanceBits));
      if (fontUsable && font.glyphCount > 0 && index >= font.glyphCount) continue;
      // DefineFont4 glyphs come from the font engine: its outlines as edges, or as the font's GPU shapes.
      if (engineFont && (current || gpu)) {
        MATRIX g = scale;
        g.tx = x;
        g.ty = y;
        MATRIX glyphMatrix;
        MATRIX::concat(g, q, &glyphMatrix);
        if (gpu) {
          gpu->drawOutlineGlyph(
              &engineFont->gpuObjects[gpu->cacheKind()], index,
              [&]() -> const std::vector<int32_t>* {
                return engineFont->loadEmOutline(index) ? &engineFont->outlineWords() : nullptr;
              },
              glyphMatrix, argb, state);
        } else {
          engineFont->drawGlyph(&o->edges, current, index, glyphMatrix);
        }
      } else if (fontUsable && (current || gpu)) {
        bool corrupt;
        int32_t start = font.glyphShape(index, &corrupt);
        if (corrupt) {
          requestQuit();
          return;
        }
        if (start >= 0) {
          MATRIX g = scale;
          g.tx = x;
          g.ty = y;
          MATRIX glyphMatrix;
          MATRIX::concat(g, q, &glyphMatrix);
          if (gpu) {
            gpu->drawGlyph(fontDef, index, font.data, start, font.length, glyphMatrix, argb, state);
          } else {
            ShapeParser p(movie, w, font.data, start, font.length, glyphMatrix);
            p.beginGlyph(current);
            collectShapeEdges(p, o, false);
            if (p.failed()) {
              requestQuit();
              return;
            }
          }
        }
      }
      // Advances of up to 32 bits: the pen wraps as the glyph walk's does instead of overflowing.
      x = wrapAdd(x, advance);
    }
    // The next record starts at the byte after the last glyph bit.
    r.alignToByte();
  }
  if (clip && !gpu) makeClipEdges(o, current);
}

}  // namespace coreplayer
