// The render walk: each frame every visible node puts its drawing into the raster context (mode 0), or only
// builds its render objects (mode 1, the GPU vector pre-pass). A child with a clip depth opens a clip bracket
// over the siblings that follow it up to that depth; a masked node draws under the clip colour its mask
// builds; blend levels open above a node travel down in the render state. A node with an active cached
// surface is composited by the renderer, or, when it is drawn without its surface this frame, drawn here
// under the scroll clip and over the opaque background that the renderer adds. The walk ends at once when
// the player's quit request is set (corrupt data met while building).
#include "diag/telemetry.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/render_edges.h"
#include "player/movie/node/scale9.h"
#include "player/movie/node/sobject.h"
#include "player/movie/text/device_text.h"
#include "player/movie/timeline/character_def.h"

namespace coreplayer {

namespace {

constexpr int kDrawPass = 0;

bool quitRequested(const NodeHost* h) {
  return h && h->hasQuitRequest();
}

// The player's telemetry while it records render metrics, else null.
::Telemetry* renderMetrics(const NodeHost* h) {
  return renderMetricsOf(h ? h->telemetry() : nullptr);
}

// A render span over `node` and its device bounds, begun at `start`. What a BitmapData draw renders
// offscreen is reported under the draw's name.
void writeNodeSpan(const NodeHost* h, ::Telemetry* t, const char* metric, const SObject* node,
                   uint64_t start) {
  if (h && h->offscreenRaster()) metric = ".rend.bitmapdata.draw";
  writeRenderSpan(t, metric, node, node->devBounds, start);
}

// The node draws through its own cached surface: active and in use as a cache.
bool surfaceInUse(const SObject* n) {
  return n->hasActiveCachedSurface() && n->cachedSurface()->inUseAsCache;
}

// What a child draws into: the parent's cached surface when one is active and in use, else the parent's
// render surface (made when missing).
RenderSurface* drawTargetOf(SObject* parent) {
  if (surfaceInUse(parent)) return parent->cachedSurface();
  return parent->getRenderSurface();
}

// The first sibling after the bracket that `m` opens.
SObject* afterBracket(SObject* m) {
  int32_t last = m->clipDepth();
  SObject* s = m->nextSibling();
  while (s && s->depth <= last) s = s->nextSibling();
  return s;
}

SRECT toPixels(const SRECT& r, RasterContext* raster) {
  int factor = raster ? raster->rasterFactor() : 1;
  return SRECT::toDevice(r, factor);
}

const SRECT kUnboundedScissor{0, 65536, 0, 65536};

// A mask drawn in 3D through a surface of its own: a node with cache settings that is drawn without its
// surface is then drawn as it is, with neither the mask nor what its settings add.
bool maskDrawnIn3D(const SObject* n) {
  SObject* mask = n->effectiveMask();
  return mask && mask->is3D();
}

// A parent chain's matrix, which ends in the stage's twips, carried on into the stage's render units (the
// space the walk draws in).
MATRIX inRenderUnits(const SObject* n, const MATRIX& chain) {
  MATRIX twips, device;
  NodeWindow* w = n->getWindow();
  if (!w || !w->stageMatrices(&twips, &device)) return chain;
  MATRIX first = chain, out;
  MATRIX::concat(first, twips, &out);
  return out;
}

// Whether the walk pushes the node's mask: for a node with no active cache, and for one drawn without its
// surface this frame (a node drawn through its surface, or in 3D, is masked by the renderer; a GPU surface
// that cannot be drawn pushes the mask itself).
bool walkPushesMask(const SObject* n) {
  CachedSurface* cs = n->cachedSurface();
  if (!cs || !n->hasActiveCachedSurface()) return true;
  bool threeD = cs->record3D && cs->record3D->mode != 1;
  return !cs->inUseAsCache && !threeD && !maskDrawnIn3D(n);
}

// Static text in device fonts goes to the platform's text drawing when nothing clips it, the walk has a
// target for it (its own, else its raster's) and the display list asks for device text. False when it is to
// be drawn from its outlines.
bool drawnInDeviceFonts(SObject* n, NodeHost* h, NodeWindow* window, RasterContext* raster,
                        const RenderState& state, ShapeColor* clip, void* target) {
  auto* into = static_cast<DeviceTextTarget*>(target);
  if (!into && raster) into = raster->deviceTextTarget();
  if (clip || !into || !h || !window || !window->drawsDeviceText()) return false;
  std::unique_ptr<DeviceTextHost> text = h->deviceTextHost(n, raster);
  if (!text) return false;
  into->colorTransform = state.colorTransform;
  return drawDeviceText(*text, n, state.matrix, into);
}

// A placed bitmap that no clip, blend level or 3D transform keeps off the fast path: the raster copies its
// pixels when its placement allows. True when that drew it.
bool copiesBitmap(SObject* n, NodeHost* h, RasterContext* raster, const RenderState& state) {
  if (!h || !raster || n->blendMode() > BlendStack::kNormal || !state.blend.empty()) return false;
  PlacedBitmapInfo info;
  return h->placedBitmap(n, &info) && info.hasPixels && raster->drawBitmapDirect(info, n->character(), state);
}

// Ends a draw without the node's surface when the node's update returns, on every path.
struct WithoutSurfaceScope {
  CachedSurface* surface = nullptr;
  ~WithoutSurfaceScope() {
    if (surface) surface->endDrawWithoutSurface();
  }
};

}  // namespace

void SObject::update(RasterContext* raster, RenderState& state, ShapeColor* clip, void* target,
                     const Scale9Info* nineSlice, int mode) {
  NodeHost* h = host();
  ::Telemetry* metrics = renderMetrics(h);
  const uint64_t start = metrics ? metrics->now() : 0;
  NodeWindow* window = getWindow();
  NodeGpuRenderer* gpu = gpuRenderer();
  bool inRegion = raster && raster->intersectsUpdateRegion(devBounds);

  CachedSurface* cs = cachedSurface();
  bool threeD = cs && cs->record3D && cs->record3D->mode != 1 && cs->isActive();
  bool as3D = threeD && cs->record3D->drawAs3D;
  bool draw = inRegion && (!threeD || as3D);
  bool scale9Update = false;
  // A shape under a scale-9 grid is drawn where the mapping puts it, which its device bounds do not tell.
  if (!draw && !threeD && nineSlice && (kind_ == kShapeChar || kind_ == kMorphShapeChar) && parent_ &&
      !parent_->scale9Grid().isEmpty() && raster) {
    SRECT local;
    getCharacterBounds(true, &local);
    draw = raster->intersectsUpdateRegion(nineSlice->mapRect(local));
    scale9Update = draw;
  }

  // Under an alpha or erase level the GPU needs a layer level below it to draw into.
  if (gpu && !state.blend.empty()) {
    uint8_t top = state.blend.topMode();
    if (top == BlendStack::kAlpha || top == BlendStack::kErase) {
      int n = state.blend.count();
      if (n < 2 || state.blend.mode(n - 2) != BlendStack::kLayer) return;
    }
  }

  WithoutSurfaceScope withoutSurface;
  bool drawn = false;
  if (mode == kDrawPass) {
    SObject* isolated = window ? window->isolatedRoot() : nullptr;
    const bool outsideIsolated = isolated && isolated != this && !isolated->isAncestorOf(this);
    if (outsideIsolated) draw = false;
    // A node drawn through its own surface: the renderer composites it, subtree included, and decides itself
    // whether the surface meets the update region (the node's own device bounds leave its children out).
    // In a draw into a bitmap it is the surface the draw laid out for itself, or none (the renderer says).
    if (!outsideIsolated && !threeD && cs && hasActiveCachedSurface() && cs->inUseAsCache &&
        cs->drawThrough(this, raster, state, clip)) {
      flags |= kDrawn;
      return;
    }
    // A 3D node outside its own 3D pass: its surface (the node and its flat children) is drawn through
    // its projection; its 3D children are walked below. Its device bounds are those of its flat content,
    // so the composite itself decides whether the projection meets the update region.
    if (threeD && !as3D && !outsideIsolated && raster && cs->inUseAsCache &&
        cs->drawThrough(this, raster, state, clip))
      flags |= kDrawn;
    // Cache settings, but no surface this frame: the node and its subtree are drawn here, at the scroll
    // position, under the scroll clip and over the opaque background that the renderer adds.
    if (!threeD && cs && hasActiveCachedSurface() && !maskDrawnIn3D(this) &&
        cs->beginDrawWithoutSurface(this, raster, state, &clip))
      withoutSurface.surface = cs;
    if (draw && kind_ == kTextChar && drawnInDeviceFonts(this, h, window, raster, state, clip, target)) {
      flags |= kDrawn;
    } else if (draw) {
      const ColorTransform& ct = state.colorTransform;
      bool transparent = ct.flags != 0 && ct.alphaMul == 0 && ct.alphaAdd == 0;
      if (transparent) {
        if (kind_ == kVideoChar) {
          drawVideo(raster, state, clip, false);
        } else {
          ownAux();
          if (SObjectAuxiliaryData* aux = ownedAux())
            aux->auxFlags |= SObjectAuxiliaryData::kNotDrawnThisFrame;
        }
      } else if (drawsOwnContent()) {
        if (!drawOwnContent(raster, state, clip, target)) {
          ownAux();
          if (SObjectAuxiliaryData* aux = ownedAux())
            aux->auxFlags |= SObjectAuxiliaryData::kNotDrawnThisFrame;
        }
      } else if (kind_ == kPlacedBitmapChar && !clip && !gpu && !threeD &&
                 copiesBitmap(this, h, raster, state)) {
        // The bitmap fast path: its pixels went straight onto the canvas.
      } else if (kind_ == kEditTextChar) {
        // A text field draws itself: its embedded-font outlines into the raster, device text into the target;
        // on a GPU context both go to the context (its clips and blend levels are the context's state).
        NodeTextField* field = editText();
        BlendStack* blend = state.blend.empty() ? nullptr : &state.blend;
        // Without a target, device text is drawn into the field's own canvas, which the raster composites
        // here, in the display list's order and under the clip. Outside the window's own raster (a bitmap,
        // a cached surface) the walk's matrix places it.
        const bool intoBitmap = h && raster && h->offscreenRaster() == raster;
        const bool byWalk = intoBitmap || !window || raster != window->mainRaster();
        GpuCompositing* context = gpu ? gpuContext() : nullptr;
        bool added = false;
        if (field && context)
          added = raster && field->drawWithGpu(raster, state, context, gpu, byWalk);
        else if (field && !gpu)
          added = (raster && field->drawOutlines(raster, state, clip, blend)) ||
                  (!target && raster && field->usesDeviceFonts() &&
                   field->drawToCache(raster, state, clip, blend, byWalk)) ||
                  field->drawDeviceText(target, state);
        if (!added) {
          ownAux();
          if (SObjectAuxiliaryData* aux = ownedAux())
            aux->auxFlags |= SObjectAuxiliaryData::kNotDrawnThisFrame;
        }
      } else {
        buildRenderObjects(state, nineSlice, 0, 0);
        if (quitRequested(h)) return;
        bool added = kind_ == kVideoChar && drawVideo(raster, state, clip, true);
        if (!added && raster && raster->hasCanvas() && !gpu) added = fillSolidRectangles(raster, clip, state);
        NodeRenderObjects* o = builtObjects();
        // Under a GPU renderer the build drew the node; edges it keeps are a hit test's.
        if (!added && !gpu)
          added = o && raster && raster->addEdges(o, clip, state.blend.empty() ? nullptr : &state.blend);
        if (!added) {
          ownAux();
          if (SObjectAuxiliaryData* aux = ownedAux())
            aux->auxFlags |= SObjectAuxiliaryData::kNotDrawnThisFrame;
        }
      }
      flags |= kDrawn;
      drawn = true;
    } else if (firstChild_ && !state.blend.empty() && raster && !raster->hasCanvas() && !gpu) {
      // Keeps the layer ids of the levels in step between passes. On the GPU the ids are the blend layers'
      // (or shared), which the draws read to find the layer they draw into.
      raster->allocLayerId(&state.blend);
    }
  } else {
    buildRenderObjects(state, nineSlice, 0, 0);
    if (quitRequested(h)) return;
  }

  for (SObject* c = firstChild_; c;) {
    if (threeD && mode == kDrawPass && !(c->flags & kIsMask) && !c->clipDepth() && c->is3D() == as3D) {
      c = c->nextSibling_;
      continue;
    }
    if (c->clipDepth()) {
      c = updateClipBracket(c, raster, state, clip, target, mode);
    } else {
      c->updateChild(raster, state, clip, target, nineSlice, mode);
      c = c->nextSibling_;
    }
    if (quitRequested(h)) return;
  }

  // What a node's own surface shows is reported with the surface.
  if (metrics && (drawn || devBounds.isEmpty()) && !surfaceInUse(this))
    writeNodeSpan(h, metrics, scale9Update ? ".rend.update.object.scale9" : renderMetric(), this, start);
}

void SObject::updateChild(RasterContext* raster, const RenderState& parentState, ShapeColor* clip,
                          void* target, const Scale9Info* nineSlice, int mode) {
  NodeHost* h = host();
  if (h) h->samplerCheck();
  ownAux();
  if (SObjectAuxiliaryData* aux = ownedAux()) aux->auxFlags &= ~SObjectAuxiliaryData::kNotDrawnThisFrame;
  if (parent_) setRenderSurface(drawTargetOf(parent_));
  // A drawing list that scripts cleared gives its buffer back.
  if (auto* list = dynamic_cast<DrawingList*>(drawing())) list->releaseEmptyBuffer();

  // A node used as another node's mask is drawn only through renderMask.
  if (!(flags & kVisible) || (flags & kIsMask)) return;
  if (quitRequested(h)) return;
  NodeGpuRenderer* gpu = gpuRenderer();
  int gpuDepth = gpu ? gpu->clipDepth() : 0;

  ShapeColor* childClip = clip;
  if (SObject* mask = effectiveMask(); mask && walkPushesMask(this) && mode == kDrawPass) {
    ShapeColor* slot = clip;
    renderMask(raster, mask, &slot, nullptr);
    childClip = slot;
  }

  RenderState state;
  state.matrix = parentState.matrix;
  state.colorTransform = parentState.colorTransform;
  state.concatNode(this);
  state.blend.copyFrom(parentState.blend);
  // The child's scale-9 mapping is taken under the parent's matrix, before the child's own.
  Scale9Info ownNineSlice;
  const Scale9Info* childNineSlice = scale9Info(parentState.matrix, &ownNineSlice, nineSlice);

  uint8_t mode8 = blendMode();
  bool pushed = false, shared = false;
  // A GPU blend group drawn into a layer of its own, which is composited in the group's mode.
  bool gpuLayer = false;
  ColorTransform groupTransform = ColorTransform::identity();
  int gpuLayerDepth = gpuDepth;
  if (state.blend.count() < BlendStack::kMaxLevels && (mode8 > BlendStack::kNormal || !state.blend.empty())) {
    pushed = state.blend.push(mode8, mode8 == BlendStack::kShader ? blendShader() : nullptr);
    int level = state.blend.count() - 1;
    if (!colorTransform().isIdentity() && mode8 > BlendStack::kNormal && firstChild_) {
      // The layer applies the transform when it is composited; in software the subtree draws without it.
      state.blend.setLevelTransform(level, state.colorTransform);
      if (!gpu) state.colorTransform = ColorTransform::identity();
    }
    if (gpu) {
      int16_t id = 0;
      if (pushed && mode == kDrawPass && firstChild_ && mode8 > BlendStack::kNormal &&
          mode8 != BlendStack::kShader) {
        SRECT bounds;
        const bool bounded = subtreeDeviceBounds(parentState.matrix, &bounds);
        if (bounded) bounds = toPixels(bounds, raster);
        gpuLayerDepth = gpu->clipDepth();
        id = gpu->beginBlendLayer(bounded ? &bounds : nullptr);
      }
      if (id != 0) {
        // As in software, a transform of the group's own moves to the composite; the subtree draws without.
        gpuLayer = true;
        if (!colorTransform().isIdentity()) {
          groupTransform = state.colorTransform;
          state.colorTransform = ColorTransform::identity();
        }
        state.blend.setLayerId(level + 1, id);
      } else {
        state.blend.setLayerId(level + 1, level > 0 ? state.blend.layerId(level) : 0);
      }
      shared = true;
    }
  }

  bool layered = pushed && !shared && mode8 > BlendStack::kNormal && raster && raster->hasCanvas();
  // An outermost group is painted apart from what lies around it. A group inside another is composited
  // by the rasteriser inside the outer one: a flush there would paint the outer group's first part alone.
  const bool outermost = layered && parentState.blend.empty();
  const RenderState* savedLayer = nullptr;
  if (layered) {
    if (outermost && !childClip) raster->flush();
    // The group's own layer id, which every record of the subtree carries at this level.
    raster->allocLayerId(&state.blend);
    savedLayer = raster->layerState;
    raster->layerState = &state;
  }

  update(raster, state, childClip, target, childNineSlice, mode);

  state.blend.clear();
  if (gpuLayer) {
    while (gpu->clipDepth() > gpuLayerDepth) gpu->popClip();
    gpu->endBlendLayer(mode8, groupTransform);
  }
  // What the node opened on the GPU (its mask's clip, its blend level's clips) ends with it: the siblings
  // after it draw under the clips they met.
  if (mode == kDrawPass && gpu) {
    while (gpu->clipDepth() > gpuDepth) gpu->popClip();
  }
  if (layered) {
    if (outermost) {
      raster->flush();
      if (childClip) reapplyClips(raster);
    }
    raster->layerState = savedLayer;
  }
}

SObject* SObject::updateClipBracket(SObject* m, RasterContext* raster, const RenderState& parentState,
                                    ShapeColor* clip, void* target, int mode) {
  NodeHost* h = host();
  if (m->is3D()) return m->nextSibling_;
  ::Telemetry* metrics = renderMetrics(h);
  const uint64_t start = metrics ? metrics->now() : 0;
  NodeGpuRenderer* gpu = m->gpuRenderer();
  ShapeColor* bracketClip = nullptr;
  bool drawn = false;

  if (mode == kDrawPass) {
    if (m->firstChild_) {
      // A sprite used as a clip: its subtree is the mask.
      ShapeColor* slot = clip;
      m->renderMask(raster, m, &slot, &parentState);
      bracketClip = slot;
      drawn = true;
    } else {
      if ((gpu && m->kind_ == kEditTextChar) || m->devBounds.isEmpty()) return m->nextSibling_;
      if (!raster || !raster->intersectsUpdateRegion(m->devBounds)) return afterBracket(m);
      if (gpu) {
        SRECT bounds;
        bool known = true;
        for (SObject* s = m->nextSibling_; s && s->depth <= m->clipDepth(); s = s->nextSibling_) {
          if (!s->clipDepth() && !s->subtreeDeviceBounds(parentState.matrix, &bounds)) known = false;
        }
        SRECT scissor = known ? toPixels(SRECT::intersect(bounds, m->devBounds), raster) : kUnboundedScissor;
        if (scissor.isEmpty()) return afterBracket(m);
        gpu->beginClipMask(scissor);
        // The clip shape through the bracket's own chain, as in software.
        RenderState ms;
        ms.matrix = parentState.matrix;
        ms.concatNode(m);
        m->buildRenderObjects(ms, nullptr, 0, 0);
        gpu->endClipMask();
      } else {
        RenderState ms = parentState;
        ms.concatNode(m);
        m->buildRenderObjects(ms, nullptr, 0, 0);
        if (quitRequested(h)) return nullptr;
        NodeRenderObjects* o = m->builtObjects();
        ShapeColor* first = o ? o->colors : nullptr;
        if (!first || first->kind != ShapeColor::kClip) return m->nextSibling_;
        m->flags |= kDrawn;
        drawn = true;
        first->outerClip = clip;
        raster->addEdges(o, clip, nullptr);
        bracketClip = first;
      }
    }
  } else if (NodeRenderObjects* o = m->builtObjects()) {
    bracketClip = o->colors;
  }

  SObject* s = m->nextSibling_;
  while (s && s->depth <= m->clipDepth()) {
    if (s->clipDepth()) {
      s = updateClipBracket(s, raster, parentState, bracketClip, target, mode);
    } else {
      s->updateChild(raster, parentState, bracketClip, gpu ? target : nullptr, nullptr, mode);
      s = s->nextSibling_;
    }
    if (quitRequested(h)) return nullptr;
  }
  if (gpu && mode == kDrawPass) gpu->popClip();
  if (metrics && drawn) writeNodeSpan(h, metrics, ".rend.update.object.clipbracket", m, start);
  return s;
}

void SObject::renderMask(RasterContext* raster, SObject* mask, ShapeColor** clipSlot,
                         const RenderState* given) {
  RenderState state;
  if (given) {
    state.matrix = given->matrix;
    state.colorTransform = given->colorTransform;
  } else {
    NodeChainState chain;
    if (mask->parentChainMatrix(&chain, nullptr, false)) {
      state.matrix = chain.matrix;
      state.colorTransform = chain.colorTransform;
    }
    // The mask's matrix up to the root is the stage's, while this node is drawn into the cached surfaces in
    // use above it, each holding its content from its own origin: the mask moves by the same origins, so
    // that it clips the node where both show, whether it lies inside those surfaces or outside.
    state.matrix = inRenderUnits(this, state.matrix);
    SPOINT offset = cacheOffsetToRoot();
    state.matrix.tx -= offset.x;
    state.matrix.ty -= offset.y;
  }
  if (NodeGpuRenderer* gpu = gpuRenderer()) {
    SRECT a, b;
    bool known = mask->subtreeDeviceBounds(state.matrix, &a);
    if (given) {
      // A sprite clip: its own bounds, under the walk's matrix, bound what it lets through (the chain's
      // matrix to the root is not in the walk's device units).
      b = a;
    } else {
      NodeChainState mine;
      if (parentChainMatrix(&mine, nullptr, false))
        known = subtreeDeviceBounds(inRenderUnits(this, mine.matrix), &b) && known;
    }
    SRECT scissor = known ? toPixels(SRECT::intersect(a, b), raster) : kUnboundedScissor;
    gpu->beginClipMask(scissor);
    mask->buildMaskEdges(raster, state, nullptr);
    gpu->endClipMask();
    return;
  }
  if (!raster) return;
  NodeRenderObjects* old = mask->builtObjects();
  if (old && old->colors && !old->colors->renderContext) mask->releaseRenderObjects();
  auto* clipColor = new ShapeColor;
  clipColor->setKind(ShapeColor::kClip);
  clipColor->outerClip = *clipSlot;
  raster->buildColor(clipColor);
  mask->buildMaskEdges(raster, state, clipColor);
  // The mask's own colours give way to its clip colour; its edges were retargeted to it.
  NodeRenderObjects* o = mask->ensureBuiltObjects();
  ShapeColor::destroyAll(&o->colors);
  o->colors = clipColor;
  raster->addClipColor(clipColor, *clipSlot);
  *clipSlot = clipColor;
}

void SObject::buildMaskEdges(RasterContext* raster, const RenderState& parentState, ShapeColor* clipColor) {
  flags |= kDrawn;
  RenderState state;
  state.matrix = parentState.matrix;
  state.colorTransform = parentState.colorTransform;
  state.concatNode(this);
  // A 3D node contributes nothing to a mask.
  if (is3D()) return;
  buildRenderObjects(state, nullptr, kEdgesOnly, 1);
  if (!gpuRenderer() && clipColor) {
    if (NodeRenderObjects* o = builtObjects()) {
      makeClipEdges(o, clipColor);
      if (raster) raster->addClipEdges(o->edges);
    }
  }
  for (SObject* c = firstChild_; c; c = c->nextSibling_) c->buildMaskEdges(raster, state, clipColor);
}

bool SObject::subtreeDeviceBounds(const MATRIX& parentMatrix, SRECT* out) {
  if (hasActiveCachedSurface()) return false;
  MATRIX own = matrix_;
  MATRIX above = parentMatrix;
  MATRIX m;
  MATRIX::concat(own, above, &m);
  SRECT b;
  CachedSurface* cs = cachedSurface();
  if (cs && hasRequestedSurface() && (cs->requestFlags & CachedSurface::kRequestBoundsKnown))
    b = m.transformRect(cs->bounds);
  else
    getBounds(m, &b);
  *out = SRECT::unionWith(*out, b);
  for (SObject* c = firstChild_; c; c = c->nextSibling_)
    if (!c->subtreeDeviceBounds(m, out)) return false;
  return true;
}

namespace {

// Whether a flush below `q` must put the clip of q's mask back into the raster. The node's own mask does
// not clip inside its own surface. An enclosing surface whose mask has a surface of its own in use is
// masked by multiplying the two images, and its raster holds no clip of the mask, unless an opaque
// background makes the mask a vector clip after all.
bool maskClipsBelow(const SObject* q, const SObject* node, const SObject* mask) {
  if (q == node) return !q->hasActiveCachedSurface();
  if (surfaceInUse(q) && surfaceInUse(mask))
    return q->cachedSurface()->activeBits & CachedSurface::kActiveOpaqueBackground;
  return true;
}

}  // namespace

void SObject::reapplyClips(RasterContext* raster) {
  for (SObject* q = this; q; q = q->parent_) {
    SObject* mask = q->effectiveMask();
    if (mask && (mask->flags & kIsMask)) {
      if (maskClipsBelow(q, this, mask)) mask->addClipEdgeCopies(raster);
    } else if (q->parent_) {
      for (SObject* s = q->parent_->firstChild_; s && s != q; s = s->nextSibling_)
        if (s->clipDepth()) s->addClipEdgeCopies(raster);
    }
    CachedSurface* cs = q->cachedSurface();
    // An ancestor drawn without its surface keeps its scroll clip in force over the node.
    if (q != this && cs && q->hasActiveCachedSurface() && !cs->inUseAsCache &&
        (cs->activeBits & CachedSurface::kActiveScrollClip))
      cs->reapplyScrollClip(raster);
    if (surfaceInUse(q)) break;
  }
}

void SObject::addClipEdgeCopies(RasterContext* raster) {
  NodeRenderObjects* o = builtObjects();
  if (o && !is3D() && !o->edges.empty()) {
    o->clipEdgeCopies.insert(o->clipEdgeCopies.end(), o->edges.begin(), o->edges.end());
    raster->addClipEdges(o->edges);
  }
  for (SObject* c = firstChild_; c; c = c->nextSibling_) c->addClipEdgeCopies(raster);
}

}  // namespace coreplayer
