// MATRIX arithmetic. Fixed-form products are rounded one by one before they are summed; float results become
// integers with round-to-nearest-even. Scale-only matrices take the short paths (half the products) with the
// same results as the general ones.
#include "player/movie/geom/matrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "player/core/util/fixed_trig.h"
#include "player/movie/geom/fixed_arith.h"

namespace coreplayer {

namespace {

int32_t floatBits(float v) {
  return std::bit_cast<int32_t>(v);
}

float fixedToFloat(int32_t v) {
  return static_cast<float>(v) * (1.0f / 65536.0f);
}

int32_t floatToFixed(float v) {
  return rintToInt32(v * 65536.0f);
}

struct FloatParts {
  float a, b, c, d;
};

FloatParts floatParts(const MATRIX& m) {
  if (m.isFloat()) return {m.fa(), m.fb(), m.fc(), m.fd()};
  return {fixedToFloat(m.a), fixedToFloat(m.b), fixedToFloat(m.c), fixedToFloat(m.d)};
}

bool hasNonZeroExponent(float v) {
  return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0;
}

}  // namespace

void MATRIX::setFloatComponents(float na, float nb, float nc, float nd) {
  a = floatBits(na);
  b = floatBits(nb);
  c = floatBits(nc);
  d = floatBits(nd);
  form = kFloat;
}

MATRIX MATRIX::identity(bool floatForm) {
  MATRIX m;
  if (floatForm) m.setFloatComponents(1.0f, 0.0f, 0.0f, 1.0f);
  return m;
}

MATRIX MATRIX::scale(int32_t sx, int32_t sy) {
  MATRIX m;
  m.a = sx;
  m.d = sy;
  return m;
}

MATRIX MATRIX::scaleFloat(float sx, float sy) {
  MATRIX m;
  m.setFloatComponents(sx, 0.0f, 0.0f, sy);
  return m;
}

MATRIX MATRIX::translation(int32_t ntx, int32_t nty, bool floatForm) {
  MATRIX m = identity(floatForm);
  m.tx = ntx;
  m.ty = nty;
  return m;
}

MATRIX MATRIX::rotation(int32_t angle) {
  MATRIX m;
  int32_t cosine = fixedCosDegrees(angle, 16, 16), sine = fixedSinDegrees(angle, 16, 16);
  m.a = cosine;
  m.b = sine;
  m.c = wrapNeg(sine);
  m.d = cosine;
  return m;
}

MATRIX MATRIX::rotationFloat(float degrees) {
  double radians = static_cast<double>(degrees) * 0.017453292522222223;
  float cosine = static_cast<float>(std::cos(radians)), sine = static_cast<float>(std::sin(radians));
  MATRIX m;
  m.setFloatComponents(cosine, sine, -sine, cosine);
  return m;
}

void MATRIX::setA(double v) {
  a = isFloat() ? floatBits(static_cast<float>(v)) : floatToFixed(static_cast<float>(v));
}
void MATRIX::setB(double v) {
  b = isFloat() ? floatBits(static_cast<float>(v)) : floatToFixed(static_cast<float>(v));
}
void MATRIX::setC(double v) {
  c = isFloat() ? floatBits(static_cast<float>(v)) : floatToFixed(static_cast<float>(v));
}
void MATRIX::setD(double v) {
  d = isFloat() ? floatBits(static_cast<float>(v)) : floatToFixed(static_cast<float>(v));
}

void MATRIX::setComponents(int32_t ntx, int32_t nty, double na, double nb, double nc, double nd) {
  tx = ntx;
  ty = nty;
  if (isFloat()) {
    uint32_t keep = form;
    setFloatComponents(static_cast<float>(na), static_cast<float>(nb), static_cast<float>(nc),
                       static_cast<float>(nd));
    form = keep;
  } else {
    a = truncateToFixed16(na);
    b = truncateToFixed16(nb);
    c = truncateToFixed16(nc);
    d = truncateToFixed16(nd);
  }
}

double MATRIX::getA() const {
  return isFloat() ? fa() : a / 65536.0;
}
double MATRIX::getB() const {
  return isFloat() ? fb() : b / 65536.0;
}
double MATRIX::getC() const {
  return isFloat() ? fc() : c / 65536.0;
}
double MATRIX::getD() const {
  return isFloat() ? fd() : d / 65536.0;
}

void MATRIX::toFloatForm() {
  setFloatComponents(fixedToFloat(a), fixedToFloat(b), fixedToFloat(c), fixedToFloat(d));
}

void MATRIX::toFixedForm() {
  int32_t na = floatToFixed(fa()), nb = floatToFixed(fb()), nc = floatToFixed(fc()), nd = floatToFixed(fd());
  a = na;
  b = nb;
  c = nc;
  d = nd;
  form = kFixed;
}

SPOINT MATRIX::deltaTransformFloat(SPOINT p) const {
  float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
  if (scaleOnly()) return {rintToInt32(fa() * x), rintToInt32(fd() * y)};
  return {rintToInt32(fc() * y + fa() * x), rintToInt32(fb() * x + fd() * y)};
}

void MATRIX::transformPointFloat(float x, float y, float* outX, float* outY) const {
  if (scaleOnly()) {
    *outX = fa() * x + static_cast<float>(tx);
    *outY = fd() * y + static_cast<float>(ty);
    return;
  }
  *outX = (fc() * y + fa() * x) + static_cast<float>(tx);
  *outY = (fb() * x + fd() * y) + static_cast<float>(ty);
}

SRECT MATRIX::transformRect(const SRECT& r) const {
  if (r.isEmpty()) return {};
  if (!scaleOnly()) {
    SRECT out;
    for (int k = 0; k < 4; k++) {
      SPOINT p = transformPoint(r.corner(k));
      if (out.xmin == SRECT::kEmpty) {
        out = {p.x, p.x, p.y, p.y};
      } else {
        out.xmin = std::min(out.xmin, p.x);
        out.xmax = std::max(out.xmax, p.x);
        out.ymin = std::min(out.ymin, p.y);
        out.ymax = std::max(out.ymax, p.y);
      }
    }
    return out;
  }
  int32_t x1, x2, y1, y2;
  if (isFloat()) {
    x1 = rintToInt32(fa() * static_cast<float>(r.xmin));
    x2 = rintToInt32(fa() * static_cast<float>(r.xmax));
    y1 = rintToInt32(fd() * static_cast<float>(r.ymin));
    y2 = rintToInt32(fd() * static_cast<float>(r.ymax));
  } else {
    x1 = fixedMul(a, r.xmin);
    x2 = fixedMul(a, r.xmax);
    y1 = fixedMul(d, r.ymin);
    y2 = fixedMul(d, r.ymax);
  }
  return {wrapAdd(std::min(x1, x2), tx), wrapAdd(std::max(x1, x2), tx), wrapAdd(std::min(y1, y2), ty),
          wrapAdd(std::max(y1, y2), ty)};
}

void MATRIX::transformRectCorners(const SRECT& r, SPOINT* p0, SPOINT* p1, SPOINT* p2) const {
  *p0 = transformPoint({r.xmin, r.ymin});
  *p1 = transformPoint({r.xmax, r.ymin});
  *p2 = transformPoint({r.xmin, r.ymax});
}

int32_t MATRIX::transformLength(int32_t len) const {
  int32_t length = fixedMul(SPOINT::length(deltaTransformPoint({len, len})), 46341);
  return len > 0 ? std::max(length, 1) : length;
}

void MATRIX::concat(MATRIX& m1, MATRIX& m2, MATRIX* out) {
  MATRIX r;
  if (m1.isFloat() || m2.isFloat()) {
    if (m1.form != kFloat) m1.toFloatForm();
    if (m2.form != kFloat) m2.toFloatForm();
    float a1 = m1.fa(), b1 = m1.fb(), c1 = m1.fc(), d1 = m1.fd();
    float a2 = m2.fa(), b2 = m2.fb(), c2 = m2.fc(), d2 = m2.fd();
    float tx1 = static_cast<float>(m1.tx), ty1 = static_cast<float>(m1.ty);
    if (!m1.scaleOnly() || !m2.scaleOnly()) {
      r.tx = wrapAdd(m2.tx, rintToInt32(a2 * tx1 + c2 * ty1));
      r.ty = wrapAdd(m2.ty, rintToInt32(d2 * ty1 + b2 * tx1));
      r.setFloatComponents(a1 * a2 + b1 * c2, a1 * b2 + b1 * d2, c1 * a2 + d1 * c2, c1 * b2 + d1 * d2);
    } else {
      r.tx = wrapAdd(m2.tx, rintToInt32(a2 * tx1));
      r.ty = wrapAdd(m2.ty, rintToInt32(d2 * ty1));
      r.setFloatComponents(a1 * a2, 0.0f, 0.0f, d1 * d2);
    }
    *out = r;
    return;
  }
  if (!m1.scaleOnly() || !m2.scaleOnly()) {
    r.tx = wrapAdd(wrapAdd(m2.tx, fixedMul(m2.a, m1.tx)), fixedMul(m2.c, m1.ty));
    r.ty = wrapAdd(wrapAdd(m2.ty, fixedMul(m2.d, m1.ty)), fixedMul(m2.b, m1.tx));
    r.a = wrapAdd(fixedMul(m1.a, m2.a), fixedMul(m1.b, m2.c));
    r.b = wrapAdd(fixedMul(m1.a, m2.b), fixedMul(m1.b, m2.d));
    r.c = wrapAdd(fixedMul(m2.a, m1.c), fixedMul(m2.c, m1.d));
    r.d = wrapAdd(fixedMul(m2.b, m1.c), fixedMul(m1.d, m2.d));
  } else {
    r.tx = wrapAdd(m2.tx, fixedMul(m2.a, m1.tx));
    r.ty = wrapAdd(m2.ty, fixedMul(m2.d, m1.ty));
    r.a = fixedMul(m1.a, m2.a);
    r.b = r.c = 0;
    r.d = fixedMul(m1.d, m2.d);
  }
  r.form = kFixed;
  *out = r;
}

MATRIX MATRIX::concatToFloat(const MATRIX& m1, const MATRIX& m2, bool roundHalfUp) {
  FloatParts p = floatParts(m1), q = floatParts(m2);
  float tx1 = static_cast<float>(m1.tx), ty1 = static_cast<float>(m1.ty);
  float x = q.c * ty1 + (q.a * tx1 + static_cast<float>(m2.tx));
  float y = (q.d * ty1 + static_cast<float>(m2.ty)) + q.b * tx1;
  MATRIX r;
  r.setFloatComponents(p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c,
                       p.c * q.b + p.d * q.d);
  if (roundHalfUp) {
    r.tx = rintToInt32(std::floor(x + 0.5f));
    r.ty = rintToInt32(std::floor(y + 0.5f));
  } else {
    r.tx = rintToInt32(x);
    r.ty = rintToInt32(y);
  }
  return r;
}

bool MATRIX::invert(MATRIX* out, bool floatForm) const {
  MATRIX r;
  if (isFloat()) {
    float ma = fa(), mb = fb(), mc = fc(), md = fd();
    float x = static_cast<float>(tx), y = static_cast<float>(ty);
    if (mb == 0.0f && mc == 0.0f) {
      if (!hasNonZeroExponent(ma) || !hasNonZeroExponent(md)) {
        *out = identity(floatForm);
        return false;
      }
      float ia = 1.0f / ma, id = 1.0f / md;
      r.setFloatComponents(ia, 0.0f, 0.0f, id);
      r.tx = wrapNeg(rintToInt32(ia * x));
      r.ty = wrapNeg(rintToInt32(id * y));
    } else {
      float det = ma * md - mb * mc;
      if (det == 0.0f) {
        *out = identity(floatForm);
        return false;
      }
      float ia = md / det, ib = -mb / det, ic = -mc / det, id = ma / det;
      r.setFloatComponents(ia, ib, ic, id);
      r.tx = wrapNeg(rintToInt32(ia * x + ic * y));
      r.ty = wrapNeg(rintToInt32(ib * x + id * y));
    }
    *out = r;
    return true;
  }
  if (scaleOnly()) {
    if (a == 0 || d == 0) {
      *out = identity(floatForm);
      return false;
    }
    r.a = fixedDiv(0x10000, a);
    r.d = fixedDiv(0x10000, d);
    r.tx = wrapNeg(fixedMul(r.a, tx));
    r.ty = wrapNeg(fixedMul(r.d, ty));
    *out = r;
    return true;
  }
  auto abs32 = [](int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); };
  uint32_t e = abs32(a) | abs32(b) | abs32(c) | abs32(d);
  // Scale the determinant so that its significant bits stay inside 32 bits for components of any size.
  int f = std::max(0, 29 - (31 - std::countl_zero(e)));
  int s = 32 - 2 * f;
  int32_t det;
  int k;
  if (s > 0) {
    int64_t half = int64_t{1} << (s - 1);
    det = wrapSub(static_cast<int32_t>((int64_t{a} * d + half) >> s),
                  static_cast<int32_t>((int64_t{b} * c + half) >> s));
    k = 2 * f - 16;
  } else {
    det = wrapSub(static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(d)),
                  static_cast<int32_t>(static_cast<uint32_t>(b) * static_cast<uint32_t>(c)));
    k = 16;
  }
  if (det == 0) {
    *out = identity(floatForm);
    return false;
  }
  auto sh = [k](int32_t v) {
    int64_t shifted = k >= 0 ? static_cast<int64_t>(v) * (int64_t{1} << k) : static_cast<int64_t>(v) >> -k;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(shifted)));
  };
  auto quotient = [det](int32_t n) { return n == 0 ? 0 : fixedDiv(n, det); };
  r.a = quotient(sh(d));
  r.b = wrapNeg(quotient(sh(b)));
  r.c = wrapNeg(quotient(sh(c)));
  r.d = quotient(sh(a));
  SPOINT t = r.deltaTransformPoint({tx, ty});
  r.tx = wrapNeg(t.x);
  r.ty = wrapNeg(t.y);
  *out = r;
  return true;
}

