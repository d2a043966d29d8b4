// Bounds of a node: its character through a matrix with strokes (older and version-8 rules), of its subtree
// in its parent's or the stage's space, in stage coordinates for focus and tab order; the matrix and colour
// transform of its parent chain, the matrices to the root and in raster pixels, the surface offsets on the
// way up, and whether a sprite acts as a button. Nodes with a 3D surface are measured through their 3D
// record; projections that need the node's ancestors and perspective are the record's own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "player/movie/geom/fixed_arith.h"
#include "player/movie/node/node_draw_paths.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/sobject.h"
#include "player/movie/node/stroke_bounds.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/text/static_text_walk.h"
#include "player/movie/timeline/place_object.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// `m` followed by `then`, in place.
void follow(MATRIX* m, const MATRIX& then) {
  MATRIX b = then;
  MATRIX::concat(*m, b, m);
}

// `first` followed by `m`, in place.
void precede(MATRIX* m, const MATRIX& first) {
  MATRIX a = first;
  MATRIX::concat(a, *m, m);
}

MATRIX uniformScale(double s, bool floatForm) {
  if (floatForm) return MATRIX::scaleFloat(static_cast<float>(s), static_cast<float>(s));
  int32_t f = rintToInt32(s * 65536.0);
  return MATRIX::scale(f, f);
}

}  // namespace

// ---- character bounds ----

void SObject::getCharacterBounds(bool withStrokes, SRECT* out) {
  out->setEmpty();
  if (!character_) return;
  bool older = timeline_ && getSwfVersion() < 8;
  switch (kind_) {
    case kShapeChar:
    case kSpriteChar:
    case kLoadedMovieChar:
    case kRootDisplayChar:
      if (NodeDrawing* d = drawing()) {
        *out = d->bounds(withStrokes || older);
        return;
      }
      break;
    case kEditTextChar:
      if (NodeTextField* field = editText()) {
        *out = field->bounds();
        return;
      }
      break;
    default:
      break;
  }
  // The definition's bounds carry the strokes; its edge bounds do not (older content has only the first).
  *out = withStrokes || older ? character_->bounds : character_->renderBounds;
}

// ---- bounds through a matrix ----

void SObject::getBounds(const MATRIX& m, SRECT* out) {
  if (!timeline_ || getSwfVersion() >= 8) {
    newBounds(m, out);
    return;
  }
  out->setEmpty();
  if (!character_) return;
  SRECT local;
  if (kind_ == kMorphShapeChar)
    local = morphBounds(character_->bounds, character_->kindData.morph.endBounds, ratio());
  else
    getCharacterBounds(true, &local);
  *out = m.transformRect(local);
  if (NodeTextField* field = editText()) {
    *out = SRECT::outset(*out, rasterFactor());
    field->updateNativeViewBounds();
  }
  if (kind_ == kTextChar) addSelectedGlyphBounds(this, m, out);  // the selection highlight
}

void SObject::newBounds(const MATRIX& m, SRECT* out) {
  out->setEmpty();
  if (!character_) return;
  SRECT fill, stroke;
  if (kind_ == kShapeChar) {
    getCharacterBounds(false, &fill);
    getCharacterBounds(true, &stroke);
    strokeBounds(fill, stroke, m, out, character_->kindData.shape.flags);
    return;
  }
  if (kind_ == kMorphShapeChar) {
    const auto& morph = character_->kindData.morph;
    fill = morphBounds(character_->renderBounds, morph.endRenderBounds, ratio());
    stroke = morphBounds(character_->bounds, morph.endBounds, ratio());
    strokeBounds(fill, stroke, m, out, morph.flags);
    return;
  }
  getCharacterBounds(false, &fill);
  getCharacterBounds(true, &stroke);
  if (SRECT::equalWithin(fill, stroke, 0) || m.isNearIdentityLinear()) {
    *out = m.transformRect(stroke);
  } else {
    NodeDrawing* d = drawing();
    strokeBounds(fill, stroke, m, out, d ? d->strokeBits() : 255);
  }
  if (NodeTextField* field = editText()) {
    *out = SRECT::outset(*out, rasterFactor());
    field->updateNativeViewBounds();
  }
  if (kind_ == kTextChar) addSelectedGlyphBounds(this, m, out);  // the selection highlight
}

