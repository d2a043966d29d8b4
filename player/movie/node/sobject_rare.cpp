// The rare fields of a node: readers that fall back to the defaults while the node shares the player's
// default record, the setters (compare first; the node's own record is made only for a real change), the
// cache-as-bitmap matrix, the text selection, and the legacy clip properties filters, cacheAsBitmap and
// blendMode.
#include "player/movie/node/sobject.h"

#include <cstdlib>
#include <cstring>

#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

// ---- reading ----

SObjectAuxiliaryData* SObject::ownedAux() const {
  if (aux_ & 1) return nullptr;
  return reinterpret_cast<SObjectAuxiliaryData*>(aux_ & ~uintptr_t{7});
}

#define AUX_READ(type, field, fallback)         \
  type SObject::field() const {                 \
    const SObjectAuxiliaryData* a = ownedAux(); \
    if (!a) return fallback;                    \
    return a->field;                            \
  }
AUX_READ(SObject*, maskPartner, nullptr)
AUX_READ(NodeTextField*, editText, nullptr)
AUX_READ(int32_t, tabIndex, -1)
AUX_READ(uint16_t, clipDepth, 0)
AUX_READ(uint8_t, blendMode, 1)
AUX_READ(uint16_t, ratio, 0)
AUX_READ(uint32_t, auxFlags, 2)
AUX_READ(SRECT, scale9Grid, SRECT::empty())
AUX_READ(ColorTransform, colorTransform, ColorTransform::identity())
AUX_READ(CachedSurface*, cachedSurface, nullptr)
AUX_READ(NodeDrawing*, drawing, nullptr)
AUX_READ(QZgc::RCObject*, dropTarget, nullptr)
AUX_READ(QZgc::RCObject*, matrix3DObject, nullptr)
AUX_READ(QZgc::RCObject*, placementMetadata, nullptr)
AUX_READ(const char*, dropTargetPath, nullptr)
AUX_READ(NodeResource*, videoSource, nullptr)
AUX_READ(NodeResource*, videoFrame, nullptr)
AUX_READ(NodeResource*, perspectiveProjection, nullptr)
AUX_READ(NodeResource*, attachedStream, nullptr)
AUX_READ(NodeResource*, blendShader, nullptr)
AUX_READ(uint16_t, lastVideoFrame, 0)
AUX_READ(TextSelection*, textSelection, nullptr)
#undef AUX_READ

const CacheAsBitmapBlock* SObject::getCacheAsBitmapMatrix() const {
  const SObjectAuxiliaryData* a = ownedAux();
  return a ? a->cacheAsBitmapMatrix : nullptr;
}

int SObject::focusRect() const {
  uint32_t f = auxFlags();
  return (f & 2) ? -1 : static_cast<int>(f & 1);
}

// ---- the node's own record ----

void SObject::ownAux() {
  if (!(aux_ & 1)) return;
  // A fresh record with the defaults, never a copy of the shared one (which nothing may have written).
  storeAux(SObjectAuxiliaryData::create(QZgc::gcOf(this)));
}

void SObject::storeAux(SObjectAuxiliaryData* record) {
  QZgc::GC::writeBarrierSlot(&aux_, record);
}

// ---- setters ----

#define AUX_SET(name, type, field) \
  void SObject::name(type value) { \
    if (field() == value) return;  \
    ownAux();                      \
    ownedAux()->field = value;     \
  }
AUX_SET(setMaskPartner, SObject*, maskPartner)
AUX_SET(setEditText, NodeTextField*, editText)
AUX_SET(setVideoFrame, NodeResource*, videoFrame)
AUX_SET(setDrawing, NodeDrawing*, drawing)
AUX_SET(setDropTarget, QZgc::RCObject*, dropTarget)
AUX_SET(setLastVideoFrame, uint16_t, lastVideoFrame)
AUX_SET(setClipDepth, uint16_t, clipDepth)
AUX_SET(setBlendMode, uint8_t, blendMode)
AUX_SET(setBlendShader, NodeResource*, blendShader)
AUX_SET(setTabIndex, int32_t, tabIndex)
AUX_SET(setPlacementMetadata, QZgc::RCObject*, placementMetadata)
AUX_SET(setRatio, uint16_t, ratio)
AUX_SET(setColorTransform, const ColorTransform&, colorTransform)
#undef AUX_SET

