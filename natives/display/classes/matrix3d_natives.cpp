// Matrix3D's, Utils3D's and PerspectiveProjection's natives over the display list's 3D math (MATRIX3D,
// PROJECTION3D). Values are kept in single precision; every mutator of a bound matrix pushes the new values
// into its node. "Append X" makes the matrix X applied after it, "prepend X" X applied before it.
#include <cmath>
#include <span>

#include "natives/display/matrix3d_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace scripts_platform::natives {

using namespace coreplayer;

namespace {

constexpr int32_t kM3InvalidParameter = 2004;
constexpr int32_t kM3ZeroScale = 2183;
constexpr int32_t kM3InvalidOrientation = 2187;
constexpr int32_t kM3NotInvertible = 2188;
constexpr int32_t kM3InvalidArgument = 1508;
constexpr int32_t kM3InvalidFieldOfView = 2182;
constexpr int32_t kM3InvalidFocalLength = 2186;
constexpr uint32_t kM3MaxRawIndex = 0xFFFFFFF;
// The compatibility bits (player mask) that choose the determinant routine and the axis normalisation.
constexpr int kM3DeterminantShortcutBit = 41;
constexpr int kM3NormalizeAxisBit = 45;
constexpr double kM3DegreesToRadians = 0.017453292519943295;
constexpr double kM3DegreesToRadiansSingle = 0.01745329238474369;
constexpr double kM3Pi = 3.141592653589793;

PlayerToplevel* m3Toplevel(korvex::ScriptObject* object) {
  return static_cast<PlayerToplevel*>(object->toplevel());
}

bool m3CompatBit(korvex::ScriptObject* self, int bit) {
  PlayerCodeContext* context = currentCodeContext(self->core());
  return context && context->compatibilityFlags().has(bit);
}

void m3Null(korvex::ScriptObject* self, const void* value, const char* name) {
  PlayerToplevel::checkNull(self, value, name);
}

[[noreturn]] void m3Invalid(korvex::ScriptObject* self) {
  m3Toplevel(self)->throwArgumentError(kM3InvalidParameter);
}

// x, y, z, w of a Vector3D.
double* v3(korvex::ScriptObject* vector) {
  return scripts_platform::geom::fields(vector);
}

VECTOR3D v3Narrow(korvex::ScriptObject* vector) {
  const double* f = v3(vector);
  return VECTOR3D{float(f[0]), float(f[1]), float(f[2]), float(f[3])};
}

Vector3DObject* newVector3D(korvex::ScriptObject* self, double x, double y, double z, double w) {
  korvex::ClassClosure* cls = m3Toplevel(self)->platformClass(scripts_platform_ids::kClass_Vector3D);
  return cls ? scripts_platform::geom::newInstanceOf(cls, {x, y, z, w}) : nullptr;
}

// The output written (x, y, z, w) and returned, or a new Vector3D.
Vector3DObject* v3Result(korvex::ScriptObject* self, Vector3DObject* output, const float r[4]) {
  if (!output) return newVector3D(self, r[0], r[1], r[2], r[3]);
  double* f = v3(output);
  for (int i = 0; i < 4; i++) f[i] = r[i];
  return output;
}

korvex::DoubleVectorObject* newNumberVector(korvex::ScriptObject* self, uint32_t length) {
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::TypedVectorClass* cls =
      korvex::VectorClass::getTypedVectorClass(toplevel, toplevel->builtinClass(korvex::kNumberClassIndex));
  return static_cast<korvex::DoubleVectorObject*>(cls->newVector(length, false));
}

MATRIX3D scaleMatrix(float x, float y, float z) {
  MATRIX3D s;
  s.setOrAppendScale(MATRIX3D::kSet, x, y, z);
  return s;
}

MATRIX3D translationMatrix(float x, float y, float z) {
  MATRIX3D t;
  t.setOrAppendTranslation(MATRIX3D::kSet, x, y, z);
  return t;
}

// M = x . M (x applied after M).
void appendMatrix(MATRIX3D* m, const MATRIX3D& x) {
  MATRIX3D::multiply(m, *m, x);
}
// M = M . x (x applied before M).
void prependMatrix(MATRIX3D* m, const MATRIX3D& x) {
  MATRIX3D::multiply(m, x, *m);
}

void checkScale(korvex::ScriptObject* self, double x, double y, double z) {
  if (x == 0 || y == 0 || z == 0) m3Toplevel(self)->throwArgumentError(kM3ZeroScale);
}

float determinantFor(const MATRIX3D& m, bool shortcut) {
  return shortcut ? m.determinant() : m.legacyDeterminant();
}

// The rotation of appendRotation and prependRotation, with the pivot about which it turns.
MATRIX3D rotationOf(Matrix3DObject* self, double degrees, Vector3DObject* axis, Vector3DObject* pivot,
                    bool append) {
  m3Null(self, axis, "axis");
  VECTOR3D a = v3Narrow(axis);
  a.w = 0;
  if (m3CompatBit(self, kM3NormalizeAxisBit)) a.normalize();
  double theta;
  if (!pivot)
    theta = degrees * kM3DegreesToRadians;
  else if (append)
    theta = double(float(degrees)) * kM3DegreesToRadians;
  else
    theta = degrees * kM3DegreesToRadiansSingle;
  MATRIX3D r;
  r.setOrAppendAxisAngle(a, MATRIX3D::kSet, theta);
  if (!pivot) return r;
  const VECTOR3D p = v3Narrow(pivot);
  MATRIX3D x = translationMatrix(-p.x, -p.y, -p.z);
  appendMatrix(&x, r);
  appendMatrix(&x, translationMatrix(p.x, p.y, p.z));
  return x;
}

int32_t orientationStyle(korvex::ScriptObject* self, korvex::String* style) {
  korvex::AvmCore* core = self->core();
  korvex::String* s = core->internString(style);
  if (s == core->internStringLatin1("eulerAngles")) return MATRIX3D::kEulerAngles;
  if (s == core->internStringLatin1("axisAngle")) return MATRIX3D::kAxisAngle;
  if (s == core->internStringLatin1("quaternion")) return MATRIX3D::kQuaternion;
  m3Toplevel(self)->throwError(kM3InvalidOrientation, style);
}

// The look-at of pointAt and pointTowards: m re-aimed at target (up hint (0, -1, 0)), times the transposed
// orientation that aims `at` with `up`. False, m unchanged, when either look-at fails.
bool lookAt(MATRIX3D* m, const VECTOR3D& target, const VECTOR3D& at, const VECTOR3D& up) {
  MATRIX3D aimed = *m;
  if (!aimed.pointAt(target, VECTOR3D{0, -1, 0, 0}, 0)) return false;
  MATRIX3D q;
  if (!q.pointAt(at, up, 0)) return false;
  q.transpose();
  prependMatrix(&aimed, q);
  *m = aimed;
  return true;
}

VECTOR3D v3OrDefault(Vector3DObject* v, VECTOR3D fallback) {
  return v ? v3Narrow(v) : fallback;
}

// A matrix from its 16 raw numbers.
void setFromNumbers(MATRIX3D& matrix, std::span<const double> raw) {
  for (uint32_t i = 0; i < 16; i++) matrix.m[i] = float(raw[i]);
}

double clampPercent(double percent) {
  if (!(percent > 0)) return 0;
  return percent > 1 ? 1 : percent;
}

}  // namespace

