// Paragraph building from a block's content (paragraph_builder.h): the depth-first walk that appends the
// elements' text and graphics, the format attributes written per item with the junction rule for the
// ligature, break and kerning settings between two leaves, rotated groups, and the baseline table of a
// range; and the discretionary hyphenator, whose hyphenated forms are the same walk over a window of the
// text with one soft hyphen made visible.
#include "text/engine/natives/classes/paragraph_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/break_analysis.h"
#include "text/engine/layout/glyph_buffer.h"
#include "text/engine/layout/paragraph_analysis.h"
#include "text/engine/layout/placement.h"
#include "text/engine/natives/classes/content_objects.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/font_resolution.h"
#include "text/engine/natives/classes/text_block_object.h"
#include "text/engine/natives/classes/text_line_object.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"

namespace coreplayer {

namespace {

using fontengine::GlyphBuffer;

constexpr int32_t kWrongContentType = 2005;
constexpr int32_t kNullElementFormat = 2175;
constexpr int32_t kUnpairedSurrogate = 2192;
constexpr int32_t kBuildEngineFailure = 2161;
constexpr char16_t kSoftHyphen = 0x00AD;

struct ParagraphWalk {
  TextBlockObject* block;
  GlyphBuffer* b;
  textengine::TextEngineContext* context;
  uint32_t compatibility;
  int32_t position = 0;  // text position of the next element
  ContentElementObject* previousLeaf = nullptr;
  // Only the text positions [windowStart, windowEnd) are appended; the unit at hyphenAt becomes "-".
  int32_t windowStart = 0;
  int32_t windowEnd = INT32_MAX;
  int32_t hyphenAt = -1;
};

void raiseEngineStatus(ParagraphWalk& w) {
  textengine::throwIfEngineError(GlyphBuffer::status(w.b), w.block->toplevel());
}

// The nearest group holding both elements (none when they share no ancestor).
GroupElementObject* nearestCommonGroup(ContentElementObject* a, ContentElementObject* b) {
  for (GroupElementObject* up = b->groupElement; up; up = up->groupElement) {
    for (GroupElementObject* other = a->groupElement; other; other = other->groupElement)
      if (other == up) return up;
  }
  return nullptr;
}

void setMarkSettings(GlyphBuffer* b, int32_t mark, const ElementFormatObject* f) {
  GlyphBuffer::setLigatureMask(b, mark, uint32_t(f->ligatureLevel));
  GlyphBuffer::setBreakOpportunity(b, mark, uint32_t(f->breakOpportunity));
  GlyphBuffer::setKerning(b, mark, uint32_t(f->kerning));
}

// The attributes of e's format on the items [first, end); the new end (a case mapping can change it).
int32_t applyFormat(ParagraphWalk& w, ContentElementObject* e, int32_t first, int32_t end, int32_t graphic) {
  ElementFormatObject* f = e->elementFormat;
  FontDescriptionObject* d = f->fontDescription;
  fontengine::EngineError status = 0;
  ResolvedFont font = d ? resolveFont(d, w.context, &status) : ResolvedFont{w.context->defaultFont(&status)};
  if (!font.face) textengine::throwIfEngineError(status, w.block->toplevel());
  if (font.embedded && std::find(w.block->usedFonts.begin(), w.block->usedFonts.end(), font.embedded) ==
                           w.block->usedFonts.end())
    w.block->usedFonts.push_back(font.embedded);

  const double size = f->fontSize == 0 ? 12.0 : f->fontSize;
  const int32_t pointSize = engine_natives::layoutUnits(size);
  const int32_t shift = -engine_natives::layoutUnits(f->baselineShift);
  const int32_t alignment = f->alignmentBaseline == 6 ? f->dominantBaseline : f->alignmentBaseline;
  const int32_t trackingLeft = engine_natives::layoutUnits(f->trackingLeft / size);
  const int32_t trackingRight = engine_natives::layoutUnits(f->trackingRight / size);
  ItemStyle style{};
  style.graphic = graphic;
  style.color = (uint32_t(std::clamp(f->alpha, 0.0, 1.0) * 255.0) << 24) | (f->color & 0xFFFFFF);
  style.bold = d && d->fontWeight;
  style.italic = d && d->fontPosture;
  style.cffHinting = d ? uint8_t(d->cffHinting) : 0;
  style.renderingMode = d ? uint8_t(d->renderingMode) : 0;
  const fontengine::LocaleRecord* locale = f->localeRecord();
  for (int32_t i = first; i < end; ++i) {
    GlyphBuffer::setBaselineInfo(w.b, i, shift, uint8_t(alignment), uint8_t(f->dominantBaseline));
    if (trackingLeft) GlyphBuffer::setTrackingLeft(w.b, i, trackingLeft);
    if (trackingRight) GlyphBuffer::setTrackingRight(w.b, i, trackingRight);
    GlyphBuffer::setPointSize(w.b, i, pointSize);
    std::memcpy(GlyphBuffer::clientData(w.b, i), &style, sizeof style);
    if (graphic >= 0) continue;
    GlyphBuffer::setFont(w.b, i, font.face);
    GlyphBuffer::setLocale(w.b, i, locale);
    GlyphBuffer::setDigitCase(w.b, i, uint32_t(f->digitCase));
    GlyphBuffer::setDigitWidth(w.b, i, uint32_t(f->digitWidth));
    GlyphBuffer::setTextRotation(w.b, i, uint32_t(f->textRotation));
    if (f->typographicCase <= 3) GlyphBuffer::setTypographicCase(w.b, i, uint32_t(f->typographicCase));
  }
  if (graphic < 0 && f->typographicCase >= 4)
    end = fontengine::applyCaseTransform(w.b, first, end, f->typographicCase - 3);
  raiseEngineStatus(w);

  // The junction: the first item takes its codes from the group that holds this leaf and the one before
  // it when that group has a format, else from the earlier leaf.
  for (int32_t i = first + 1; i < end; ++i) setMarkSettings(w.b, i, f);
  const ElementFormatObject* junction = f;
  if (w.previousLeaf) {
    GroupElementObject* group = nearestCommonGroup(w.previousLeaf, e);
    junction =
        group && group->elementFormat ? group->elementFormat.get() : w.previousLeaf->elementFormat.get();
  }
  setMarkSettings(w.b, first, junction);
  w.previousLeaf = e;
  return end;
}

void appendUnits(ParagraphWalk& w, const char16_t* units, int32_t length) {
  GlyphBuffer::appendText(w.b, reinterpret_cast<const uint16_t*>(units), 0, uint32_t(length),
                          fontengine::nextCodePoint, uint32_t(w.position));
  const fontengine::EngineError status = GlyphBuffer::status(w.b);
  if (fontengine::engineErrorKind(status) == fontengine::kKindInvalidText)
    w.block->toplevel()->throwError(kUnpairedSurrogate);
  raiseEngineStatus(w);
}

void walkTextElement(ParagraphWalk& w, TextElementObject* e) {
  korvex::String* t = e->textString;
  if (!t || t->length() == 0) return;
  const int32_t length = t->length();
  const int32_t from = std::max(w.windowStart - w.position, 0);
  const int32_t to = std::min(w.windowEnd - w.position, length);
  if (from >= to) {
    w.position += length;
    return;
  }
  if (!e->elementFormat) w.block->toplevel()->throwIllegalOperationError(kNullElementFormat);
  korvex::StringUtf16Buffer buffer(t);
  std::u16string units(buffer.c_str() + from, size_t(to - from));
  const int32_t hyphen = w.hyphenAt - w.position - from;
  if (hyphen >= 0 && hyphen < int32_t(units.size())) units[size_t(hyphen)] = u'-';
  const int32_t first = GlyphBuffer::count(w.b);
  w.position += from;
  appendUnits(w, units.data(), int32_t(units.size()));
  const int32_t end = GlyphBuffer::count(w.b);
  if (end - first < int32_t(units.size())) w.block->hasSupplementaryCharacters = true;
  applyFormat(w, e, first, end, -1);
  if (!w.block->hyphenator && units.find(kSoftHyphen) != std::u16string::npos)
    w.block->hyphenator = createHyphenator(w.block, w.compatibility);
  w.position += length - from;
}

void walkGraphicElement(ParagraphWalk& w, GraphicElementObject* e) {
  const bool inWindow = w.position >= w.windowStart && w.position < w.windowEnd;
  if (!inWindow || (!e->graphic && !(w.compatibility & kCompatibleEmptyGraphics))) {
    w.position += 1;
    return;
  }
  if (!e->elementFormat) w.block->toplevel()->throwIllegalOperationError(kNullElementFormat);
  const int32_t i = GlyphBuffer::count(w.b);
  const char16_t unit = kGraphicElementCharacter;
  appendUnits(w, &unit, 1);
  korvex::ArrayObject* graphics = w.block->graphicElements;
  const int32_t number = int32_t(graphics->getLength());
  graphics->push(e->toAtom());
  GlyphBuffer::setLocale(w.b, i, nullptr);  // the box takes the locale's place
  GlyphBuffer::setSlotKind(w.b, i, fontengine::kSlotInlineGraphic);
  GlyphBuffer::setGlyph(w.b, i, number);
  const int32_t box[4] = {0, engine_natives::layoutUnits(e->elementWidth),
                          -engine_natives::layoutUnits(e->elementHeight), 0};
  GlyphBuffer::setInlineBox(w.b, i, box);
  applyFormat(w, e, i, i + 1, number);
  GlyphBuffer::setTextRotation(w.b, i, uint32_t(e->textRotation));
  w.position += 1;
}

// The items [first, end) of a rotated text or group element become one rotated group whose line ascent and
// descent hold every graphic in it.
void makeRotatedGroup(ParagraphWalk& w, ContentElementObject* e, int32_t first, int32_t end) {
  int32_t table[8];
  lineBaselineTable(w.block, w.b, first, end, false, table);
  for (int32_t i = first; i < end; ++i) {
    if (GlyphBuffer::slotKind(w.b, i) != fontengine::kSlotInlineGraphic) continue;
    int32_t box[4];
    GlyphBuffer::inlineBox(w.b, i, box);
    fontengine::rotateBox(GlyphBuffer::textRotation(w.b, i), &box[0], &box[1], &box[2], &box[3]);
    const uint64_t info = GlyphBuffer::baselineInfo(w.b, i);
    const int32_t shift = static_cast<int32_t>(static_cast<uint32_t>(info));
    const uint32_t alignment = uint32_t(info >> 32) & 0xFF;
    const int32_t base = alignment < 6 ? table[alignment] : table[kRomanBaseline];
    // The box in upwards-positive units, its bottom on the item's baseline.
    const int32_t top = base - shift - box[2];
    const int32_t bottom = base - shift - box[3];
    table[kLineAscent] = std::max(table[kLineAscent], top);
    table[kLineDescent] = std::min(table[kLineDescent], bottom);
  }
  GlyphBuffer::nestRange(w.b, first, end);
  raiseEngineStatus(w);
  GlyphBuffer::setTextRotation(w.b, first, uint32_t(e->textRotation));
  GlyphBuffer::setGroupBounds(w.b, first, table);
  raiseEngineStatus(w);
}

void walkElement(ParagraphWalk& w, ContentElementObject* e) {
  korvex::Toplevel* toplevel = w.block->toplevel();
  w.block->core()->stackCheck(toplevel);
  const int32_t first = GlyphBuffer::count(w.b);
  if (e->eventMirror) w.block->hasEventMirrors = true;
  if (auto* group = dynamic_cast<GroupElementObject*>(e)) {
    for (uint32_t k = 0; k < group->count(); ++k)
      if (ContentElementObject* child = group->child(k)) walkElement(w, child);
  } else if (auto* text = dynamic_cast<TextElementObject*>(e)) {
    walkTextElement(w, text);
  } else if (auto* graphic = dynamic_cast<GraphicElementObject*>(e)) {
    walkGraphicElement(w, graphic);
    return;
  } else {
    toplevel->throwArgumentError(kWrongContentType);
  }
  const int32_t end = GlyphBuffer::count(w.b);
  if (e->textRotation != 0 && end > first) makeRotatedGroup(w, e, first, end);
}

// The largest point size among the text items of [start, end) (nested groups searched), its font; false
// without text items.
bool largestTextItem(korvex::Toplevel* toplevel, GlyphBuffer* b, int32_t start, int32_t end,
                     fontengine::FontFace** font, int32_t* size) {
  bool found = false;
  for (int32_t i = start; i < end; ++i) {
    const uint32_t kind = GlyphBuffer::slotKind(b, i);
    if (kind == fontengine::kSlotInlineGraphic) continue;
    if (kind == fontengine::kSlotGroup) {
      GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i);
      if (nested && largestTextItem(toplevel, nested, 0, GlyphBuffer::count(nested), font, size))
        found = true;
      continue;
    }
    if (kind > fontengine::kSlotFixedSpace) toplevel->throwError(kBuildEngineFailure);
    if (!found || GlyphBuffer::pointSize(b, i) > *size) {
      *size = GlyphBuffer::pointSize(b, i);
      *font = GlyphBuffer::font(b, i);
      found = true;
    }
  }
  return found;
}

}  // namespace

