// The language rules of a text block's justifier, as composition clients: East Asian rules (kinsoku classes,
// the spacing table between punctuation classes, trailing ideographic spaces, the preference between
// candidate breaks by justification style) and space rules (space classes with the French narrow spaces,
// the space and letter-spacing records, the preference by fit quality). Each rules object starts with the
// composition client record, so the line composer calls its operations directly. Spacing amounts are in
// 1/2048 of the size they are applied to.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/layout/composer_client.h"

namespace fontengine {

struct LocaleRecord;

struct EastAsianJustifierRules {
  LineComposerClient base;
  uint8_t justificationStyle;  // 0 least adjustment, 1 push in, 2 push out only (as the space rules)
  int32_t engineOption;        // the host's option 1
  int32_t styleVariant;
  uint8_t trailingSpaceFlag;  // U+3000 hangs at the line end while set

  static EastAsianJustifierRules* create(EngineAllocator* allocator, EngineError* status,
                                         const LocaleRecord* locale);
  static void destroy(EastAsianJustifierRules* rules);
  static void setJustificationStyle(EastAsianJustifierRules* rules, uint8_t style) {
    rules->justificationStyle = style;
  }
  // The caller passes the negation of composeTrailingIdeographicSpaces.
  static void setTrailingSpaceFlag(EastAsianJustifierRules* rules, bool flag) {
    rules->trailingSpaceFlag = flag;
  }
  // The side value (0 to 3) of the side table, horizontal or vertical.
  static int sideValue(int32_t codePoint, int vertical);
  // The class row of a code point, horizontally or vertically.
  static uint32_t classOf(int32_t codePoint, int vertical);
};

struct SpaceJustifierRules {
  LineComposerClient base;
  uint8_t french;
  JustificationRule fixedSpace;
  JustificationRule normalSpace;
  JustificationRule narrowSpace;
  JustificationRule letterSpacing;
  uint8_t fixedSpaceFlag;

  static SpaceJustifierRules* create(EngineAllocator* allocator, EngineError* status,
                                     const LocaleRecord* locale);
  static void destroy(SpaceJustifierRules* rules);
  // Replaces the normal-space record (index 1: kind and priorities 0; any other index: 1).
  static void setSpacing(SpaceJustifierRules* rules, int index, int32_t minimum, int32_t optimum,
                         int32_t maximum);
  static void setLetterSpacing(SpaceJustifierRules* rules, int32_t minimum, int32_t optimum, int32_t maximum);
};

// Text rotations: the sum of two (quarter turns), and whether one is vertical.
inline uint32_t combineRotation(uint32_t a, uint32_t b) {
  return (a + b) & 3;
}
inline uint32_t isVerticalRotation(uint32_t rotation) {
  return rotation & 1;
}
// Four box values turned by a rotation in place: 1 gives (−c, −d, b, a), 2 (−b, −a, −d, −c), 3 (d, c, −a,
// −b).
void rotateBox(uint32_t rotation, int32_t* a, int32_t* b, int32_t* c, int32_t* d);

}  // namespace fontengine