MATRIX MATRIX::rectMapping(const SRECT& src, const SRECT& dst, bool floatForm) {
  int32_t sw = std::max(wrapSub(src.xmax, src.xmin), 1), sh = std::max(wrapSub(src.ymax, src.ymin), 1);
  int32_t dw = wrapSub(dst.xmax, dst.xmin), dh = wrapSub(dst.ymax, dst.ymin);
  MATRIX m;
  if (floatForm) {
    float ma = static_cast<float>(dw) / static_cast<float>(sw);
    float md = static_cast<float>(dh) / static_cast<float>(sh);
    m.setFloatComponents(ma, 0.0f, 0.0f, md);
    m.tx = rintToInt32(static_cast<float>(dst.xmin) - ma * static_cast<float>(src.xmin));
    m.ty = rintToInt32(static_cast<float>(dst.ymax) - md * static_cast<float>(src.ymax));
    return m;
  }
  m.a = dw == 0 ? 0 : fixedDiv(dw, sw);
  m.d = dh == 0 ? 0 : fixedDiv(dh, sh);
  m.b = m.c = 0;
  m.tx = wrapSub(dst.xmin, fixedMul(m.a, src.xmin));
  m.ty = wrapSub(dst.ymax, fixedMul(m.d, src.ymax));
  return m;
}

