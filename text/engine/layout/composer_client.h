// The composition client: the one record through which the break analysis and the line composer ask the
// language rules of a text block's justifier (the rules objects of fontengine/platform/justifier_rules.h are
// built in this record's order). Classes are the slots' composition classes; side 1 is the space before a
// cluster (toward its left neighbour), side 0 the space after it; class 2 stands for the line edge.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/layout/justification.h"

namespace fontengine {

struct GlyphBuffer;

enum LineJustification : int32_t {
  kUnjustified = 0,
  kAllButLast = 1,
  kAllIncludingLast = 2,
  kAllButMandatoryBreak = 3,
};

struct LineComposerClient {
  EngineAllocator* allocator;
  int32_t kind;
  int32_t justification;  // a LineJustification
  // Optional (none after construction): the line-break class of a character.
  int (*breakClassOf)(LineComposerClient* self, int32_t codePoint);
  // Optional: the punctuation width class (0 to 3) of a character, horizontally or vertically.
  int (*charClassOf)(LineComposerClient* self, int32_t codePoint, int vertical);
  // Writes compositionClass on a run of unmapped characters [first, end).
  void (*assignCompositionClasses)(LineComposerClient* self, GlyphBuffer* buffer, int32_t first, int32_t end);
  // Clusters of the class hang at the line end unless something measured follows them.
  bool (*defersCluster)(LineComposerClient* self, uint32_t cls);
  // The cluster's own stretch and shrink, scaled by its advance; none for plain width.
  const JustificationRule* (*clusterRule)(LineComposerClient* self, uint32_t cls);
  // The spacing on one side of a cluster next to a neighbour of the given class; none for no spacing.
  const JustificationRule* (*neighbourRule)(LineComposerClient* self, uint32_t cls, uint32_t neighbour,
                                            int side);
  // Whether the first fitting pass may run without composition spacing.
  bool (*spacingIsOptional)(LineComposerClient* self, int32_t start, int32_t end, int32_t width,
                            bool fitSomething, bool noHyphenation);
  // Asked after a pass without spacing: whether the line needs a pass with it.
  bool (*needsSpacingPass)(LineComposerClient* self, const JustificationAccumulator* accumulator);
  const JustificationRule* (*defaultRule)(LineComposerClient* self);
  bool (*allowsTracking)(LineComposerClient* self, uint32_t cls, uint32_t neighbour, int side);
  // Between two candidate ends: useFirst 1 keeps the first; a non-zero request asks for hyphenation.
  void (*chooseBreak)(LineComposerClient* self, const JustificationAccumulator* first, int32_t firstEnd,
                      const JustificationAccumulator* second, int32_t secondEnd, int32_t width,
                      GlyphBuffer* buffer, int32_t* useFirst, int32_t* request);

  static int32_t lineJustification(const LineComposerClient* c) { return c->justification; }
  static void setLineJustification(LineComposerClient* c, int32_t v) { c->justification = v; }
};

}  // namespace fontengine
