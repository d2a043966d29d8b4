// The atoms of a text line: each question walks the line's draw list once to find the atom (by index, at a
// point or at a text position) and keeps it in the line's atom cache, so further questions about the same
// atom need no walk. Clusters reported right after an embedded run are the run itself and are skipped.
#include <cmath>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/geom/srect.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/draw_list.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/text_line_object.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

struct AtomWalk {
  fontengine::LineReceiver base;
  TextLineObject* line;
  TextLineObject::AtomMode mode;
  int32_t x, y, charIndex, atomIndex;
  int32_t ox = 0, oy = 0, rotation = 0;
  int32_t ascent = 0, descent = 0;
  struct Saved {
    int32_t ox, oy, rotation, ascent, descent;
  };
  std::vector<Saved> saved{};
  bool skipNext = false;
  bool found = false;
  int32_t count = 0;
  uint32_t graphicsSeen = 0;
  // The last graphic: its element, left x and y in the current run, rotation.
  ContentElementObject* graphic = nullptr;
  int32_t graphicX = 0, graphicY = 0;
  uint32_t graphicRotation = 0;
};

AtomWalk& atomWalkOf(fontengine::LineReceiver* r) {
  return *reinterpret_cast<AtomWalk*>(r);
}

void atomGraphic(fontengine::LineReceiver* r, int32_t, const uint8_t*, int32_t gx, int32_t gy,
                 uint32_t rotation) {
  AtomWalk& w = atomWalkOf(r);
  korvex::ArrayObject* graphics = w.line->graphics;
  ContentElementObject* e = nullptr;
  if (graphics && w.graphicsSeen < graphics->getLength())
    e = engine_natives::nativeEntry<ContentElementObject>(graphics, w.graphicsSeen);
  w.graphicsSeen++;
  w.graphic = e;
  w.graphicX = gx;
  w.graphicY = gy;
  w.graphicRotation = rotation;
}

uint64_t atomBeginGroup(fontengine::LineReceiver* r, int32_t, int32_t gx, int32_t gy, uint32_t rotation,
                        int32_t ascent, int32_t descent) {
  AtomWalk& w = atomWalkOf(r);
  w.saved.push_back({w.ox, w.oy, w.rotation, w.ascent, w.descent});
  textengine::rotateOffset(&w.ox, &w.oy, w.rotation, gx, gy);
  w.rotation = int32_t((uint32_t(w.rotation) + rotation) & 3);
  w.ascent = ascent;
  w.descent = descent;
  return 0;
}

void atomEndGroup(fontengine::LineReceiver* r, uint64_t) {
  AtomWalk& w = atomWalkOf(r);
  if (!w.saved.empty()) {
    const AtomWalk::Saved s = w.saved.back();
    w.saved.pop_back();
    w.ox = s.ox, w.oy = s.oy, w.rotation = s.rotation, w.ascent = s.ascent, w.descent = s.descent;
  }
  w.skipNext = true;
}

// The cluster's rectangle (line coordinates, y downwards) and centre.
void clusterRectangle(AtomWalk& w, int32_t left, int32_t centre, int32_t right, bool withGraphic,
                      AtomCache& out) {
  int64_t a = w.ascent, d = w.descent;
  if (withGraphic) {
    int32_t box[4] = {0, engine_natives::layoutUnits(w.graphic->elementWidth),
                      -engine_natives::layoutUnits(w.graphic->elementHeight), 0};
    fontengine::rotateBox(w.graphicRotation, &box[0], &box[1], &box[2], &box[3]);
    a = std::max<int64_t>(a, int64_t(w.graphicY) - box[2]);
    d = std::min<int64_t>(d, int64_t(w.graphicY) - box[3]);
  }
  const int64_t L = left, R = right, C = centre, ox = w.ox, oy = w.oy;
  int64_t xMin, xMax, yMin, yMax, c;
  switch (w.rotation & 3) {
    case 1:
      xMin = ox - a, xMax = ox - d, yMin = -R - oy, yMax = -L - oy, c = -C - oy;
      break;
    case 2:
      xMin = ox - R, xMax = ox - L, yMin = d - oy, yMax = a - oy, c = ox - C;
      break;
    case 3:
      xMin = d + ox, xMax = a + ox, yMin = L - oy, yMax = R - oy, c = C - oy;
      break;
    default:
      xMin = L + ox, xMax = R + ox, yMin = -a - oy, yMax = -d - oy, c = C + ox;
      break;
  }
  auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  out.xMin = clamp32(std::min(xMin, xMax));
  out.xMax = clamp32(std::max(xMin, xMax));
  out.yMin = clamp32(std::min(yMin, yMax));
  out.yMax = clamp32(std::max(yMin, yMax));
  out.centre = clamp32(c);
}

