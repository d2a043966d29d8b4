// The compiled members of the drawing-data classes that check or build: the constructors and setters of
// the enumerated-string properties (GraphicsPath's winding, GraphicsTrianglePath's culling, GraphicsStroke's
// scale mode, caps and joints, GraphicsGradientFill's type, spread and interpolation methods) and
// GraphicsPath's building methods. The plain constructors and the getters are shared bodies.
#include <initializer_list>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/display/drawing_data_check.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using display::checkEnumerated;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;

namespace {

Atom stringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullStringAtom;
}

void store(ScriptObject* self, uint32_t slot, Atom value) {
  self->coerceAndSetSlot(slot, value);
}

// The properties checked, each with its enumeration class and the name the error gives.
struct Enumerated {
  uint32_t slot;
  int32_t classIndex;
  uint32_t nameId;
  const char* property;
  const char* extra;
};

constexpr Enumerated kWinding{ids::kSlot_GraphicsPath_private__winding, ids::kClass_GraphicsPathWinding,
                              ids::kName_GraphicsPathWinding, "winding", nullptr};
constexpr Enumerated kCulling{ids::kSlot_GraphicsTrianglePath_private__culling, ids::kClass_TriangleCulling,
                              ids::kName_TriangleCulling, "culling", nullptr};
constexpr Enumerated kScaleMode{ids::kSlot_GraphicsStroke_private__scaleMode, ids::kClass_LineScaleMode,
                                ids::kName_LineScaleMode, "scaleMode", nullptr};
constexpr Enumerated kCaps{ids::kSlot_GraphicsStroke_private__caps, ids::kClass_CapsStyle,
                           ids::kName_CapsStyle, "caps", nullptr};
constexpr Enumerated kJoints{ids::kSlot_GraphicsStroke_private__joints, ids::kClass_JointStyle,
                             ids::kName_JointStyle, "joints", nullptr};
constexpr Enumerated kType{ids::kSlot_GraphicsGradientFill_private__type, ids::kClass_GradientType,
                           ids::kName_GradientType, "type", nullptr};
// A gradient's spread method may also be "none".
constexpr Enumerated kSpreadMethod{ids::kSlot_GraphicsGradientFill_private__spreadMethod,
                                   ids::kClass_SpreadMethod, ids::kName_SpreadMethod, "spreadMethod", "none"};
constexpr Enumerated kInterpolationMethod{ids::kSlot_GraphicsGradientFill_private__interpolationMethod,
                                          ids::kClass_InterpolationMethod, ids::kName_InterpolationMethod,
                                          "interpolationMethod", nullptr};

void check(MethodFrame* frame, const Enumerated& e, korvex::String* value) {
  checkEnumerated(frame, value, e.classIndex, e.nameId, e.property, e.extra);
}

// The stored field checked (a constructor's order: every argument stored, then the checks).
void checkStored(MethodFrame* frame, ScriptObject* self, const Enumerated& e) {
  Atom value = self->getSlotAtom(e.slot);
  check(frame, e,
        korvex::isNull(value) ? nullptr : reinterpret_cast<korvex::String*>(korvex::atomPointer(value)));
}

// A setter: the value checked, then stored; a refused value leaves the field as it was.
void checkAndStore(MethodEnv* env, ScriptObject* self, const Enumerated& e, korvex::String* value) {
  MethodFrame frame(env->core(), env);
  check(&frame, e, value);
  store(self, e.slot, stringAtom(value));
}

// ---- GraphicsPath's building methods

korvex::VectorObject* vectorOrNull(Atom value) {
  return korvex::isObject(value) && !korvex::isNull(value)
             ? static_cast<korvex::VectorObject*>(reinterpret_cast<ScriptObject*>(korvex::atomPointer(value)))
             : nullptr;
}

// The path's vector in slot, a new empty one of the builtin vector class vectorClass when it holds none.
korvex::VectorObject* vectorOf(MethodEnv* env, ScriptObject* self, uint32_t slot, int32_t vectorClass) {
  korvex::VectorObject* v = vectorOrNull(self->getSlotAtom(slot));
  if (!v) {
    auto* cls = static_cast<korvex::TypedVectorClass*>(env->toplevel()->builtinClass(vectorClass));
    v = cls->newVector();
    store(self, slot, v->toAtom());
  }
  return v;
}

