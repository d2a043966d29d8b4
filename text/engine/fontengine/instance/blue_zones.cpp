#include "text/engine/fontengine/instance/blue_zones.h"

#include <cstring>
#include <initializer_list>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/instance/font_instance.h"

namespace fontengine {

namespace {

constexpr int32_t kOnePixel = 0x10000;

int32_t roundToPixel(int32_t v) {
  return static_cast<int32_t>((int64_t{v} + 0x8000) & ~int64_t{0xFFFF});
}

bool zoneHolds(const BlueZoneSet* set, const BlueZone& zone, int32_t coordinate) {
  return int64_t{coordinate} >= int64_t{zone.bottom} - set->blueFuzz &&
         int64_t{coordinate} <= int64_t{zone.top} + set->blueFuzz;
}

int32_t roundHalfUp(int64_t v) {
  return static_cast<int32_t>((v + 0x8000) & ~int64_t{0xFFFF});
}

int64_t distance(int32_t a, int32_t b) {
  const int64_t d = int64_t{a} - b;
  return d < 0 ? -d : d;
}

void addZone(BlueZoneSet* set, int32_t bottom, int32_t top, int32_t flat, bool bottomZone) {
  if (set->count >= BlueZoneSet::kMaxZones) return;
  set->zones[set->count++] = {bottom, top, flat, 0, bottomZone};
}

// The em box of an ideographic font replaces its zones when the font has none of its own (or only the
// usual pair outside the box).
bool useEmBox(BlueZoneSet* set, FontInstance* in, int32_t rise) {
  CffFont* font = in->cff.font;
  int32_t ascender = 0, descender = 0, gap = 0;
  FontFace::lineMetrics(&in->status, in->face, &ascender, &descender, &gap);
  uint32_t upem = FontFace::unitsPerEm(&in->status, in->face);
  if (upem == 0) upem = 1000;
  int32_t emBottom = -120 * 65536, emTop = 880 * 65536;
  if (int64_t{ascender} - descender == upem) {
    emBottom = static_cast<int32_t>(int64_t{descender} << 16);
    emTop = static_cast<int32_t>(int64_t{ascender} << 16);
  }
  const CffBlues& b = font->blueValues;
  const bool outside = b.count == 4 && b.values[0] < emBottom && b.values[1] < emBottom &&
                       b.values[2] > emTop && b.values[3] > emTop;
  if (b.count != 0 && !outside) return false;
  StemEdge& bottom = set->emBoxBottom;
  bottom.flags = kEdgeFixed | kEdgeSynthetic | kEdgeGhostBottom;
  bottom.coordinate = saturatingAdd(emBottom, -1);
  bottom.device = saturatingAdd(roundHalfUp(fixMul(set->scale, bottom.coordinate)), -0x8000);
  bottom.scale = set->scale;
  StemEdge& top = set->emBoxTop;
  top.flags = kEdgeFixed | kEdgeSynthetic | kEdgeGhostTop;
  top.coordinate = saturatingAdd(emTop | 1, rise);
  top.device = saturatingAdd(roundHalfUp(fixMul(set->scale, top.coordinate)), 0x8000);
  top.scale = set->scale;
  set->emBox = true;
  return true;
}

// Snaps zones to the family's zones closer than a pixel, so glyphs of a family's fonts line up.
void snapToFamily(BlueZoneSet* set, CffFont* font, int32_t rise) {
  const int64_t onePixel = set->scale > 0 ? fixDiv(0x10000, set->scale) : 0;
  const CffBlues& family = font->familyBlues;
  const CffBlues& familyOther = font->familyOtherBlues;
  for (uint32_t z = 0; z < set->count; ++z) {
    BlueZone& zone = set->zones[z];
    int64_t best = onePixel;
    int32_t flat = zone.flat;
    if (zone.bottomZone) {
      for (uint32_t i = 1; i < familyOther.count && best > 0; i += 2) {
        const int64_t d = distance(zone.flat, familyOther.values[i]);
        if (d < best) best = d, flat = familyOther.values[i];
      }
      if (family.count > 1 && best > 0) {
        const int64_t d = distance(zone.flat, family.values[1]);
        if (d < best) flat = family.values[1];
      }
    } else {
      for (uint32_t i = 2; i + 1 < family.count && best > 0; i += 2) {
        const int32_t candidate = saturatingAdd(family.values[i], rise);
        const int64_t d = distance(zone.flat, candidate);
        if (d < best) best = d, flat = candidate;
      }
    }
    zone.flat = flat;
  }
}

}  // namespace

void buildBlueZones(BlueZoneSet* zones, FontInstance* instance) {
  std::memset(zones, 0, sizeof(*zones));
  CffFont* font = instance->cff.font;
  zones->scale = instance->cff.combined.d;
  zones->blueScale = font->blueScale;
  zones->blueShift = font->blueShift;
  zones->blueFuzz = font->blueFuzz;
  const int32_t rise = saturatingAdd(instance->cff.boldY, instance->cff.boldY);
  if (font->languageGroup == 1 && useEmBox(zones, instance, rise)) return;
  int64_t tallest = 0;
  const CffBlues& blues = font->blueValues;
  for (uint32_t i = 0; i + 1 < blues.count; i += 2) {
    const int32_t bottom = blues.values[i], top = blues.values[i + 1];
    if (top < bottom) continue;
    if (int64_t{top} - bottom > tallest) tallest = int64_t{top} - bottom;
    if (i == 0) {
      addZone(zones, bottom, top, top, true);
    } else {
      const int32_t movedBottom = saturatingAdd(bottom, rise);
      addZone(zones, movedBottom, saturatingAdd(top, rise), movedBottom, false);
    }
  }
  const CffBlues& other = font->otherBlues;
  for (uint32_t i = 0; i + 1 < other.count; i += 2) {
    const int32_t bottom = other.values[i], top = other.values[i + 1];
    if (top < bottom) continue;
    if (int64_t{top} - bottom > tallest) tallest = int64_t{top} - bottom;
    addZone(zones, bottom, top, top, true);
  }
  snapToFamily(zones, font, rise);
  if (tallest > 0 && tallest <= INT32_MAX) {
    const int32_t limit = fixDiv(0x10000, static_cast<int32_t>(tallest));
    if (limit < zones->blueScale) zones->blueScale = limit;
  }
  int32_t push = 0;
  if (zones->scale < zones->blueScale) {
    zones->suppressOvershoot = true;
    const int32_t o = fixMulDiv(39322, zones->scale, zones->blueScale);
    push = o < 6555 ? 0x7FFF : 39322 - o;
    if (instance->cff.stemDarkening) push = 0;
  }
  zones->overshootPush = push;
  for (uint32_t z = 0; z < zones->count; ++z) {
    BlueZone& zone = zones->zones[z];
    const int64_t scaled = fixMul(zone.flat, zones->scale);
    zone.flatDevice = roundHalfUp(zone.bottomZone ? scaled - push : scaled + push);
  }
}

bool alignStemToBlueZones(BlueZoneSet* zones, StemEdge* bottom, StemEdge* top) {
  if (!zones || zones->count == 0) return false;
  for (uint32_t i = 0; i < zones->count && i < BlueZoneSet::kMaxZones; ++i) {
    const BlueZone& zone = zones->zones[i];
    StemEdge* captured = zone.bottomZone ? bottom : top;
    if (!stemEdgePresent(*captured)) continue;
    if (zone.bottomZone ? !stemEdgeIsBottom(*captured) : !stemEdgeIsTop(*captured)) continue;
    if (!zoneHolds(zones, zone, captured->coordinate)) continue;
    int32_t target;
    if (zones->suppressOvershoot) {
      target = zone.flatDevice;
    } else {
      target = roundToPixel(captured->device);
      const int64_t overshoot = zone.bottomZone ? int64_t{zone.top} - captured->coordinate
                                                : int64_t{captured->coordinate} - zone.bottom;
      if (overshoot >= zones->blueShift) {
        // A deliberate overshoot stays visible: at least a pixel beyond the flat edge.
        if (zone.bottomZone && target > zone.flatDevice - kOnePixel) target = zone.flatDevice - kOnePixel;
        if (!zone.bottomZone && target < zone.flatDevice + kOnePixel) target = zone.flatDevice + kOnePixel;
      }
    }
    const int32_t delta = static_cast<int32_t>(int64_t{target} - captured->device);
    for (StemEdge* e : {bottom, top}) {
      if (!stemEdgePresent(*e)) continue;
      e->device = saturatingAdd(e->device, delta);
      markStemEdgeFixed(*e);
    }
    return true;
  }
  return false;
}

}  // namespace fontengine