void SObject::setRenderCache(NodeResource* cache) {
  const SObjectAuxiliaryData* a = ownedAux();
  if ((a ? a->renderCache : nullptr) == cache) return;
  ownAux();
  ownedAux()->renderCache = cache;
}

void SObject::setVideoSource(NodeResource* source) {
  if (videoSource() == source) return;
  ownAux();
  SObjectAuxiliaryData* a = ownedAux();
  if (source) source->retain();
  if (a->videoSource) a->videoSource->release();
  a->videoSource = source;
}

char* SObject::setDropTargetPath(char* path) {
  char* old = const_cast<char*>(dropTargetPath());
  if (old == path) return nullptr;
  ownAux();
  ownedAux()->dropTargetPath = path;
  return old;
}

void SObject::setMatrix3DObject(QZgc::RCObject* object) {
  QZgc::RCObject* old = matrix3DObject();
  if (old == object) return;
  ownAux();
  if (old) {
    if (NodeHost* h = host()) h->displayObjects()->detachMatrix3D(old);
  }
  ownedAux()->matrix3DObject = object;
}

void SObject::setCachedSurface(CachedSurface* surface) {
  if (cachedSurface() == surface) return;
  ownAux();
  SObjectAuxiliaryData* a = ownedAux();
  if (surface) surface->retain();
  if (a->cachedSurface) a->cachedSurface->release();
  a->cachedSurface = surface;
}

void SObject::setPerspectiveProjection(NodeResource* projection) {
  if (perspectiveProjection() == projection) return;
  ownAux();
  SObjectAuxiliaryData* a = ownedAux();
  if (a->perspectiveProjection) a->perspectiveProjection->release();
  a->perspectiveProjection = projection;
}

void SObject::setAttachedStream(NodeResource* stream) {
  ownAux();
  ownedAux()->attachedStream = stream;
}

void SObject::setScale9Grid(const SRECT& grid) {
  if (SRECT::equalWithin(scale9Grid(), grid, 0)) return;
  ownAux();
  ownedAux()->scale9Grid = grid;
}

void SObject::setFocusRect(int value) {
  if (focusRect() == value) return;
  ownAux();
  SObjectAuxiliaryData* a = ownedAux();
  a->auxFlags = (a->auxFlags & ~SObjectAuxiliaryData::kFocusRectMask) | (static_cast<uint32_t>(value) & 3);
}

void SObject::setAuxFlag3(bool on) {
  ownAux();
  SObjectAuxiliaryData* a = ownedAux();
  if (on)
    a->auxFlags |= SObjectAuxiliaryData::kAuxFlag3;
  else
    a->auxFlags &= ~SObjectAuxiliaryData::kAuxFlag3;
}

void SObject::setName(QZgc::Atom name) {
  name_ = name;
}

// ---- text selection ----

void TextSelection::init(uint32_t v, uint32_t n) {
  if (n == 0xFFFFFFFFu) std::abort();
  release();
  value = v;
  count = n;
  glyphs = n ? static_cast<uint8_t*>(QZgc::systemAlloc(n, 1)) : nullptr;
}

void TextSelection::release() {
  if (glyphs) QZgc::systemFree(glyphs);
  glyphs = nullptr;
  count = 0;
}

bool TextSelection::anySelected() const {
  for (uint32_t i = 0; i < count; i++)
    if (glyphs[i]) return true;
  return false;
}

void SObject::setTextSelection(uint32_t value, uint32_t glyphCount) {
  ownAux();
  SObjectAuxiliaryData* a = ownedAux();
  if (!a->textSelection) a->textSelection = new (QZgc::systemAlloc(sizeof(TextSelection), 1)) TextSelection();
  a->textSelection->init(value, glyphCount);
}

void SObject::clearTextSelection() {
  SObjectAuxiliaryData* a = ownedAux();
  if (!a || !a->textSelection) return;
  if (!destroyed_ && a->textSelection->anySelected()) setDirty(kChanged);  // the highlight goes
  a->textSelection->release();
  QZgc::systemFree(a->textSelection);
  a->textSelection = nullptr;
}

const TextRenderSettings* SObject::textRenderSettings() const {
  SObjectAuxiliaryData* a = ownedAux();
  return a && a->hasTextRenderSettings ? &a->textRenderSettings : nullptr;
}