void SObject::strokeBounds(const SRECT& fill, const SRECT& stroke, const MATRIX& m, SRECT* out,
                           int strokeBits) {
  StrokeRaster raster;
  NodeWindow* w = getWindow();
  raster.mainFactor = timeline_ && w ? w->rasterFactor() : 0;
  raster.ownFactor = rasterFactor();
  const NodeHost* h = host();
  raster.halfPixelGrowth = h && h->contentVersion() >= 9;
  *out = ::coreplayer::strokeBounds(fill, stroke, m, strokeMode(hasScale9(), strokeBits), raster);
}

bool SObject::hasScale9() const {
  if (!scale9Grid().isEmpty()) return true;
  return parent_ && (kind_ == kShapeChar || kind_ == kMorphShapeChar) && !parent_->scale9Grid().isEmpty();
}

// ---- buttons ----

bool SObject::actsAsButton() const {
  if (!isClipKind(kind_) || !timeline_) return false;
  NodeHost* h = host();
  if (QZgc::RCObject* object = getScriptObject())
    return h && h->displayObjects()->isSpriteInButtonMode(object);
  if (flags & kVmTimeline) return false;
  ScriptPlayer* movie = timeline_->rootMovie;
  if (movie && movie->actionScript3) return false;
  return h && (h->clipEventMask(timeline_) & 0x3fc00);
}

// ---- stage bounds ----

void SObject::stageBounds(SRECT* out, int mode) {
  out->setEmpty();
  NodeWindow* w = getWindow();
  if (!w) return;
  bool floatForm = floatMatrices();
  MATRIX m = MATRIX::identity(floatForm);
  SObject* root = w->rootNode();
  SObject* q = this;
  bool stopped3D = false;
  for (; q && q != root; q = q->parent_) {
    if (q->hasActiveCachedSurface()) follow(&m, q->cachedSurface()->surfaceMatrix);
    if (q->is3D()) {
      stopped3D = true;
      break;
    }
    follow(&m, q->matrix_);
  }
  if (stopped3D)
    follow(&m, uniformScale(0.05, floatForm));
  else if (q == root)
    follow(&m, w->baseMatrix());
  if (!character_) return;
  switch (kind_) {
    case kButtonChar: {
      NodeHost* h = host();
      QZgc::RCObject* object = getScriptObject();
      if (!(flags & kVmTimeline) && !(character_->owner && character_->owner->actionScript3)) {
        legacyButtonBounds(m, out, mode);
        return;
      }
      if (!h || !object) return;
      SObject* states[4];
      h->displayObjects()->buttonStates(object, states);
      for (int i = mode == 0 ? 0 : 1; i < (mode == 0 ? 1 : 4); i++) {
        SObject* s = states[i];
        if (!s) continue;
        MATRIX sq = s->matrix_;
        follow(&sq, m);
        SRECT r;
        if (mode == 1 || !isClipKind(s->kind_)) {
          // The state's bounds are measured into its device bounds, which are kept as they were.
          SRECT saved = s->devBounds;
          s->getBounds(sq, &s->devBounds);
          SRECT measured = s->devBounds;
          s->devBounds = saved;
          if (mode == 0)
            r = measured;
          else
            s->getCharacterBounds(false, &r);
        } else {
          s->subtreeBounds(m, &r, false, false, false, false, &sq);
        }
        *out = SRECT::unionWith(*out, r);
      }
      return;
    }
    case kSpriteChar:
    case kLoadedMovieChar:
      if (mode == 0) {
        calcBounds(out, true, false, false);
      } else {
        MATRIX identity = MATRIX::identity(floatForm);
        subtreeBounds(identity, out, false, false);
      }
      return;
    case kEditTextChar:
      if (NodeTextField* field = editText()) *out = m.transformRect(field->bounds());
      return;
    default:
      return;
  }
}