// ---- Matrix3D

void Matrix3D_private_ctor(Matrix3DObject* self, korvex::DoubleVectorObject* v) {
  self->matrix = MATRIX3D::identity();
  if (v && v->length() == 16) setFromNumbers(self->matrix, v->elementRange(0, 16));
}

Matrix3DObject* Matrix3D_clone(Matrix3DObject* self) {
  Matrix3DObject* copy = newMatrix3DObject(self);
  if (copy) copy->matrix = self->matrix;
  return copy;
}

void Matrix3D_copyFrom(Matrix3DObject* self, Matrix3DObject* source) {
  m3Null(self, source, "source");
  self->matrix = source->matrix;
  self->pushToOwner();
}

void Matrix3D_copyToMatrix3D(Matrix3DObject* self, Matrix3DObject* dest) {
  m3Null(self, dest, "dest");
  dest->matrix = self->matrix;
  dest->pushToOwner();
}

void Matrix3D_copyRawDataFrom(Matrix3DObject* self, korvex::DoubleVectorObject* vector, uint32_t index,
                              bool transpose) {
  m3Null(self, vector, "source");
  const uint32_t length = vector->length();
  if (index >= length || length - index < 16) m3Invalid(self);
  const std::span<const double> raw = vector->elementRange(index, 16);
  for (uint32_t j = 0; j < 16; j++) {
    const uint32_t position = transpose ? (j % 4) * 4 + j / 4 : j;
    self->matrix.m[position] = float(raw[j]);
  }
  self->pushToOwner();
}

