// The text line object (text_line_object.h): filling a line from its block's paragraph (links, widths,
// logical bounds, the display node or the reset of a reused line), the engine line with its walk for the
// glyph runs' ink bounds, glyph counts, graphics and atom count, the line's graphics as children, validity,
// the metric natives, and the replay of the draw list for the display node.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/globals/ct_globals.h"
#include "platform/host/globals/player_settings.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/draw_list.h"
#include "text/engine/layout/glyph_buffer.h"
#include "text/engine/layout/line_composer.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/text_line_object.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

using fontengine::GlyphBuffer;
namespace en = engine_natives;

namespace {

constexpr uint16_t kTextLineCharacterId = 0xFFF1;
constexpr int32_t kLineEngineFailure = 2161;
constexpr int32_t kNoInk = 0x7FFFFFF;

int32_t floorTwips(double pixels) {
  return int32_t(std::floor(pixels * 20.0));
}
int32_t ceilTwips(double pixels) {
  return int32_t(std::ceil(pixels * 20.0));
}

ItemStyle styleOf(const uint8_t* data) {
  ItemStyle s{};
  if (data) std::memcpy(&s, data, sizeof s);
  return s;
}

// The character every text line's node shows: 0xFFF1 of kind 14 in the running movie, made on first use.
CharacterDef* textLineCharacter(TextLineObject* line) {
  ScriptPlayer* movie = static_cast<PlayerToplevel*>(line->toplevel())->currentScriptPlayerOrThrow();
  if (!movie) return nullptr;
  CharacterDef* c = movie->findCharacter(kTextLineCharacterId);
  if (!c) {
    c = movie->createCharacter(kTextLineCharacterId);
    if (c) c->kind = kTextLineChar;
  } else if (c->kind != uint32_t(kTextLineChar)) {
    line->toplevel()->throwError(kLineEngineFailure);
  }
  return c;
}

// ---- the fill walk: runs, ink, graphics and atoms

struct RunState {
  int32_t x, y, rotation;
};

struct FillWalk {
  fontengine::LineReceiver base;
  TextLineObject* line;
  korvex::ArrayObject* blockGraphics;
  fontengine::FontFace* defaultFont;   // the engine's own font is not listed among the line's fonts
  int32_t x = 0, y = 0, rotation = 0;  // the current embedded run's origin and rotation
  std::vector<RunState> saved{};
  bool skipNext = false;
  // The open glyph run.
  bool open = false;
  fontengine::FontFace* font = nullptr;
  int32_t size = 0, runRotation = 0;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  // The union of the closed runs' boxes (1/2048 pixel, upwards positive).
  bool inked = false;
  int64_t inkMinX = 0, inkMinY = 0, inkMaxX = 0, inkMaxY = 0;
};

void closeRun(FillWalk& w) {
  if (!w.open) return;
  w.open = false;
  fontengine::EngineError status = 0;
  int32_t hx0 = 0, hy0 = 0, hx1 = 0, hy1 = 0;
  fontengine::FontFace::headBox(&status, w.font, &hx0, &hy0, &hx1, &hy1);
  // Synthetic styles reach beyond the head box: bold widens it by half its extra advance on either side and
  // raises it by its stroke, italic leans it by 410/2048 of its depth on the left and height on the right.
  if (fontengine::FontFace::syntheticBold(w.font)) {
    const int32_t half = fontengine::FontFace::boldExtraAdvance(w.font) / 2;
    hx0 -= half;
    hx1 += half;
    hy1 += fontengine::FontFace::boldStrokeWidth(w.font);
  }
  if (fontengine::FontFace::syntheticItalic(w.font)) {
    if (hy0 < 0) hx0 += int32_t(int64_t(hy0) * 410 / 2048);
    if (hy1 > 0) hx1 += int32_t(int64_t(hy1) * 410 / 2048);
  }
  const int64_t upem = fontengine::FontFace::unitsPerEm(&status, w.font);
  auto scaled = [&](int32_t v) -> int64_t {
    return upem ? int64_t(std::llround(double(v) * double(w.size) / double(upem))) : 0;
  };
  const int64_t x0 = scaled(hx0), y0 = scaled(hy0), x1 = scaled(hx1), y1 = scaled(hy1);
  int64_t bx0, by0, bx1, by1;
  switch (w.runRotation & 3) {
    case 1:
      bx0 = w.minX - y1, by0 = w.minY + x0, bx1 = w.maxX - y0, by1 = w.maxY + x1;
      break;
    case 2:
      bx0 = w.minX - x1, by0 = w.minY - y1, bx1 = w.maxX - x0, by1 = w.maxY - y0;
      break;
    case 3:
      bx0 = w.minX + y0, by0 = w.minY - x1, bx1 = w.maxX + y1, by1 = w.maxY - x0;
      break;
    default:
      bx0 = w.minX + x0, by0 = w.minY + y0, bx1 = w.maxX + x1, by1 = w.maxY + y1;
      break;
  }
  if (!w.inked) {
    w.inked = true;
    w.inkMinX = bx0, w.inkMinY = by0, w.inkMaxX = bx1, w.inkMaxY = by1;
  } else {
    w.inkMinX = std::min(w.inkMinX, bx0), w.inkMinY = std::min(w.inkMinY, by0);
    w.inkMaxX = std::max(w.inkMaxX, bx1), w.inkMaxY = std::max(w.inkMaxY, by1);
  }
}

FillWalk& fillOf(fontengine::LineReceiver* r) {
  return *reinterpret_cast<FillWalk*>(r);
}

void fillGlyph(fontengine::LineReceiver* r, fontengine::FontFace* font, uint32_t, int32_t pointSize,
               const uint8_t*, int32_t gx, int32_t gy, uint32_t rotation) {
  FillWalk& w = fillOf(r);
  const int32_t total = int32_t((uint32_t(w.rotation) + rotation) & 3);
  if (!w.open || font != w.font || pointSize != w.size || total != w.runRotation) {
    closeRun(w);
    w.open = true;
    w.font = font;
    w.size = pointSize;
    w.runRotation = total;
    w.minX = INT32_MAX, w.minY = INT32_MAX, w.maxX = INT32_MIN, w.maxY = INT32_MIN;
  }
  int32_t px = w.x, py = w.y;
  textengine::rotateOffset(&px, &py, w.rotation, gx, gy);
  w.minX = std::min(w.minX, px), w.maxX = std::max(w.maxX, px);
  w.minY = std::min(w.minY, py), w.maxY = std::max(w.maxY, py);
  TextLineObject* line = w.line;
  if (font && fontengine::FontFace::isDeviceFont(font)) {
    line->glyphCounts[0]++;
  } else {
    line->glyphCounts[1]++;
    if (font != w.defaultFont) textengine::addFontToList(line->lineFonts, font);
  }
}

// A graphic item's box, upwards positive, at the item's position.
void graphicBox(ContentElementObject* e, uint32_t rotation, int32_t* top, int32_t* bottom) {
  int32_t box[4] = {0, en::layoutUnits(e->elementWidth), -en::layoutUnits(e->elementHeight), 0};
  fontengine::rotateBox(rotation, &box[0], &box[1], &box[2], &box[3]);
  *top = -box[2];
  *bottom = -box[3];
}

ContentElementObject* graphicElementOf(korvex::ArrayObject* graphics, int32_t number) {
  if (!graphics || number < 0 || uint32_t(number) >= graphics->getLength()) return nullptr;
  return en::nativeEntry<ContentElementObject>(graphics, uint32_t(number));
}

void fillGraphic(fontengine::LineReceiver* r, int32_t number, const uint8_t* styleBytes, int32_t gx,
                 int32_t gy, uint32_t rotation) {
  FillWalk& w = fillOf(r);
  ContentElementObject* e = graphicElementOf(w.blockGraphics, styleOf(styleBytes).graphic);
  if (!e) e = graphicElementOf(w.blockGraphics, number);
  if (!e) return;
  int32_t px = w.x, py = w.y;
  textengine::rotateOffset(&px, &py, w.rotation, gx, gy);
  int32_t top = 0, bottom = 0;
  graphicBox(e, rotation, &top, &bottom);
  TextLineObject* line = w.line;
  line->graphicsTop = std::max(line->graphicsTop, py + top);
  line->graphicsBottom = std::min(line->graphicsBottom, py + bottom);
  line->graphics->push(e->toAtom());
}

uint64_t fillBeginGroup(fontengine::LineReceiver* r, int32_t, int32_t gx, int32_t gy, uint32_t rotation,
                        int32_t, int32_t) {
  FillWalk& w = fillOf(r);
  closeRun(w);
  w.saved.push_back({w.x, w.y, w.rotation});
  textengine::rotateOffset(&w.x, &w.y, w.rotation, gx, gy);
  w.rotation = int32_t((uint32_t(w.rotation) + rotation) & 3);
  return w.saved.size();
}

void fillEndGroup(fontengine::LineReceiver* r, uint64_t) {
  FillWalk& w = fillOf(r);
  closeRun(w);
  if (!w.saved.empty()) {
    w.x = w.saved.back().x, w.y = w.saved.back().y, w.rotation = w.saved.back().rotation;
    w.saved.pop_back();
  }
  w.skipNext = true;
}

void fillAtom(fontengine::LineReceiver* r, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t,
              uint32_t) {
  FillWalk& w = fillOf(r);
  if (w.skipNext) {
    w.skipNext = false;
    return;
  }
  w.line->atomCount++;
}

// ---- the node's walk: the draw list replayed into the node's walker

struct NodeWalk {
  fontengine::LineReceiver base;
  textclassic::TextLineWalker* walker;
  korvex::ArrayObject* graphics;
  uint32_t graphicsSeen = 0;
};

NodeWalk& nodeOf(fontengine::LineReceiver* r) {
  return *reinterpret_cast<NodeWalk*>(r);
}

void nodeGlyph(fontengine::LineReceiver* r, fontengine::FontFace* font, uint32_t glyph, int32_t pointSize,
               const uint8_t* styleBytes, int32_t x, int32_t y, uint32_t rotation) {
  const ItemStyle s = styleOf(styleBytes);
  const textclassic::TextLineFace face{font, font && fontengine::FontFace::isDeviceFont(font) != 0,
                                       fontengine::FontFace::syntheticItalic(font) != 0};
  const uint32_t style[2] = {uint32_t(s.bold) | uint32_t(s.italic) << 1 | uint32_t(s.cffHinting) << 2 |
                                 uint32_t(s.renderingMode) << 3,
                             0};
  nodeOf(r).walker->glyph(face, glyph, pointSize, s.color, style, x, y, int32_t(rotation));
}

void nodeGraphic(fontengine::LineReceiver* r, int32_t, const uint8_t*, int32_t x, int32_t y,
                 uint32_t rotation) {
  NodeWalk& w = nodeOf(r);
  const void* record = nullptr;
  if (w.graphics && w.graphicsSeen < w.graphics->getLength())
    record = reinterpret_cast<const void*>(korvex::atomPointer(w.graphics->getUintProperty(w.graphicsSeen)));
  w.graphicsSeen++;
  w.walker->graphic(record, x, y, int32_t(rotation));
}

uint64_t nodeBeginGroup(fontengine::LineReceiver* r, int32_t, int32_t x, int32_t y, uint32_t rotation,
                        int32_t ascent, int32_t descent) {
  nodeOf(r).walker->runStart(x, y, int32_t(rotation), ascent, descent);
  return 0;
}

void nodeEndGroup(fontengine::LineReceiver* r, uint64_t) {
  nodeOf(r).walker->runEnd();
}

void nodeBoundary(fontengine::LineReceiver* r, int32_t insideLigature) {
  nodeOf(r).walker->flagged(insideLigature != 0);
}

void nodeAtom(fontengine::LineReceiver* r, int32_t left, int32_t centre, int32_t right, uint32_t begin,
              uint32_t end, uint32_t leftFlags, uint32_t rightFlags, uint32_t level) {
  nodeOf(r).walker->cluster(left, centre, right, int32_t(begin), int32_t(end), leftFlags, rightFlags,
                            int32_t(level));
}

}  // namespace

