// Built-in clip property names, render-quality names and the number conversions of the clip properties.
// The matrix arithmetic is the 16.16 fixed-point form that code running under the version-4 rules sees:
// integer trigonometry, so a movie gets the same matrix on every machine.
#include "player/core/legacy/clip_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/core/util/fixed_trig.h"

namespace coreplayer {

namespace {

const char* const kPropertyNames[kBuiltinPropertyCount] = {
    "_x",          "_y",     "_xscale",      "_yscale",    "_currentframe", "_totalframes",  "_alpha",
    "_visible",    "_width", "_height",      "_rotation",  "_target",       "_framesloaded", "_name",
    "_droptarget", "_url",   "_highquality", "_focusrect", "_soundbuftime", "_quality",      "_xmouse",
    "_ymouse"};

struct QualityEntry {
  const char* name;
  RenderQuality quality;
};

const QualityEntry kQualities[] = {
    {"LOW", {0, false, false, false}},       {"MEDIUM", {1, false, false, false}},
    {"HIGH", {2, false, false, false}},      {"AUTOLOW", {0, true, false, false}},
    {"AUTOMEDIUM", {1, true, false, false}}, {"AUTOHIGH", {2, true, false, false}},
    {"BEST", {2, false, true, false}},       {"8X8", {3, false, true, false}},
    {"16X16", {4, false, true, false}},      {"8X8LINEAR", {3, false, true, true}},
    {"16X16LINEAR", {4, false, true, true}},
};

bool sameIgnoringAsciiCase(const char* a, const char* b) {
  for (;; a++, b++) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

// A double truncated toward zero into the 32-bit range (NaN gives 0): script numbers reach these
// conversions unchecked.
int32_t saturatingInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t fixedProduct(int32_t p, int32_t q) {
  return static_cast<int32_t>((static_cast<int64_t>(p) * q + 0x8000) >> 16);
}

}  // namespace

const char* builtinPropertyName(int32_t index) {
  return index >= 0 && index < kBuiltinPropertyCount ? kPropertyNames[index] : nullptr;
}

int32_t builtinPropertyIndexOf(const char* name) {
  if (!name || name[0] != '_') return -1;
  for (int32_t i = 0; i < kBuiltinPropertyCount; i++) {
    if (std::strcmp(kPropertyNames[i], name) == 0) return i;
  }
  return -1;
}

bool qualityFromName(const char* name, RenderQuality* out) {
  if (!name) return false;
  for (const QualityEntry& entry : kQualities) {
    if (sameIgnoringAsciiCase(entry.name, name)) {
      *out = entry.quality;
      return true;
    }
  }
  return false;
}

const char* qualityNameOf(int32_t level, bool best) {
  switch (level) {
    case 0:
      return "LOW";
    case 1:
      return "MEDIUM";
    case 2:
      return best ? "BEST" : "HIGH";
    case 3:
      return "8X8";
    case 4:
      return "16X16";
    default:
      return nullptr;
  }
}

int32_t highQualityOf(int32_t level, bool best) {
  if (level != 2) return 0;
  return best ? 2 : 1;
}

RenderQuality highQualitySetting(double value) {
  RenderQuality q;
  q.level = value != 0 ? 2 : 0;
  q.best = value > 1.5;
  return q;
}

PropertyPreConversion propertyPreConversion(int32_t index) {
  if (index > kPropQuality) return PropertyPreConversion::kNumber;
  switch (index) {
    case kPropTarget:
    case kPropDropTarget:
    case kPropUrl:
    case kPropFocusRect:
      return PropertyPreConversion::kNone;
    case kPropName:
      return PropertyPreConversion::kName;
    case kPropQuality:
      return PropertyPreConversion::kString;
    default:
      return PropertyPreConversion::kNumber;
  }
}

int32_t pixelsToTwips(double pixels) {
  return saturatingInt32(pixels * 20);
}

int16_t alphaMultiplierOf(double percent) {
  return static_cast<int16_t>(static_cast<uint32_t>(saturatingInt32(percent * 2.56)));
}

double alphaPercentOf(int32_t multiplier) {
  return multiplier * 100.0 / 256;
}

double normalizedRotation(double degrees) {
  if (std::isnan(degrees)) return degrees;
  double r = std::fmod(degrees, 360.0);
  if (r > 180) {
    r -= 360;
  } else if (r < -180) {
    r += 360;
  }
  return r;
}

double scalePercentOfLength(int64_t length16) {
  if (length16 > 21474836) length16 = 21474836;
  return static_cast<double>(length16 * 100) / 65536;
}

int64_t columnLength(int32_t p, int32_t q) {
  double x = p, y = q;
  return static_cast<int64_t>(std::sqrt(x * x + y * y));
}

bool rescaleColumn(int32_t* p, int32_t* q, double percent) {
  const int32_t s = saturatingInt32(percent / 100 * 65536);
  const int64_t length = columnLength(*p, *q);
  if (std::llabs(length - s) < 17) return false;
  const int32_t angle = fixedAtan2Degrees(*q, *p, 16, 16);
  *p = fixedProduct(fixedCosDegrees(angle, 16, 16), s);
  *q = fixedProduct(fixedSinDegrees(angle, 16, 16), s);
  return true;
}

bool rotateMatrix(int32_t* a, int32_t* b, int32_t* c, int32_t* d, double degrees) {
  // Whole turns are taken off first so that the 16.16 angle stays in range; the sine table is periodic,
  // so this changes no result.
  const int32_t r = saturatingInt32(std::fmod(std::isnan(degrees) ? 0 : degrees, 360.0) * 65536);
  const int32_t sx = static_cast<int32_t>(std::min<int64_t>(columnLength(*a, *b), INT32_MAX));
  const int32_t sy = static_cast<int32_t>(std::min<int64_t>(columnLength(*c, *d), INT32_MAX));
  const int32_t thetaX = fixedAtan2Degrees(*b, *a, 16, 16);
  const int32_t thetaY = fixedAtan2Degrees(-*c, *d, 16, 16);
  const int32_t r2 = r + thetaY - thetaX;
  const int32_t na = fixedProduct(fixedCosDegrees(r, 16, 16), sx);
  const int32_t nb = fixedProduct(fixedSinDegrees(r, 16, 16), sx);
  const int32_t nc = -fixedProduct(fixedSinDegrees(r2, 16, 16), sy);
  const int32_t nd = fixedProduct(fixedCosDegrees(r2, 16, 16), sy);
  if (na == *a && nb == *b && nc == *c && nd == *d) return false;
  *a = na;
  *b = nb;
  *c = nc;
  *d = nd;
  return true;
}

}  // namespace coreplayer
