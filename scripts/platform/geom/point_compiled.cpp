// The compiled members of vexil.geom::Point. The coordinates are read and written in place; a call from
// one member to another runs the library's own member directly only when the object is a plain Point,
// and goes through the object's method table otherwise, so a subclass's override takes part.
#include <cmath>

#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform {

using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using namespace geom;

namespace {

constexpr int kX = ids::kSlot_Point_x;
constexpr int kY = ids::kSlot_Point_y;

ScriptObject* newPoint(MethodFrame* frame, double x, double y) {
  return newInstance(frame, ids::kClass_Point, ids::kName_Point, {x, y});
}

double lengthOf(MethodFrame* frame, ScriptObject* p) {
  if (!isLibraryInstance(frame->env(), p, ids::kClass_Point))
    return callNumber(frame, ids::kDisp_Point_get_length, p, {});
  double* f = fields(p);
  return std::sqrt((f[kX] * f[kX]) + (f[kY] * f[kY]));
}

ScriptObject* addOf(MethodFrame* frame, ScriptObject* self, ScriptObject* v) {
  if (!isLibraryInstance(frame->env(), self, ids::kClass_Point))
    return callObject(frame, ids::kDisp_Point_add, self, {object(v)});
  double* a = fields(self);
  double* b = fields(nonNull(frame->env(), v));
  return newPoint(frame, a[kX] + b[kX], a[kY] + b[kY]);
}

ScriptObject* subtractOf(MethodFrame* frame, ScriptObject* self, ScriptObject* v) {
  if (!isLibraryInstance(frame->env(), self, ids::kClass_Point))
    return callObject(frame, ids::kDisp_Point_subtract, self, {object(v)});
  double* a = fields(self);
  double* b = fields(nonNull(frame->env(), v));
  return newPoint(frame, a[kX] - b[kX], a[kY] - b[kY]);
}

ScriptObject* interpolateOf(MethodFrame* frame, ScriptObject* p1, ScriptObject* p2, double f) {
  double* a = fields(nonNull(frame->env(), p1));
  double* b = fields(nonNull(frame->env(), p2));
  return newPoint(frame, b[kX] + ((a[kX] - b[kX]) * f), b[kY] + ((a[kY] - b[kY]) * f));
}

ScriptObject* polarOf(MethodFrame* frame, double len, double angle) {
  double x = std::cos(angle) * len;
  double y = std::sin(angle) * len;
  return newPoint(frame, x, y);
}

}  // namespace

namespace compiled {

void Point_construct(coreplayer::PointObject* self, double x, double y, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  double* f = fields(self);
  f[kX] = x;
  f[kY] = y;
}

double Point_get_length(coreplayer::PointObject* self, MethodEnv* env) {
  double* f = fields(self);
  return std::sqrt((f[kX] * f[kX]) + (f[kY] * f[kY]));
}

coreplayer::PointObject* Point_clone(coreplayer::PointObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return newPoint(&frame, f[kX], f[kY]);
}

void Point_offset(coreplayer::PointObject* self, double dx, double dy, MethodEnv*) {
  double* f = fields(self);
  f[kX] = f[kX] + dx;
  f[kY] = f[kY] + dy;
}

bool Point_equals(coreplayer::PointObject* self, coreplayer::PointObject* toCompare, MethodEnv* env) {
  double* p = fields(nonNull(env, toCompare));
  double* f = fields(self);
  return p[kX] == f[kX] && p[kY] == f[kY];
}

coreplayer::PointObject* Point_subtract(coreplayer::PointObject* self, coreplayer::PointObject* v,
                                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* a = fields(self);
  double* b = fields(nonNull(env, v));
  return newPoint(&frame, a[kX] - b[kX], a[kY] - b[kY]);
}

coreplayer::PointObject* Point_subtractToOutput(coreplayer::PointObject* self, coreplayer::PointObject* v,
                                                coreplayer::PointObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!output) return subtractOf(&frame, self, v);
  double* b = fields(nonNull(env, v));
  double* a = fields(self);
  double* o = fields(output);
  o[kX] = a[kX] - b[kX];
  o[kY] = a[kY] - b[kY];
  return output;
}

coreplayer::PointObject* Point_add(coreplayer::PointObject* self, coreplayer::PointObject* v,
                                   MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* a = fields(self);
  double* b = fields(nonNull(env, v));
  return newPoint(&frame, a[kX] + b[kX], a[kY] + b[kY]);
}

coreplayer::PointObject* Point_addToOutput(coreplayer::PointObject* self, coreplayer::PointObject* v,
                                           coreplayer::PointObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!output) return addOf(&frame, self, v);
  double* b = fields(nonNull(env, v));
  double* a = fields(self);
  double* o = fields(output);
  o[kX] = a[kX] + b[kX];
  o[kY] = a[kY] + b[kY];
  return output;
}

void Point_normalize(coreplayer::PointObject* self, double thickness, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double len = lengthOf(&frame, self);
  if (!(len > 0)) return;
  double k = thickness / len;
  double* f = fields(self);
  f[kX] = k * f[kX];
  f[kY] = k * f[kY];
}

korvex::String* Point_toString(coreplayer::PointObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return text(&frame, {{"(x=", f[kX]}, {", y=", f[kY]}}, ")");
}

void Point_copyFrom(coreplayer::PointObject* self, coreplayer::PointObject* sourcePoint, MethodEnv* env) {
  double* s = fields(nonNull(env, sourcePoint));
  double* f = fields(self);
  f[kX] = s[kX];
  f[kY] = s[kY];
}

void Point_setTo(coreplayer::PointObject* self, double xa, double ya, MethodEnv*) {
  double* f = fields(self);
  f[kX] = xa;
  f[kY] = ya;
}

coreplayer::PointObject* Point_static_interpolate(coreplayer::PointClass*, coreplayer::PointObject* pt1,
                                                  coreplayer::PointObject* pt2, double f, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return interpolateOf(&frame, pt1, pt2, f);
}

coreplayer::PointObject* Point_static_interpolateToOutput(coreplayer::PointClass*,
                                                          coreplayer::PointObject* pt1,
                                                          coreplayer::PointObject* pt2, double f,
                                                          coreplayer::PointObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!output) return interpolateOf(&frame, pt1, pt2, f);
  double* a = fields(nonNull(env, pt1));
  double* b = fields(nonNull(env, pt2));
  double* o = fields(output);
  o[kX] = b[kX] + ((a[kX] - b[kX]) * f);
  o[kY] = b[kY] + ((a[kY] - b[kY]) * f);
  return output;
}

double Point_static_distance(coreplayer::PointClass*, coreplayer::PointObject* pt1,
                             coreplayer::PointObject* pt2, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  nonNull(env, pt1);
  nonNull(env, pt2);
  ScriptObject* d = nonNull(env, subtractOf(&frame, pt1, pt2));
  return lengthOf(&frame, d);
}

coreplayer::PointObject* Point_static_polar(coreplayer::PointClass*, double len, double angle,
                                            MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return polarOf(&frame, len, angle);
}

coreplayer::PointObject* Point_static_polarToOutput(coreplayer::PointClass*, double len, double angle,
                                                    coreplayer::PointObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!output) return polarOf(&frame, len, angle);
  double* o = fields(output);
  o[kX] = std::cos(angle) * len;
  o[kY] = std::sin(angle) * len;
  return output;
}

}  // namespace compiled

}  // namespace scripts_platform
