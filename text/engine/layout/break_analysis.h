// Break and class analysis: run once over a text block's buffer (and over every alternative run) before lines
// are composed. It gives each character its punctuation width class, each slot its composition class, and
// every source mark its final break opportunity (1 no break, 2 break allowed, 3 break required), asking the
// composition client for the classifications and the engine's line-break machine for the breaks.
#pragma once

#include <cstdint>

namespace fontengine {

struct GlyphBuffer;
struct LineComposerClient;

// The line-break classes the analysis gives by itself.
constexpr int kBreakClassGroup = 12;         // ID
constexpr int kBreakClassSoftHyphen = 19;    // CM
constexpr int kBreakClassNonCharacter = 26;  // CB

void analyseBreaks(GlyphBuffer* buffer, int32_t first, int32_t end, LineComposerClient* client);

}  // namespace fontengine