void SObject::legacyButtonBounds(const MATRIX& m, SRECT* out, int mode) {
  CharacterDef* def = character_;
  ScriptPlayer* owner = def->owner;
  SwfDataRef* data = def->heldData ? def->heldData : owner ? owner->buffer() : nullptr;
  if (!owner || !data || !def->filePosition) return;
  SwfBitParser p;
  int64_t end = int64_t{def->filePosition} + def->dataLength;
  p.attachShared(data, def->filePosition, static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)));
  bool defineButton2 = def->tagCode == 34;
  if (defineButton2) p.readU16();  // the offset of the actions
  bool newer = owner->getSwfVersion() >= 8;
  QZgc::GC* gc = QZgc::gcOf(this);
  // Every record consumes at least six bytes, so the walk ends with the data; reads are bounded by the
  // bytes present, and a record that runs past the definition's end ends the walk.
  while (p.position < p.end) {
    uint8_t recordFlags = p.readByte();
    if (p.error || recordFlags == 0) break;
    uint16_t id = p.readU16();
    uint16_t recordDepth = p.readU16();
    MATRIX rm;
    p.readMatrix(&rm);
    if (defineButton2) {
      ColorTransform cx;
      p.readColorTransform(&cx, true);
      if (newer && (recordFlags & 0x10)) skipFilterList(p);
      if (newer && (recordFlags & 0x20)) p.readByte();
    }
    if (p.error || p.position > p.end) break;
    if (!(recordFlags & 0x08)) continue;  // only the hit-test state counts
    CharacterDef* shown = owner->findCharacter(id);
    if (!shown) continue;
    SObject* temp = SObject::create(gc);
    temp->depth = recordDepth + depth;
    temp->matrix_ = rm;
    temp->setCharacter(shown);
    SRECT r;
    if (mode == 0) {
      MATRIX q = rm;
      follow(&q, m);
      temp->getBounds(q, &r);
    } else if (shown->kind != kTextChar && shown->kind != kEditTextChar && shown->kind != kTextLineChar) {
      temp->getCharacterBounds(false, &r);
    }
    *out = SRECT::unionWith(*out, r);
    temp->destroy();
  }
}

// ---- subtree bounds ----

bool SObject::hasRequestedSurface() const {
  CachedSurface* cs = cachedSurface();
  return cs && cs->requestFlags != 0 && clipDepth() == 0;
}

bool SObject::is3D() const {
  CachedSurface* cs = cachedSurface();
  return cs && cs->is3D();
}

// The node's full matrix to the root: its own, then its ancestors' (matrixToRoot with the surface option).
static MATRIX fullMatrixToRoot(const SObject* n) {
  MATRIX m = n->matrix();
  follow(&m, SObject::matrixToRoot(n, true, false, false, false));
  return m;
}

// `r` mapped back through the inverse of `m`.
static SRECT throughInverse(const MATRIX& m, const SRECT& r, bool floatForm) {
  MATRIX inverse;
  m.invert(&inverse, floatForm);
  return inverse.transformRect(r);
}