void SObject::setTextRenderSettings(const TextRenderSettings& settings) {
  ownAux();
  SObjectAuxiliaryData* a = ownedAux();
  if (!a) return;
  a->textRenderSettings = settings;
  a->textRenderSettings.owner = this;
  a->hasTextRenderSettings = true;
}

// ---- cache-as-bitmap matrix ----

void SObject::storeCacheAsBitmapMatrix(const MATRIX& m) {
  ownAux();
  SObjectAuxiliaryData* a = ownedAux();
  if (!a->cacheAsBitmapMatrix)
    a->cacheAsBitmapMatrix = new (QZgc::systemAlloc(sizeof(CacheAsBitmapBlock), 1)) CacheAsBitmapBlock();
  a->cacheAsBitmapMatrix->matrix = m;
}

void SObject::freeCacheAsBitmapMatrix() {
  SObjectAuxiliaryData* a = ownedAux();
  if (!a || !a->cacheAsBitmapMatrix) return;
  QZgc::systemFree(a->cacheAsBitmapMatrix);
  a->cacheAsBitmapMatrix = nullptr;
}

void SObject::setCacheAsBitmapMatrix(const MATRIX* m) {
  const CacheAsBitmapBlock* block = getCacheAsBitmapMatrix();
  if (!m && !block) return;
  ownAux();
  QZgc::RCObject* object = getScriptObject();
  if (m) {
    MATRIX copy = *m;
    if (!copy.isFloat()) copy.toFloatForm();
    if (block && block->matrix.a == copy.a && block->matrix.b == copy.b && block->matrix.c == copy.c &&
        block->matrix.d == copy.d) {
      // Only the translation moved: nothing to redraw and the registration stands.
      storeCacheAsBitmapMatrix(copy);
      return;
    }
    storeCacheAsBitmapMatrix(copy);
  } else {
    if (object && block->registered) {
      NodeWindow* w = getWindow();
      if (!w) {
        const NodeHost* h = host();
        w = h ? h->mainWindow() : nullptr;
      }
      if (w) w->removeCacheObject(block->registered - 1, object);
    }
    freeCacheAsBitmapMatrix();
  }
  if (CachedSurface* cs = cachedSurface()) {
    setDirty(kChanged);
    cs->changed = true;
  }
  SObjectAuxiliaryData* a = ownedAux();
  CacheAsBitmapBlock* own = a->cacheAsBitmapMatrix;
  NodeWindow* w = getWindow();
  if (own && !own->registered && object && w) {
    w->addCacheObject(0, object);
    own->registered = 1;
  }
}

// ---- drawing list ----

NodeDrawing* SObject::ensureDrawing() {
  if (NodeDrawing* d = drawing()) return d;
  NodeHost* h = host();
  NodeDrawing* d = h ? h->createDrawing(this) : nullptr;
  if (d) setDrawing(d);
  return d;
}

// ---- renderer records ----

TextLineRenderRecord* TextLineRenderRecord::create(SObject* node, uint16_t characterId) {
  auto* r = new (QZgc::systemAlloc(sizeof(TextLineRenderRecord), 1)) TextLineRenderRecord();
  r->node = node;
  r->characterId = characterId;
  return r;
}

void TextLineRenderRecord::release() {
  this->~TextLineRenderRecord();
  QZgc::systemFree(this);
}

NodeResource* SObject::getRenderCache() {
  const SObjectAuxiliaryData* a = ownedAux();
  if (a && a->renderCache) return a->renderCache;
  NodeResource* cache = nullptr;
  if (kind_ == kTextLineChar) {
    cache = TextLineRenderRecord::create(this, character_ ? character_->id : 0);
  } else if (NodeHost* h = host()) {
    cache = h->createRenderCache(this);
  }
  if (cache) setRenderCache(cache);
  return cache;
}

void SObject::createDefaultProjection() {
  if (!timeline_) return;
  NodeHost* h = host();
  if (NodeResource* projection = h ? h->createPerspectiveProjection(this) : nullptr)
    setPerspectiveProjection(projection);
}

ScriptVm* SObject::getScriptCore() const {
  for (const SObject* n = this; n; n = n->parent_) {
    if (!n->timeline_) continue;
    ScriptPlayer* movie = n->timeline_->rootMovie;
    MovieHost* player = movie ? movie->player : nullptr;
    return player ? player->ensureScriptVm() : nullptr;
  }
  return nullptr;
}

