#include "text/engine/fontengine/instance/blue_zones.h"

#include <initializer_list>

#include "text/engine/fontengine/core/fixed_math.h"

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

}  // namespace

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