TextLineObject::~TextLineObject() {
  destroyEngineLine();
}

bool TextLineObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  ContainerObject::gcTrace(gc, cursor);
  textBlock.trace(gc);
  nextLine.trace(gc);
  previousLine.trace(gc);
  validity.trace(gc);
  rawText.trace(gc);
  graphics.trace(gc);
  mirrorRegions.trace(gc);
  return false;
}

size_t TextLineObject::bytesUsed() const {
  size_t bytes = EventDispatcherObject::bytesUsed();
  if (const auto* shown = dynamic_cast<const textclassic::TextLineNode*>(node()))
    bytes += shown->memoryUsed();
  return bytes + size_t(std::max<int64_t>(extraBytes, 0));
}

void TextLineObject::destroyEngineLine() {
  if (!engineLine) return;
  // A walk callback that refilled its own line would free the list under the walk.
  if (walkDepth != 0) std::abort();
  fontengine::freeDrawList(&lineAllocator, engineLine);
  engineLine = nullptr;
}

bool TextLineObject::isValidity(const char* name) const {
  return validity && validity->equalsLatin1(name);
}

void TextLineObject::setValidity(korvex::String* value, bool notify) {
  validity = value;
  if (isValidity("static")) {
    textBlock = nullptr;
    placeGraphics(kPlaceAdd);
  }
  if (textBlock && notify) textBlock->markFirstInvalidLineStale();
}