void SObject::calcBounds(SRECT* out, bool useParents, bool excludeStrokes, bool undoContentScale) {
  out->setEmpty();
  bool floatForm = floatMatrices();
  MATRIX m = MATRIX::identity(floatForm);
  bool self3D = is3D();
  SObject* ancestor3D = nullptr;
  if (useParents && !self3D) {
    NodeWindow* w = getWindow();
    SObject* root = w ? w->rootNode() : nullptr;
    const NodeHost* h = host();
    bool newer = h && h->maxSwfVersion() > 7;
    for (SObject* a = parent_; a; a = a->parent_) {
      if (a == root) {
        follow(&m, w->baseMatrix());
        break;
      }
      if (a->is3D()) {
        ancestor3D = a;
        break;
      }
      if (newer && a->hasRequestedSurface()) follow(&m, a->cachedSurface()->secondLayoutMatrix);
      follow(&m, a->matrix_);
    }
  }
  if (self3D) {
    if (useParents) {
      bounds3D(nullptr, out, excludeStrokes, true, undoContentScale);
    } else if (parent_ && !parent_->is3D()) {
      SRECT global;
      bounds3D(nullptr, &global, excludeStrokes, true, undoContentScale);
      *out = throughInverse(fullMatrixToRoot(parent_), global, floatForm);
    } else if (host()) {
      bounds3D(nullptr, out, excludeStrokes, false, undoContentScale);
    }
    return;
  }
  subtreeBounds(m, out, false, excludeStrokes, false, undoContentScale);
  if (ancestor3D) *out = ancestor3D->cachedSurface()->record3D->projectFlat(*out);
}

void SObject::subtreeBounds(const MATRIX& parentMatrix, SRECT* out, bool useIdentity, bool excludeStrokes,
                            bool keepChild3DGlobal, bool undoContentScale, const MATRIX* explicitMatrix) {
  MATRIX m;
  if (explicitMatrix) {
    m = *explicitMatrix;
  } else if (useIdentity) {
    m = MATRIX::identity(floatMatrices());
  } else {
    m = matrix_;
    follow(&m, parentMatrix);
  }
  *out = flatSubtreeBounds(m, excludeStrokes, keepChild3DGlobal, undoContentScale, 0);
}

SRECT SObject::flatSubtreeBounds(const MATRIX& m, bool excludeStrokes, bool keepChild3DGlobal,
                                 bool undoContentScale, int depth) {
  // Every node of the flat subtree adds its character bounds through the product of the matrices down to
  // it; a node drawn through a cached surface of known bounds adds those instead of its subtree's, and a 3D
  // child adds its projected bounds. The first levels recurse; deeper ones go on with the walk below, whose
  // stack is on the heap: script-made trees can be arbitrarily deep.
  constexpr int kRecursiveLevels = 32;
  if (depth < kRecursiveLevels) {
    CachedSurface* cs = cachedSurface();
    if (cs && hasRequestedSurface() && (cs->requestFlags & CachedSurface::kRequestBoundsKnown))
      return m.transformRect(cs->bounds);
    SRECT local;
    getCharacterBounds(!excludeStrokes, &local);
    SRECT total = m.transformRect(local);
    for (SObject* c = firstChild_; c; c = c->nextSibling_) {
      SRECT r;
      if (c->is3D()) {
        c->bounds3D(nullptr, &r, excludeStrokes, true, undoContentScale);
        // The projected rectangle is global: back into this node's space, then through its matrix.
        if (!keepChild3DGlobal)
          r = m.transformRect(throughInverse(fullMatrixToRoot(this), r, floatMatrices()));
      } else {
        MATRIX cm = c->matrix_;
        follow(&cm, m);
        r = c->flatSubtreeBounds(cm, excludeStrokes, keepChild3DGlobal, undoContentScale, depth + 1);
      }
      total = SRECT::unionWith(total, r);
    }
    return total;
  }
  struct Pending {
    SObject* node;
    MATRIX matrix;  // from the node's space to the space the bounds are in
  };
  std::vector<Pending> pending{{this, m}};
  SRECT total;
  while (!pending.empty()) {
    SObject* n = pending.back().node;
    const MATRIX nm = pending.back().matrix;
    pending.pop_back();
    CachedSurface* cs = n->cachedSurface();
    if (cs && n->hasRequestedSurface() && (cs->requestFlags & CachedSurface::kRequestBoundsKnown)) {
      total = SRECT::unionWith(total, nm.transformRect(cs->bounds));
      continue;
    }
    SRECT local;
    n->getCharacterBounds(!excludeStrokes, &local);
    total = SRECT::unionWith(total, nm.transformRect(local));
    for (SObject* c = n->firstChild_; c; c = c->nextSibling_) {
      if (!c->is3D()) {
        MATRIX cm = c->matrix_;
        follow(&cm, nm);
        pending.push_back({c, cm});
        continue;
      }
      SRECT r;
      c->bounds3D(nullptr, &r, excludeStrokes, true, undoContentScale);
      if (!keepChild3DGlobal) r = nm.transformRect(throughInverse(fullMatrixToRoot(n), r, floatMatrices()));
      total = SRECT::unionWith(total, r);
    }
  }
  return total;
}

