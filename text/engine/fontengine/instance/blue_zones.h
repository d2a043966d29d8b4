// The blue zones of a CFF glyph request: the alignment zones of the font's Private DICT scaled to the
// request, with their flat edges already on whole pixels. A stem edge inside a zone takes the zone's
// position (or, without overshoot suppression, keeps its overshoot of at least a pixel), so baselines and
// x-heights line up across glyphs. Fonts of the ideographic language group may instead use the em box.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/cff/stem_map.h"

namespace fontengine {

struct BlueZone {
  int32_t bottom, top;  // 16.16 font units
  int32_t flat;
  int32_t flatDevice;  // whole pixels, 16.16
  bool bottomZone;
};

struct BlueZoneSet {
  static constexpr uint32_t kMaxZones = 12;

  int32_t scale;  // 16.16 device pixels per font unit along the hinting axis
  uint32_t count;
  bool suppressOvershoot;
  bool emBox;
  int32_t blueScale, blueShift, blueFuzz;
  int32_t overshootPush;  // 16.16 pixels
  StemEdge emBoxTop, emBoxBottom;
  BlueZone zones[kMaxZones];
};

// True when a zone captured the stem: both present edges then moved to the zone and are fixed.
bool alignStemToBlueZones(BlueZoneSet* zones, StemEdge* bottom, StemEdge* top);

}  // namespace fontengine