// One command: the code (GraphicsPathCommand's constant, read now) pushed onto commands, then the numbers
// onto data in one push. Both vectors exist before either push, and commands is pushed first, so a fixed
// commands vector fails before data changes.
void addCommand(MethodEnv* env, ScriptObject* self, uint32_t commandSlot,
                std::initializer_list<double> numbers) {
  MethodFrame frame(env->core(), env);
  korvex::VectorObject* commands =
      vectorOf(env, self, ids::kSlot_GraphicsPath_commands, korvex::kIntVectorClassIndex);
  korvex::VectorObject* data =
      vectorOf(env, self, ids::kSlot_GraphicsPath_data, korvex::kDoubleVectorClassIndex);
  korvex::ClassClosure* codes =
      geom::libraryClass(&frame, ids::kClass_GraphicsPathCommand, ids::kName_GraphicsPathCommand);
  Atom code = codes->getSlotAtom(commandSlot);
  commands->push(&code, 1);
  Atom values[6];
  uint32_t count = 0;
  for (double d : numbers) values[count++] = env->core()->doubleToAtom(d);
  data->push(values, count);
}

}  // namespace

namespace compiled {

// ---- GraphicsPath

void GraphicsPath_construct(ScriptObject* self, korvex::IntVectorObject* commands,
                            korvex::DoubleVectorObject* data, korvex::String* winding, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  store(self, ids::kSlot_GraphicsPath_commands, geom::object(commands));
  store(self, ids::kSlot_GraphicsPath_data, geom::object(data));
  check(&frame, kWinding, winding);
  store(self, kWinding.slot, stringAtom(winding));
}

void GraphicsPath_set_winding(ScriptObject* self, korvex::String* value, MethodEnv* env) {
  checkAndStore(env, self, kWinding, value);
}

void GraphicsPath_moveTo(ScriptObject* self, double x, double y, MethodEnv* env) {
  addCommand(env, self, ids::kSlot_GraphicsPathCommand_static_MOVE_TO, {x, y});
}

void GraphicsPath_lineTo(ScriptObject* self, double x, double y, MethodEnv* env) {
  addCommand(env, self, ids::kSlot_GraphicsPathCommand_static_LINE_TO, {x, y});
}

void GraphicsPath_curveTo(ScriptObject* self, double controlX, double controlY, double anchorX,
                          double anchorY, MethodEnv* env) {
  addCommand(env, self, ids::kSlot_GraphicsPathCommand_static_CURVE_TO,
             {controlX, controlY, anchorX, anchorY});
}

void GraphicsPath_cubicCurveTo(ScriptObject* self, double controlX1, double controlY1, double controlX2,
                               double controlY2, double anchorX, double anchorY, MethodEnv* env) {
  addCommand(env, self, ids::kSlot_GraphicsPathCommand_static_CUBIC_CURVE_TO,
             {controlX1, controlY1, controlX2, controlY2, anchorX, anchorY});
}

void GraphicsPath_wideLineTo(ScriptObject* self, double x, double y, MethodEnv* env) {
  addCommand(env, self, ids::kSlot_GraphicsPathCommand_static_WIDE_LINE_TO, {0, 0, x, y});
}

void GraphicsPath_wideMoveTo(ScriptObject* self, double x, double y, MethodEnv* env) {
  addCommand(env, self, ids::kSlot_GraphicsPathCommand_static_WIDE_MOVE_TO, {0, 0, x, y});
}

// ---- GraphicsTrianglePath

void GraphicsTrianglePath_construct(ScriptObject* self, korvex::DoubleVectorObject* vertices,
                                    korvex::IntVectorObject* indices, korvex::DoubleVectorObject* uvtData,
                                    korvex::String* culling, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  store(self, ids::kSlot_GraphicsTrianglePath_vertices, geom::object(vertices));
  store(self, ids::kSlot_GraphicsTrianglePath_indices, geom::object(indices));
  store(self, ids::kSlot_GraphicsTrianglePath_uvtData, geom::object(uvtData));
  store(self, kCulling.slot, stringAtom(culling));
  checkStored(&frame, self, kCulling);
}

void GraphicsTrianglePath_set_culling(ScriptObject* self, korvex::String* value, MethodEnv* env) {
  checkAndStore(env, self, kCulling, value);
}

// ---- GraphicsStroke

void GraphicsStroke_construct(ScriptObject* self, double thickness, bool pixelHinting,
                              korvex::String* scaleMode, korvex::String* caps, korvex::String* joints,
                              double miterLimit, ScriptObject* fill, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  scripts_core::constructBase(env, self->toAtom());
  store(self, ids::kSlot_GraphicsStroke_thickness, core->doubleToAtom(thickness));
  store(self, ids::kSlot_GraphicsStroke_pixelHinting, korvex::booleanAtom(pixelHinting));
  store(self, kScaleMode.slot, stringAtom(scaleMode));
  store(self, kCaps.slot, stringAtom(caps));
  store(self, kJoints.slot, stringAtom(joints));
  store(self, ids::kSlot_GraphicsStroke_miterLimit, core->doubleToAtom(miterLimit));
  store(self, ids::kSlot_GraphicsStroke_fill, geom::object(fill));
  checkStored(&frame, self, kScaleMode);
  checkStored(&frame, self, kCaps);
  checkStored(&frame, self, kJoints);
}

void GraphicsStroke_set_caps(ScriptObject* self, korvex::String* value, MethodEnv* env) {
  checkAndStore(env, self, kCaps, value);
}

void GraphicsStroke_set_joints(ScriptObject* self, korvex::String* value, MethodEnv* env) {
  checkAndStore(env, self, kJoints, value);
}

void GraphicsStroke_set_scaleMode(ScriptObject* self, korvex::String* value, MethodEnv* env) {
  checkAndStore(env, self, kScaleMode, value);
}

// ---- GraphicsGradientFill

// The matrix argument is coerced to Matrix by its field's store (TypeError 1034 for another object; null
// and undefined give null) and the spread method converted to String (null and undefined give null).
void GraphicsGradientFill_construct(ScriptObject* self, korvex::String* type, korvex::ArrayObject* colors,
                                    korvex::ArrayObject* alphas, korvex::ArrayObject* ratios, Atom matrix,
                                    Atom spreadMethod, korvex::String* interpolationMethod,
                                    double focalPointRatio, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  scripts_core::constructBase(env, self->toAtom());
  store(self, kType.slot, stringAtom(type));
  store(self, ids::kSlot_GraphicsGradientFill_colors, geom::object(colors));
  store(self, ids::kSlot_GraphicsGradientFill_alphas, geom::object(alphas));
  store(self, ids::kSlot_GraphicsGradientFill_ratios, geom::object(ratios));
  store(self, ids::kSlot_GraphicsGradientFill_matrix,
        korvex::isNullOrUndefined(matrix) ? korvex::kNullObjectAtom : matrix);
  store(self, kSpreadMethod.slot, stringAtom(core->atomToStringOrNull(spreadMethod)));
  store(self, kInterpolationMethod.slot, stringAtom(interpolationMethod));
  store(self, ids::kSlot_GraphicsGradientFill_focalPointRatio, core->doubleToAtom(focalPointRatio));
  checkStored(&frame, self, kType);
  checkStored(&frame, self, kSpreadMethod);
  checkStored(&frame, self, kInterpolationMethod);
}

void GraphicsGradientFill_set_type(ScriptObject* self, korvex::String* value, MethodEnv* env) {
  checkAndStore(env, self, kType, value);
}

void GraphicsGradientFill_set_spreadMethod(ScriptObject* self, korvex::String* value, MethodEnv* env) {
  checkAndStore(env, self, kSpreadMethod, value);
}

void GraphicsGradientFill_set_interpolationMethod(ScriptObject* self, korvex::String* value, MethodEnv* env) {
  checkAndStore(env, self, kInterpolationMethod, value);
}

}  // namespace compiled

}  // namespace scripts_platform
