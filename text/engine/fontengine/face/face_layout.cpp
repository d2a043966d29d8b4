// The OpenType layout queries of a face. The face does not read GSUB, GPOS or GDEF lookups yet, so every
// query answers that nothing applies: no script, no lookups, no ligature carets.
#include "text/engine/fontengine/face/font_face.h"

namespace fontengine {

uint32_t FontFace::hasScript(EngineError*, FontFace*, int, uint32_t) {
  return 0;
}

uint32_t FontFace::hasLayoutLookups(FontFace*, EngineError*, uint32_t, uint32_t, uint32_t, const uint32_t*,
                                    uint32_t) {
  return 0;
}

uint32_t FontFace::ligatureCarets(EngineError*, FontFace*, uint32_t, int32_t*, uint32_t) {
  return 0;
}

}  // namespace fontengine
