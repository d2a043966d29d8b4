// Float affine conversion and product.
#include "player/movie/node/float_affine.h"

#include "player/movie/geom/fixed_arith.h"

namespace coreplayer {

FloatAffine FloatAffine::fromMatrix(const MATRIX& m) {
  FloatAffine f;
  if (m.isFloat()) {
    f.a = m.fa();
    f.b = m.fb();
    f.c = m.fc();
    f.d = m.fd();
  } else {
    f.a = m.a / 65536.0f;
    f.b = m.b / 65536.0f;
    f.c = m.c / 65536.0f;
    f.d = m.d / 65536.0f;
  }
  f.tx = static_cast<float>(m.tx);
  f.ty = static_cast<float>(m.ty);
  return f;
}

FloatAffine FloatAffine::multiply(const FloatAffine& m1, const FloatAffine& m2) {
  FloatAffine r;
  if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
    r.a = m1.a * m2.a;
    r.b = 0;
    r.c = 0;
    r.d = m1.d * m2.d;
    r.tx = m1.tx * m2.a + m2.tx;
    r.ty = m1.ty * m2.d + m2.ty;
    return r;
  }
  r.a = m1.a * m2.a + m1.b * m2.c;
  r.b = m1.a * m2.b + m1.b * m2.d;
  r.c = m1.c * m2.a + m1.d * m2.c;
  r.d = m1.c * m2.b + m1.d * m2.d;
  r.tx = m1.tx * m2.a + m1.ty * m2.c + m2.tx;
  r.ty = m1.tx * m2.b + m1.ty * m2.d + m2.ty;
  return r;
}

FloatAffine FloatAffine::inverse() const {
  float det = a * d - b * c;
  if (det == 0.0f) return {};
  FloatAffine r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

// The triangle mapping lives here because it is built from the all-float form.
MATRIX MATRIX::triangleMapping(const SPOINT t1[3], const SPOINT t2[3]) {
  auto unitOnto = [](const SPOINT t[3]) {
    FloatAffine f;
    f.a = static_cast<float>(wrapSub(t[1].x, t[0].x));
    f.b = static_cast<float>(wrapSub(t[1].y, t[0].y));
    f.c = static_cast<float>(wrapSub(t[2].x, t[0].x));
    f.d = static_cast<float>(wrapSub(t[2].y, t[0].y));
    f.tx = static_cast<float>(t[0].x);
    f.ty = static_cast<float>(t[0].y);
    return f;
  };
  FloatAffine f = FloatAffine::multiply(unitOnto(t1).inverse(), unitOnto(t2));
  MATRIX m;
  m.setFloatComponents(f.a, f.b, f.c, f.d);
  m.tx = rintToInt32(f.tx);
  m.ty = rintToInt32(f.ty);
  return m;
}

}  // namespace coreplayer
