// A node's matrix and the script transform values beside it: a new matrix rederives the values, a script
// value rebuilds the matrix (width and height measure the node first), and the link between a node and its
// mask. The arithmetic itself is in transform_cache.cpp.
#include "player/movie/node/sobject.h"

#include "player/movie/geom/fixed_arith.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

void SObject::setMatrix(const MATRIX& m) {
  // The values derive from the linear part alone: a new translation keeps those derived before.
  const bool sameLinear = transformFromMatrix_ && m.form == matrix_.form && m.a == matrix_.a &&
                          m.b == matrix_.b && m.c == matrix_.c && m.d == matrix_.d;
  matrix_ = m;
  // Older content rederives its values on demand (updateTransformCache).
  if (timeline_) {
    ScriptPlayer* movie = timeline_->rootMovie;
    if (!movie || movie->getSwfVersion() < 9) {
      transformFromMatrix_ = false;
      return;
    }
  }
  if (!sameLinear) transform_ = deriveTransformCache(&matrix_);
  transformFromMatrix_ = true;
  bool shortcut = matrix_.b == 0 && matrix_.c == 0 && (matrix_.fd() == 1 || matrix_.fa() == 1);
  if (shortcut) return;
  // The surface's 3D record was built from the old matrix.
  if (CachedSurface* cs = cachedSurface()) cs->drop3DRecord();
}

double SObject::updateTransformCache() {
  transformFromMatrix_ = false;
  ::coreplayer::updateTransformCache(&transform_, &matrix_, floatMatrices());
  return transform_.rotation;
}

void SObject::setTransformProperty(int index, double value) {
  transformFromMatrix_ = false;
  bool sizing = index == kTransformWidth || index == kTransformHeight;
  bool horizontal = index == kTransformWidth;
  bool floatForm = floatMatrices();
  SRECT before;
  if (sizing) {
    if (kind_ == kEditTextChar && editText()) {
      if (value < 0) return;
      if (editText()->setExtent(horizontal, rintToInt32(value * 20))) setDirty(kChanged);
      return;
    }
    calcBounds(&before, false, false, false);
    MATRIX unscaled = unscaledMatrix(transform_, matrix_, floatForm);
    SRECT u;
    MATRIX identity = MATRIX::identity(floatForm);
    subtreeBounds(identity, &u, false, false, false, false, &unscaled);
    scaleForSize(&transform_, index, value, before, u);
  } else {
    applyTransformProperty(&transform_, index, value);
  }
  rebuildMatrix(transform_, &matrix_, floatForm);
  if (sizing) {
    SRECT after;
    calcBounds(&after, false, false, false);
    int32_t was = horizontal ? before.width() : before.height();
    int32_t now = horizontal ? after.width() : after.height();
    if (was != now) setDirty(kChanged);
  }
}

namespace {

// A partner that loses its mask pairing.
void detachPartner(SObject* p) {
  p->setMaskPartner(nullptr);
  p->flags &= ~SObject::kIsMask;
  p->setDirty(SObject::kMaskChange);
}

void markActiveSurfaceChanged(SObject* node) {
  if (node->hasActiveCachedSurface()) node->cachedSurface()->changed = true;
}

}  // namespace

bool SObject::setMask(SObject* mask) {
  if (mask == this) return false;
  markActiveSurfaceChanged(this);
  const NodeHost* h = host();
  if (mask && h && h->marksNewMaskSurface()) markActiveSurfaceChanged(mask);
  if (SObject* p = maskPartner()) {
    detachPartner(p);
    markActiveSurfaceChanged(p);
  }
  setMaskPartner(nullptr);
  flags &= ~kIsMask;
  setClipDepth(0);
  if (mask) {
    if (SObject* q = mask->maskPartner()) detachPartner(q);
    mask->setMaskPartner(this);
    mask->flags |= kIsMask;
    mask->setClipDepth(0);
    mask->setDirty(kMaskChange);
  }
  setMaskPartner(mask);
  setClipDepth(0);
  setDirty(kMaskChange);
  return true;
}

}  // namespace coreplayer
