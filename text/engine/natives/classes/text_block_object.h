// The native half of a text block: the settings its lines are made with, the engine paragraph built from
// its content (state 0 not built, 1 built, 2 justified, rotated and shaped), and the doubly linked chain of
// the lines it made with their validity. Line creation and the chain's bookkeeping are in
// text_block_natives.cpp, the paragraph's building in paragraph_builder.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/natives/classes/content_objects.h"
#include "text/engine/natives/classes/format_objects.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace fontengine {
struct GlyphBuffer;
}

namespace coreplayer {

class TextLineObject;
struct CharacterDef;
struct DiscretionaryHyphenator;

// Baseline codes of the block and of a line's table; 6 and 7 of a table are the line ascent and descent.
enum TextBaseline : int32_t {
  kIdeographicTop = 0,
  kIdeographicCenter = 1,
  kIdeographicBottom = 2,
  kRomanBaseline = 3,
  kAscentBaseline = 4,
  kDescentBaseline = 5,
  kLineAscent = 6,
  kLineDescent = 7,
};

class TextBlockObject : public korvex::ScriptObject {
 public:
  TextBlockObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~TextBlockObject() override;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The paragraph, its hyphenation state and the fonts it used go; state 0. Call under the engine gate.
  void destroyParagraph();

  // *lineAt*: the line holding the text position; see text_block_natives.cpp.
  TextLineObject* lineAt(int32_t position, bool quiet);
  // Lines first to last "invalid", the later ones "possiblyInvalid" (all "invalid" with reset); with reset
  // the paragraph is rebuilt by the next line creation.
  void invalidate(TextLineObject* first, TextLineObject* last, bool reset);
  void invalidateRange(int32_t position, int32_t length, bool reset);
  void invalidateAll() { invalidate(firstLine, lastLine, true); }
  void markFirstInvalidLineStale();
  // The content's raw text length (0 without content).
  int32_t contentLength();

  fontengine::GlyphBuffer* paragraph = nullptr;  // owned
  // A copy of the engine context's allocator that the paragraph and its hyphenated forms come from: the
  // block may be finalized after the context is gone.
  fontengine::EngineAllocator paragraphAllocator{};
  int32_t lineRotation = 0;  // 0 "rotate0", 1 "rotate270", 2 "rotate180", 3 "rotate90"
  int32_t baselineZero = kRomanBaseline;
  DiscretionaryHyphenator* hyphenator = nullptr;  // owned, made when the content holds U+00AD
  // The movie's font characters behind the embedded faces the paragraph uses (each once).
  std::vector<CharacterDef*> usedFonts;
  bool applyNonLinearFontScaling = true;
  QZgc::RCMember<FontDescriptionObject> baselineFontDescription;
  double baselineFontSize = 12.0;
  QZgc::RCMember<ContentElementObject> content;
  int32_t bidiLevel = 0;
  QZgc::RCMember<TextLineObject> firstInvalidLine;
  bool firstInvalidLineStale = false;
  QZgc::RCMember<TextLineObject> firstLine;
  QZgc::RCMember<TextLineObject> lastLine;
  QZgc::RCMember<TextJustifierObject> textJustifier;
  QZgc::RCMember<korvex::ObjectVectorObject> tabStops;
  int32_t state = 0;
  bool hasEventMirrors = false;
  bool hasSupplementaryCharacters = false;
  QZgc::RCMember<korvex::String> textLineCreationResult;
  QZgc::GCWeak<TextLineObject> lastCreatedLine;
  // The graphic elements of the paragraph's graphic items, by the number each item carries.
  QZgc::RCMember<korvex::ArrayObject> graphicElements;
};

}  // namespace coreplayer
