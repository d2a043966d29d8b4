// The compiled members of vexil.geom::Matrix and vexil.geom::ColorTransform. The variables are read and
// written in place; identity (from invert), createBox (from createGradientBox) and the allocating forms
// (from the ToOutput forms) run directly on a plain Matrix and through the method table otherwise.
#include <cmath>

#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform {

using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using namespace geom;

namespace {

enum { kA = ids::kSlot_Matrix_a, kB, kC, kD, kTx, kTy };
constexpr int kPx = ids::kSlot_Point_x;
constexpr int kPy = ids::kSlot_Point_y;
constexpr int kVx = ids::kSlot_Vector3D_x;
constexpr int kVy = ids::kSlot_Vector3D_y;
constexpr int kVz = ids::kSlot_Vector3D_z;
static_assert(kTy == ids::kSlot_Matrix_ty);

bool plain(MethodFrame* frame, ScriptObject* m) {
  return isLibraryInstance(frame->env(), m, ids::kClass_Matrix);
}

void setIdentity(double* f) {
  f[kA] = 1;
  f[kB] = 0;
  f[kC] = 0;
  f[kD] = 1;
  f[kTx] = 0;
  f[kTy] = 0;
}

void createBoxInto(double* f, double sx, double sy, double rotation, double x, double y) {
  double co = std::cos(rotation);
  double si = std::sin(rotation);
  f[kA] = co * sx;
  f[kB] = si * sy;
  f[kC] = -(si * sx);
  f[kD] = co * sy;
  f[kTx] = x;
  f[kTy] = y;
}

double transformedX(double* f, double* p, bool translate) {
  double x = (f[kA] * p[kPx]) + (f[kC] * p[kPy]);
  return translate ? x + f[kTx] : x;
}
double transformedY(double* f, double* p, bool translate) {
  double y = (f[kD] * p[kPy]) + (f[kB] * p[kPx]);
  return translate ? y + f[kTy] : y;
}

ScriptObject* transformed(MethodFrame* frame, ScriptObject* self, ScriptObject* point, bool translate) {
  double* p = fields(nonNull(frame->env(), point));
  double* f = fields(self);
  double x = transformedX(f, p, translate);
  double y = transformedY(f, p, translate);
  return newInstance(frame, ids::kClass_Point, ids::kName_Point, {x, y});
}

ScriptObject* transformedToOutput(MethodFrame* frame, ScriptObject* self, ScriptObject* point,
                                  ScriptObject* output, bool translate) {
  if (!output) {
    if (plain(frame, self)) return transformed(frame, self, point, translate);
    uint32_t id = translate ? ids::kDisp_Matrix_transformPoint : ids::kDisp_Matrix_deltaTransformPoint;
    return callObject(frame, id, self, {object(point)});
  }
  double* p = fields(nonNull(frame->env(), point));
  double* f = fields(self);
  double* o = fields(output);
  o[kPx] = transformedX(f, p, translate);  // p may be output: y reads the new x
  o[kPy] = transformedY(f, p, translate);
  return output;
}

}  // namespace