void Matrix3D_copyRawDataTo(Matrix3DObject* self, korvex::DoubleVectorObject* vector, uint32_t index,
                            bool transpose) {
  m3Null(self, vector, "dest");
  if (index > kM3MaxRawIndex) m3Invalid(self);
  if (vector->length() < index + 16) vector->setLength(index + 16);
  for (uint32_t j = 0; j < 16; j++) {
    const uint32_t position = transpose ? (j % 4) * 4 + j / 4 : j;
    vector->setNativeElement(index + j, self->matrix.m[position]);
  }
}

void Matrix3D_copyRowTo(Matrix3DObject* self, uint32_t row, Vector3DObject* vector3D) {
  m3Null(self, vector3D, "vector3D");
  if (row > 3) m3Invalid(self);
  double* f = v3(vector3D);
  for (uint32_t i = 0; i < 4; i++) f[i] = self->matrix.m[row + 4 * i];
}

void Matrix3D_copyColumnTo(Matrix3DObject* self, uint32_t column, Vector3DObject* vector3D) {
  m3Null(self, vector3D, "vector3D");
  if (column > 3) m3Invalid(self);
  double* f = v3(vector3D);
  for (uint32_t i = 0; i < 4; i++) f[i] = self->matrix.m[column * 4 + i];
}

void Matrix3D_copyRowFrom(Matrix3DObject* self, uint32_t row, Vector3DObject* vector3D) {
  m3Null(self, vector3D, "vector3D");
  if (row > 3) m3Invalid(self);
  const double* f = v3(vector3D);
  for (uint32_t i = 0; i < 4; i++) self->matrix.m[row + 4 * i] = float(f[i]);
  self->pushToOwner();
}

void Matrix3D_copyColumnFrom(Matrix3DObject* self, uint32_t column, Vector3DObject* vector3D) {
  m3Null(self, vector3D, "vector3D");
  if (column > 3) m3Invalid(self);
  const double* f = v3(vector3D);
  for (uint32_t i = 0; i < 4; i++) self->matrix.m[column * 4 + i] = float(f[i]);
  self->pushToOwner();
}

korvex::DoubleVectorObject* Matrix3D_get_rawData(Matrix3DObject* self) {
  korvex::DoubleVectorObject* out = newNumberVector(self, 16);
  for (uint32_t i = 0; i < 16; i++) out->setNativeElement(i, self->matrix.m[i]);
  return out;
}

void Matrix3D_set_rawData(Matrix3DObject* self, korvex::DoubleVectorObject* v) {
  if (!v || v->length() != 16) return;
  const MATRIX3D old = self->matrix;
  setFromNumbers(self->matrix, v->elementRange(0, 16));
  if (!self->owner()) return;
  if (self->matrix.determinant() == 0) {
    self->matrix = old;
    m3Toplevel(self)->throwArgumentError(kM3NotInvertible);
  }
  self->pushToOwner();
}

void Matrix3D_append(Matrix3DObject* self, Matrix3DObject* lhs) {
  m3Null(self, lhs, "lhs");
  appendMatrix(&self->matrix, lhs->matrix);
  self->pushToOwner();
}

void Matrix3D_prepend(Matrix3DObject* self, Matrix3DObject* rhs) {
  m3Null(self, rhs, "rhs");
  prependMatrix(&self->matrix, rhs->matrix);
  self->pushToOwner();
}

bool Matrix3D_invert(Matrix3DObject* self) {
  if (!self->matrix.invert()) return false;
  self->pushToOwner();
  return true;
}

void Matrix3D_identity(Matrix3DObject* self) {
  self->matrix = MATRIX3D::identity();
  self->pushToOwner();
}

void Matrix3D_transpose(Matrix3DObject* self) {
  self->matrix.transpose();
  self->pushToOwner();
}

double Matrix3D_get_determinant(Matrix3DObject* self) {
  return determinantFor(self->matrix, m3CompatBit(self, kM3DeterminantShortcutBit));
}