// ---- legacy clip properties ----

namespace {

constexpr const char* kBlendModeNames[] = {"opaque",  "normal", "layer",      "multiply", "screen",
                                           "lighten", "darken", "difference", "add",      "subtract",
                                           "invert",  "alpha",  "erase",      "overlay",  "hardlight"};
constexpr int kNamedBlendModes = sizeof kBlendModeNames / sizeof kBlendModeNames[0];

}  // namespace

const char* blendModeName(int mode) {
  return mode >= 0 && mode < kNamedBlendModes ? kBlendModeNames[mode] : nullptr;
}

int blendModeFromName(const char* name) {
  if (!name) return -1;
  for (int mode = 0; mode < kNamedBlendModes; mode++)
    if (std::strcmp(kBlendModeNames[mode], name) == 0) return mode;
  return -1;
}

const char* SObject::getBlendModeName() const {
  const uint8_t mode = blendMode();
  return mode >= 1 ? blendModeName(mode) : nullptr;
}

uint64_t SObject::getFilters() {
  NodeHost* h = host();
  return h ? h->filtersArray(cachedSurface()) : 0;
}

namespace {

// The legacy property setters mark content of version 9 and later (or without a timeline) as under script
// control.
void markScriptControlled(SObject* node) {
  if (node->getSwfVersion() >= 9) node->flags |= SObject::kScriptControlled;
}

CachedSurface* ensureCachedSurface(SObject* node, NodeHost* host) {
  if (CachedSurface* cs = node->cachedSurface()) return cs;
  CachedSurface* cs = host ? host->createCachedSurface(node) : nullptr;
  if (!cs) return nullptr;
  node->setCachedSurface(cs);
  cs->release();  // the node holds the only reference now
  return cs;
}

}  // namespace

void SObject::setFilters(int argc, uint64_t value) {
  if (argc < 1) return;
  NodeHost* h = host();
  CachedSurface* cs = ensureCachedSurface(this, h);
  if (!cs) return;
  if (h->replaceFilters(cs, value))
    cs->requestFlags |= CachedSurface::kRequestFilters;
  else
    cs->requestFlags &= ~CachedSurface::kRequestFilters;
  cs->updateFlags |= CachedSurface::kUpdateFilters;
  h->noteCachedSurfaces();
  setDirty(kChanged);
  markScriptControlled(this);
}

bool SObject::getCacheAsBitmap() const {
  CachedSurface* cs = cachedSurface();
  return cs && (cs->requestFlags & (CachedSurface::kRequestCache | CachedSurface::kRequestFilters));
}

void SObject::setCacheAsBitmap(int argc, uint64_t value) {
  if (argc < 1) return;
  NodeHost* h = host();
  CachedSurface* cs = ensureCachedSurface(this, h);
  if (!cs) return;
  bool on = h->atomToBoolean(value);
  bool was = cs->requestFlags & CachedSurface::kRequestCache;
  if (on) {
    cs->requestFlags |= CachedSurface::kRequestCache;
    h->noteCachedSurfaces();
  } else {
    cs->requestFlags &= ~CachedSurface::kRequestCache;
  }
  if (on != was) {
    setDirty(kChanged);
    cs->changed = true;
  }
  markScriptControlled(this);
}

void SObject::setBlendModeValue(int argc, uint64_t value) {
  if (argc < 1) return;
  NodeHost* h = host();
  int mode = h ? h->blendModeFromValue(value) : 1;
  if (mode != blendMode()) {
    setBlendMode(static_cast<uint8_t>(mode));
    setDirty(kChanged);
    if (hasActiveCachedSurface()) flags |= kSurfaceChanged;
  }
  markScriptControlled(this);
}

QZgc::RCObject* SObject::lastRegisteredCacheNode() const {
  NodeWindow* w = getWindow();
  QZgc::RCObject* last = w ? w->lastRegisteredCacheObject(0) : nullptr;
  if (last) return last;
  const NodeHost* h = host();
  NodeWindow* main = h ? h->mainWindow() : nullptr;
  return main ? main->lastRegisteredCacheObject(1) : nullptr;
}

}  // namespace coreplayer
