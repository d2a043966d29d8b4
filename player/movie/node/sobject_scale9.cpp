// The node side of the scale-9 grid mapping: the content bounds a sprite's grid divides, and the mapping the
// render walk hands to a child. A node with a grid of its own builds its mapping; a shape or morph shape
// under a mapped sprite inherits the sprite's with its own matrix in front; any other child gets none. The
// region arithmetic itself is scale9.cpp's.
#include "player/movie/node/scale9.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"

namespace coreplayer {

namespace {

bool takesInheritedMapping(int32_t kind) {
  return kind == kShapeChar || kind == kMorphShapeChar;
}

// A node's share of the content: its character bounds without strokes (a morph shape's fill bounds at its
// ratio); text contributes nothing.
SRECT contentOf(SObject* node) {
  const CharacterDef* def = node->character();
  int32_t kind = node->kind();
  if (!def || kind == kTextChar || kind == kEditTextChar || kind == kTextLineChar) return SRECT::empty();
  if (kind == kMorphShapeChar)
    return morphBounds(def->renderBounds, def->kindData.morph.endRenderBounds, node->ratio());
  SRECT r;
  node->getCharacterBounds(false, &r);
  return r;
}

}  // namespace

void SObject::scale9ContentBounds(SRECT* out) {
  if (kind_ == kButtonChar || actsAsButton()) {
    stageBounds(out, 1);
    return;
  }
  *out = contentOf(this);
  for (SObject* c = firstChild_; c; c = c->nextSibling_) {
    SRECT b = contentOf(c);
    if (b.isEmpty()) continue;
    // Clips of older movies count with their own bounds, where they stand unmoved.
    bool unmoved = c->timeline() && c->getSwfVersion() <= 11;
    *out = SRECT::unionWith(*out, unmoved ? b : c->matrix().transformRect(b));
  }
}

const Scale9Info* SObject::scale9Info(const MATRIX& parentMatrix, Scale9Info* out,
                                      const Scale9Info* inherited) {
  if (inherited && !takesInheritedMapping(kind_)) inherited = nullptr;
  auto inherit = [&]() -> const Scale9Info* {
    if (!inherited) return nullptr;
    *out = *inherited;
    MATRIX inner = out->inner;
    MATRIX::concat(matrix_, inner, &out->inner);
    return out;
  };
  SRECT grid = scale9Grid();
  if (grid.isEmpty()) return inherit();

  Scale9Source source;
  source.grid = grid;
  source.nodeMatrix = matrix_;
  scale9ContentBounds(&source.contentBounds);
  CachedSurface* cs = cachedSurface();
  if (cs && hasActiveCachedSurface() && !cs->inUseAsCache) source.surfaceMatrix = &cs->surfaceMatrix;
  // The regions map the content without the node's translation; the outer matrix carries it, so that the
  // sprite is drawn where it stands.
  bool floatForm = floatMatrices();
  MATRIX outer;
  MATRIX shift = MATRIX::translation(matrix_.tx, matrix_.ty, floatForm);
  MATRIX above = parentMatrix;
  MATRIX::concat(shift, above, &outer);
  Scale9Info own;
  own.init(outer, floatForm);
  if (!own.build(source, floatForm)) return inherit();
  *out = own;
  return out;
}

}  // namespace coreplayer
