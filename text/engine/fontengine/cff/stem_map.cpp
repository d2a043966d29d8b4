#include "text/engine/fontengine/cff/stem_map.h"

#include <cstddef>
#include <cstring>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/instance/blue_zones.h"

namespace fontengine {

namespace {

constexpr int32_t kHalfPixel = 0x8000;
constexpr int32_t kGhostBottomWidth = -21 * 65536;
constexpr int32_t kGhostTopWidth = -20 * 65536;

StemRecord* stemAt(DynArray* stems, uint64_t i) {
  return static_cast<StemRecord*>(stems->at(static_cast<uint32_t>(i)));
}

// The edges of stem i; an absent edge has flags 0.
void makeStemEdges(StemMap* map, DynArray* stems, uint32_t i, StemEdge* bottom, StemEdge* top) {
  *bottom = {};
  *top = {};
  const StemRecord* s = stemAt(stems, i);
  const int32_t low = s->lower, high = s->upper;
  const int32_t rise = map->context->darkening ? saturatingAdd(map->context->boldY, map->context->boldY) : 0;
  const int64_t width = int64_t{high} - low;
  if (width == kGhostBottomWidth) {
    *bottom = {kEdgeGhostBottom, i, high, 0, map->scale};
  } else if (width == kGhostTopWidth) {
    *top = {kEdgeGhostTop, i, saturatingAdd(low, rise), 0, map->scale};
  } else {
    *bottom = {kEdgeStemBottom, i, low < high ? low : high, 0, map->scale};
    *top = {kEdgeStemTop, i, saturatingAdd(low < high ? high : low, rise), 0, map->scale};
  }
  for (StemEdge* e : {bottom, top}) {
    if (!stemEdgePresent(*e)) continue;
    if (s->placed) {
      e->device = e == bottom ? s->lowerDevice : s->upperDevice;
      markStemEdgeFixed(*e);
    } else {
      e->device = fixMul(e->coordinate, map->scale);
    }
  }
}

bool edgeFixed(const StemEdge& e) {
  return (e.flags & kEdgeFixed) != 0;
}

// Inserts one edge (top absent) or a pair, keeping the map ordered in both coordinate and device position.
void insertStemEdges(StemMap* map, StemEdge bottom, StemEdge top) {
  const bool pair = stemEdgePresent(bottom) && stemEdgePresent(top);
  StemEdge* lowest = stemEdgePresent(bottom) ? &bottom : &top;
  StemEdge* highest = stemEdgePresent(top) ? &top : &bottom;
  if (!stemEdgePresent(*lowest)) return;
  if (pair && top.coordinate < bottom.coordinate) return;
  uint32_t at = 0;
  while (at < map->count && map->edges[at].coordinate < lowest->coordinate) ++at;
  if (at < map->count) {
    const StemEdge& above = map->edges[at];
    // An edge at the same place, or one inside the new stem, or the top of a stem the new edge would sit in.
    // Only a two-edged stem encloses anything: a ghost top edge (a cap height or an em-box top) stands alone,
    // and the stems below it must still be hinted.
    if (above.coordinate == lowest->coordinate || (pair && above.coordinate <= top.coordinate) ||
        (above.flags & kEdgeStemTop) != 0)
      return;
  }
  StemMap* initial = map->initial;
  if (initial != map && initial->built && !edgeFixed(*lowest)) {
    if (pair) {
      const int32_t centre = static_cast<int32_t>((int64_t{bottom.coordinate} + top.coordinate) / 2);
      const int32_t mid = mapCoordinate(initial, centre);
      const int32_t half =
          fixMul(static_cast<int32_t>(int64_t{top.coordinate} - bottom.coordinate), map->scale) / 2;
      bottom.device = saturatingAdd(mid, -half);
      top.device = saturatingAdd(mid, half);
    } else {
      lowest->device = mapCoordinate(initial, lowest->coordinate);
    }
  }
  if (at > 0 && map->edges[at - 1].device > lowest->device) return;
  if (at < map->count && map->edges[at].device < highest->device) return;
  const uint32_t n = pair ? 2 : 1;
  if (map->count + n > StemMap::kMaxEdges) return;
  std::memmove(&map->edges[at + n], &map->edges[at], sizeof(StemEdge) * (map->count - at));
  map->edges[at] = *lowest;
  if (pair) map->edges[at + 1] = top;
  map->count += n;
}

// The edge after `i` is the top of the same stem.
bool pairsWithNext(const StemMap* map, uint32_t i) {
  if (i + 1 >= map->count) return false;
  const StemEdge& a = map->edges[i];
  const StemEdge& b = map->edges[i + 1];
  return (a.flags & kEdgeStemBottom) && (b.flags & kEdgeStemTop) && a.stem == b.stem &&
         !(a.flags & kEdgeSynthetic) && !(b.flags & kEdgeSynthetic);
}

void setIntervalScale(StemMap* map, uint32_t end) {
  if (end == 0) return;
  StemEdge& from = map->edges[end - 1];
  const StemEdge& to = map->edges[end];
  if (from.coordinate == to.coordinate) return;
  from.scale = fixDiv(static_cast<int32_t>(int64_t{to.device} - from.device),
                      static_cast<int32_t>(int64_t{to.coordinate} - from.coordinate));
}

void recordAdjustment(StemMap* map, uint32_t edge, int32_t delta) {
  const StemAdjustment a{edge, delta};
  map->adjustments->append(&a);
}

// Rounds every unfixed edge (a stem's two edges together) to whole pixels from the bottom up, and records the
// raises that would crowd the edge above for a second look once everything is placed.
void fitToGrid(StemMap* map) {
  map->adjustments->clear();
  uint32_t i = 0;
  while (i < map->count) {
    const uint32_t n = pairsWithNext(map, i) ? 2 : 1;
    StemEdge& lo = map->edges[i];
    StemEdge& hi = map->edges[i + n - 1];
    if (!edgeFixed(lo) && !edgeFixed(hi)) {
      int32_t up = (-lo.device) & 0xFFFF, down = lo.device & 0xFFFF;
      if (n == 2) {
        if (((-hi.device) & 0xFFFF) < up) up = (-hi.device) & 0xFFFF;
        if ((hi.device & 0xFFFF) < down) down = hi.device & 0xFFFF;
      }
      const bool hasNext = i + n < map->count;
      const bool hasPrevious = i > 0;
      const bool downCrowds =
          hasPrevious && int64_t{lo.device} - down - map->edges[i - 1].device < kHalfPixel;
      int32_t move;
      if (hasNext && int64_t{map->edges[i + n].device} - (int64_t{hi.device} + up) < kHalfPixel) {
        const bool nextFixed = edgeFixed(map->edges[i + n]);
        if (downCrowds) {
          move = 0;
          if (!nextFixed) recordAdjustment(map, i + n - 1, up);
        } else if (up >= down) {
          move = -down;
        } else {
          move = -down;
          if (!nextFixed) recordAdjustment(map, i + n - 1, up + down);
        }
      } else if (downCrowds) {
        move = up;
      } else {
        move = up <= down ? up : -down;
      }
      lo.device = saturatingAdd(lo.device, move);
      if (n == 2) hi.device = saturatingAdd(hi.device, move);
    }
    setIntervalScale(map, i);
    if (n == 2) setIntervalScale(map, i + 1);
    i += n;
  }
  for (uint32_t a = map->adjustments->size(); a-- > 0;) {
    const StemAdjustment* adj = static_cast<const StemAdjustment*>(map->adjustments->at(a));
    const uint64_t e = adj->edge;
    if (e + 1 >= map->count) continue;
    StemEdge& top = map->edges[e];
    if (int64_t{map->edges[e + 1].device} - (int64_t{top.device} + adj->delta) < kHalfPixel) continue;
    top.device = saturatingAdd(top.device, adj->delta);
    if (e > 0 && pairsWithNext(map, static_cast<uint32_t>(e - 1)))
      map->edges[e - 1].device = saturatingAdd(map->edges[e - 1].device, adj->delta);
  }
}

}  // namespace

void HintMask::init(EngineError* word) {
  std::memset(this, 0, sizeof(*this));
  status = word;
}

bool HintMask::setAll(uint32_t n) {
  if (n > kMaxMaskStems) {
    setEngineError(status, kMaskTooLarge);
    return false;
  }
  stems = n;
  byteCount = (n + 7) / 8;
  std::memset(bits, 0, sizeof(bits));
  for (uint32_t i = 0; i < n / 8; ++i) bits[i] = 0xFF;
  if (n % 8) bits[n / 8] = static_cast<uint8_t>(0xFF00u >> (n % 8));
  seen = changed = true;
  return true;
}

bool HintMask::read(CharstringReader* reader, uint32_t n) {
  if (n > kMaxMaskStems) {
    setEngineError(status, kMaskTooLarge);
    return false;
  }
  stems = n;
  byteCount = (n + 7) / 8;
  std::memset(bits, 0, sizeof(bits));
  for (uint32_t i = 0; i < byteCount; ++i) bits[i] = static_cast<uint8_t>(reader->readU8());
  seen = changed = true;
  return true;
}

void initStemMap(StemMap* map, CffGlyphContext* context, StemMap* initial, DynArray* adjustments) {
  // Edges at and beyond the count are never read; only the header is cleared.
  std::memset(map, 0, offsetof(StemMap, edges));
  map->context = context;
  map->initial = initial ? initial : map;
  map->adjustments = adjustments;
  map->hinting = context->hinting;
  map->scale = fixedFromFine(context->verticalScale);
  map->fineScale = context->verticalScale;
}

void buildStemMap(StemMap* map, DynArray* horizontal, DynArray* vertical, HintMask* mask) {
  const uint32_t total = horizontal->size() + vertical->size();
  const bool isInitial = map->initial == map;
  if (!isInitial && !map->initial->built) {
    HintMask all;
    all.init(mask->status);
    if (!all.setAll(total)) return;
    buildStemMap(map->initial, horizontal, vertical, &all);
  }
  if (!mask->seen && !mask->setAll(total)) return;
  map->count = 0;
  map->lastInterval = 0;
  BlueZoneSet* zones = map->context->blueZones;
  if (zones && zones->emBox) {
    insertStemEdges(map, zones->emBoxBottom, StemEdge{});
    insertStemEdges(map, zones->emBoxTop, StemEdge{});
  }
  HintMask rest = *mask;
  for (uint32_t i = 0; i < horizontal->size(); ++i) {
    if (!rest.selects(i)) continue;
    StemEdge bottom, top;
    makeStemEdges(map, horizontal, i, &bottom, &top);
    if (edgeFixed(bottom) || edgeFixed(top) || alignStemToBlueZones(zones, &bottom, &top)) {
      insertStemEdges(map, bottom, top);
      rest.unselect(i);
    }
  }
  if (isInitial) {
    if (map->count == 0 || map->edges[0].coordinate > 0 || map->edges[map->count - 1].coordinate < 0) {
      const StemEdge zero{kEdgeFixed | kEdgeSynthetic | kEdgeGhostBottom, 0, 0, 0, map->scale};
      insertStemEdges(map, zero, StemEdge{});
    }
  } else {
    for (uint32_t i = 0; i < horizontal->size(); ++i) {
      if (!rest.selects(i)) continue;
      StemEdge bottom, top;
      makeStemEdges(map, horizontal, i, &bottom, &top);
      insertStemEdges(map, bottom, top);
    }
  }
  fitToGrid(map);
  if (!isInitial) {
    for (uint32_t i = 0; i < map->count; ++i) {
      const StemEdge& e = map->edges[i];
      if (e.flags & kEdgeSynthetic) continue;
      StemRecord* s = stemAt(horizontal, e.stem);
      if (stemEdgeIsTop(e)) {
        s->upperDevice = e.device;
      } else {
        s->lowerDevice = e.device;
      }
      s->placed = 1;
    }
  }
  map->built = true;
  mask->changed = false;
}

void copyStemMap(StemMap* to, const StemMap* from) {
  std::memcpy(to, from, offsetof(StemMap, edges) + sizeof(StemEdge) * from->count);
}

int32_t mapCoordinate(StemMap* map, int32_t y) {
  if (map->count == 0 || !map->hinting) return scaleByFine(y, map->fineScale);
  const StemEdge* e = map->edges;
  if (y < e[0].coordinate)
    return saturatingAdd(e[0].device, fixMul(static_cast<int32_t>(int64_t{y} - e[0].coordinate), map->scale));
  uint32_t i = map->lastInterval < map->count ? map->lastInterval : map->count - 1;
  while (i > 0 && e[i].coordinate > y) --i;
  while (i + 1 < map->count && e[i + 1].coordinate <= y) ++i;
  map->lastInterval = i;
  return saturatingAdd(e[i].device, fixMul(static_cast<int32_t>(int64_t{y} - e[i].coordinate), e[i].scale));
}

}  // namespace fontengine
