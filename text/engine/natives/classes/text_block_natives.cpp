// The natives of TextBlock: its settings, the chain of its lines with their invalidation and release, the
// boundary queries, and line creation (DoCreateTextLine) over the paragraph of paragraph_builder.cpp, with
// the tab stops, decimal tokens and discretionary hyphens the line composer asks for. Engine work runs under
// the engine gate; a script error inside line creation or paragraph building is reported as uncaught, the
// gate released first.
#include <cmath>
#include <optional>
#include <string>

#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/layout/draw_list.h"
#include "text/engine/layout/glyph_buffer.h"
#include "text/engine/layout/line_composer.h"
#include "text/engine/layout/placement.h"
#include "text/engine/natives/classes/engine_glue.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/paragraph_builder.h"
#include "text/engine/natives/classes/text_block_object.h"
#include "text/engine/natives/classes/text_line_object.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

using fontengine::GlyphBuffer;
namespace en = engine_natives;

namespace {

void blockInvalidateRange(korvex::ScriptObject* block, int32_t position, int32_t length) {
  static_cast<TextBlockObject*>(block)->invalidateRange(position, length, true);
}
void blockInvalidateFrom(korvex::ScriptObject* block, int32_t position) {
  auto* b = static_cast<TextBlockObject*>(block);
  b->invalidate(b->lineAt(position, true), b->lastLine, true);
}
void blockInvalidateAll(korvex::ScriptObject* block) {
  static_cast<TextBlockObject*>(block)->invalidateAll();
}

const ContentBlockHooks kTextBlockHooks{blockInvalidateRange, blockInvalidateFrom, blockInvalidateAll};

// Content edits reach the real blocks from the start: the hooks are installed when this library is linked.
[[maybe_unused]] const bool kHooksInstalled = [] {
  setContentBlockHooks(&kTextBlockHooks);
  return true;
}();

korvex::String* interned(korvex::ScriptObject* self, const char* name) {
  return self->core()->internConstantString(name);
}

}  // namespace

TextBlockObject::TextBlockObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : korvex::ScriptObject(vtable, delegate) {}

TextBlockObject::~TextBlockObject() {
  if (paragraph) GlyphBuffer::destroy(paragraph);
  paragraph = nullptr;
  destroyHyphenator(hyphenator);
  hyphenator = nullptr;
}

bool TextBlockObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  baselineFontDescription.trace(gc);
  content.trace(gc);
  firstInvalidLine.trace(gc);
  firstLine.trace(gc);
  lastLine.trace(gc);
  textJustifier.trace(gc);
  tabStops.trace(gc);
  textLineCreationResult.trace(gc);
  lastCreatedLine.trace(gc);
  graphicElements.trace(gc);
  return false;
}

void TextBlockObject::destroyParagraph() {
  if (paragraph) GlyphBuffer::destroy(paragraph);
  paragraph = nullptr;
  destroyHyphenator(hyphenator);
  hyphenator = nullptr;
  hasSupplementaryCharacters = false;
  usedFonts.clear();
  state = 0;
}

int32_t TextBlockObject::contentLength() {
  return content ? content->rawTextLength() : 0;
}

TextLineObject* TextBlockObject::lineAt(int32_t position, bool quiet) {
  if (!content) return nullptr;
  if (position < 0 || position >= contentLength()) {
    if (quiet) return nullptr;
    toplevel()->throwRangeError(en::kIndexOutOfRange);
  }
  int64_t sum = 0;
  for (TextLineObject* line = firstLine; line; line = line->nextLine) {
    sum += line->rawTextLength;
    if (position < sum) return line;
  }
  return quiet ? nullptr : lastLine.get();
}

void TextBlockObject::invalidate(TextLineObject* first, TextLineObject* last, bool reset) {
  if (first && last) {
    korvex::String* invalid = interned(this, "invalid");
    korvex::String* possibly = interned(this, "possiblyInvalid");
    TextLineObject* line = reset && first->previousLine ? first->previousLine.get() : first;
    for (; line; line = line->nextLine) {
      line->setValidity(invalid, false);
      if (line == last) break;
    }
    for (TextLineObject* after = line ? line->nextLine.get() : nullptr; after; after = after->nextLine) {
      const bool keep = !reset && (after->isValidity("valid") || after->isValidity("possiblyInvalid"));
      after->setValidity(keep ? possibly : invalid, false);
    }
  }
  markFirstInvalidLineStale();
  if (reset) {
    state = 0;
    textLineCreationResult = nullptr;
  }
}