Vector3DObject* Matrix3D_get_position(Matrix3DObject* self) {
  const MATRIX3D& m = self->matrix;
  return newVector3D(self, m.m[12], m.m[13], m.m[14], 0);
}

void Matrix3D_set_position(Matrix3DObject* self, Vector3DObject* pos) {
  if (!pos) return;
  const double* f = v3(pos);
  for (int i = 0; i < 3; i++) self->matrix.m[12 + i] = float(f[i]);
  self->pushToOwner();
}

void Matrix3D_appendTranslation(Matrix3DObject* self, double x, double y, double z) {
  self->matrix.m[12] += float(x);
  self->matrix.m[13] += float(y);
  self->matrix.m[14] += float(z);
  self->pushToOwner();
}

void Matrix3D_prependTranslation(Matrix3DObject* self, double x, double y, double z) {
  prependMatrix(&self->matrix, translationMatrix(float(x), float(y), float(z)));
  self->pushToOwner();
}

void Matrix3D_appendScale(Matrix3DObject* self, double x, double y, double z) {
  checkScale(self, x, y, z);
  appendMatrix(&self->matrix, scaleMatrix(float(x), float(y), float(z)));
  self->pushToOwner();
}

void Matrix3D_prependScale(Matrix3DObject* self, double x, double y, double z) {
  checkScale(self, x, y, z);
  prependMatrix(&self->matrix, scaleMatrix(float(x), float(y), float(z)));
  self->pushToOwner();
}

void Matrix3D_appendRotation(Matrix3DObject* self, double degrees, Vector3DObject* axis,
                             Vector3DObject* pivotPoint) {
  appendMatrix(&self->matrix, rotationOf(self, degrees, axis, pivotPoint, true));
  self->pushToOwner();
}

void Matrix3D_prependRotation(Matrix3DObject* self, double degrees, Vector3DObject* axis,
                              Vector3DObject* pivotPoint) {
  prependMatrix(&self->matrix, rotationOf(self, degrees, axis, pivotPoint, false));
  self->pushToOwner();
}

Vector3DObject* Matrix3D_transformVectorToOutput(Matrix3DObject* self, Vector3DObject* v,
                                                 Vector3DObject* output) {
  m3Null(self, v, "vector");
  float r[4];
  self->matrix.transformVector(r, v3Narrow(v));
  return v3Result(self, output, r);
}

Vector3DObject* Matrix3D_transformVector(Matrix3DObject* self, Vector3DObject* v) {
  return Matrix3D_transformVectorToOutput(self, v, nullptr);
}

Vector3DObject* Matrix3D_deltaTransformVectorToOutput(Matrix3DObject* self, Vector3DObject* v,
                                                      Vector3DObject* output) {
  m3Null(self, v, "vector");
  float r[4];
  self->matrix.transformVector(r, v3Narrow(v));
  for (int i = 0; i < 4; i++) r[i] -= self->matrix.m[12 + i];
  return v3Result(self, output, r);
}

Vector3DObject* Matrix3D_deltaTransformVector(Matrix3DObject* self, Vector3DObject* v) {
  return Matrix3D_deltaTransformVectorToOutput(self, v, nullptr);
}

void Matrix3D_transformVectors(Matrix3DObject* self, korvex::DoubleVectorObject* vin,
                               korvex::DoubleVectorObject* vout) {
  m3Null(self, vin, "vin");
  m3Null(self, vout, "vout");
  const uint32_t n = vin->length() / 3;
  if (vout->length() < 3 * n) vout->setLength(3 * n);
  if (vin->length() <= 2 || vout->length() / 3 < n) return;
  const float* m = self->matrix.m;
  // vout may be vin: each point is read before its results are stored, and no store moves the elements.
  const std::span<const double> in = vin->elementRange(0, 3 * n);
  for (uint32_t i = 0; i < n; i++) {
    const double x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
    for (uint32_t row = 0; row < 3; row++) {
      const double r =
          double(m[row]) * x + double(m[4 + row]) * y + double(m[8 + row]) * z + double(m[12 + row]);
      vout->setNativeElement(3 * i + row, r);
    }
  }
}