void TextLineObject::resetDisplayState() {
  namespace sp = scripts_platform::natives;
  if (SObject* n = node()) n->setDirty(SObject::kChanged);
  sp::DisplayObjectContainer_removeChildren(this, 0, INT32_MAX);
  sp::DisplayObject_set_accessibilityProperties(this, nullptr);
  sp::DisplayObject_set_alpha(this, 1);
  sp::DisplayObject_set_blendMode(this, core()->internConstantString("normal"));
  sp::DisplayObject_set_filters(this, korvex::ArrayClass::of(toplevel())->newArray(0));
  sp::DisplayObject_set_mask(this, nullptr);
  sp::DisplayObject_set_rotation(this, 0);
  sp::DisplayObject_set_scale9Grid(this, nullptr);
  sp::DisplayObject_set_scaleX(this, 1);
  sp::DisplayObject_set_scaleY(this, 1);
  if (SObject* n = node()) {
    n->setMatrix(MATRIX::identity());
    n->setColorTransform(ColorTransform{});
  }
  sp::DisplayObject_set_visible(this, true);
  sp::DisplayObject_set_x(this, 0);
  sp::DisplayObject_set_y(this, 0);
  validity = core()->internConstantString("valid");
}

void TextLineObject::fill(const FillRequest& r) {
  TextBlockObject* block = r.block;
  textBlock = block;
  textBlockBeginIndex = r.begin;
  rawTextLength = r.end - r.begin;
  rawText = nullptr;
  if (rawTextLength > 0 && block->content) {
    if (korvex::String* text = block->content->rawText())
      rawText = text->substring(r.begin, std::min(r.end, text->length()));
  }
  specifiedWidth = r.width;
  previousLine = r.previous;
  if (r.previous) r.previous->nextLine = this;
  nextLine = r.next;
  if (r.next) r.next->previousLine = this;
  paragraphStart = r.paragraphStart;
  fitSomething = r.fitSomething;
  renderingMode = r.renderingModeFlag;
  unifiedGlyphs = false;

  graphics = korvex::ArrayClass::of(toplevel())->newArray(0);
  lineFonts.clear();
  glyphCounts[0] = glyphCounts[1] = 0;
  atomCount = 0;
  atomCache = AtomCache{};
  std::memcpy(baselineTable, r.baselines, sizeof baselineTable);
  lineRotation = block->lineRotation;
  graphicsTop = graphicsBottom = 0;

  unjustifiedTextWidth = r.result->naturalWidth / 2048.0;
  textWidth = r.result->justifiedWidth / 2048.0;
  paragraphEnd = r.result->lineEnd;
  paragraphContentEnd =
      r.result->measuredEnd >= r.paragraphStart && r.result->measuredEnd <= r.result->lineEnd
          ? r.result->measuredEnd
          : r.result->lineEnd;
  hasTabs = r.result->hasTab != 0;
  breakAlteredText = r.result->hyphenated != 0;

  const double a = baselineTable[kLineAscent] / 2048.0;
  const double d = -baselineTable[kLineDescent] / 2048.0;
  int32_t top = floorTwips(-a), bottom = ceilTwips(d);
  if (top > bottom) std::swap(top, bottom);
  const int32_t w = ceilTwips(textWidth);
  const int32_t w0 = std::min(w, 0), w1 = std::max(w, 0);
  switch (lineRotation) {
    case 1:
      logical = {top, bottom, -w1, -w0};
      break;
    case 2:
      logical = {-w1, -w0, -bottom, -top};
      break;
    case 3:
      logical = {-bottom, -top, w0, w1};
      break;
    default:
      logical = {w0, w1, top, bottom};
      break;
  }

  if (r.reused) {
    resetDisplayState();
  } else if (!node()) {
    CharacterDef* character = textLineCharacter(this);
    if (character) {
      textclassic::TextLineNode* made = textclassic::TextLineNode::create(core()->gc(), &nodeSource);
      made->flags |= SObject::kRemoved;
      made->devBounds = SRECT::empty();
      made->setCharacter(character);
      made->depth = kScriptChildDepth;
      made->setDirty(SObject::kChanged);
      setSObject(made);
    }
  }
  validity = core()->internConstantString("valid");
  if (!block->paragraph) toplevel()->throwError(kLineEngineFailure);
  createEngineLine(block);
  placeGraphics(kPlaceAdd);
  mirrorRegions = nullptr;
  if (block->hasEventMirrors) buildMirrorRegions(block, r.begin, r.contentEnd);
}