void SObject::bounds3D(const MATRIX3D* matrix, SRECT* out, bool excludeStrokes, bool withAncestors,
                       bool undoContentScale) {
  out->setEmpty();
  CachedSurface* cs = cachedSurface();
  Node3DRecord* record = cs ? cs->record3D : nullptr;
  if (!record) {
    MATRIX identity = MATRIX::identity(floatMatrices());
    subtreeBounds(identity, out, false, excludeStrokes, false, undoContentScale);
    return;
  }
  MATRIX3D m4 = record->matrix;
  if (matrix)
    MATRIX3D::multiply(&m4, record->matrix, *matrix);
  else if (withAncestors)
    m4 = record->fullMatrix();
  SRECT local;
  getCharacterBounds(!excludeStrokes, &local);
  MATRIX identity = MATRIX::identity(floatMatrices());
  for (SObject* c = firstChild_; c; c = c->nextSibling_) {
    SRECT r;
    if (c->is3D())
      c->bounds3D(&m4, &r, excludeStrokes, false, undoContentScale);
    else
      c->subtreeBounds(identity, &r, false, excludeStrokes, false, undoContentScale);
    local = SRECT::unionWith(local, r);
  }
  if (local.isEmpty()) return;
  NodeWindow* w = getWindow();
  double s = w ? w->contentScale() : 1;
  if (!(s > 0)) s = 1;
  const NodeHost* h = host();
  bool compat = h && h->contentScaleCompatibility();
  if (withAncestors && record->projectWithAncestors(local, undoContentScale && compat, out)) {
  } else {
    // The four corners as (x, y, 0, 1), divided by the content scale and rounded.
    const SPOINT corners[4] = {{local.xmin, local.ymin},
                               {local.xmax, local.ymin},
                               {local.xmin, local.ymax},
                               {local.xmax, local.ymax}};
    for (const SPOINT& p : corners) {
      float v[4];
      m4.transformVector(v, static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
      int32_t x = rintToInt32(v[0] / s), y = rintToInt32(v[1] / s);
      *out = SRECT::unionWith(*out, SRECT{x, x, y, y});
    }
  }
  if (undoContentScale && !compat && s != 1 && !out->isEmpty())
    *out = uniformScale(1 / s, floatMatrices()).transformRect(*out);
}

// ---- chains to the root ----

bool SObject::parentChainMatrix(NodeChainState* out, SPOINT* point, bool applyContentScale) {
  out->matrix = MATRIX::identity(floatMatrices());
  out->colorTransform = ColorTransform::identity();
  if (!parent_) return true;
  return parent_->accumulateToRoot(out, point, applyContentScale);
}

bool SObject::accumulateToRoot(NodeChainState* out, SPOINT* point, bool applyContentScale) {
  NodeWindow* w = getWindow();
  if (is3D()) {
    Node3DRecord* record = cachedSurface()->record3D;
    int32_t f = w ? w->rasterFactor() : 4;
    if (f <= 0) f = 4;
    precede(&out->matrix, uniformScale(f / 20.0, floatMatrices()));
    if (point) {
      const SRECT& r = record->projectionRect;
      if (r.isEmpty() || point->x < r.xmin || point->x > r.xmax || point->y < r.ymin || point->y > r.ymax)
        return false;
      float scale = record->surfaceScale != 0 ? record->surfaceScale : 1;
      SPOINT q{rintToInt32(point->x / scale), rintToInt32(point->y / scale)};
      if (NodeHost* h = host()) q = h->globalToLocal3D(this, q);
      SPOINT origin = cachedSurface()->originOffset;
      point->x = rintToInt32(scale * ((origin.x + q.x) / 20.0));
      point->y = rintToInt32(scale * ((origin.y + q.y) / 20.0));
    }
    precede(&out->matrix, record->layoutMatrix);
    return true;
  }
  if (w && w->rootNode() == this) {
    precede(&out->matrix, w->baseMatrix());
    double s = w->contentScale();
    if (applyContentScale && s != 1 && s != 0) precede(&out->matrix, uniformScale(1 / s, floatMatrices()));
    return true;
  }
  if (!parent_) return false;
  if (!parent_->accumulateToRoot(out, point, applyContentScale)) return false;
  precede(&out->matrix, matrix_);
  out->colorTransform.concat(colorTransform());
  if (hasRequestedSurface()) {
    CachedSurface* cs = cachedSurface();
    if (point) {
      const SRECT& r = cs->rect;
      if (r.isEmpty() || point->x < r.xmin || point->x > r.xmax || point->y < r.ymin || point->y > r.ymax)
        return false;
    }
    precede(&out->matrix, cs->layoutMatrix);
    if (point && cs->inUseAsCache) {
      point->x -= cs->originOffset.x;
      point->y -= cs->originOffset.y;
    }
  }
  return true;
}

MATRIX SObject::matrixToRoot(const SObject* start, bool surfaceOption, bool useSurfaceLayoutMatrix,
                             bool useCachedMatrices, bool undoContentScale) {
  bool floatForm = start->floatMatrices();
  MATRIX m = MATRIX::identity(floatForm);
  NodeWindow* w = start->getWindow();
  SObject* root = w ? w->rootNode() : nullptr;
  for (SObject* q = start->parent_; w && q && q != root; q = q->parent_) {
    const MATRIX* cached = useCachedMatrices ? q->cachedMatrix() : nullptr;
    if (cached) {
      if (surfaceOption) {
        follow(&m, *cached);
        if (CachedSurface* own = start->cachedSurface()) own->adjustCachedMatrix(&m);
      } else {
        follow(&m, q->cachedSurface()->surfaceMatrix);
      }
      return m;
    }
    if (q->hasRequestedSurface()) {
      CachedSurface* cs = q->cachedSurface();
      if (!surfaceOption)
        follow(&m, cs->layoutMatrix);
      else if (useSurfaceLayoutMatrix)
        follow(&m, cs->secondLayoutMatrix);
    }
    if (q->is3D()) {
      follow(&m, uniformScale(q->cachedSurface()->record3D->surfaceScale / 20.0, floatForm));
      return m;
    }
    follow(&m, q->matrix_);
  }
  if (w) {
    follow(&m, w->baseMatrix());
    double s = w->contentScale();
    if (undoContentScale && s != 1 && s != 0) follow(&m, uniformScale(1 / s, floatForm));
  }
  return m;
}

ColorTransform SObject::concatenatedColorTransform() {
  NodeChainState chain;
  parentChainMatrix(&chain, nullptr, false);
  ColorTransform out;
  ColorTransform::concatInto(&out, chain.colorTransform, colorTransform());
  return out;
}

const MATRIX* SObject::cachedMatrix() const {
  const SObjectAuxiliaryData* a = ownedAux();
  if (!a || !a->cachedSurface || !a->cacheAsBitmapMatrix) return nullptr;
  const CachedSurface* cs = a->cachedSurface;
  if (!(cs->activeBits & CachedSurface::kActiveCache) || (flags & kIsMask) || cs->record3D) return nullptr;
  return &a->cacheAsBitmapMatrix->matrix;
}

MATRIX SObject::pixelMatrix(bool relativeToView) {
  NodeChainState chain;
  parentChainMatrix(&chain, nullptr, false);
  MATRIX full = matrix_;
  follow(&full, chain.matrix);
  double k = 20.0 / rasterFactor();
  MATRIX out;
  out.setFloatComponents(static_cast<float>(full.getA() * k), static_cast<float>(full.getB() * k),
                         static_cast<float>(full.getC() * k), static_cast<float>(full.getD() * k));
  out.tx = rintToInt32(full.tx * k);
  out.ty = rintToInt32(full.ty * k);
  out.form = MATRIX::kFloat;
  NodeWindow* w = getWindow();
  if (relativeToView && w) {
    MATRIX view = w->viewMatrix();
    view.tx = rintToInt32(view.tx * k);
    view.ty = rintToInt32(view.ty * k);
    MATRIX inverse;
    view.invert(&inverse, true);
    follow(&out, inverse);
  }
  return out;
}

MATRIX SObject::deviceTransformChain(bool deviceFonts) const {
  NodeWindow* w = getWindow();
  const SObject* root = w ? w->rootNode() : nullptr;
  const bool floatForm = floatMatrices();
  const int32_t factor = std::max(w ? w->rasterFactor() : 1, 1);
  std::vector<const SObject*> chain;
  MATRIX m;
  bool started = false;
  for (const SObject* q = this; q; q = q->parent_) {
    CachedSurface* cs = q != this ? q->cachedSurface() : nullptr;
    if (cs && q->hasActiveCachedSurface() && cs->inUseAsCache) {
      m = cs->surfaceMatrix;
      if (deviceFonts && factor != 1) follow(&m, uniformScale(1.0 / factor, floatForm));
      started = true;
      break;
    }
    chain.push_back(q);
    if (q == root) {
      MATRIX twips, device;
      if (w->stageMatrices(&twips, &device)) {
        m = deviceFonts ? device : twips;
        started = true;
      }
      break;
    }
  }
  if (!started) m = uniformScale(deviceFonts ? 0.05 : factor / 20.0, floatForm);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    MATRIX own = (*it)->matrix_;
    MATRIX::concat(own, m, &m);
  }
  return m;
}

