// The local-time rule of the first engine's dates, shared by class 103 and the AMF0 codec's Date marker:
// local (t) = t + zone (t) + dst (t), with the zone's standard offset and the daylight-saving shift taken
// from the platform's time zone at the instant itself, and the reverse u = l - zone (l), then u - dst (u).
#pragma once

#include "platform/host/time_base.h"

namespace coreplayer {

inline double legacyLocalTime(double t) {
  return t + host::getTimeZoneOffsetMilliseconds(t) + host::getDaylightSavingMilliseconds(t);
}

inline double legacyLocalToUtc(double local) {
  const double u = local - host::getTimeZoneOffsetMilliseconds(local);
  return u - host::getDaylightSavingMilliseconds(u);
}

// Minutes west of Greenwich at t (UTC minus local time): -120 two hours east.
inline double legacyTimezoneOffsetMinutes(double t) {
  return (t - legacyLocalTime(t)) / 60000.0;
}

}  // namespace coreplayer
