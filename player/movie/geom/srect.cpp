// Rectangle primitives and the table-driven vector length.
#include "player/movie/geom/srect.h"

#include <algorithm>
#include <cstdlib>

#include "player/movie/geom/fixed_arith.h"
#include "player/movie/geom/morph_interpolate.h"

namespace coreplayer {

namespace {

// Entry i is round(sqrt(1 + (i/64)^2) * 2^20); the last entry repeats entry 64 so that the interpolation may
// read one past it.
constexpr int32_t kLengthTable[66] = {
    1048576, 1048704, 1049088, 1049727, 1050622, 1051771, 1053174, 1054829, 1056736, 1058893, 1061299,
    1063951, 1066849, 1069989, 1073371, 1076991, 1080847, 1084938, 1089259, 1093808, 1098584, 1103581,
    1108799, 1114232, 1119880, 1125737, 1131801, 1138069, 1144537, 1151202, 1158060, 1165109, 1172344,
    1179762, 1187360, 1195134, 1203081, 1211198, 1219480, 1227926, 1236531, 1245292, 1254206, 1263269,
    1272479, 1281832, 1291325, 1300956, 1310720, 1320615, 1330639, 1340788, 1351059, 1361450, 1371958,
    1382581, 1393314, 1404158, 1415107, 1426161, 1437317, 1448572, 1459924, 1471371, 1482910, 1482910,
};

int64_t abs64(int64_t v) {
  return v < 0 ? -v : v;
}

}  // namespace

int32_t SPOINT::length(SPOINT v) {
  int64_t ax = abs64(v.x), ay = abs64(v.y);
  int64_t big = std::max(ax, ay), small = std::min(ax, ay);
  if (big == 0) return 0;
  int32_t r = small == 0 ? 0 : fixedDiv(small, big);
  int32_t i = r >> 10, f = r & 0x3ff;
  int32_t s = ((1024 - f) * kLengthTable[i] + f * kLengthTable[i + 1]) >> 14;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((big * s + 0x8000) >> 16)));
}

namespace {

// (delta * extent) / divisor with the product wrapped to 32 bits and the quotient truncated; the one quotient
// that leaves the range (INT32_MIN / -1) wraps like the rest instead of trapping.
int32_t scaledShift(int32_t delta, int32_t extent, int32_t divisor) {
  int32_t product = static_cast<int32_t>(static_cast<uint32_t>(delta) * static_cast<uint32_t>(extent));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(int64_t{product} / divisor)));
}

}  // namespace

void SRECT::remapEdges(const SRECT& from, const SRECT& to) {
  int32_t fw = wrapSub(from.xmax, from.xmin), fh = wrapSub(from.ymax, from.ymin);
  if (fw == 0) fw = 1;
  if (fh == 0) fh = 1;
  int32_t w = wrapSub(xmax, xmin), h = wrapSub(ymax, ymin);
  xmin = wrapAdd(xmin, scaledShift(wrapSub(to.xmin, from.xmin), w, fw));
  xmax = wrapAdd(xmax, scaledShift(wrapSub(to.xmax, from.xmax), w, fw));
  ymin = wrapAdd(ymin, scaledShift(wrapSub(to.ymin, from.ymin), h, fh));
  ymax = wrapAdd(ymax, scaledShift(wrapSub(to.ymax, from.ymax), h, fh));
}

SPOINT SRECT::corner(int k) const {
  int32_t midX = wrapAdd(xmin, xmax) >> 1, midY = wrapAdd(ymin, ymax) >> 1;
  switch (k) {
    case 0:
      return {xmin, ymax};
    case 1:
      return {xmax, ymax};
    case 2:
      return {xmax, ymin};
    case 3:
      return {xmin, ymin};
    case 4:
      return {midX, ymax};
    case 5:
      return {xmax, midY};
    case 6:
      return {midX, ymin};
    case 7:
      return {xmin, midY};
    default:
      return {midX, midY};
  }
}

SRECT SRECT::unionWith(const SRECT& a, const SRECT& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
          std::max(a.ymax, b.ymax)};
}

SRECT SRECT::intersect(const SRECT& a, const SRECT& b) {
  if (a.isEmpty() || b.isEmpty()) return {};
  SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
          std::min(a.ymax, b.ymax)};
  if (r.xmax < r.xmin || r.ymax < r.ymin) return {};
  return r;
}

bool SRECT::equalWithin(const SRECT& a, const SRECT& b, int32_t tolerance) {
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
  auto near = [tolerance](int32_t p, int32_t q) { return abs64(int64_t{p} - q) <= tolerance; };
  return near(a.xmin, b.xmin) && near(a.xmax, b.xmax) && near(a.ymin, b.ymin) && near(a.ymax, b.ymax);
}

SRECT SRECT::inset(const SRECT& r, int32_t d) {
  if (r.isEmpty()) return r;
  SRECT out{wrapAdd(r.xmin, d), wrapSub(r.xmax, d), wrapAdd(r.ymin, d), wrapSub(r.ymax, d)};
  if (out.xmax < out.xmin || out.ymax < out.ymin) return {};
  return out;
}

SRECT SRECT::outset(const SRECT& r, int32_t d) {
  return inset(r, wrapNeg(d));
}

namespace {

// log2 of an anti-aliasing factor of 2, 4, 8 or 16; 0 for any other.
int factorShift(int factor) {
  switch (factor) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    case 16:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

SRECT SRECT::toDevice(const SRECT& r, int factor) {
  int shift = factorShift(factor);
  if (shift == 0 || r.isEmpty()) return r;
  return {r.xmin >> shift, r.xmax >> shift, r.ymin >> shift, r.ymax >> shift};
}

SPOINT SPOINT::toDevice(SPOINT p, int factor) {
  int shift = factorShift(factor);
  return {p.x >> shift, p.y >> shift};
}

SPOINT SPOINT::fromDevice(SPOINT p, int factor) {
  return {static_cast<int32_t>(static_cast<uint32_t>(p.x) * static_cast<uint32_t>(factor)),
          static_cast<int32_t>(static_cast<uint32_t>(p.y) * static_cast<uint32_t>(factor))};
}

SRECT morphBounds(const SRECT& start, const SRECT& end, int32_t ratio) {
  if (start.isEmpty() || end.isEmpty()) return {};
  SRECT out;
  interpolateRect(start, end, ratio, &out);
  return out;
}

}  // namespace coreplayer