void buildParagraph(TextBlockObject* block, uint32_t compatibility) {
  block->destroyParagraph();
  korvex::Toplevel* toplevel = block->toplevel();
  textengine::TextEngineContext* context = engine_natives::contextOf(block);
  fontengine::EngineError status = 0;
  block->paragraphAllocator = context->allocator;
  block->paragraph = GlyphBuffer::create(&block->paragraphAllocator, &status, uint32_t(block->bidiLevel & 1));
  if (!block->paragraph) textengine::throwIfEngineError(status, toplevel);
  block->graphicElements = korvex::ArrayClass::of(toplevel)->newArray(0);
  ParagraphWalk w{block, block->paragraph, context, compatibility};
  ContentElementObject* content = block->content;
  if (!content) toplevel->throwArgumentError(kWrongContentType);
  walkElement(w, content);

  GlyphBuffer* b = block->paragraph;
  const int32_t count = GlyphBuffer::count(b);
  auto* root = dynamic_cast<GroupElementObject*>(content);
  if (root && root->elementFormat) {
    setMarkSettings(b, 0, root->elementFormat);
    setMarkSettings(b, count, root->elementFormat);
  } else if (w.previousLeaf) {
    setMarkSettings(b, count, w.previousLeaf->elementFormat);
  }
  if (compatibility & kCompatibleFontFallback) {
    for (int32_t i = 0; i < count; ++i)
      if (GlyphBuffer::isCharacter(b, i)) GlyphBuffer::setFallbackTable(b, i, context->fallbackFonts);
  }
  fontengine::analyseParagraphs(b, 0, count);
  raiseEngineStatus(w);
}