SRECT SObject::drawingAndChildrenPixelBounds() {
  NodeChainState chain;
  const bool staged = parentChainMatrix(&chain, nullptr, false) && getWindow();
  MATRIX full = matrix_;
  follow(&full, chain.matrix);
  const int32_t f = rasterFactor();
  // A chain that reaches no display list's root maps nothing: the node's matrices up to its topmost
  // ancestor are taken instead, and their twips go to raster units at the stage's scale, as if that ancestor
  // stood at the stage's origin (else the twips would be read as raster units).
  if (!staged) {
    full = matrix_;
    for (const SObject* q = parent_; q; q = q->parent_) follow(&full, q->matrix_);
    follow(&full, uniformScale(f / 20.0, floatMatrices()));
  }
  SRECT local;
  if (NodeDrawing* d = drawing()) local = d->bounds(true);
  for (SObject* c = firstChild_; c; c = c->nextSibling_) {
    SRECT r;
    c->calcBounds(&r, false, false, true);
    local = SRECT::unionWith(local, r);
  }
  if (local.isEmpty()) local = {0, 0, 0, 0};
  SRECT t = full.transformRect(local);
  SRECT px;
  px.xmin = t.xmin / f;
  px.ymin = t.ymin / f;
  px.xmax = px.xmin + static_cast<int32_t>((int64_t{f} + t.width() - 1) / f);
  px.ymax = px.ymin + static_cast<int32_t>((int64_t{f} + t.height() - 1) / f);
  return px;
}