void TextBlockObject::invalidateRange(int32_t position, int32_t length, bool reset) {
  TextLineObject* first = lineAt(position, true);
  TextLineObject* last = first;
  if (length > 0) {
    last = lineAt(position + length - 1, true);
    if (!last) last = lastLine;
  }
  invalidate(first, last, reset);
}

void TextBlockObject::markFirstInvalidLineStale() {
  firstInvalidLineStale = true;
  firstInvalidLine = nullptr;
}

namespace {

uint32_t compatibilityOf(korvex::ScriptObject* self) {
  return self->core()->currentCompatibilityFlags().bits();
}

// A script error caught inside engine work: reported as uncaught in the running code's security context.
void reportUncaught(korvex::ScriptObject* self, korvex::Exception* e) {
  auto* core = static_cast<PlayerAvmCore*>(self->core());
  PlayerCodeContext* running = currentCodeContext(core);
  core->reportUncaughtExceptionInContext(e, running ? running->securityContext() : nullptr, self->toplevel());
}

// Runs `work` under the engine gate and a script exception frame: a script error releases the gate, is
// reported as uncaught, and `work` counts as failed (false).
template <class Work>
bool underGate(TextBlockObject* self, Work&& work) {
  std::optional<textengine::TextEngineGateScope> gate;
  gate.emplace(en::gateOf(self));
  korvex::ExceptionFrame guard(self->core(), korvex::ExceptionFrame::kReportUncaught);
  try {
    work();
    guard.endTry();
    return true;
  } catch (const korvex::ScriptThrow& thrown) {
    guard.beginCatch();
    gate.reset();  // reporting may run script, which may make lines
    reportUncaught(self, thrown.exception);
    return false;
  }
}

// ---- what the line composer asks of the block

struct BlockTabStops {
  fontengine::TabStopResolver base;
  TextBlockObject* block;
  double lineOffset;
  uint32_t compatibility;
};

int32_t tabAlignmentOf(int32_t code) {
  switch (code) {
    case 1:
      return fontengine::kTabCenter;
    case 2:
      return fontengine::kTabEnd;
    case 3:
      return fontengine::kTabDecimal;
    default:
      return fontengine::kTabStart;
  }
}

bool nextTabStop(fontengine::TabStopResolver* self, int32_t x, fontengine::TabStop* stop) {
  auto* t = reinterpret_cast<BlockTabStops*>(self);
  const int32_t offset = en::layoutUnits(t->lineOffset);
  if (korvex::ObjectVectorObject* stops = t->block->tabStops) {
    for (uint32_t k = 0; k < stops->length(); ++k) {
      auto* s = en::nativeEntry<TabStopObject>(stops, k);
      if (!s) continue;
      const int64_t relative = int64_t(en::layoutUnits(s->position)) - offset;
      if (relative <= x) continue;
      stop->position = int32_t(relative);
      stop->alignment = tabAlignmentOf(s->alignment);
      stop->token[0] = k;
      stop->token[1] = s->decimalAlignmentToken ? uint32_t(s->decimalAlignmentToken->length()) : 0;
      return true;
    }
  }
  // Default stops every 48 pixels of the absolute position.
  const double absolute = double(x) / 2048.0 + t->lineOffset;
  stop->position = en::layoutUnits(std::floor(absolute / 48.0) * 48.0 + 48.0 - t->lineOffset);
  stop->alignment = fontengine::kTabStart;
  stop->token[0] = stop->token[1] = 0;
  return true;
}

bool tabMinimumAdvance(fontengine::TabStopResolver* self, int32_t) {
  return (reinterpret_cast<BlockTabStops*>(self)->compatibility & kCompatibleTabMinimum) != 0;
}

struct BlockTokens {
  fontengine::DecimalTokenMatcher base;
  TextBlockObject* block;
  korvex::String* rawText;  // made on the first question
};

bool tokenMatches(fontengine::DecimalTokenMatcher* self, uint32_t position, uint32_t stopIndex,
                  uint32_t length) {
  auto* m = reinterpret_cast<BlockTokens*>(self);
  TextBlockObject* block = m->block;
  korvex::ObjectVectorObject* stops = block->tabStops;
  if (!block->content || !stops || stopIndex >= stops->length()) return false;
  if (!m->rawText) m->rawText = block->content->rawText();
  auto* s = en::nativeEntry<TabStopObject>(stops, stopIndex);
  korvex::String* token = s ? s->decimalAlignmentToken.get() : nullptr;
  if (!m->rawText || !token || int64_t(position) + length > m->rawText->length()) return false;
  for (uint32_t k = 0; k < length && k < uint32_t(token->length()); ++k)
    if (m->rawText->charAt(int32_t(position + k)) != token->charAt(int32_t(k))) return false;
  return true;
}

// ---- line creation

struct LineCreation {
  TextBlockObject* block;
  TextLineObject* previous;
  double width;
  double lineOffset;
  bool fitSomething;
  TextLineObject* reused;
  uint32_t compatibility = 0;
  fontengine::LineComposerClient* justifier = nullptr;
};

int32_t breakLine(LineCreation& c, int32_t start, int32_t n, double width, bool fitSomething,
                  fontengine::LineResult* result) {
  TextBlockObject* block = c.block;
  BlockTabStops tabs{{nextTabStop, tabMinimumAdvance}, block, c.lineOffset, c.compatibility};
  BlockTokens tokens{{tokenMatches}, block, nullptr};
  *result = fontengine::LineResult{};
  const int32_t end =
      fontengine::composeLine(block->paragraph, start, n, en::layoutUnits(width), fitSomething, false,
                              c.justifier, &tabs.base, &tokens.base, hyphenationProvider(block), result);
  textengine::throwIfEngineError(GlyphBuffer::status(block->paragraph), block->toplevel());
  return end;
}

int32_t sourcePosition(GlyphBuffer* b, int32_t index) {
  return int32_t(fontengine::SourceMark::sourceIndex(GlyphBuffer::sourceMark(b, index)));
}

TextLineObject* newTextLine(TextBlockObject* block) {
  korvex::ClassClosure* cls = static_cast<PlayerToplevel*>(block->toplevel())
                                  ->platformClasses()
                                  ->lazyGetClass(scripts_platform_ids::kClass_TextLine);
  return static_cast<TextLineObject*>(korvex::createInstanceOf<TextLineObject>(cls));
}

void releaseLines(TextBlockObject* block, TextLineObject* first, TextLineObject* last, bool quiet);

TextLineObject* createTextLine(LineCreation& c) {
  TextBlockObject* block = c.block;
  korvex::Toplevel* toplevel = block->toplevel();
  c.compatibility = compatibilityOf(block);
  if (!block->textJustifier) toplevel->throwError(2161);
  c.justifier = block->textJustifier->engineJustifier();
  if (!c.justifier) toplevel->throwError(2161);

  // The paragraph in state 2.
  if (block->state == 0) {
    buildParagraph(block, c.compatibility);
    block->state = 1;
  }
  if (block->state == 1) {
    prepareParagraph(block, block->paragraph, c.justifier);
    block->state = 2;
  }
  GlyphBuffer* b = block->paragraph;
  textengine::throwIfEngineError(GlyphBuffer::status(b), toplevel);
  int32_t n = GlyphBuffer::count(b);

  const fontengine::LineResult empty{};
  if (c.reused && ((c.width == 0 && !c.fitSomething) || !block->content)) {
    int32_t table[8];
    lineBaselineTable(block, b, 0, 0, false, table);
    c.reused->fill({block, nullptr, nullptr, 0, 0, 0, 0, 0, table, &empty, c.fitSomething, true,
                    !(c.compatibility & kCompatibleTextRendering)});
    c.reused->setValidity(interned(block, "invalid"), true);
    if (c.width == 0) block->textLineCreationResult = interned(block, "insufficientWidth");
    return nullptr;
  }

  const int32_t start = c.previous ? c.previous->paragraphEnd : 0;
  if (start >= n) {
    block->textLineCreationResult = interned(block, "complete");
    return nullptr;
  }

  // Lines between the last created one and the previous line are broken again when the paragraph may have
  // changed under them, so that the new line sees the paragraph its predecessors left.
  TextLineObject* lastCreated = block->lastCreatedLine.get();
  if (lastCreated && c.previous && lastCreated->textBlockBeginIndex < c.previous->textBlockBeginIndex) {
    bool brokeAgain = false;
    for (TextLineObject* line = lastCreated->nextLine; line; line = line->nextLine) {
      if (!line->isValidity("valid") || line->previousLine == c.previous) break;
      if (brokeAgain || line->breakAlteredText) {
        fontengine::LineResult replay;
        const int32_t from = line->previousLine ? line->previousLine->paragraphEnd : 0;
        breakLine(c, from, n, line->specifiedWidth, line->fitSomething, &replay);
        n = GlyphBuffer::count(b);
        brokeAgain = true;
      }
    }
  }

  fontengine::LineResult result;
  n = breakLine(c, start, n, c.width, c.fitSomething, &result);
  if (result.lineEnd <= start) {
    block->textLineCreationResult = interned(block, "insufficientWidth");
    return nullptr;
  }
  const int32_t lineEnd = result.lineEnd;
  const int32_t contentEndIndex =
      result.measuredEnd >= start && result.measuredEnd <= lineEnd ? result.measuredEnd : lineEnd;

  const bool vertical = block->lineRotation == 1 || block->lineRotation == 3;
  int32_t table[8];
  lineBaselineTable(block, b, start, lineEnd, vertical, table);
  fontengine::alignBaselines(b, start, lineEnd, table);
  textengine::throwIfEngineError(GlyphBuffer::status(b), toplevel);

  const int32_t begin = sourcePosition(b, start);
  const int32_t contentEnd = sourcePosition(b, contentEndIndex);
  const int32_t end = sourcePosition(b, lineEnd);
  TextLineObject* next = block->lineAt(end, true);
  if (next == c.reused) next = nullptr;
  int64_t sumBefore = 0;
  if (next) {
    for (TextLineObject* line = block->firstLine; line && line != next; line = line->nextLine)
      sumBefore += line->rawTextLength;
  }
  block->invalidateRange(begin, end - begin, false);

  TextLineObject* line = c.reused ? c.reused : newTextLine(block);
  block->lastCreatedLine = line;
  if (c.previous && c.previous->nextLine) c.previous->nextLine->previousLine = nullptr;
  if (next && next->previousLine) next->previousLine->nextLine = nullptr;
  line->fill({block, c.previous, next, start, begin, contentEnd, end, c.width, table, &result, c.fitSomething,
              c.reused != nullptr, !(c.compatibility & kCompatibleTextRendering)});
  line->paragraphStart = start;
  if (!c.previous) block->firstLine = line;
  if (next) {
    int64_t sumAfter = 0;
    bool allValid = true;
    for (TextLineObject* l = block->firstLine; l; l = l->nextLine) {
      sumAfter += l->rawTextLength;
      allValid = allValid && l->isValidity("valid");
      if (l == line) break;
    }
    if (sumAfter != sumBefore) {
      next->rawTextLength += int32_t(sumBefore - sumAfter);
    } else if (allValid) {
      korvex::String* valid = interned(block, "valid");
      for (TextLineObject* l = next; l && l->isValidity("possiblyInvalid"); l = l->nextLine)
        l->setValidity(valid, false);
    }
  } else {
    block->lastLine = line;
  }
  block->markFirstInvalidLineStale();
  block->textLineCreationResult =
      interned(block, GlyphBuffer::breakOpportunity(b, lineEnd) == 1 ? "emergency" : "success");
  return line;
}

void releaseLines(TextBlockObject* block, TextLineObject* first, TextLineObject* last, bool quiet) {
  if (!first || !last) {
    if (quiet) return;
    en::requireValue(block, first, "firstLine");
    en::requireValue(block, last, "lastLine");
  }
  TextLineObject* from = nullptr;
  for (TextLineObject* line = block->firstLine; line; line = line->nextLine) {
    if (line == first || line == last) {
      from = line;
      break;
    }
  }
  TextLineObject* to = from == first ? last : first;
  bool found = false;
  if (from) {
    for (TextLineObject* line = from; line; line = line->nextLine)
      if (line == to) {
        found = true;
        break;
      }
  }
  if (!found) {
    if (quiet) return;
    en::throwInvalidParameter(block);
  }
  TextLineObject* before = from->previousLine;
  TextLineObject* after = to->nextLine;
  korvex::String* invalid = interned(block, "invalid");
  for (TextLineObject* line = from; line;) {
    TextLineObject* next = line == to ? nullptr : line->nextLine.get();
    line->setValidity(invalid, false);
    line->textBlock = nullptr;
    line->nextLine = nullptr;
    line->previousLine = nullptr;
    line = next;
  }
  for (TextLineObject* line = after; line; line = line->nextLine) line->setValidity(invalid, false);
  if (before && after) {
    before->nextLine = after;
    after->previousLine = before;
  } else if (before) {
    block->lastLine = before;
    before->nextLine = nullptr;
  } else if (after) {
    block->firstLine = after;
    after->previousLine = nullptr;
  } else {
    block->firstLine = nullptr;
    block->lastLine = nullptr;
  }
  block->markFirstInvalidLineStale();
}

int32_t findBoundary(TextBlockObject* self, int32_t position, bool next, bool word) {
  if (position < 0 || position >= self->contentLength())
    self->toplevel()->throwRangeError(en::kIndexOutOfRange);
  TextLineObject* line = self->lineAt(position, false);
  if (line && !line->isValidity("valid")) self->toplevel()->throwIllegalOperationError(2160);
  if (self->state == 0) {
    const uint32_t compatibility = compatibilityOf(self);
    if (underGate(self, [&] { buildParagraph(self, compatibility); })) self->state = 1;
  }
  int32_t answer = -1;
  if (self->paragraph) {
    textengine::TextEngineGateScope gate(en::gateOf(self));
    answer = next ? GlyphBuffer::findNextBoundary(self->paragraph, uint32_t(position), word)
                  : GlyphBuffer::findPreviousBoundary(self->paragraph, uint32_t(position), word);
  }
  if (answer < 0) self->toplevel()->throwArgumentError(en::kIndexOutOfRange);
  return answer;
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::TextBlockObject;
using coreplayer::TextLineObject;
namespace en = coreplayer::engine_natives;

bool TextBlock_get_applyNonLinearFontScaling(TextBlockObject* self) {
  return self->applyNonLinearFontScaling;
}
void TextBlock_set_applyNonLinearFontScaling(TextBlockObject* self, bool value) {
  self->applyNonLinearFontScaling = value;
}
coreplayer::FontDescriptionObject* TextBlock_get_baselineFontDescription(TextBlockObject* self) {
  return self->baselineFontDescription;
}
void TextBlock_set_baselineFontDescription(TextBlockObject* self, coreplayer::FontDescriptionObject* value) {
  self->baselineFontDescription = value;
}
double TextBlock_get_baselineFontSize(TextBlockObject* self) {
  return self->baselineFontSize;
}
void TextBlock_set_baselineFontSize(TextBlockObject* self, double value) {
  if (value < 0) en::throwInvalidParameter(self);
  self->baselineFontSize = value;
}
korvex::String* TextBlock_get_baselineZero(TextBlockObject* self) {
  return en::nameOfCode(self, self->baselineZero, en::kBaselineNames);
}
void TextBlock_set_baselineZero(TextBlockObject* self, korvex::String* value) {
  self->baselineZero = en::codeOfName(self, value, en::kBaselineNames, "baselineZero");
}
coreplayer::ContentElementObject* TextBlock_get_content(TextBlockObject* self) {
  return self->content;
}
void TextBlock_set_content(TextBlockObject* self, coreplayer::ContentElementObject* value) {
  if (value && (value->groupElement || !(dynamic_cast<coreplayer::GroupElementObject*>(value) ||
                                         dynamic_cast<coreplayer::TextElementObject*>(value) ||
                                         dynamic_cast<coreplayer::GraphicElementObject*>(value))))
    en::throwInvalidParameter(self);
  if (self->content) self->content->setTextBlock(nullptr);
  if (value) value->setTextBlock(self);
  self->content = value;
  self->invalidateAll();
}
int32_t TextBlock_get_bidiLevel(TextBlockObject* self) {
  return self->bidiLevel;
}
void TextBlock_set_bidiLevel(TextBlockObject* self, int32_t value) {
  if (value < 0) en::throwInvalidParameter(self);
  self->bidiLevel = value;
  self->invalidateAll();
}
TextLineObject* TextBlock_get_firstInvalidLine(TextBlockObject* self) {
  if (self->firstInvalidLineStale) {
    self->firstInvalidLineStale = false;
    for (TextLineObject* line = self->firstLine; line; line = line->nextLine) {
      if (!line->isValidity("valid")) {
        self->firstInvalidLine = line;
        break;
      }
    }
  }
  return self->firstInvalidLine;
}
TextLineObject* TextBlock_get_firstLine(TextBlockObject* self) {
  return self->firstLine;
}
TextLineObject* TextBlock_get_lastLine(TextBlockObject* self) {
  return self->lastLine;
}
korvex::String* TextBlock_get_textLineCreationResult(TextBlockObject* self) {
  return self->textLineCreationResult;
}
korvex::String* TextBlock_get_lineRotation(TextBlockObject* self) {
  return en::nameOfCode(self, self->lineRotation, en::kRotationNames);
}
void TextBlock_set_lineRotation(TextBlockObject* self, korvex::String* value) {
  self->lineRotation = en::codeOfName(self, value, en::kRotationNames, "lineRotation");
  self->invalidateAll();
}
coreplayer::TextJustifierObject* TextBlock_private_getTextJustifier(TextBlockObject* self) {
  return self->textJustifier;
}
void TextBlock_private_setTextJustifier(TextBlockObject* self, coreplayer::TextJustifierObject* value) {
  en::requireValue(self, value, "textJustifier");
  if (!dynamic_cast<coreplayer::SpaceJustifierObject*>(value) &&
      !dynamic_cast<coreplayer::EastAsianJustifierObject*>(value))
    en::throwInvalidParameter(self);
  self->textJustifier = value;
  self->invalidateAll();
}
korvex::ObjectVectorObject* TextBlock_private_getTabStops(TextBlockObject* self) {
  return self->tabStops;
}
void TextBlock_private_setTabStops(TextBlockObject* self, korvex::ObjectVectorObject* value) {
  if (value) {
    double before = -INFINITY;
    for (uint32_t k = 0; k < value->length(); ++k) {
      auto* stop = en::nativeEntry<coreplayer::TabStopObject>(value, k);
      if (!stop || stop->position < before) en::throwInvalidParameter(self);
      before = stop->position;
    }
  }
  self->tabStops = value;
  self->invalidateAll();
}
int32_t TextBlock_findNextAtomBoundary(TextBlockObject* self, int32_t afterCharIndex) {
  return coreplayer::findBoundary(self, afterCharIndex, true, false);
}
int32_t TextBlock_findPreviousAtomBoundary(TextBlockObject* self, int32_t beforeCharIndex) {
  return coreplayer::findBoundary(self, beforeCharIndex, false, false);
}
int32_t TextBlock_findNextWordBoundary(TextBlockObject* self, int32_t afterCharIndex) {
  return coreplayer::findBoundary(self, afterCharIndex, true, true);
}
int32_t TextBlock_findPreviousWordBoundary(TextBlockObject* self, int32_t beforeCharIndex) {
  return coreplayer::findBoundary(self, beforeCharIndex, false, true);
}
TextLineObject* TextBlock_getTextLineAtCharIndex(TextBlockObject* self, int32_t charIndex) {
  return self->lineAt(charIndex, false);
}
TextLineObject* TextBlock_private_DoCreateTextLine(TextBlockObject* self, TextLineObject* previousLine,
                                                   double width, double lineOffset, bool fitSomething,
                                                   TextLineObject* lineToReuse) {
  if (lineToReuse && lineToReuse->textBlock)
    coreplayer::releaseLines(lineToReuse->textBlock, lineToReuse, lineToReuse, true);
  coreplayer::LineCreation creation{self, previousLine, width, lineOffset, fitSomething, lineToReuse};
  TextLineObject* line = nullptr;
  coreplayer::underGate(self, [&] { line = coreplayer::createTextLine(creation); });
  return line;
}
void TextBlock_releaseLineCreationData(TextBlockObject* self) {
  textengine::TextEngineGateScope gate(en::gateOf(self));
  self->destroyParagraph();
}
void TextBlock_releaseLines(TextBlockObject* self, TextLineObject* firstLine, TextLineObject* lastLine) {
  coreplayer::releaseLines(self, firstLine, lastLine, false);
}

}  // namespace scripts_platform::natives
