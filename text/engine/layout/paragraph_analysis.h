// Paragraph analysis of a text block's buffer before it is shaped: bidi levels, grapheme clusters and word
// boundaries in the source marks, a script code per character slot (the key of the script shapers), automatic
// kerning resolved; and, on request, automatic rotation, case transforms and symbol-font remapping. Nested
// groups are part of the same text and are analysed inside.
#pragma once

#include <cstdint>

namespace fontengine {

struct GlyphBuffer;

// Scripts of the engine's numbering the analysis names.
constexpr uint32_t kScriptLatin = 35;
constexpr int kScriptInheritsA = 253;
constexpr int kScriptInheritsB = 254;

// Bidi levels, then markClusters, markWordBoundaries, assignScripts and resolveAutoKerning over the range.
void analyseParagraphs(GlyphBuffer* buffer, int32_t first, int32_t end);
// The number of clusters plus one.
int32_t markClusters(GlyphBuffer* buffer, int32_t first, int32_t end);
void markWordBoundaries(GlyphBuffer* buffer, int32_t first, int32_t end);
void assignScripts(GlyphBuffer* buffer, int32_t first, int32_t end);
void resolveAutoKerning(GlyphBuffer* buffer, int32_t first, int32_t end);
void resolveAutoRotation(GlyphBuffer* buffer, int32_t first, int32_t end, uint32_t uprightRotation,
                         uint32_t otherRotation);
// Kind 1 upper case, 2 lower case, 3 capitals and small capitals (0 nothing); the new range end.
int32_t applyCaseTransform(GlyphBuffer* buffer, int32_t first, int32_t end, int kind);
void remapSymbolFontChars(GlyphBuffer* buffer, int32_t first, int32_t end);

}  // namespace fontengine