SPOINT SObject::cacheOffsetToRoot() const {
  SPOINT sum;
  NodeWindow* w = getWindow();
  SObject* root = w ? w->rootNode() : nullptr;
  for (SObject* q = parent_; q && q != root; q = q->parent_) {
    if (q->hasRequestedSurface() && q->cachedSurface()->inUseAsCache) {
      sum.x += q->cachedSurface()->originOffset.x;
      sum.y += q->cachedSurface()->originOffset.y;
    }
    if (q->is3D()) break;
  }
  return sum;
}

void SObject::adjustPointForSurfaces(SPOINT* point) const {
  NodeWindow* w = getWindow();
  SObject* root = w ? w->rootNode() : nullptr;
  int32_t f = rasterFactor();
  for (const SObject* q = this; q && q != root; q = q->parent_) {
    if (q->is3D()) {
      NodeHost* h = host();
      SPOINT local = h ? h->globalToLocal3D(const_cast<SObject*>(q), *point) : *point;
      SPOINT origin = q->cachedSurface()->originOffset;
      point->x = (local.x + origin.x) / 20;
      point->y = (local.y + origin.y) / 20;
      return;
    }
    if (!q->hasRequestedSurface()) continue;
    CachedSurface* cs = q->cachedSurface();
    if (!cs->inUseAsCache) continue;
    point->x -= cs->originOffset.x / f;
    point->y -= cs->originOffset.y / f;
  }
}

