// The compiled members of vexil.geom::Vector3D and its class initialiser (the three shared axis vectors).
// The components are read and written in place; length, subtract, setTo and the allocating forms run
// directly on a plain Vector3D and through the object's method table on any other.
#include <cmath>

#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"

namespace scripts_platform {

using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using namespace geom;

namespace {

enum { kX = ids::kSlot_Vector3D_x, kY, kZ, kW };
static_assert(kW == ids::kSlot_Vector3D_w);

// The compatibility query that decides whether angleBetween clamps its cosine.
constexpr int32_t kClampedAngleQuery = 3109405;

bool plain(MethodFrame* frame, ScriptObject* v) {
  return isLibraryInstance(frame->env(), v, ids::kClass_Vector3D);
}

ScriptObject* newVector(MethodFrame* frame, double x, double y, double z, double w) {
  return newInstance(frame, ids::kClass_Vector3D, ids::kName_Vector3D, {x, y, z, w});
}

double lengthFields(double* f) {
  double s = ((f[kX] * f[kX]) + (f[kY] * f[kY])) + (f[kZ] * f[kZ]);
  return s <= 0 ? 0 : std::sqrt(s);
}

double lengthOf(MethodFrame* frame, ScriptObject* v) {
  if (plain(frame, v)) return lengthFields(fields(v));
  return callNumber(frame, ids::kDisp_Vector3D_get_length, v, {});
}

// output's setTo(x, y, z), then its w.
ScriptObject* storeInto(MethodFrame* frame, ScriptObject* output, double x, double y, double z, double w) {
  if (plain(frame, output)) {
    double* o = fields(output);
    o[kX] = x;
    o[kY] = y;
    o[kZ] = z;
  } else {
    callVoid(frame, ids::kDisp_Vector3D_setTo, output,
             {number(frame, x), number(frame, y), number(frame, z)});
  }
  fields(output)[kW] = w;
  return output;
}

ScriptObject* sumOf(MethodFrame* frame, ScriptObject* self, ScriptObject* a, double sign) {
  double* f = fields(self);
  double* v = fields(nonNull(frame->env(), a));
  if (sign > 0) return newVector(frame, f[kX] + v[kX], f[kY] + v[kY], f[kZ] + v[kZ], 0);
  return newVector(frame, f[kX] - v[kX], f[kY] - v[kY], f[kZ] - v[kZ], 0);
}

// The allocating form of the receiver's class (add, subtract or crossProduct) with a.
ScriptObject* allocating(MethodFrame* frame, ScriptObject* self, ScriptObject* a, uint32_t dispatchId) {
  return callObject(frame, dispatchId, self, {object(a)});
}

void cross(double* f, double* v, double out[3]) {
  out[0] = (f[kY] * v[kZ]) - (f[kZ] * v[kY]);
  out[1] = (f[kZ] * v[kX]) - (f[kX] * v[kZ]);
  out[2] = (f[kX] * v[kY]) - (f[kY] * v[kX]);
}

}  // namespace

namespace compiled {

void Vector3D_classInit(coreplayer::Vector3DClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_Vector3D_static_X_AXIS, newInstanceOf(self, {1, 0, 0, 0})->toAtom());
  self->coerceAndSetSlot(ids::kSlot_Vector3D_static_Y_AXIS, newInstanceOf(self, {0, 1, 0, 0})->toAtom());
  self->coerceAndSetSlot(ids::kSlot_Vector3D_static_Z_AXIS, newInstanceOf(self, {0, 0, 1, 0})->toAtom());
}

void Vector3D_construct(coreplayer::Vector3DObject* self, double x, double y, double z, double w,
                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  double* f = fields(self);
  f[kX] = x;
  f[kY] = y;
  f[kZ] = z;
  f[kW] = w;
}

coreplayer::Vector3DObject* Vector3D_clone(coreplayer::Vector3DObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return newVector(&frame, f[kX], f[kY], f[kZ], f[kW]);
}

double Vector3D_dotProduct(coreplayer::Vector3DObject* self, coreplayer::Vector3DObject* a, MethodEnv* env) {
  double* v = fields(nonNull(env, a));
  double* f = fields(self);
  return ((f[kX] * v[kX]) + (f[kY] * v[kY])) + (f[kZ] * v[kZ]);
}

coreplayer::Vector3DObject* Vector3D_crossProduct(coreplayer::Vector3DObject* self,
                                                  coreplayer::Vector3DObject* a, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double c[3];
  cross(fields(self), fields(nonNull(env, a)), c);
  return newVector(&frame, c[0], c[1], c[2], 1);
}

coreplayer::Vector3DObject* Vector3D_crossProductToOutput(coreplayer::Vector3DObject* self,
                                                          coreplayer::Vector3DObject* a,
                                                          coreplayer::Vector3DObject* output,
                                                          MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!output) {
    if (!plain(&frame, self)) return allocating(&frame, self, a, ids::kDisp_Vector3D_crossProduct);
    return Vector3D_crossProduct(self, a, env);
  }
  double c[3];
  cross(fields(self), fields(nonNull(env, a)), c);
  return storeInto(&frame, output, c[0], c[1], c[2], 1);
}