korvex::ObjectVectorObject* Matrix3D_decomposeToOutput(Matrix3DObject* self, korvex::String* style,
                                                       korvex::ObjectVectorObject* output) {
  m3Null(self, style, "orientationStyle");
  PlayerToplevel* toplevel = m3Toplevel(self);
  korvex::ClassClosure* vectorClass = toplevel->platformClass(scripts_platform_ids::kClass_Vector3D);
  if (output) {
    if (output->length() != 3) toplevel->throwArgumentErrorName(kM3InvalidArgument, "output (length != 3)");
    static const char* const kNames[3] = {"output[0]", "output[1]", "output[2]"};
    for (uint32_t i = 0; i < 3; i++) {
      korvex::Atom a = output->elementAtom(i);
      if (!korvex::isObject(a) || a == korvex::kNullObjectAtom || !vectorClass || !vectorClass->isType(a))
        toplevel->throwArgumentErrorName(kM3InvalidArgument, kNames[i]);
    }
  }
  const int32_t kind = orientationStyle(self, style);
  VECTOR3D t, s;
  MATRIX3D r;
  self->matrix.decompose(&t, &r, &s);
  float rotation[4] = {0, 0, 0, 0};
  if (kind == MATRIX3D::kEulerAngles) {
    const VECTOR3D e = r.toEulerAngles();
    rotation[0] = e.x;
    rotation[1] = e.y;
    rotation[2] = e.z;
  } else {
    const QUATERNION q = r.toQuaternion(false);
    if (kind == MATRIX3D::kQuaternion) {
      rotation[0] = q.x;
      rotation[1] = q.y;
      rotation[2] = q.z;
      rotation[3] = q.w;
    } else {
      const float angle = float(2 * std::acos(double(q.w)));
      const float sine = float(std::sin(double(angle) / 2));
      if (sine != 0) {
        rotation[0] = q.x / sine;
        rotation[1] = q.y / sine;
        rotation[2] = q.z / sine;
      }
      rotation[3] = angle;
    }
  }
  const float parts[3][4] = {
      {t.x, t.y, t.z, 0}, {rotation[0], rotation[1], rotation[2], rotation[3]}, {s.x, s.y, s.z, 0}};
  if (output) {
    for (uint32_t i = 0; i < 3; i++) {
      double* f = v3(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(output->elementAtom(i))));
      for (int k = 0; k < 4; k++) f[k] = parts[i][k];
    }
    return output;
  }
  auto* out =
      static_cast<korvex::ObjectVectorObject*>(korvex::VectorClass::newVector(toplevel, vectorClass, 3));
  for (uint32_t i = 0; i < 3; i++) {
    Vector3DObject* v = newVector3D(self, parts[i][0], parts[i][1], parts[i][2], parts[i][3]);
    out->setUintProperty(i, scripts_platform::geom::object(v));
  }
  return out;
}

korvex::ObjectVectorObject* Matrix3D_decompose(Matrix3DObject* self, korvex::String* style) {
  return Matrix3D_decomposeToOutput(self, style, nullptr);
}

bool Matrix3D_recompose(Matrix3DObject* self, korvex::ObjectVectorObject* components, korvex::String* style) {
  m3Null(self, components, "components");
  m3Null(self, style, "orientationStyle");
  const int32_t kind = orientationStyle(self, style);
  if (components->length() < 3) return false;
  VECTOR3D part[3];
  for (uint32_t i = 0; i < 3; i++) {
    korvex::Atom a = components->elementAtom(i);
    if (!korvex::isObject(a) || a == korvex::kNullObjectAtom) return false;
    part[i] = v3Narrow(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a)));
  }
  const VECTOR3D &t = part[0], &r = part[1], &s = part[2];
  MATRIX3D p;
  if (kind == MATRIX3D::kAxisAngle) {
    VECTOR3D axis{r.x, r.y, r.z, 0};
    axis.normalize();
    p.setOrAppendAxisAngle(axis, MATRIX3D::kSet, r.w);
  } else if (kind == MATRIX3D::kQuaternion) {
    const float n = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    if (!(n >= 0.99999f && n <= 1.00001f)) m3Invalid(self);
    p.setOrAppendQuaternion(QUATERNION{r.x, r.y, r.z, r.w}, MATRIX3D::kSet);
  } else {
    p.setOrAppendAxisRotation(0, MATRIX3D::kSet, r.x);
    p.setOrAppendAxisRotation(1, MATRIX3D::kAppend, r.y);
    p.setOrAppendAxisRotation(2, MATRIX3D::kAppend, r.z);
  }
  MATRIX3D m = scaleMatrix(s.x, s.y, s.z);
  appendMatrix(&m, p);
  appendMatrix(&m, translationMatrix(t.x, t.y, t.z));
  self->matrix = m;
  self->pushToOwner();
  return true;
}