namespace compiled {

void Matrix_construct(coreplayer::MatrixObject* self, double a, double b, double c, double d, double tx,
                      double ty, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  Matrix_setTo(self, a, b, c, d, tx, ty, env);
}

coreplayer::MatrixObject* Matrix_clone(coreplayer::MatrixObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return newInstance(&frame, ids::kClass_Matrix, ids::kName_Matrix,
                     {f[kA], f[kB], f[kC], f[kD], f[kTx], f[kTy]});
}

void Matrix_concat(coreplayer::MatrixObject* self, coreplayer::MatrixObject* m, MethodEnv* env) {
  double* n = fields(nonNull(env, m));
  double* f = fields(self);
  double a = f[kA], b = f[kB], c = f[kC], d = f[kD], tx = f[kTx], ty = f[kTy];
  double ma = n[kA], mb = n[kB], mc = n[kC], md = n[kD], mtx = n[kTx], mty = n[kTy];
  if (b == 0 && c == 0 && mb == 0 && mc == 0) {
    f[kA] = a * ma;
    f[kB] = 0;
    f[kC] = 0;
    f[kD] = d * md;
    f[kTx] = (tx * ma) + mtx;
    f[kTy] = (ty * md) + mty;
    return;
  }
  f[kA] = (a * ma) + (b * mc);
  f[kB] = ((a * mb) + (b * md)) + 0.0;
  f[kC] = ((c * ma) + (d * mc)) + 0.0;
  f[kD] = (d * md) + (c * mb);
  f[kTx] = ((tx * ma) + mtx) + (ty * mc);
  f[kTy] = ((ty * md) + mty) + (tx * mb);
}

void Matrix_invert(coreplayer::MatrixObject* self, MethodEnv* env) {
  double* f = fields(self);
  double a = f[kA], b = f[kB], c = f[kC], d = f[kD], tx = f[kTx], ty = f[kTy];
  if (b == 0 && c == 0) {
    double a1 = 1 / a;
    double d1 = 1 / d;
    f[kA] = a1;
    f[kD] = d1;
    f[kB] = 0;
    f[kC] = 0;
    f[kTx] = -(a1 * tx);
    f[kTy] = -(d1 * ty);
    return;
  }
  double det = (a * d) - (b * c);
  if (det == 0) {
    MethodFrame frame(env->core(), env);
    if (plain(&frame, self)) return setIdentity(f);
    return callVoid(&frame, ids::kDisp_Matrix_identity, self, {});
  }
  double inv = 1 / det;
  double a1 = d * inv, b1 = -(b * inv), c1 = -(c * inv), d1 = a * inv;
  f[kA] = a1;
  f[kB] = b1;
  f[kC] = c1;
  f[kD] = d1;
  f[kTx] = -((tx * a1) + (ty * c1));
  f[kTy] = -((ty * d1) + (tx * b1));
}

void Matrix_identity(coreplayer::MatrixObject* self, MethodEnv*) {
  setIdentity(fields(self));
}

void Matrix_createBox(coreplayer::MatrixObject* self, double scaleX, double scaleY, double rotation,
                      double tx, double ty, MethodEnv*) {
  createBoxInto(fields(self), scaleX, scaleY, rotation, tx, ty);
}

void Matrix_createGradientBox(coreplayer::MatrixObject* self, double width, double height, double rotation,
                              double tx, double ty, MethodEnv* env) {
  double sx = width / 1638.4, sy = height / 1638.4;
  double x = (width * 0.5) + tx, y = (height * 0.5) + ty;
  MethodFrame frame(env->core(), env);
  if (plain(&frame, self)) return createBoxInto(fields(self), sx, sy, rotation, x, y);
  callVoid(&frame, ids::kDisp_Matrix_createBox, self,
           {number(&frame, sx), number(&frame, sy), number(&frame, rotation), number(&frame, x),
            number(&frame, y)});
}

void Matrix_rotate(coreplayer::MatrixObject* self, double angle, MethodEnv*) {
  double co = std::cos(angle);
  double si = std::sin(angle);
  double* f = fields(self);
  double a = f[kA], b = f[kB], c = f[kC], d = f[kD], tx = f[kTx], ty = f[kTy];
  f[kA] = (co * a) - (si * b);
  f[kB] = (si * a) + (co * b);
  f[kC] = (co * c) - (si * d);
  f[kD] = (si * c) + (co * d);
  f[kTx] = (co * tx) - (si * ty);
  f[kTy] = (si * tx) + (co * ty);
}

void Matrix_translate(coreplayer::MatrixObject* self, double dx, double dy, MethodEnv*) {
  double* f = fields(self);
  f[kTx] = f[kTx] + dx;
  f[kTy] = f[kTy] + dy;
}

void Matrix_scale(coreplayer::MatrixObject* self, double sx, double sy, MethodEnv*) {
  double* f = fields(self);
  f[kA] = f[kA] * sx;
  f[kB] = f[kB] * sy;
  f[kC] = f[kC] * sx;
  f[kD] = f[kD] * sy;
  f[kTx] = f[kTx] * sx;
  f[kTy] = f[kTy] * sy;
}

coreplayer::PointObject* Matrix_deltaTransformPoint(coreplayer::MatrixObject* self,
                                                    coreplayer::PointObject* point, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return transformed(&frame, self, point, false);
}

coreplayer::PointObject* Matrix_deltaTransformPointToOutput(coreplayer::MatrixObject* self,
                                                            coreplayer::PointObject* point,
                                                            coreplayer::PointObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return transformedToOutput(&frame, self, point, output, false);
}

coreplayer::PointObject* Matrix_transformPoint(coreplayer::MatrixObject* self, coreplayer::PointObject* point,
                                               MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return transformed(&frame, self, point, true);
}

coreplayer::PointObject* Matrix_transformPointToOutput(coreplayer::MatrixObject* self,
                                                       coreplayer::PointObject* point,
                                                       coreplayer::PointObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return transformedToOutput(&frame, self, point, output, true);
}

korvex::String* Matrix_toString(coreplayer::MatrixObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return text(&frame,
              {{"(a=", f[kA]},
               {", b=", f[kB]},
               {", c=", f[kC]},
               {", d=", f[kD]},
               {", tx=", f[kTx]},
               {", ty=", f[kTy]}},
              ")");
}

void Matrix_copyFrom(coreplayer::MatrixObject* self, coreplayer::MatrixObject* sourceMatrix, MethodEnv* env) {
  double* s = fields(nonNull(env, sourceMatrix));
  double* f = fields(self);
  for (int i = kA; i <= kTy; i++) f[i] = s[i];
}

void Matrix_setTo(coreplayer::MatrixObject* self, double aa, double ba, double ca, double da, double txa,
                  double tya, MethodEnv*) {
  double* f = fields(self);
  f[kA] = aa;
  f[kB] = ba;
  f[kC] = ca;
  f[kD] = da;
  f[kTx] = txa;
  f[kTy] = tya;
}

void Matrix_copyRowTo(coreplayer::MatrixObject* self, uint32_t row, coreplayer::Vector3DObject* vector3D,
                      MethodEnv* env) {
  if (row > 2) return;
  double* v = fields(nonNull(env, vector3D));
  double* f = fields(self);
  double x = row == 0 ? f[kA] : row == 1 ? f[kB] : 0;
  double y = row == 0 ? f[kC] : row == 1 ? f[kD] : 0;
  double z = row == 0 ? f[kTx] : row == 1 ? f[kTy] : 1;
  v[kVx] = x;
  v[kVy] = y;
  v[kVz] = z;
}

void Matrix_copyColumnTo(coreplayer::MatrixObject* self, uint32_t column,
                         coreplayer::Vector3DObject* vector3D, MethodEnv* env) {
  if (column > 2) return;
  double* v = fields(nonNull(env, vector3D));
  double* f = fields(self);
  double x = column == 0 ? f[kA] : column == 1 ? f[kC] : f[kTx];
  double y = column == 0 ? f[kB] : column == 1 ? f[kD] : f[kTy];
  v[kVx] = x;
  v[kVy] = y;
  v[kVz] = column == 2 ? 1 : 0;
}

void Matrix_copyRowFrom(coreplayer::MatrixObject* self, uint32_t row, coreplayer::Vector3DObject* vector3D,
                        MethodEnv* env) {
  if (row > 1) return;
  double* v = fields(nonNull(env, vector3D));
  double* f = fields(self);
  f[row == 0 ? kA : kB] = v[kVx];
  f[row == 0 ? kC : kD] = v[kVy];
  f[row == 0 ? kTx : kTy] = v[kVz];
}

void Matrix_copyColumnFrom(coreplayer::MatrixObject* self, uint32_t column,
                           coreplayer::Vector3DObject* vector3D, MethodEnv* env) {
  if (column > 2) return;
  double* v = fields(nonNull(env, vector3D));
  double* f = fields(self);
  f[column == 0 ? kA : column == 1 ? kC : kTx] = v[kVx];
  f[column == 0 ? kB : column == 1 ? kD : kTy] = v[kVy];
}

// ---- ColorTransform: four multipliers, then four offsets

namespace {
enum { kRm = ids::kSlot_ColorTransform_redMultiplier, kGm, kBm, kAm, kRo, kGo, kBo, kAo };
static_assert(kAo == ids::kSlot_ColorTransform_alphaOffset);
}  // namespace

void ColorTransform_construct(coreplayer::ColorTransformObject* self, double redMultiplier,
                              double greenMultiplier, double blueMultiplier, double alphaMultiplier,
                              double redOffset, double greenOffset, double blueOffset, double alphaOffset,
                              MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  double* f = fields(self);
  f[kRm] = redMultiplier;
  f[kGm] = greenMultiplier;
  f[kBm] = blueMultiplier;
  f[kAm] = alphaMultiplier;
  f[kRo] = redOffset;
  f[kGo] = greenOffset;
  f[kBo] = blueOffset;
  f[kAo] = alphaOffset;
}

uint32_t ColorTransform_get_color(coreplayer::ColorTransformObject* self, MethodEnv*) {
  double* f = fields(self);
  auto bits = [](double d) { return uint32_t(korvex::aotDoubleToInt32(nullptr, d)); };
  return (bits(f[kRo]) << 16) | (bits(f[kGo]) << 8) | bits(f[kBo]);
}

void ColorTransform_set_color(coreplayer::ColorTransformObject* self, uint32_t newColor, MethodEnv*) {
  double* f = fields(self);
  f[kRm] = 0;
  f[kGm] = 0;
  f[kBm] = 0;
  f[kRo] = double((newColor >> 16) & 0xFF);
  f[kGo] = double((newColor >> 8) & 0xFF);
  f[kBo] = double(newColor & 0xFF);
}

void ColorTransform_concat(coreplayer::ColorTransformObject* self, coreplayer::ColorTransformObject* second,
                           MethodEnv* env) {
  double* s = fields(nonNull(env, second));
  double* f = fields(self);
  for (int m : {kAm, kRm, kGm, kBm}) {
    int o = m + (kRo - kRm);
    f[o] = f[o] + (f[m] * s[o]);
    f[m] = f[m] * s[m];
  }
}

korvex::String* ColorTransform_toString(coreplayer::ColorTransformObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return text(&frame,
              {{"(redMultiplier=", f[kRm]},
               {", greenMultiplier=", f[kGm]},
               {", blueMultiplier=", f[kBm]},
               {", alphaMultiplier=", f[kAm]},
               {", redOffset=", f[kRo]},
               {", greenOffset=", f[kGo]},
               {", blueOffset=", f[kBo]},
               {", alphaOffset=", f[kAo]}},
              ")");
}

}  // namespace compiled

}  // namespace scripts_platform