double Vector3D_get_length(coreplayer::Vector3DObject* self, MethodEnv*) {
  return lengthFields(fields(self));
}

double Vector3D_get_lengthSquared(coreplayer::Vector3DObject* self, MethodEnv*) {
  double* f = fields(self);
  return ((f[kX] * f[kX]) + (f[kY] * f[kY])) + (f[kZ] * f[kZ]);
}

double Vector3D_normalize(coreplayer::Vector3DObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double len = lengthOf(&frame, self);
  double k = len == 0 ? 0 : 1 / len;
  double* f = fields(self);
  f[kX] = f[kX] * k;
  f[kY] = f[kY] * k;
  f[kZ] = f[kZ] * k;
  return len;
}

void Vector3D_scaleBy(coreplayer::Vector3DObject* self, double s, MethodEnv*) {
  double* f = fields(self);
  f[kX] = f[kX] * s;
  f[kY] = f[kY] * s;
  f[kZ] = f[kZ] * s;
}

void Vector3D_incrementBy(coreplayer::Vector3DObject* self, coreplayer::Vector3DObject* a, MethodEnv* env) {
  double* v = fields(nonNull(env, a));
  double* f = fields(self);
  f[kX] = f[kX] + v[kX];
  f[kY] = f[kY] + v[kY];
  f[kZ] = f[kZ] + v[kZ];
}

void Vector3D_decrementBy(coreplayer::Vector3DObject* self, coreplayer::Vector3DObject* a, MethodEnv* env) {
  double* v = fields(nonNull(env, a));
  double* f = fields(self);
  f[kX] = f[kX] - v[kX];
  f[kY] = f[kY] - v[kY];
  f[kZ] = f[kZ] - v[kZ];
}

coreplayer::Vector3DObject* Vector3D_add(coreplayer::Vector3DObject* self, coreplayer::Vector3DObject* a,
                                         MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return sumOf(&frame, self, a, 1);
}

coreplayer::Vector3DObject* Vector3D_addToOutput(coreplayer::Vector3DObject* self,
                                                 coreplayer::Vector3DObject* a,
                                                 coreplayer::Vector3DObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!output)
    return plain(&frame, self) ? sumOf(&frame, self, a, 1)
                               : allocating(&frame, self, a, ids::kDisp_Vector3D_add);
  double* v = fields(nonNull(env, a));
  double* f = fields(self);
  return storeInto(&frame, output, f[kX] + v[kX], f[kY] + v[kY], f[kZ] + v[kZ], 0);
}

coreplayer::Vector3DObject* Vector3D_subtract(coreplayer::Vector3DObject* self, coreplayer::Vector3DObject* a,
                                              MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return sumOf(&frame, self, a, -1);
}