void lineBaselineTable(TextBlockObject* block, GlyphBuffer* paragraph, int32_t start, int32_t end,
                       bool vertical, int32_t out[8]) {
  korvex::Toplevel* toplevel = block->toplevel();
  fontengine::FontFace* font = nullptr;
  int32_t size = 0;
  fontengine::EngineError status = 0;
  if (FontDescriptionObject* d = block->baselineFontDescription) {
    font = resolveFont(d, engine_natives::contextOf(block), &status).face;
    size = engine_natives::layoutUnits(block->baselineFontSize);
  } else {
    largestTextItem(toplevel, paragraph, start, end, &font, &size);
  }
  for (int k = 0; k < 8; ++k) out[k] = 0;
  if (font)
    fontengine::fontBaselineTable(&status, font, size, uint32_t(block->baselineZero), vertical ? 1 : 0, out);
  textengine::throwIfEngineError(status, toplevel);
  const bool ideographic = block->baselineZero <= kIdeographicBottom;
  out[kLineAscent] = ideographic ? out[kIdeographicTop] : out[kAscentBaseline];
  out[kLineDescent] = ideographic ? out[kIdeographicBottom] : out[kDescentBaseline];
}

int32_t prepareParagraph(TextBlockObject* block, GlyphBuffer* b, fontengine::LineComposerClient* justifier) {
  int32_t n = GlyphBuffer::count(b);
  fontengine::analyseBreaks(b, 0, n, justifier);
  const bool vertical = block->lineRotation == 3;
  fontengine::resolveAutoRotation(b, 0, n, vertical ? 1u : 0u, 0u);
  // This platform's player does not scale fonts non-linearly, so the threshold is never passed.
  n = fontengine::shapeAndPlaceRuns(b, 0, n, engine_natives::contextOf(block)->fallbackFonts, 0);
  return n;
}