bool MATRIX::isIdentity() const {
  if (tx != 0 || ty != 0) return false;
  if (isFloat()) return fa() == 1.0f && fb() == 0.0f && fc() == 0.0f && fd() == 1.0f;
  return a == 0x10000 && b == 0 && c == 0 && d == 0x10000;
}

bool MATRIX::isUprightScale() const {
  if (isFloat()) {
    constexpr double kTiny = 1.0 / 4096;
    return std::fabs(double{fb()}) <= kTiny && std::fabs(double{fc()}) <= kTiny && fa() > 0 && fd() > 0;
  }
  return std::abs(int64_t{b}) <= 16 && std::abs(int64_t{c}) <= 16 && a >= 1 && d >= 1;
}

bool MATRIX::isNearIdentityLinear() const {
  if (isFloat()) {
    constexpr double kTiny = 1.0 / 4096;
    return std::fabs(fa() - 1.0) <= kTiny && std::fabs(double{fb()}) <= kTiny &&
           std::fabs(double{fc()}) <= kTiny && std::fabs(fd() - 1.0) <= kTiny;
  }
  return std::abs(int64_t{a} - 0x10000) <= 16 && std::abs(int64_t{b}) <= 16 && std::abs(int64_t{c}) <= 16 &&
         std::abs(int64_t{d} - 0x10000) <= 16;
}