coreplayer::Vector3DObject* Vector3D_subtractToOutput(coreplayer::Vector3DObject* self,
                                                      coreplayer::Vector3DObject* a,
                                                      coreplayer::Vector3DObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!output)
    return plain(&frame, self) ? sumOf(&frame, self, a, -1)
                               : allocating(&frame, self, a, ids::kDisp_Vector3D_subtract);
  double* v = fields(nonNull(env, a));
  double* f = fields(self);
  return storeInto(&frame, output, f[kX] - v[kX], f[kY] - v[kY], f[kZ] - v[kZ], 0);
}

void Vector3D_negate(coreplayer::Vector3DObject* self, MethodEnv*) {
  double* f = fields(self);
  f[kX] = -f[kX];
  f[kY] = -f[kY];
  f[kZ] = -f[kZ];
}

bool Vector3D_equals(coreplayer::Vector3DObject* self, coreplayer::Vector3DObject* toCompare, bool allFour,
                     MethodEnv* env) {
  double* v = fields(nonNull(env, toCompare));
  double* f = fields(self);
  return f[kX] == v[kX] && f[kY] == v[kY] && f[kZ] == v[kZ] && (!allFour || f[kW] == v[kW]);
}

bool Vector3D_nearEquals(coreplayer::Vector3DObject* self, coreplayer::Vector3DObject* toCompare,
                         double tolerance, bool allFour, MethodEnv* env) {
  double* v = fields(nonNull(env, toCompare));
  double* f = fields(self);
  for (int i = kX; i <= (allFour ? kW : kZ); i++) {
    double d = f[i] - v[i];
    if (d < 0) d = 0 - d;
    if (!(d < tolerance)) return false;
  }
  return true;
}

void Vector3D_project(coreplayer::Vector3DObject* self, MethodEnv*) {
  double* f = fields(self);
  double k = 1 / f[kW];
  f[kX] = f[kX] * k;
  f[kY] = f[kY] * k;
  f[kZ] = f[kZ] * k;
}

korvex::String* Vector3D_toString(coreplayer::Vector3DObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return text(&frame, {{"Vector3D(", f[kX]}, {", ", f[kY]}, {", ", f[kZ]}}, ")");
}

void Vector3D_copyFrom(coreplayer::Vector3DObject* self, coreplayer::Vector3DObject* sourceVector3D,
                       MethodEnv* env) {
  double* v = fields(nonNull(env, sourceVector3D));
  double* f = fields(self);
  f[kX] = v[kX];
  f[kY] = v[kY];
  f[kZ] = v[kZ];
}

void Vector3D_setTo(coreplayer::Vector3DObject* self, double xa, double ya, double za, MethodEnv*) {
  double* f = fields(self);
  f[kX] = xa;
  f[kY] = ya;
  f[kZ] = za;
}

double Vector3D_static_angleBetween(coreplayer::Vector3DClass*, coreplayer::Vector3DObject* a,
                                    coreplayer::Vector3DObject* b, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* u = fields(nonNull(env, a));
  double* v = fields(nonNull(env, b));
  double dot = ((u[kX] * v[kX]) + (u[kY] * v[kY])) + (u[kZ] * v[kZ]);
  double la = lengthOf(&frame, a);
  double lb = lengthOf(&frame, b);
  double c = dot / (la * lb);
  korvex::Multiname name;
  env->method()->pool()->parseMultinameAt(ids::kName_global_watson, name);
  if (natives::global_watson(korvex::findDefinition(env, name), kClampedAngleQuery)) {
    if (c < -1) c = -1;
    if (c > 1) c = 1;
  }
  return std::acos(c);
}

double Vector3D_static_distance(coreplayer::Vector3DClass*, coreplayer::Vector3DObject* pt1,
                                coreplayer::Vector3DObject* pt2, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  nonNull(env, pt1);
  nonNull(env, pt2);
  ScriptObject* d = plain(&frame, pt1) ? sumOf(&frame, pt1, pt2, -1)
                                       : allocating(&frame, pt1, pt2, ids::kDisp_Vector3D_subtract);
  return lengthOf(&frame, nonNull(env, d));
}

}  // namespace compiled

}  // namespace scripts_platform