void TextLineObject::createEngineLine(TextBlockObject* block) {
  GlyphBuffer* b = block->paragraph;
  // Characters shown in a fallback font take the configured colour when the switch is on.
  CorePlayer* player = static_cast<PlayerAvmCore*>(core())->player();
  if (player && player->globals) {
    const host::PlayerSettings& settings = player->globals->host().settings();
    if (settings.vteShowFontFallbackEnable) {
      const uint32_t color = 0xFF000000u | (settings.vteShowFontFallbackColor & 0xFFFFFF);
      for (int32_t i = paragraphStart; i < paragraphEnd && i < GlyphBuffer::count(b); ++i) {
        if (!GlyphBuffer::fallbackFont(b, i)) continue;
        ItemStyle s = styleOf(GlyphBuffer::clientData(b, i));
        s.color = color;
        std::memcpy(GlyphBuffer::clientData(b, i), &s, sizeof s);
      }
    }
  }
  extraBytes = 0;
  destroyEngineLine();
  lineAllocator = *GlyphBuffer::allocator(b);
  engineLine = fontengine::buildDrawList(b, paragraphStart, paragraphContentEnd, paragraphEnd, 0);
  if (!engineLine) textengine::throwIfEngineError(GlyphBuffer::status(b), toplevel());
  textengine::throwIfEngineError(GlyphBuffer::status(b), toplevel());

  FillWalk w{{fillGlyph, fillGraphic, fillBeginGroup, fillEndGroup, nullptr, fillAtom},
             this,
             block->graphicElements,
             en::contextOf(this)->defaultFontFace};
  w.rotation = 0;
  walkDepth++;
  fontengine::replayDrawList(engineLine, &w.base);
  walkDepth--;
  closeRun(w);
  if (!w.inked) {
    ink = {kNoInk, kNoInk, kNoInk, kNoInk};
  } else {
    ink.xmin = int32_t(std::floor(double(w.inkMinX) / 2048.0 * 20.0));
    ink.ymin = int32_t(std::floor(double(-w.inkMaxY) / 2048.0 * 20.0));
    ink.xmax = int32_t(std::ceil(double(w.inkMaxX + 2048) / 2048.0 * 20.0));
    ink.ymax = int32_t(std::ceil(double(2048 - w.inkMinY) / 2048.0 * 20.0));
  }
}