void atomCluster(fontengine::LineReceiver* r, int32_t left, int32_t centre, int32_t right, uint32_t begin,
                 uint32_t end, uint32_t leftFlags, uint32_t, uint32_t level) {
  AtomWalk& w = atomWalkOf(r);
  if (w.found) return;
  if (w.skipNext) {
    w.skipNext = false;
    return;
  }
  uint32_t first = begin, last = end;
  if (level & 1) std::swap(first, last);
  const bool withGraphic = w.graphic && w.graphicX == left;
  AtomCache candidate;
  bool hit = false;
  switch (w.mode) {
    case TextLineObject::kAtomAtPoint:
      clusterRectangle(w, left, centre, right, withGraphic, candidate);
      hit = candidate.xMin <= w.x && w.x <= candidate.xMax && candidate.yMin <= w.y && w.y <= candidate.yMax;
      break;
    case TextLineObject::kAtomAtCharIndex:
      hit = int64_t(first) <= w.charIndex && w.charIndex < int64_t(last);
      if (hit) clusterRectangle(w, left, centre, right, withGraphic, candidate);
      break;
    case TextLineObject::kAtomByIndex:
      hit = w.count == w.atomIndex;
      if (hit) clusterRectangle(w, left, centre, right, withGraphic, candidate);
      break;
  }
  if (!hit) {
    w.count++;
    return;
  }
  w.found = true;
  candidate.index = w.count;
  candidate.beginIndex = int32_t(std::min(first, last));
  candidate.endIndex = int32_t(std::max(first, last));
  candidate.rotation = w.rotation;
  candidate.bidiLevel = int32_t(level);
  candidate.wordBoundaryOnLeft = leftFlags != 0;
  candidate.graphic = withGraphic ? w.graphic->graphic.get() : nullptr;
  w.line->atomCache = candidate;
}

}  // namespace

bool TextLineObject::lookupAtom(AtomMode mode, int32_t x, int32_t y, int32_t charIndex, int32_t atomIndex) {
  if (!engineLine) return false;
  AtomWalk w{{nullptr, atomGraphic, atomBeginGroup, atomEndGroup, nullptr, atomCluster},
             this,
             mode,
             x,
             y,
             charIndex,
             atomIndex};
  w.rotation = lineRotation;
  w.ascent = baselineTable[kLineAscent];
  w.descent = baselineTable[kLineDescent];
  atomWalks++;
  walkDepth++;
  fontengine::replayDrawList(engineLine, &w.base);
  walkDepth--;
  return w.found;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::AtomCache;
using coreplayer::TextLineObject;
namespace en = coreplayer::engine_natives;

namespace {

// The atom at the index in the cache (RangeError 2006 outside the line's atoms).
const AtomCache& selectAtom(TextLineObject* self, int32_t atomIndex) {
  if (atomIndex < 0 || atomIndex >= self->atomCount) self->toplevel()->throwRangeError(en::kIndexOutOfRange);
  if (self->atomCache.index != atomIndex &&
      !self->lookupAtom(TextLineObject::kAtomByIndex, 0, 0, 0, atomIndex))
    self->toplevel()->throwRangeError(en::kIndexOutOfRange);
  return self->atomCache;
}

}  // namespace

int32_t TextLine_getAtomIndexAtPoint(TextLineObject* self, double stageX, double stageY) {
  if (std::isnan(stageX)) stageX = 0;
  if (std::isnan(stageY)) stageY = 0;
  coreplayer::SPOINT point{int32_t(std::clamp(stageX * 20.0, -2147483648.0, 2147483647.0)),
                           int32_t(std::clamp(stageY * 20.0, -2147483648.0, 2147483647.0))};
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(self->core())->player();
  if (player && self->node()) player->globalToLocalPoint(self->node(), &point, false);
  const int32_t x = en::layoutUnits(point.x / 20.0);
  const int32_t y = en::layoutUnits(point.y / 20.0);
  return self->lookupAtom(TextLineObject::kAtomAtPoint, x, y, 0, 0) ? self->atomCache.index : -1;
}
int32_t TextLine_getAtomIndexAtCharIndex(TextLineObject* self, int32_t charIndex) {
  return self->lookupAtom(TextLineObject::kAtomAtCharIndex, 0, 0, charIndex, 0) ? self->atomCache.index : -1;
}
coreplayer::RectangleObject* TextLine_getAtomBounds(TextLineObject* self, int32_t atomIndex) {
  const AtomCache& a = selectAtom(self, atomIndex);
  korvex::ClassClosure* cls = static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
                                  ->platformClass(scripts_platform_ids::kClass_Rectangle);
  if (!cls) return nullptr;
  return scripts_platform::geom::newInstanceOf(
      cls, {a.xMin / 2048.0, a.yMin / 2048.0, (double(a.xMax) - a.xMin) / 2048.0,
            (double(a.yMax) - a.yMin) / 2048.0});
}
int32_t TextLine_getAtomBidiLevel(TextLineObject* self, int32_t atomIndex) {
  return selectAtom(self, atomIndex).bidiLevel;
}
korvex::String* TextLine_getAtomTextRotation(TextLineObject* self, int32_t atomIndex) {
  return en::nameOfCode(self, selectAtom(self, atomIndex).rotation, en::kRotationNames);
}
int32_t TextLine_getAtomTextBlockBeginIndex(TextLineObject* self, int32_t atomIndex) {
  return selectAtom(self, atomIndex).beginIndex;
}
int32_t TextLine_getAtomTextBlockEndIndex(TextLineObject* self, int32_t atomIndex) {
  return selectAtom(self, atomIndex).endIndex;
}
double TextLine_getAtomCenter(TextLineObject* self, int32_t atomIndex) {
  return selectAtom(self, atomIndex).centre / 2048.0;
}
bool TextLine_getAtomWordBoundaryOnLeft(TextLineObject* self, int32_t atomIndex) {
  return selectAtom(self, atomIndex).wordBoundaryOnLeft;
}
coreplayer::DisplayObject* TextLine_getAtomGraphic(TextLineObject* self, int32_t atomIndex) {
  return selectAtom(self, atomIndex).graphic;
}

}  // namespace scripts_platform::natives