// ---- the discretionary hyphenator

struct HyphenProvider {
  fontengine::AlternativeRunProvider base;
  DiscretionaryHyphenator* owner;
};
struct HyphenIterator {
  fontengine::AlternativeRunIterator base;
  DiscretionaryHyphenator* owner;
};

struct DiscretionaryHyphenator {
  HyphenProvider provider;
  HyphenIterator iterator;
  TextBlockObject* block;  // the owner
  std::u16string rawText;  // the content's raw text when the paragraph was built
  uint32_t compatibility = 0;
  int32_t start = 0, end = 0;  // the word's text positions
  int32_t current = -1;        // the soft hyphen made visible, −1 before the first
};

namespace {

// The next U+00AD after `after` inside [start + 1, end − 2]; −1 when none.
int32_t nextSoftHyphen(const DiscretionaryHyphenator* h, int32_t after) {
  if (h->end - h->start < 3) return -1;
  const int32_t last = std::min(h->end - 2, int32_t(h->rawText.size()) - 1);
  for (int32_t i = std::max(after + 1, h->start + 1); i <= last; ++i)
    if (h->rawText[size_t(i)] == kSoftHyphen) return i;
  return -1;
}

DiscretionaryHyphenator* hyphenatorOf(fontengine::AlternativeRunIterator* it) {
  return reinterpret_cast<HyphenIterator*>(it)->owner;
}

bool hyphenHasNext(fontengine::AlternativeRunIterator* it, fontengine::EngineError*) {
  DiscretionaryHyphenator* h = hyphenatorOf(it);
  return nextSoftHyphen(h, h->current < 0 ? h->start : h->current) >= 0;
}

void hyphenAdvance(fontengine::AlternativeRunIterator* it, fontengine::EngineError*) {
  DiscretionaryHyphenator* h = hyphenatorOf(it);
  h->current = nextSoftHyphen(h, h->current < 0 ? h->start : h->current);
}

// The word's text with the current soft hyphen shown, analysed, justified and shaped as the paragraph is.
// A script error while building it (a format the script changed meanwhile) fails the form, not the line.
GlyphBuffer* hyphenCurrent(fontengine::AlternativeRunIterator* it, fontengine::EngineError* status,
                           int32_t* first, int32_t* end) {
  DiscretionaryHyphenator* h = hyphenatorOf(it);
  TextBlockObject* block = h->block;
  if (h->current < 0 || !block->content) return nullptr;
  textengine::TextEngineContext* context = engine_natives::contextOf(block);
  GlyphBuffer* b = GlyphBuffer::create(&block->paragraphAllocator, status, uint32_t(block->bidiLevel & 1));
  if (!b) return nullptr;
  ParagraphWalk w{block, b, context, h->compatibility};
  block->hasEventMirrors = false;
  w.windowStart = h->start;
  w.windowEnd = h->end;
  w.hyphenAt = h->current;
  korvex::AvmCore* core = block->core();
  korvex::ExceptionFrame guard(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    walkElement(w, block->content);
    guard.endTry();
  } catch (const korvex::ScriptThrow&) {
    guard.beginCatch();
    fontengine::setEngineError(status, fontengine::engineErrorCode(0x51, fontengine::kGlyphBufferModule,
                                                                   fontengine::kKindInvalidText));
    GlyphBuffer::destroy(b);
    return nullptr;
  }
  const int32_t n = GlyphBuffer::count(b);
  for (int32_t i = 0; i < n; ++i) {
    if (fontengine::SourceMark::sourceIndex(GlyphBuffer::sourceMark(b, i)) != uint32_t(h->current)) continue;
    GlyphBuffer::setLigatureMask(b, i, 0);
    GlyphBuffer::setKerning(b, i, 0);
  }
  if (h->compatibility & kCompatibleFontFallback) {
    for (int32_t i = 0; i < n; ++i)
      if (GlyphBuffer::isCharacter(b, i)) GlyphBuffer::setFallbackTable(b, i, context->fallbackFonts);
  }
  fontengine::analyseParagraphs(b, 0, n);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t mark = GlyphBuffer::sourceMark(b, i);
    if (fontengine::SourceMark::sourceIndex(mark) != uint32_t(h->current)) continue;
    GlyphBuffer::setSourceMark(b, i, mark & ~fontengine::SourceMark::kWordStart);
    const uint32_t after = GlyphBuffer::sourceMark(b, i + 1);
    GlyphBuffer::setSourceMark(b, i + 1, after & ~fontengine::SourceMark::kWordStart);
  }
  fontengine::LineComposerClient* justifier =
      block->textJustifier ? block->textJustifier->engineJustifier() : nullptr;
  const int32_t length = justifier ? prepareParagraph(block, b, justifier) : n;
  if (GlyphBuffer::status(b) || !justifier) {
    fontengine::setEngineError(status, GlyphBuffer::status(b));
    GlyphBuffer::destroy(b);
    return nullptr;
  }
  *first = 0;
  *end = length;
  return b;
}

