// The Type 2 charstring interpreter: runs one glyph program (with its subroutines) and turns it into drawing
// calls on a `CffHinter`, collecting the declared stems and hint masks on the way and deciding the glyph's
// advance width. Every run is bounded: ten nested calls, 96 stems, 48 operands and 20,000,000 steps. Failures
// are codes of module 0x2C; the run stops at the first code and leaves what it drew to the caller to discard.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/cff/cff_hinter.h"
#include "text/engine/fontengine/cff/charstring_reader.h"
#include "text/engine/fontengine/cff/stem_map.h"
#include "text/engine/fontengine/raster/path_consumer.h"

namespace fontengine {

struct CharstringInterpreter {
  static constexpr uint32_t kMaxDepth = 10;
  static constexpr uint32_t kStepBudget = 20000000;

  // Runs the program `reader` is positioned on into `output` (whose area sum is `area`), the glyph's device
  // origin passed to the hinter. `width` receives the advance in 16.16 character units. Nothing runs while
  // the context's status is set; the caller's reader stays open.
  static void run(CffGlyphContext* context, CharstringReader* reader, PathConsumer* output, PathBounds* area,
                  CffPoint origin, int32_t* width);
};

}  // namespace fontengine