bool MATRIX::isNonRectilinear() const {
  return !((b == 0 && c == 0) || (a == 0 && d == 0));
}

namespace {

// |x - y| of two 32-bit words, the difference wrapped to 32 bits first.
int64_t wordDistance(int32_t x, int32_t y) {
  int64_t diff = wrapSub(x, y);
  return diff < 0 ? -diff : diff;
}

}  // namespace

bool MATRIX::fixedEqualWithin(const MATRIX& m1, const MATRIX& m2, int32_t tol) {
  return wordDistance(m1.a, m2.a) <= tol && wordDistance(m1.b, m2.b) <= tol &&
         wordDistance(m1.c, m2.c) <= tol && wordDistance(m1.d, m2.d) <= tol &&
         wordDistance(m1.tx, m2.tx) <= tol && wordDistance(m1.ty, m2.ty) <= tol;
}

bool MATRIX::floatEqualWithin(const MATRIX& m1, const MATRIX& m2, double tol) {
  auto near = [tol](float x, float y) { return std::fabs(double{x} - double{y}) <= tol; };
  return near(m1.fa(), m2.fa()) && near(m1.fb(), m2.fb()) && near(m1.fc(), m2.fc()) &&
         near(m1.fd(), m2.fd()) && static_cast<float>(wordDistance(m1.tx, m2.tx)) <= tol &&
         static_cast<float>(wordDistance(m1.ty, m2.ty)) <= tol;
}

