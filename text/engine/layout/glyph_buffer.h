// The glyph buffer: the one record a paragraph lives in while it is analysed, shaped, composed into lines and
// drawn. Slots start as one per character and are rewritten in place (substituted, merged, split, moved,
// nested, set aside and restored); the source marks keep, for every slot boundary, the text position and the
// per-position settings so that carets, boundaries and breaks map back to the text. Rarely used per-glyph
// values live in a copy-on-write extension shared by default. The buffer shapes nothing itself; its one
// outside service is the status word (first failure wins, module 0x1D).
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"

namespace fontengine {

struct FontFace;
struct LocaleRecord;
struct FallbackFontTable;
struct GlyphBuffer;

// The buffer's allocator is the engine's.
using GlyphAllocator = EngineAllocator;

constexpr uint32_t kGlyphBufferModule = 0x1D;
// Kind 3 of this module: the text cannot be held (an unpaired surrogate, or positions past 28 bits).
constexpr uint32_t kKindInvalidText = 0x03;

enum SlotKind : uint32_t {
  kSlotCharacter = 0,
  kSlotGlyph = 1,
  kSlotGlyphNoSubstitution = 2,
  kSlotFixedSpace = 3,
  kSlotGroup = 4,
  kSlotInlineGraphic = 7,
};

struct GlyphSlotExtra {
  int32_t baselineShift;
  uint8_t alignmentBaseline;
  uint8_t dominantBaseline;
  GlyphBuffer* savedRun;  // owned
  int32_t savedCount;
  int32_t trackingLeft;
  int32_t trackingRight;
  int32_t baselineOffset;
  int32_t* components;  // owned: n, then n pairs (visible, position word), then the last visible value
  uint16_t ligatureComponent;
  uint16_t ligatureComponentCount;
  int32_t xPlacement;
  int32_t yPlacement;
  int32_t yAdvance;
  int32_t advanceBefore;
  int32_t spaceBefore;
  uint16_t featureWord;
};

// Shared by every slot that has not written an extension field; never written.
extern const GlyphSlotExtra defaultSlotExtra;

struct GlyphSlot {
  int32_t glyph;
  uint32_t flags;
  uint8_t clientData[32];
  const GlyphSlotExtra* extra;  // defaultSlotExtra, or a private block of the buffer's
  int32_t advance;
  int32_t advanceAfter;
  int32_t pointSize;
  int32_t spaceAfter;
  union {
    const LocaleRecord* locale;  // kinds 0 to 3, not owned
    GlyphBuffer* nested;         // kind 4, owned
    int32_t* inlineBox;          // kind 7, four values, owned
  };
  union {
    FontFace* font;        // kinds 0 to 3, not owned
    int32_t* groupBounds;  // kind 4, eight values, owned
  };
  FallbackFontTable* fallbackTable;
  uint32_t attrs;
};

// A slot boundary: the text position before the slot and the settings that hold from there.
struct SourceMark {
  uint32_t position;
  uint16_t settings;

  static constexpr uint32_t kIndexMask = 0x0FFFFFFF;
  static constexpr uint32_t kAtomStart = 1u << 29;
  static constexpr uint32_t kWordStart = 1u << 30;
  static constexpr uint32_t kCharStart = 1u << 31;
  static constexpr uint16_t kDefaultSettings = 0x103;  // ligatures common, break auto, kerning auto

  static uint32_t sourceIndex(uint32_t word) { return word & kIndexMask; }
  static bool charStart(uint32_t word) { return (word & kCharStart) != 0; }
  static uint32_t withoutCharStart(uint32_t word) { return word & ~kCharStart; }
  static bool isAtomStart(uint32_t word) { return (word & kAtomStart) != 0; }
  static uint32_t withAtomStart(uint32_t word) { return word | kAtomStart; }
  static bool isWordStart(uint32_t word) { return (word & kWordStart) != 0; }
  static uint32_t withWordStart(uint32_t word) { return word | kWordStart; }
};

// Two words, one bit per typographic setting value present in a range (see collectAttributes).
struct TypographicSettingSet {
  uint32_t words[2];
};
bool hasSetting(const TypographicSettingSet* set, int setting, int value);

// The UTF-16 reader appendText is given: the next code point (advancing the index), negative for an unpaired
// surrogate. The engine's is `nextCodePoint`.
using Utf16Decoder = int32_t (*)(const uint16_t* text, uint32_t* index, uint32_t end);

struct GlyphBuffer {
  EngineError status_;
  GlyphAllocator* allocator_;
  int32_t count_;
  int32_t capacity;
  GlyphSlot* slots;
  SourceMark* marks;  // capacity + 1
  uint32_t clientTag_;
  int32_t boundaryCount;
  uint32_t* boundaries;
  uint32_t hasTracking_;
  int32_t lastSavedSlot;

