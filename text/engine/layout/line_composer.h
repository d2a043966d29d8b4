// The line composer: from a slot of an analysed and shaped buffer, adds cluster after cluster to a width
// accumulator until the line's width is exceeded, chooses where the line ends (asking the composition client
// between candidates), tries the hyphenated forms of an overflowing word, lays out start, center, end and
// decimal tabs, gives every cluster the space that justification, composition spacing and tracking call for,
// marks the line end in the source marks and composes every group on the line as a line of its own. What
// outlives a call is in the buffer: substituted runs (put back by the next call that starts at or before
// them), spaces, tab advances, decimal sides and line-end marks.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/layout/composer_client.h"

namespace fontengine {

struct GlyphBuffer;

constexpr int32_t kUnlimitedWidth = 0x7FFFFFFF;

enum TabAlignment : int32_t {
  kTabStart = 1,
  kTabCenter = 2,
  kTabDecimal = 3,
  kTabEnd = 4,
};

struct TabStop {
  int32_t position;
  int32_t alignment;  // a TabAlignment
  uint32_t token[2];  // the decimal alignment token, for the matcher
};

struct TabStopResolver {
  // The next stop after the current width; false when none.
  bool (*nextStop)(TabStopResolver* self, int32_t currentWidth, TabStop* stop);
  // Whether a tab whose advance came out below 1 gets one pixel (else nothing).
  bool (*allowsMinimumAdvance)(TabStopResolver* self, int32_t advance);
};

struct DecimalTokenMatcher {
  bool (*matches)(DecimalTokenMatcher* self, uint32_t sourceIndex, uint32_t token1, uint32_t token2);
};

// The hyphenated forms of a word, in text order (each already analysed, shaped and positioned). Every status
// output reports a failure code, which the composer records in the buffer.
struct AlternativeRunIterator {
  bool (*hasNext)(AlternativeRunIterator* self, EngineError* status);
  void (*advance)(AlternativeRunIterator* self, EngineError* status);
  GlyphBuffer* (*current)(AlternativeRunIterator* self, EngineError* status, int32_t* first, int32_t* end);
  void (*release)(AlternativeRunIterator* self, EngineError* status, GlyphBuffer* run);
};

struct AlternativeRunProvider {
  // wordStart and wordEnd are source indices; none when the word has no alternatives.
  AlternativeRunIterator* (*open)(AlternativeRunProvider* self, EngineError* status, uint32_t wordStart,
                                  uint32_t wordEnd);
  void (*close)(AlternativeRunProvider* self, EngineError* status, AlternativeRunIterator* iterator);
};

struct LineResult {
  int32_t measuredEnd;     // end of the last cluster whose width counts
  int32_t lineEnd;         // where the next line starts (hanging clusters included)
  int32_t naturalWidth;    // before justification
  int32_t justifiedWidth;  // after fitting to the target width
  int32_t hasTab;
  int32_t hyphenated;
};

// Composes the line starting at slot start of [start, end) in the given width (kUnlimitedWidth: none); tabs,
// decimal and provider may be null. fitSomething puts at least one cluster on the line. Returns the end of
// the range after substitutions.
int32_t composeLine(GlyphBuffer* buffer, int32_t start, int32_t end, int32_t width, bool fitSomething,
                    bool noHyphenation, LineComposerClient* client, TabStopResolver* tabs,
                    DecimalTokenMatcher* decimal, AlternativeRunProvider* provider, LineResult* result);

}  // namespace fontengine