void Matrix3D_pointAt(Matrix3DObject* self, Vector3DObject* pos, Vector3DObject* at, Vector3DObject* up) {
  m3Null(self, pos, "position");
  const VECTOR3D target = v3Narrow(pos);
  if (lookAt(&self->matrix, VECTOR3D{target.x, target.y, target.z, 0}, v3OrDefault(at, VECTOR3D{0, 1, 0, 0}),
             v3OrDefault(up, VECTOR3D{0, 0, 1, 0})))
    self->pushToOwner();
}

void Matrix3D_interpolateTo(Matrix3DObject* self, Matrix3DObject* toMat, double percent) {
  m3Null(self, toMat, "toMat");
  self->matrix.interpolate(toMat->matrix, float(clampPercent(percent)));
  self->pushToOwner();
}

Matrix3DObject* Matrix3D_static_interpolateToOutput(Matrix3DClass* self, Matrix3DObject* fromMat,
                                                    Matrix3DObject* toMat, double percent,
                                                    Matrix3DObject* output) {
  PlayerToplevel::checkNull(self, fromMat, "fromMat");
  PlayerToplevel::checkNull(self, toMat, "toMat");
  Matrix3DObject* result = output ? output : newMatrix3DObject(self);
  if (!result) return nullptr;
  result->matrix = fromMat->matrix;
  result->matrix.interpolate(toMat->matrix, float(clampPercent(percent)));
  result->pushToOwner();
  return result;
}

Matrix3DObject* Matrix3D_static_interpolate(Matrix3DClass* self, Matrix3DObject* fromMat,
                                            Matrix3DObject* toMat, double percent) {
  return Matrix3D_static_interpolateToOutput(self, fromMat, toMat, percent, nullptr);
}

// ---- Utils3D

Vector3DObject* Utils3D_static_projectVectorToOutput(Utils3DClass* self, Matrix3DObject* m, Vector3DObject* v,
                                                     Vector3DObject* output) {
  PlayerToplevel::checkNull(self, m, "matrix");
  PlayerToplevel::checkNull(self, v, "vector");
  float r[4];
  m->matrix.transformVector(r, v3Narrow(v));
  const float reciprocal = 1.0f / r[3];
  const float projected[4] = {r[0] * reciprocal, r[1] * reciprocal, r[2] * reciprocal, r[3]};
  return v3Result(self, output, projected);
}

Vector3DObject* Utils3D_static_projectVector(Utils3DClass* self, Matrix3DObject* m, Vector3DObject* v) {
  return Utils3D_static_projectVectorToOutput(self, m, v, nullptr);
}

void Utils3D_static_projectVectors(Utils3DClass* self, Matrix3DObject* m, korvex::DoubleVectorObject* verts,
                                   korvex::DoubleVectorObject* projected, korvex::DoubleVectorObject* uvts) {
  PlayerToplevel::checkNull(self, m, "matrix");
  PlayerToplevel::checkNull(self, verts, "vertices");
  PlayerToplevel::checkNull(self, projected, "projectedVertices");
  PlayerToplevel::checkNull(self, uvts, "uvts");
  const uint32_t n = verts->length() / 3;
  if (projected->length() < 2 * n) projected->setLength(2 * n);
  if (uvts->length() < 3 * n) uvts->setLength(3 * n);
  if (verts->length() <= 2 || projected->length() / 2 < n || uvts->length() < verts->length()) return;
  // The outputs may be verts: each point is read before its results are stored, and no store moves the
  // elements.
  const std::span<const double> in = verts->elementRange(0, 3 * n);
  for (uint32_t i = 0; i < n; i++) {
    float r[4];
    m->matrix.transformVector(r, float(in[3 * i]), float(in[3 * i + 1]), float(in[3 * i + 2]));
    projected->setNativeElement(2 * i, r[0] / r[3]);
    projected->setNativeElement(2 * i + 1, r[1] / r[3]);
    uvts->setNativeElement(3 * i + 2, 1.0f / r[3]);
  }
}