void TextLineObject::placeGraphics(PlaceMode mode) {
  namespace sp = scripts_platform::natives;
  if (!graphics || !engineLine) return;
  struct Placer {
    fontengine::LineReceiver base;
    TextLineObject* line;
    PlaceMode mode;
    uint32_t seen = 0;
    int32_t x = 0, y = 0, rotation = 0;
    std::vector<RunState> saved{};
  } p{{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, this, mode};
  p.base.drawGraphic = [](fontengine::LineReceiver* r, int32_t, const uint8_t* styleBytes, int32_t gx,
                          int32_t gy, uint32_t rotation) {
    auto& q = *reinterpret_cast<Placer*>(r);
    ContentElementObject* e = graphicElementOf(q.line->graphics, int32_t(q.seen++));
    DisplayObject* g = e ? e->graphic.get() : nullptr;
    if (!g) return;
    if (q.mode == kPlaceRemove) {
      if (SObject* n = g->node(); n && n->parent()) {
        if (auto* parent = dynamic_cast<ContainerObject*>(static_cast<korvex::ScriptObject*>(
                static_cast<QZgc::RCObject*>(n->parent()->getScriptObject()))))
          sp::DisplayObjectContainer_removeChild(parent, g);
      }
      return;
    }
    int32_t px = q.x, py = q.y;
    textengine::rotateOffset(&px, &py, q.rotation, gx, gy);
    static const double kDegrees[4] = {0, 270, 180, 90};
    sp::DisplayObject_set_x(g, px / 2048.0);
    sp::DisplayObject_set_y(g, -py / 2048.0);
    sp::DisplayObject_set_rotation(g, kDegrees[(uint32_t(q.line->lineRotation) + rotation) & 3]);
    sp::DisplayObject_set_alpha(g, (styleOf(styleBytes).color >> 24) / 255.0);
    sp::DisplayObjectContainer_addChild(q.line, g);
  };
  p.base.beginGroup = [](fontengine::LineReceiver* r, int32_t, int32_t gx, int32_t gy, uint32_t rotation,
                         int32_t, int32_t) -> uint64_t {
    auto& q = *reinterpret_cast<Placer*>(r);
    q.saved.push_back({q.x, q.y, q.rotation});
    textengine::rotateOffset(&q.x, &q.y, q.rotation, gx, gy);
    q.rotation = int32_t((uint32_t(q.rotation) + rotation) & 3);
    return 0;
  };
  p.base.endGroup = [](fontengine::LineReceiver* r, uint64_t) {
    auto& q = *reinterpret_cast<Placer*>(r);
    if (q.saved.empty()) return;
    q.x = q.saved.back().x, q.y = q.saved.back().y, q.rotation = q.saved.back().rotation;
    q.saved.pop_back();
  };
  walkDepth++;
  struct Depth {
    int32_t& d;
    ~Depth() { d--; }
  } depth{walkDepth};
  fontengine::replayDrawList(engineLine, &p.base);
}

void TextLineObject::walk(textclassic::TextLineWalker& walker) {
  if (!engineLine) return;
  NodeWalk w{
      {nodeGlyph, nodeGraphic, nodeBeginGroup, nodeEndGroup, nodeBoundary, nodeAtom}, &walker, graphics};
  walkDepth++;
  fontengine::replayDrawList(engineLine, &w.base);
  walkDepth--;
}

SRECT TextLineNodeSource::inkBounds() const {
  return line_->ink;
}
SRECT TextLineNodeSource::logicalBounds() const {
  return line_->logical;
}
bool TextLineNodeSource::renderingModeFlag() const {
  return line_->renderingMode;
}
bool TextLineNodeSource::unifiedGlyphDrawing() const {
  return line_->unifiedGlyphs;
}
int32_t TextLineNodeSource::deviceGlyphCount() const {
  return line_->glyphCounts[0];
}
int32_t TextLineNodeSource::embeddedGlyphCount() const {
  return line_->glyphCounts[1];
}
int32_t TextLineNodeSource::rotation() const {
  return line_->lineRotation;
}
void TextLineNodeSource::walk(textclassic::TextLineWalker& walker) {
  line_->walk(walker);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::TextLineObject;
namespace en = coreplayer::engine_natives;

namespace {

double ascentOf(TextLineObject* self) {
  return self->baselineTable[coreplayer::kLineAscent] / 2048.0;
}
double descentOf(TextLineObject* self) {
  return -self->baselineTable[coreplayer::kLineDescent] / 2048.0;
}
double totalAscentOf(TextLineObject* self) {
  return std::max(ascentOf(self), self->graphicsTop / 2048.0);
}
double totalDescentOf(TextLineObject* self) {
  return std::max(descentOf(self), -self->graphicsBottom / 2048.0);
}

}  // namespace

coreplayer::TextBlockObject* TextLine_get_textBlock(TextLineObject* self) {
  return self->textBlock;
}
bool TextLine_get_hasGraphicElement(TextLineObject* self) {
  return self->graphics && self->graphics->getLength() > 0;
}
bool TextLine_get_hasTabs(TextLineObject* self) {
  return self->hasTabs;
}
TextLineObject* TextLine_get_nextLine(TextLineObject* self) {
  return self->nextLine;
}
TextLineObject* TextLine_get_previousLine(TextLineObject* self) {
  return self->previousLine;
}
double TextLine_get_ascent(TextLineObject* self) {
  return ascentOf(self);
}
double TextLine_get_descent(TextLineObject* self) {
  return descentOf(self);
}
double TextLine_get_textHeight(TextLineObject* self) {
  return ascentOf(self) + descentOf(self);
}
double TextLine_get_textWidth(TextLineObject* self) {
  return self->textWidth;
}
double TextLine_get_totalAscent(TextLineObject* self) {
  return totalAscentOf(self);
}
double TextLine_get_totalDescent(TextLineObject* self) {
  return totalDescentOf(self);
}
double TextLine_get_totalHeight(TextLineObject* self) {
  return totalAscentOf(self) + totalDescentOf(self);
}
int32_t TextLine_get_textBlockBeginIndex(TextLineObject* self) {
  return self->textBlockBeginIndex;
}
int32_t TextLine_get_rawTextLength(TextLineObject* self) {
  return self->rawTextLength;
}
double TextLine_get_specifiedWidth(TextLineObject* self) {
  return self->specifiedWidth;
}
double TextLine_get_unjustifiedTextWidth(TextLineObject* self) {
  return self->unjustifiedTextWidth;
}
int32_t TextLine_get_atomCount(TextLineObject* self) {
  return self->atomCount;
}
korvex::ObjectVectorObject* TextLine_get_mirrorRegions(TextLineObject* self) {
  return self->mirrorRegions;
}
korvex::String* TextLine_get_validity(TextLineObject* self) {
  return self->validity;
}
void TextLine_set_validity(TextLineObject* self, korvex::String* value) {
  en::requireValue(self, value, "validity");
  korvex::String* v = self->core()->internString(value);
  if (v == self->validity.get()) return;
  const bool known = v->equalsLatin1("valid") || v->equalsLatin1("possiblyInvalid") ||
                     v->equalsLatin1("invalid") || v->equalsLatin1("static");
  bool accepted = false;
  if (known && !self->isValidity("static")) {
    if (v->equalsLatin1("static"))
      accepted = true;
    else if (self->isValidity("possiblyInvalid") || self->isValidity("valid"))
      accepted = v->equalsLatin1("invalid");
  }
  if (!accepted)
    self->toplevel()->throwArgumentError(korvex::kInvalidEnumError,
                                         self->core()->internConstantString("validity"));
  self->setValidity(v, true);
}
double TextLine_getBaselinePosition(TextLineObject* self, korvex::String* baseline) {
  const int32_t code = en::codeOfName(self, baseline, en::kBaselineNames, "baseline");
  return -self->baselineTable[code] / 2048.0;
}

}  // namespace scripts_platform::natives
