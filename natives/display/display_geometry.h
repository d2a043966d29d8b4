// The geometry the display natives share: a node's matrix to global space and an object's bounds in another
// object's space (display_geometry.cpp).
#pragma once

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace korvex {
class ScriptObject;
}

namespace coreplayer {

class DisplayObject;
class SObject;

// The matrix from the node's space to the space of its display list's root (its topmost ancestor's while it
// is not displayed).
MATRIX localToGlobalMatrix(SObject* node);
// The node's colour transform combined with those of its ancestors up to the same root (the root's own
// excluded), so an object that is not displayed is coloured by the ancestors it has.
ColorTransform localToGlobalColorTransform(SObject* node);
// The object's bounds (with or without strokes) in the space of target's node, its own for null; twips,
// empty without a node or content.
SRECT computeBounds(DisplayObject* object, DisplayObject* target, bool withStrokes);
// The area the soft keyboard keeps clear for the object, whole pixels: its stored
// softKeyboardInputAreaOfInterest rounded as rectangle edges are, else its node's bounds in its parent's
// space in pixels (truncated); empty without either.
SRECT softKeyboardAreaInPixels(DisplayObject* object);
// A script ColorTransform as the record nodes and bitmaps use: each multiplier x 256 and each offset,
// truncated toward zero and kept in 16 bits.
ColorTransform colorTransformToRecord(korvex::ScriptObject* value);

}  // namespace coreplayer