void hyphenRelease(fontengine::AlternativeRunIterator*, fontengine::EngineError*, GlyphBuffer* run) {
  GlyphBuffer::destroy(run);
}

fontengine::AlternativeRunIterator* hyphenOpen(fontengine::AlternativeRunProvider* self,
                                               fontengine::EngineError*, uint32_t wordStart,
                                               uint32_t wordEnd) {
  DiscretionaryHyphenator* h = reinterpret_cast<HyphenProvider*>(self)->owner;
  h->start = int32_t(wordStart);
  h->end = int32_t(wordEnd);
  h->current = -1;
  return nextSoftHyphen(h, h->start) >= 0 ? &h->iterator.base : nullptr;
}

void hyphenClose(fontengine::AlternativeRunProvider*, fontengine::EngineError*,
                 fontengine::AlternativeRunIterator*) {}

}  // namespace

DiscretionaryHyphenator* createHyphenator(TextBlockObject* block, uint32_t compatibility) {
  auto* h = new DiscretionaryHyphenator{};
  h->provider = {{hyphenOpen, hyphenClose}, h};
  h->iterator = {{hyphenHasNext, hyphenAdvance, hyphenCurrent, hyphenRelease}, h};
  h->block = block;
  h->rawText = engine_natives::unitsOf(block->content ? block->content->rawText() : nullptr);
  h->compatibility = compatibility;
  return h;
}

fontengine::AlternativeRunProvider* hyphenationProvider(TextBlockObject* block) {
  return block->hyphenator ? &block->hyphenator->provider.base : nullptr;
}

void destroyHyphenator(DiscretionaryHyphenator* hyphenator) {
  delete hyphenator;
}

}  // namespace coreplayer
