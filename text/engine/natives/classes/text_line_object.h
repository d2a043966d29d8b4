// The native half of a text line: a display object container whose own drawing is one laid-out engine line
// (a recorded draw list) and whose children are the graphics of the line's graphic elements. Made and
// filled only by its block's line creation; it keeps its place in the block's chain, its validity, its
// metrics, bounds and glyph counts, and answers its display node (`textclassic::TextLineSource`) by
// replaying its draw list. The line's natives are in text_line_natives.cpp, its atoms in
// text_line_atoms.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "natives/display/container_object.h"
#include "text/classic/device/text_line_node.h"
#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/natives/classes/text_block_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace fontengine {
struct DrawList;
struct LineResult;
}  // namespace fontengine

namespace coreplayer {

// The slot client data of a paragraph item, as building writes it and the line's walks read it.
struct ItemStyle {
  int32_t graphic;  // a graphic item's number in the block's graphicElements, −1 for text
  uint32_t color;   // alpha in bits 24-31
  uint8_t bold, italic, cffHinting, renderingMode;
  uint8_t fromFallback;
};
static_assert(sizeof(ItemStyle) <= 32, "an item's style fits its client data");

// The last atom a question was answered about.
struct AtomCache {
  int32_t index = -1;
  int32_t xMin = 0, yMax = 0, xMax = 0, yMin = 0;  // 1/2048 pixel, line coordinates (y downwards)
  int32_t centre = 0;
  int32_t beginIndex = 0, endIndex = 0;
  int32_t rotation = 0;
  int32_t bidiLevel = 0;
  bool wordBoundaryOnLeft = false;
  DisplayObject* graphic = nullptr;  // borrowed from the line's graphics
};

class TextLineObject;

// What the line's display node reads: the line's bounds, flags and counts, and its draw list replayed.
class TextLineNodeSource final : public textclassic::TextLineSource {
 public:
  explicit TextLineNodeSource(TextLineObject* line) : line_(line) {}
  SRECT inkBounds() const override;
  SRECT logicalBounds() const override;
  bool renderingModeFlag() const override;
  bool unifiedGlyphDrawing() const override;
  int32_t deviceGlyphCount() const override;
  int32_t embeddedGlyphCount() const override;
  int32_t rotation() const override;
  void walk(textclassic::TextLineWalker& walker) override;

 private:
  TextLineObject* line_;
};

class TextLineObject : public ContainerObject {
 public:
  TextLineObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ContainerObject(vtable, delegate) {}
  ~TextLineObject() override;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  // The dispatcher's bytes, the display node's own report and the extra bytes the node reported.
  size_t bytesUsed() const override;

  // What line creation hands to fill.
  struct FillRequest {
    TextBlockObject* block;
    TextLineObject* previous;
    TextLineObject* next;
    int32_t paragraphStart;
    int32_t begin, contentEnd, end;  // text positions
    double width;
    const int32_t* baselines;  // eight values
    const fontengine::LineResult* result;
    bool fitSomething;
    bool reused;
    bool renderingModeFlag;
  };
  // Fills the line (its display state reset when reused) and lays out its engine line. Under the gate.
  void fill(const FillRequest& request);
  // Stores the validity; "static" detaches the line and places its graphics again; with notify a line that
  // keeps its block marks the block's first-invalid-line cache stale.
  void setValidity(korvex::String* value, bool notify);
  bool isValidity(const char* name) const;
  // Finds the atom (by index, at a point or at a text position) into the cache; whether one was found.
  enum AtomMode { kAtomByIndex, kAtomAtPoint, kAtomAtCharIndex };
  bool lookupAtom(AtomMode mode, int32_t x, int32_t y, int32_t charIndex, int32_t atomIndex);

  // Replays the draw list into the display node's walker.
  void walk(textclassic::TextLineWalker& walker);

  // ---- event mirrors (mirror_regions.cpp)
  // The regions of the mirrored elements of the text range [begin, contentEnd), made after the layout.
  void buildMirrorRegions(TextBlockObject* block, int32_t begin, int32_t contentEnd);
  // A line with regions wants "mouseMove" and "rollOut", and every type a region's mirror listens for.
  bool hasListenersFor(korvex::String* type, bool filterByAccess) override;
  // The line's own listeners, then the event mirrored to the regions it concerns.
  void invokeListeners(EventObject* event, PlayerAvmCore* core, bool currentTargetIsStage) override;
  // The event to the mirrors of the regions it concerns, and "mouseOut" and "mouseOver" to those the pointer
  // left and entered.
  void mirrorEvent(EventObject* event, PlayerAvmCore* core);
  TextLineNodeSource nodeSource{this};

  QZgc::RCMember<TextBlockObject> textBlock;
  QZgc::RCMember<TextLineObject> nextLine;
  QZgc::RCMember<TextLineObject> previousLine;
  QZgc::RCMember<korvex::String> validity;  // interned
  int32_t paragraphStart = 0;
  int32_t paragraphContentEnd = 0;
  bool breakAlteredText = false;
  bool fitSomething = false;
  QZgc::RCMember<korvex::String> rawText;
  int32_t rawTextLength = 0;
  double specifiedWidth = 0;
  double unjustifiedTextWidth = 0;
  int32_t textBlockBeginIndex = 0;
  double textWidth = 0;
  int32_t paragraphEnd = 0;
  bool hasTabs = false;
  SRECT ink{0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};
  SRECT logical{0, 0, 0, 0};
  int32_t glyphCounts[2] = {0, 0};  // device fonts, embedded fonts
  int32_t atomCount = 0;
  bool renderingMode = false;
  bool unifiedGlyphs = false;
  // The mirror regions (a Vector.<TextLineMirrorRegion>), null while the line has none.
  QZgc::RCMember<korvex::ObjectVectorObject> mirrorRegions;
  // The graphic elements of the line's graphic items in walk order.
  QZgc::RCMember<korvex::ArrayObject> graphics;
  // The font objects of the embedded fonts the line's glyphs use.
  std::vector<void*> lineFonts;
  AtomCache atomCache;
  uint32_t atomWalks = 0;  // the walks atom questions made (the cache answers the others)
  int32_t walkDepth = 0;
  fontengine::DrawList* engineLine = nullptr;  // owned
  // A copy of the allocator the draw list came from, so that it can be freed when the line goes (the
  // finalizer may not reach the player).
  fontengine::EngineAllocator lineAllocator{};
  int32_t baselineTable[8] = {};
  int32_t lineRotation = 0;
  int32_t graphicsTop = 0, graphicsBottom = 0;  // 1/2048 pixel, upwards positive
  int64_t extraBytes = 0;

 private:
  void createEngineLine(TextBlockObject* block);
  void resetDisplayState();
  enum PlaceMode { kPlaceAdd, kPlaceRemove };
  void placeGraphics(PlaceMode mode);
  void destroyEngineLine();
};

}  // namespace coreplayer