// ---- rectangular clips ----

bool SObject::maskRectangles(bool* flag, SRECT* rect) const {
  if (NodeRenderObjects* o = builtObjects(); o && !o->edges.empty()) {
    SRECT local;
    if (!rectangleOfEdges(o->edges, &local)) {
      *flag = false;
      return false;
    }
    if (rect->isEmpty()) {
      *rect = local;
      *flag = true;
    } else {
      SRECT both = SRECT::unionWith(local, *rect);
      *flag = *flag && (both == local || both == *rect);
      *rect = both;
    }
  }
  for (SObject* c = firstChild_; c; c = c->nextSibling_)
    if (!c->maskRectangles(flag, rect)) return false;
  return true;
}

namespace {

// The first colour record of a node's last build (a mask's or a clip layer's clip colour).
ShapeColor* firstColorOf(const SObject* node) {
  NodeRenderObjects* o = node->builtObjects();
  return o ? o->colors : nullptr;
}

}  // namespace

bool SObject::rectangularClip(ShapeColor* chain, SRECT* rect, bool searchSiblings) {
  RasterContext* raster = rasterContext();
  const int32_t factor = raster ? raster->rasterFactor() : rasterFactor();
  bool started = rect && !rect->isEmpty();
  for (ShapeColor* r = chain; r; r = r->outerClip) {
    SRECT local;
    bool matched = false;
    for (SObject* s = this; s && !matched; s = s->parent_) {
      SObject* p = s->effectiveMask();
      bool isMask = p && (p->flags & kIsMask);
      if (!p && searchSiblings && s->parent_) {
        for (SObject* q = s->parent_->firstChild_; q && q != s; q = q->nextSibling_) {
          if (!q->clipDepth()) continue;
          p = q;
          if (firstColorOf(q) == r) break;
        }
      }
      if (!p || (!isMask && !p->clipDepth()) || firstColorOf(p) != r) continue;
      bool flag = false;
      if (!p->maskRectangles(&flag, &local) || !flag) return false;
      matched = true;
    }
    if (!matched) return false;
    local = SRECT::toDevice(local, factor);
    if (local.isEmpty()) return false;
    if (!rect) continue;
    // Once the clips meet nowhere the result stays empty.
    *rect = started ? SRECT::intersect(*rect, local) : local;
    started = true;
  }
  return !rect || !rect->isEmpty();
}

}  // namespace coreplayer