  // --- creation
  static GlyphBuffer* create(GlyphAllocator* allocator, EngineError* status, uint32_t clientTag);
  static void destroy(GlyphBuffer* b);
  // Grows to n slots (never shrinks); false with the status set when the memory is refused or n does not fit.
  static bool reserve(GlyphBuffer* b, int64_t n);
  static void releaseSlotExtra(GlyphBuffer* b, int32_t i, bool destroySaved);
  // The slot's own extension (made from the default on first use); none with the status set.
  static GlyphSlotExtra* makeSlotExtraPrivate(GlyphBuffer* b, int32_t i);

  // --- whole buffer
  static EngineError status(const GlyphBuffer* b) { return b->status_; }
  static void setStatus(GlyphBuffer* b, EngineError code) { setEngineError(&b->status_, code); }
  static GlyphAllocator* allocator(const GlyphBuffer* b) { return b->allocator_; }
  static int32_t count(const GlyphBuffer* b) { return b->count_; }
  static uint32_t clientTag(const GlyphBuffer* b) { return b->clientTag_; }
  static uint32_t hasTracking(const GlyphBuffer* b) { return b->hasTracking_; }
  static GlyphBuffer* identity(GlyphBuffer* b) { return b; }

  // --- slot fields
  static int32_t glyph(const GlyphBuffer* b, int32_t i) { return b->slots[i].glyph; }
  static void setGlyph(GlyphBuffer* b, int32_t i, int32_t g) { b->slots[i].glyph = g; }
  static uint32_t slotKind(const GlyphBuffer* b, int32_t i) { return flag(b, i, 0, 3); }
  static void setSlotKind(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 0, 3, v); }
  static bool isGlyphSlot(const GlyphBuffer* b, int32_t i) { return slotKind(b, i) <= kSlotFixedSpace; }
  static bool isCharacter(const GlyphBuffer* b, int32_t i) { return slotKind(b, i) == kSlotCharacter; }
  static uint32_t paragraphLevel(const GlyphBuffer* b, int32_t i) { return flag(b, i, 3, 1); }
  static void setParagraphLevel(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 3, 1, v); }
  static uint32_t bidiLevel(const GlyphBuffer* b, int32_t i) { return flag(b, i, 4, 7); }
  static void setBidiLevel(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 4, 7, v); }
  static uint32_t effectiveLevel(const GlyphBuffer* b, int32_t i) {
    return flag(b, i, 11, 1) ? flag(b, i, 3, 1) : flag(b, i, 4, 7);
  }
  static void setBeyondLineEnd(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 11, 1, v); }
  static uint32_t decimalSide(const GlyphBuffer* b, int32_t i) { return flag(b, i, 12, 2); }
  static void setDecimalSide(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 12, 2, v); }
  static uint32_t textRotation(const GlyphBuffer* b, int32_t i) { return flag(b, i, 14, 3); }
  static void setTextRotation(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 14, 3, v); }
  static uint32_t compositionClass(const GlyphBuffer* b, int32_t i) { return flag(b, i, 17, 7); }
  static void setCompositionClass(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 17, 7, v); }
  static uint32_t zeroAdvance(const GlyphBuffer* b, int32_t i) { return flag(b, i, 24, 1); }
  static void setZeroAdvance(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 24, 1, v); }
  static uint32_t ignorable(const GlyphBuffer* b, int32_t i) { return flag(b, i, 25, 1); }
  static void setIgnorable(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 25, 1, v); }
  static uint32_t fallbackFont(const GlyphBuffer* b, int32_t i) { return flag(b, i, 26, 1); }
  static void setFallbackFont(GlyphBuffer* b, int32_t i, uint32_t v) { setFlag(b, i, 26, 1, v); }
  static uint8_t* clientData(GlyphBuffer* b, int32_t i) { return b->slots[i].clientData; }

  static int32_t advance(const GlyphBuffer* b, int32_t i) { return b->slots[i].advance; }
  // advanceBefore (in the extension) and advanceAfter.
  static void advanceExtents(const GlyphBuffer* b, int32_t i, int32_t* before, int32_t* after) {
    *before = b->slots[i].extra->advanceBefore;
    *after = b->slots[i].advanceAfter;
  }
  static void setAdvanceExtents(GlyphBuffer* b, int32_t i, int32_t before, int32_t after);
  static int32_t pointSize(const GlyphBuffer* b, int32_t i) { return b->slots[i].pointSize; }
  static void setPointSize(GlyphBuffer* b, int32_t i, int32_t v) { b->slots[i].pointSize = v; }
  static int32_t pointSizeRunEnd(const GlyphBuffer* b, int32_t i, int32_t end);
  static int32_t spaceAfter(const GlyphBuffer* b, int32_t i) { return b->slots[i].spaceAfter; }
  static void setSpaceAfter(GlyphBuffer* b, int32_t i, int32_t v) { b->slots[i].spaceAfter = v; }
  static int32_t spaceBefore(const GlyphBuffer* b, int32_t i) { return b->slots[i].extra->spaceBefore; }
  static void setSpaceBefore(GlyphBuffer* b, int32_t i, int32_t v);
  static const LocaleRecord* locale(const GlyphBuffer* b, int32_t i) { return b->slots[i].locale; }
  static void setLocale(GlyphBuffer* b, int32_t i, const LocaleRecord* v) { b->slots[i].locale = v; }
  static FontFace* font(const GlyphBuffer* b, int32_t i) { return b->slots[i].font; }
  static void setFont(GlyphBuffer* b, int32_t i, FontFace* v) { b->slots[i].font = v; }
  static int32_t fontRunEnd(const GlyphBuffer* b, int32_t i, int32_t end);
  static FallbackFontTable* fallbackTable(const GlyphBuffer* b, int32_t i) {
    return b->slots[i].fallbackTable;
  }
  // The slot's own fallback table, tried before the one the shaping call is given (not owned).
  static void setFallbackTable(GlyphBuffer* b, int32_t i, FallbackFontTable* v) {
    b->slots[i].fallbackTable = v;
  }

  static GlyphBuffer* nestedBuffer(const GlyphBuffer* b, int32_t i) {
    return slotKind(b, i) == kSlotGroup ? b->slots[i].nested : nullptr;
  }
  static int32_t nestedStart(const GlyphBuffer*, int32_t) { return 0; }
  static int32_t nestedCount(const GlyphBuffer* b, int32_t i) {
    const GlyphBuffer* n = nestedBuffer(b, i);
    return n ? n->count_ : 0;
  }
  static void inlineBox(const GlyphBuffer* b, int32_t i, int32_t out[4]);
  static void setInlineBox(GlyphBuffer* b, int32_t i, const int32_t box[4]);
  static void groupBounds(const GlyphBuffer* b, int32_t i, int32_t out[8]);
  static void setGroupBounds(GlyphBuffer* b, int32_t i, const int32_t bounds[8]);

  static uint32_t charClass(const GlyphBuffer* b, int32_t i) { return attr(b, i, 0, 2); }
  static void setCharClass(GlyphBuffer* b, int32_t i, uint32_t v) { setAttr(b, i, 0, 2, v); }
  static uint32_t typographicCase(const GlyphBuffer* b, int32_t i) { return attr(b, i, 2, 3); }
  static void setTypographicCase(GlyphBuffer* b, int32_t i, uint32_t v) { setAttr(b, i, 2, 3, v); }
  static uint32_t titlingForms(const GlyphBuffer* b, int32_t i) { return attr(b, i, 5, 1); }
  static uint32_t digitCase(const GlyphBuffer* b, int32_t i) { return attr(b, i, 6, 2); }
  static void setDigitCase(GlyphBuffer* b, int32_t i, uint32_t v) { setAttr(b, i, 6, 2, v); }
  static uint32_t digitWidth(const GlyphBuffer* b, int32_t i) { return attr(b, i, 8, 2); }
  static void setDigitWidth(GlyphBuffer* b, int32_t i, uint32_t v) { setAttr(b, i, 8, 2, v); }
  static uint32_t slashedZero(const GlyphBuffer* b, int32_t i) { return attr(b, i, 10, 1); }
  static uint32_t cursiveRoot(const GlyphBuffer* b, int32_t i) { return attr(b, i, 11, 1); }
  static void setCursiveRoot(GlyphBuffer* b, int32_t i, uint32_t v) { setAttr(b, i, 11, 1, v); }
  static uint32_t scriptIndex(const GlyphBuffer* b, int32_t i) { return attr(b, i, 12, 8); }
  static void setScriptIndex(GlyphBuffer* b, int32_t i, uint32_t v) { setAttr(b, i, 12, 8, v); }
  static uint32_t shapingForm(const GlyphBuffer* b, int32_t i) { return attr(b, i, 20, 8); }
  static void setShapingForm(GlyphBuffer* b, int32_t i, uint32_t v) { setAttr(b, i, 20, 8, v); }

  // --- extension fields (copy on write) --------------------------------------------------------------------
  // Shift in the low 32 bits, alignmentBaseline in bits 32-39, dominantBaseline in bits 40-47.
  static uint64_t baselineInfo(const GlyphBuffer* b, int32_t i);
  static void setBaselineInfo(GlyphBuffer* b, int32_t i, int32_t shift, uint8_t alignment, uint8_t dominant);
  static int32_t trackingLeft(const GlyphBuffer* b, int32_t i) { return b->slots[i].extra->trackingLeft; }
  static int32_t trackingRight(const GlyphBuffer* b, int32_t i) { return b->slots[i].extra->trackingRight; }
  static void setTrackingLeft(GlyphBuffer* b, int32_t i, int32_t v);
  static void setTrackingRight(GlyphBuffer* b, int32_t i, int32_t v);
  static int32_t baselineOffset(const GlyphBuffer* b, int32_t i) { return b->slots[i].extra->baselineOffset; }
  static void setBaselineOffset(GlyphBuffer* b, int32_t i, int32_t v);
  static const int32_t* components(const GlyphBuffer* b, int32_t i) { return b->slots[i].extra->components; }
  static int32_t componentCount(const GlyphBuffer* b, int32_t i) {
    const int32_t* list = components(b, i);
    return list ? list[0] : 0;
  }
  static uint32_t ligatureComponent(const GlyphBuffer* b, int32_t i) {
    return b->slots[i].extra->ligatureComponent;
  }
  static uint32_t ligatureComponentCount(const GlyphBuffer* b, int32_t i) {
    return b->slots[i].extra->ligatureComponentCount;
  }
  static void setLigatureComponent(GlyphBuffer* b, int32_t i, uint16_t v);
  static void setLigatureComponentCount(GlyphBuffer* b, int32_t i, uint16_t v);
  static int32_t xPlacement(const GlyphBuffer* b, int32_t i) { return b->slots[i].extra->xPlacement; }
  static int32_t yPlacement(const GlyphBuffer* b, int32_t i) { return b->slots[i].extra->yPlacement; }
  static int32_t yAdvance(const GlyphBuffer* b, int32_t i) { return b->slots[i].extra->yAdvance; }
  static void setPositioning(GlyphBuffer* b, int32_t i, int32_t xPlacement, int32_t yPlacement,
                             int32_t advance, int32_t yAdvance);
  static void adjustPositioning(GlyphBuffer* b, int32_t i, int32_t dx, int32_t dy, int32_t dAdvance,
                                int32_t dyAdvance);
  static uint32_t eastAsianVariant(const GlyphBuffer* b, int32_t i) { return feature(b, i, 0, 4); }
  static uint32_t kanaForms(const GlyphBuffer* b, int32_t i) { return feature(b, i, 4, 1); }
  static uint32_t widthVariant(const GlyphBuffer* b, int32_t i) { return feature(b, i, 5, 3); }
  static uint32_t proportionalKana(const GlyphBuffer* b, int32_t i) { return feature(b, i, 8, 1); }
  static uint32_t proportionalAlternates(const GlyphBuffer* b, int32_t i) { return feature(b, i, 9, 1); }
  static uint32_t italicForms(const GlyphBuffer* b, int32_t i) { return feature(b, i, 10, 1); }

  // --- marks (index 0 to count) ----------------------------------------------------------------------------
  static uint32_t sourceMark(const GlyphBuffer* b, int32_t i) { return b->marks[i].position; }
  static void setSourceMark(GlyphBuffer* b, int32_t i, uint32_t word) { b->marks[i].position = word; }
  static uint32_t ligatureMask(const GlyphBuffer* b, int32_t i) { return setting(b, i, 0, 4); }
  static void setLigatureMask(GlyphBuffer* b, int32_t i, uint32_t v) { setSetting(b, i, 0, 4, v); }
  static uint32_t breakOpportunity(const GlyphBuffer* b, int32_t i) { return setting(b, i, 4, 2); }
  static void setBreakOpportunity(GlyphBuffer* b, int32_t i, uint32_t v) { setSetting(b, i, 4, 2, v); }
  static uint32_t lineEndMark(const GlyphBuffer* b, int32_t i) { return setting(b, i, 6, 1); }
  static void setLineEndMark(GlyphBuffer* b, int32_t i, uint32_t v) { setSetting(b, i, 6, 1, v); }
  static uint32_t kerning(const GlyphBuffer* b, int32_t i) { return setting(b, i, 7, 2); }
  static void setKerning(GlyphBuffer* b, int32_t i, uint32_t v) { setSetting(b, i, 7, 2, v); }
  static uint32_t cursiveLink(const GlyphBuffer* b, int32_t i) { return setting(b, i, 9, 1); }
  static void setCursiveLink(GlyphBuffer* b, int32_t i, uint32_t v) { setSetting(b, i, 9, 1, v); }

  // --- clusters
  // The highest index ≤ i whose mark starts an atom (0 when none does).
  static int32_t clusterStart(const GlyphBuffer* b, int32_t i);
  // The lowest index > i whose mark starts an atom, or end.
  static int32_t nextClusterStart(const GlyphBuffer* b, int32_t i, int32_t end);

  // --- structure
  // Appends text[start, end) as characters whose positions continue from sourcePosition.
  static void appendText(GlyphBuffer* b, const uint16_t* text, uint32_t start, uint32_t end,
                         Utf16Decoder decode, uint32_t sourcePosition);
  static void replaceWithGlyphs(GlyphBuffer* b, int32_t i, const int32_t* glyphs, int32_t n);
  static void ligateRange(GlyphBuffer* b, int32_t first, int32_t end, int32_t glyph);
  static void ligateSlots(GlyphBuffer* b, const int32_t* positions, int32_t n, int32_t glyph);
  static bool recordComponents(GlyphBuffer* b, int32_t first, int32_t end);
  static void removeRange(GlyphBuffer* b, int32_t first, int32_t end);
  static void removeSlot(GlyphBuffer* b, int32_t i);
  static void moveSlots(GlyphBuffer* b, int32_t start, int32_t end, int32_t destination);
  static void nestRange(GlyphBuffer* b, int32_t first, int32_t end);
  // Replaces slots [i, end) by the source's [sourceFirst, sourceEnd), keeping the replaced slots on slot i;
  // the change of the slot count.
  static int32_t substituteRun(GlyphBuffer* b, int32_t i, int32_t end, GlyphBuffer* source,
                               int32_t sourceFirst, int32_t sourceEnd);
  static GlyphBuffer* spliceRun(GlyphBuffer* b, int32_t i, int32_t end, GlyphBuffer* source,
                                int32_t sourceFirst, int32_t sourceEnd, bool keep);
  static int32_t restoreRun(GlyphBuffer* b, int32_t i, bool repeat);
  static int32_t restoreRunsFrom(GlyphBuffer* b, int32_t first);

  // --- boundaries and settings
  static void buildBoundaryIndex(GlyphBuffer* b);
  static int32_t collectBoundaries(const GlyphBuffer* b, int32_t count, uint32_t* out, int32_t next);
  static int32_t findNextBoundary(GlyphBuffer* b, uint32_t position, bool word);
  static int32_t findPreviousBoundary(GlyphBuffer* b, uint32_t position, bool word);
  static void collectAttributes(const GlyphBuffer* b, int32_t first, int32_t end, TypographicSettingSet* set);

 private:
  static uint32_t flag(const GlyphBuffer* b, int32_t i, int shift, int bits) {
    return (b->slots[i].flags >> shift) & ((1u << bits) - 1);
  }
  static void setFlag(GlyphBuffer* b, int32_t i, int shift, int bits, uint32_t v) {
    const uint32_t mask = ((1u << bits) - 1) << shift;
    b->slots[i].flags = (b->slots[i].flags & ~mask) | ((v << shift) & mask);
  }
  static uint32_t attr(const GlyphBuffer* b, int32_t i, int shift, int bits) {
    return (b->slots[i].attrs >> shift) & ((1u << bits) - 1);
  }
  static void setAttr(GlyphBuffer* b, int32_t i, int shift, int bits, uint32_t v) {
    const uint32_t mask = ((1u << bits) - 1) << shift;
    b->slots[i].attrs = (b->slots[i].attrs & ~mask) | ((v << shift) & mask);
  }
  static uint32_t setting(const GlyphBuffer* b, int32_t i, int shift, int bits) {
    return (b->marks[i].settings >> shift) & ((1u << bits) - 1);
  }
  static void setSetting(GlyphBuffer* b, int32_t i, int shift, int bits, uint32_t v) {
    const uint32_t mask = ((1u << bits) - 1) << shift;
    b->marks[i].settings = static_cast<uint16_t>((b->marks[i].settings & ~mask) | ((v << shift) & mask));
  }
  static uint32_t feature(const GlyphBuffer* b, int32_t i, int shift, int bits) {
    return (b->slots[i].extra->featureWord >> shift) & ((1u << bits) - 1);
  }
};

}  // namespace fontengine
