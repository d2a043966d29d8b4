// The compiled members of vexil.geom::Rectangle, never normalised. The four variables are read and
// written in place; isEmpty, setEmpty, copyFrom, right, bottom, _union and _intersection are run
// directly on a plain Rectangle and through the object's method table on any other.
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/math_natives.h"

namespace scripts_platform {

using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using namespace geom;

namespace {

constexpr int kX = ids::kSlot_Rectangle_x;
constexpr int kY = ids::kSlot_Rectangle_y;
constexpr int kW = ids::kSlot_Rectangle_width;
constexpr int kH = ids::kSlot_Rectangle_height;
constexpr int kPx = ids::kSlot_Point_x;
constexpr int kPy = ids::kSlot_Point_y;

double min2(double a, double b) {
  return korvex::mathMin(a, b, nullptr, 0);
}
double max2(double a, double b) {
  return korvex::mathMax(a, b, nullptr, 0);
}

ScriptObject* newRectangle(MethodFrame* frame, double x, double y, double w, double h) {
  return newInstance(frame, ids::kClass_Rectangle, ids::kName_Rectangle, {x, y, w, h});
}

bool plain(MethodFrame* frame, ScriptObject* r) {
  return isLibraryInstance(frame->env(), r, ids::kClass_Rectangle);
}

bool emptyFields(ScriptObject* r) {
  double* f = fields(r);
  return f[kW] <= 0 || f[kH] <= 0;
}

bool isEmptyOf(MethodFrame* frame, ScriptObject* r) {
  if (plain(frame, r)) return emptyFields(r);
  return korvex::aotToBoolean(
      nullptr, scripts_core::callVirtual(frame, ids::kDisp_Rectangle_isEmpty, r->toAtom(), {}));
}

void setEmptyOf(MethodFrame* frame, ScriptObject* r) {
  if (!plain(frame, r)) return callVoid(frame, ids::kDisp_Rectangle_setEmpty, r, {});
  double* f = fields(r);
  f[kX] = f[kY] = f[kW] = f[kH] = 0;
}

void copyInto(MethodEnv* env, ScriptObject* target, ScriptObject* source) {
  double* s = fields(nonNull(env, source));
  double* f = fields(target);
  f[kX] = s[kX];
  f[kY] = s[kY];
  f[kW] = s[kW];
  f[kH] = s[kH];
}

void copyFromOf(MethodFrame* frame, ScriptObject* target, ScriptObject* source) {
  if (!plain(frame, target)) return callVoid(frame, ids::kDisp_Rectangle_copyFrom, target, {object(source)});
  copyInto(frame->env(), target, source);
}

ScriptObject* intersectionInto(MethodFrame* frame, ScriptObject* self, ScriptObject* r,
                               ScriptObject* output) {
  nonNull(frame->env(), output);
  if (isEmptyOf(frame, self) || isEmptyOf(frame, nonNull(frame->env(), r))) {
    setEmptyOf(frame, output);
    return output;
  }
  double* f = fields(self);
  double* s = fields(r);
  double* o = fields(output);
  o[kX] = max2(f[kX], s[kX]);
  o[kY] = max2(f[kY], s[kY]);
  o[kW] = min2(f[kX] + f[kW], s[kX] + s[kW]) - o[kX];
  o[kH] = min2(f[kY] + f[kH], s[kY] + s[kH]) - o[kY];
  if (o[kH] <= 0 || o[kW] <= 0) setEmptyOf(frame, output);
  return output;
}

ScriptObject* unionInto(MethodFrame* frame, ScriptObject* self, ScriptObject* r, ScriptObject* output) {
  nonNull(frame->env(), output);
  if (isEmptyOf(frame, self)) {
    copyFromOf(frame, output, r);
    return output;
  }
  if (isEmptyOf(frame, nonNull(frame->env(), r))) {
    copyFromOf(frame, output, self);
    return output;
  }
  double* f = fields(self);
  double* s = fields(r);
  double* o = fields(output);
  o[kX] = min2(f[kX], s[kX]);
  o[kY] = min2(f[kY], s[kY]);
  o[kW] = max2(f[kX] + f[kW], s[kX] + s[kW]) - o[kX];
  o[kH] = max2(f[kY] + f[kH], s[kY] + s[kH]) - o[kY];
  return output;
}

ScriptObject* intersectionOf(MethodFrame* frame, ScriptObject* self, ScriptObject* r, ScriptObject* output) {
  if (plain(frame, self)) return intersectionInto(frame, self, r, output);
  return callObject(frame, ids::kDisp_Rectangle_private__intersection, self, {object(r), object(output)});
}

ScriptObject* unionOf(MethodFrame* frame, ScriptObject* self, ScriptObject* r, ScriptObject* output) {
  if (plain(frame, self)) return unionInto(frame, self, r, output);
  return callObject(frame, ids::kDisp_Rectangle_private__union, self, {object(r), object(output)});
}

bool containsXY(double* f, double px, double py) {
  return px >= f[kX] && px < f[kX] + f[kW] && py >= f[kY] && py < f[kY] + f[kH];
}

}  // namespace

namespace compiled {

void Rectangle_construct(coreplayer::RectangleObject* self, double x, double y, double width, double height,
                         MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  double* f = fields(self);
  f[kX] = x;
  f[kY] = y;
  f[kW] = width;
  f[kH] = height;
}

double Rectangle_get_left(coreplayer::RectangleObject* self, MethodEnv*) {
  return fields(self)[kX];
}

void Rectangle_set_left(coreplayer::RectangleObject* self, double value, MethodEnv*) {
  double* f = fields(self);
  f[kW] = f[kW] + (f[kX] - value);
  f[kX] = value;
}

double Rectangle_get_right(coreplayer::RectangleObject* self, MethodEnv*) {
  double* f = fields(self);
  return f[kX] + f[kW];
}

void Rectangle_set_right(coreplayer::RectangleObject* self, double value, MethodEnv*) {
  double* f = fields(self);
  f[kW] = value - f[kX];
}

double Rectangle_get_top(coreplayer::RectangleObject* self, MethodEnv*) {
  return fields(self)[kY];
}

void Rectangle_set_top(coreplayer::RectangleObject* self, double value, MethodEnv*) {
  double* f = fields(self);
  f[kH] = f[kH] + (f[kY] - value);
  f[kY] = value;
}

double Rectangle_get_bottom(coreplayer::RectangleObject* self, MethodEnv*) {
  double* f = fields(self);
  return f[kY] + f[kH];
}

void Rectangle_set_bottom(coreplayer::RectangleObject* self, double value, MethodEnv*) {
  double* f = fields(self);
  f[kH] = value - f[kY];
}

coreplayer::PointObject* Rectangle_get_topLeft(coreplayer::RectangleObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return newInstance(&frame, ids::kClass_Point, ids::kName_Point, {f[kX], f[kY]});
}

void Rectangle_set_topLeft(coreplayer::RectangleObject* self, coreplayer::PointObject* value,
                           MethodEnv* env) {
  double* v = fields(nonNull(env, value));
  double* f = fields(self);
  f[kW] = f[kW] + (f[kX] - v[kPx]);
  f[kH] = f[kH] + (f[kY] - v[kPy]);
  f[kX] = v[kPx];
  f[kY] = v[kPy];
}

coreplayer::PointObject* Rectangle_get_bottomRight(coreplayer::RectangleObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double right, bottom;
  if (plain(&frame, self)) {
    double* f = fields(self);
    right = f[kX] + f[kW];
    bottom = f[kY] + f[kH];
  } else {
    right = callNumber(&frame, ids::kDisp_Rectangle_get_right, self, {});
    bottom = callNumber(&frame, ids::kDisp_Rectangle_get_bottom, self, {});
  }
  return newInstance(&frame, ids::kClass_Point, ids::kName_Point, {right, bottom});
}

void Rectangle_set_bottomRight(coreplayer::RectangleObject* self, coreplayer::PointObject* value,
                               MethodEnv* env) {
  double* v = fields(nonNull(env, value));
  double* f = fields(self);
  f[kW] = v[kPx] - f[kX];
  f[kH] = v[kPy] - f[kY];
}

coreplayer::PointObject* Rectangle_get_size(coreplayer::RectangleObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return newInstance(&frame, ids::kClass_Point, ids::kName_Point, {f[kW], f[kH]});
}

void Rectangle_set_size(coreplayer::RectangleObject* self, coreplayer::PointObject* value, MethodEnv* env) {
  double* v = fields(nonNull(env, value));
  double* f = fields(self);
  f[kW] = v[kPx];
  f[kH] = v[kPy];
}

coreplayer::RectangleObject* Rectangle_clone(coreplayer::RectangleObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return newRectangle(&frame, f[kX], f[kY], f[kW], f[kH]);
}

bool Rectangle_isEmpty(coreplayer::RectangleObject* self, MethodEnv*) {
  return emptyFields(self);
}

void Rectangle_setEmpty(coreplayer::RectangleObject* self, MethodEnv*) {
  double* f = fields(self);
  f[kX] = f[kY] = f[kW] = f[kH] = 0;
}

void Rectangle_inflate(coreplayer::RectangleObject* self, double dx, double dy, MethodEnv*) {
  double* f = fields(self);
  f[kX] = f[kX] - dx;
  f[kY] = f[kY] - dy;
  f[kW] = f[kW] + (2 * dx);
  f[kH] = f[kH] + (2 * dy);
}

void Rectangle_inflatePoint(coreplayer::RectangleObject* self, coreplayer::PointObject* point,
                            MethodEnv* env) {
  double* p = fields(nonNull(env, point));
  double* f = fields(self);
  f[kX] = f[kX] - p[kPx];
  f[kW] = f[kW] + (2 * p[kPx]);
  f[kY] = f[kY] - p[kPy];
  f[kH] = f[kH] + (2 * p[kPy]);
}

void Rectangle_offset(coreplayer::RectangleObject* self, double dx, double dy, MethodEnv*) {
  double* f = fields(self);
  f[kX] = f[kX] + dx;
  f[kY] = f[kY] + dy;
}

void Rectangle_offsetPoint(coreplayer::RectangleObject* self, coreplayer::PointObject* point,
                           MethodEnv* env) {
  double* p = fields(nonNull(env, point));
  double* f = fields(self);
  f[kX] = f[kX] + p[kPx];
  f[kY] = f[kY] + p[kPy];
}

bool Rectangle_contains(coreplayer::RectangleObject* self, double x, double y, MethodEnv*) {
  return containsXY(fields(self), x, y);
}

bool Rectangle_containsPoint(coreplayer::RectangleObject* self, coreplayer::PointObject* point,
                             MethodEnv* env) {
  double* p = fields(nonNull(env, point));
  return containsXY(fields(self), p[kPx], p[kPy]);
}

bool Rectangle_containsRect(coreplayer::RectangleObject* self, coreplayer::RectangleObject* rect,
                            MethodEnv* env) {
  double* r = fields(nonNull(env, rect));
  double* f = fields(self);
  double right = f[kX] + f[kW];
  double bottom = f[kY] + f[kH];
  double rRight = r[kX] + r[kW];
  double rBottom = r[kY] + r[kH];
  return r[kX] >= f[kX] && r[kX] < right && r[kY] >= f[kY] && r[kY] < bottom && rRight > f[kX] &&
         rRight <= right && rBottom > f[kY] && rBottom <= bottom;
}

coreplayer::RectangleObject* Rectangle_intersection(coreplayer::RectangleObject* self,
                                                    coreplayer::RectangleObject* toIntersect,
                                                    MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return intersectionOf(&frame, self, toIntersect, newRectangle(&frame, 0, 0, 0, 0));
}

coreplayer::RectangleObject* Rectangle_private__intersection(coreplayer::RectangleObject* self,
                                                             coreplayer::RectangleObject* toIntersect,
                                                             coreplayer::RectangleObject* output,
                                                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return intersectionInto(&frame, self, toIntersect, output);
}

coreplayer::RectangleObject* Rectangle_intersectionToOutput(coreplayer::RectangleObject* self,
                                                            coreplayer::RectangleObject* toIntersect,
                                                            coreplayer::RectangleObject* output,
                                                            MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return intersectionOf(&frame, self, toIntersect, output ? output : newRectangle(&frame, 0, 0, 0, 0));
}

bool Rectangle_intersects(coreplayer::RectangleObject* self, coreplayer::RectangleObject* toIntersect,
                          MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isEmptyOf(&frame, self) || isEmptyOf(&frame, nonNull(env, toIntersect))) return false;
  double* f = fields(self);
  double* r = fields(toIntersect);
  double left = max2(f[kX], r[kX]);
  double top = max2(f[kY], r[kY]);
  double right = min2(f[kX] + f[kW], r[kX] + r[kW]);
  double bottom = min2(f[kY] + f[kH], r[kY] + r[kH]);
  return !(right - left <= 0 || bottom - top <= 0);
}

coreplayer::RectangleObject* Rectangle_union(coreplayer::RectangleObject* self,
                                             coreplayer::RectangleObject* toUnion, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return unionOf(&frame, self, toUnion, newRectangle(&frame, 0, 0, 0, 0));
}

coreplayer::RectangleObject* Rectangle_private__union(coreplayer::RectangleObject* self,
                                                      coreplayer::RectangleObject* toUnion,
                                                      coreplayer::RectangleObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return unionInto(&frame, self, toUnion, output);
}

coreplayer::RectangleObject* Rectangle_unionToOutput(coreplayer::RectangleObject* self,
                                                     coreplayer::RectangleObject* toUnion,
                                                     coreplayer::RectangleObject* output, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return unionOf(&frame, self, toUnion, output ? output : newRectangle(&frame, 0, 0, 0, 0));
}

bool Rectangle_equals(coreplayer::RectangleObject* self, coreplayer::RectangleObject* toCompare,
                      MethodEnv* env) {
  double* r = fields(nonNull(env, toCompare));
  double* f = fields(self);
  return f[kX] == r[kX] && f[kY] == r[kY] && f[kW] == r[kW] && f[kH] == r[kH];
}

korvex::String* Rectangle_toString(coreplayer::RectangleObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double* f = fields(self);
  return text(&frame, {{"(x=", f[kX]}, {", y=", f[kY]}, {", w=", f[kW]}, {", h=", f[kH]}}, ")");
}

void Rectangle_copyFrom(coreplayer::RectangleObject* self, coreplayer::RectangleObject* sourceRect,
                        MethodEnv* env) {
  copyInto(env, self, sourceRect);
}

void Rectangle_setTo(coreplayer::RectangleObject* self, double xa, double ya, double widtha, double heighta,
                     MethodEnv*) {
  double* f = fields(self);
  f[kX] = xa;
  f[kY] = ya;
  f[kW] = widtha;
  f[kH] = heighta;
}

}  // namespace compiled

}  // namespace scripts_platform