Matrix3DObject* Utils3D_static_pointTowardsToOutput(Utils3DClass* self, double percent, Matrix3DObject* mat,
                                                    Vector3DObject* pos, Vector3DObject* at,
                                                    Vector3DObject* up, Matrix3DObject* output) {
  PlayerToplevel::checkNull(self, mat, "fromMat");
  PlayerToplevel::checkNull(self, pos, "target");
  Matrix3DObject* result = output ? output : newMatrix3DObject(self);
  if (!result) return nullptr;
  result->matrix = mat->matrix;
  MATRIX3D l = MATRIX3D::identity();
  for (int i = 12; i < 16; i++) l.m[i] = result->matrix.m[i];
  const VECTOR3D target = v3Narrow(pos);
  if (!lookAt(&l, VECTOR3D{target.x, target.y, target.z, 0}, v3OrDefault(at, VECTOR3D{0, 1, 0, 0}),
              v3OrDefault(up, VECTOR3D{0, 0, 1, 0})))
    return result;
  for (int i = 12; i < 16; i++) l.m[i] = result->matrix.m[i];
  result->matrix.interpolate(l, float(clampPercent(percent)));
  result->pushToOwner();
  return result;
}

Matrix3DObject* Utils3D_static_pointTowards(Utils3DClass* self, double percent, Matrix3DObject* mat,
                                            Vector3DObject* pos, Vector3DObject* at, Vector3DObject* up) {
  return Utils3D_static_pointTowardsToOutput(self, percent, mat, pos, at, up, nullptr);
}

// ---- PerspectiveProjection

void PerspectiveProjection_private_ctor(PerspectiveProjectionObject* self) {
  self->resetOwnRecord();
}

double PerspectiveProjection_get_fieldOfView(PerspectiveProjectionObject* self) {
  return self->recordInUse(false)->fieldOfView * 180 / kM3Pi;
}

void PerspectiveProjection_set_fieldOfView(PerspectiveProjectionObject* self, double degrees) {
  if (!(degrees > 0 && degrees < 180)) m3Toplevel(self)->throwArgumentError(kM3InvalidFieldOfView);
  self->recordInUse(true)->fieldOfView = degrees * kM3Pi / 180;
  self->recompute();
}

double PerspectiveProjection_get_focalLength(PerspectiveProjectionObject* self) {
  const PROJECTION3D* p = self->recordInUse(false);
  return p->focalLength / p->scale;
}

void PerspectiveProjection_set_focalLength(PerspectiveProjectionObject* self, double value) {
  if (!(value > 0) || std::isinf(value))
    m3Toplevel(self)->throwArgumentError(kM3InvalidFocalLength, self->core()->doubleToString(value));
  const float x = float(value);
  const PROJECTION3D* p = self->recordInUse(false);
  const double a = double(p->halfWidth) / p->scale;
  const double b = std::sqrt(double(x) * x + a * a);
  PerspectiveProjection_set_fieldOfView(self, (kM3Pi / 2 - std::atan2(x / b, a / b)) * 2 * 180 / kM3Pi);
}

PointObject* PerspectiveProjection_get_projectionCenter(PerspectiveProjectionObject* self) {
  const PROJECTION3D* p = self->recordInUse(false);
  return m3Toplevel(self)->newPoint(p->center[0], p->center[1]);
}

void PerspectiveProjection_set_projectionCenter(PerspectiveProjectionObject* self, PointObject* point) {
  m3Null(self, point, "point");
  const double* f = scripts_platform::geom::fields(point);
  PROJECTION3D* p = self->recordInUse(true);
  p->center[0] = float(f[0]);
  p->center[1] = float(f[1]);
  self->recompute();
}

Matrix3DObject* PerspectiveProjection_toMatrix3DToOutput(PerspectiveProjectionObject* self,
                                                         Matrix3DObject* output) {
  Matrix3DObject* result = output ? output : newMatrix3DObject(self);
  if (!result) return nullptr;
  const PROJECTION3D* p = self->recordInUse(false);
  result->matrix = p->projection;
  appendMatrix(&result->matrix, scaleMatrix(1.0f / p->scale, 1.0f / p->scale, 1.0f));
  return result;
}

Matrix3DObject* PerspectiveProjection_toMatrix3D(PerspectiveProjectionObject* self) {
  return PerspectiveProjection_toMatrix3DToOutput(self, nullptr);
}

}  // namespace scripts_platform::natives