bool MATRIX::equalWithin(const MATRIX& m1, MATRIX& m2, int32_t tol) {
  if (m1.isFloat()) {
    if (!m2.isFloat()) m2.toFloatForm();
    return floatEqualWithin(m1, m2, tol / 65536.0);
  }
  if (m2.isFloat()) m2.toFixedForm();
  return fixedEqualWithin(m1, m2, tol);
}

bool MATRIX::sameLinearPart(MATRIX& m1, MATRIX& m2, double tol, bool floatForm) {
  for (MATRIX* m : {&m1, &m2}) {
    if (floatForm && !m->isFloat()) m->toFloatForm();
    if (!floatForm && m->isFloat()) m->toFixedForm();
  }
  if (floatForm) {
    auto near = [tol](float x, float y) { return std::fabs(double{x} - double{y}) <= tol; };
    return near(m1.fa(), m2.fa()) && near(m1.fb(), m2.fb()) && near(m1.fc(), m2.fc()) &&
           near(m1.fd(), m2.fd());
  }
  auto near = [tol](int32_t x, int32_t y) { return static_cast<double>(wordDistance(x, y)) <= tol; };
  return near(m1.a, m2.a) && near(m1.b, m2.b) && near(m1.c, m2.c) && near(m1.d, m2.d);
}

void MATRIX::decompose(int32_t scale[2], int32_t* rotationOut, bool* skewed, int swfVersion) const {
  int32_t fa16 = rintToInt32(getA() * 65536.0), fb16 = rintToInt32(getB() * 65536.0);
  int32_t fc16 = rintToInt32(getC() * 65536.0), fd16 = rintToInt32(getD() * 65536.0);
  scale[0] = SPOINT::length({fa16, fb16});
  scale[1] = SPOINT::length({fc16, fd16});
  *rotationOut = fixedAtan2Degrees(fb16, fa16, 16, 16);
  if (skewed == nullptr) return;
  MATRIX copy = *this;
  if (copy.isFloat()) copy.toFixedForm();
  copy.tx = copy.ty = 0;
  MATRIX s = MATRIX::scale(scale[0], scale[1]), r = rotation(*rotationOut), p;
  concat(s, r, &p);
  int32_t tol = std::max(std::min(scale[0], scale[1]) >> 8, 16);
  *skewed = swfVersion < 9 ? !fixedEqualWithin(p, copy, tol) : !equalWithin(p, copy, tol);
}

MATRIX MATRIX::reduce(const MATRIX& m, int32_t factor, bool floatForm) {
  if (factor == 1) return m;
  MATRIX in = m;
  MATRIX scale;
  if (floatForm) {
    float k = factor == 0 ? 0.0f : 1.0f / static_cast<float>(factor);
    scale = scaleFloat(k, k);
  } else {
    int32_t k = factor == 0 ? 0 : 0x10000 / factor;
    scale = MATRIX::scale(k, k);
  }
  MATRIX out;
  concat(in, scale, &out);
  return out;
}

}  // namespace coreplayer
