// The compiled members of vexil.display::Graphics: the circle and ellipse shortcuts, drawing from a vector
// of drawing-data objects and reading the drawing back as such objects. They reach the drawing only through
// the class's own natives; Graphics is final, so those are called directly. The drawing-data classes are
// final too and their fields are read in place (their getters answer the private fields unchanged).
#include <limits>

#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The language's type test against the library's class or interface classIndex; null matches nothing.
bool isA(MethodEnv* env, Atom value, int32_t classIndex) {
  if (!korvex::isObject(value) || korvex::isNull(value)) return false;
  korvex::Traits* cls = env->method()->pool()->getClassTraits(uint32_t(classIndex));
  return cls && korvex::AvmCore::istype(value, cls->instanceTraits());
}

ScriptObject* asObject(Atom value) {
  return korvex::isObject(value) && !korvex::isNull(value)
             ? reinterpret_cast<ScriptObject*>(korvex::atomPointer(value))
             : nullptr;
}

// ---- the fields of a drawing-data object, as their declared types hold them
struct Fields {
  ScriptObject* object;
  Atom at(uint32_t slot) const { return object->getSlotAtom(slot); }
  double number(uint32_t slot) const { return korvex::AvmCore::toNumber(at(slot)); }
  uint32_t uint(uint32_t slot) const { return korvex::AvmCore::toUint32(at(slot)); }
  bool boolean(uint32_t slot) const { return korvex::AvmCore::toBoolean(at(slot)); }
  korvex::String* string(uint32_t slot) const {
    Atom a = at(slot);
    return korvex::isNull(a) ? nullptr : reinterpret_cast<korvex::String*>(korvex::atomPointer(a));
  }
  template <class T>
  T* ref(uint32_t slot) const {
    return static_cast<T*>(asObject(at(slot)));
  }
};

void drawPathObject(MethodEnv* env, coreplayer::GraphicsObject* self, Atom path) {
  Fields p{asObject(path)};
  if (isA(env, path, ids::kClass_GraphicsPath)) {
    natives::Graphics_drawPath(self, p.ref<korvex::IntVectorObject>(ids::kSlot_GraphicsPath_commands),
                               p.ref<korvex::DoubleVectorObject>(ids::kSlot_GraphicsPath_data),
                               p.string(ids::kSlot_GraphicsPath_private__winding));
  } else if (isA(env, path, ids::kClass_GraphicsTrianglePath)) {
    natives::Graphics_drawTriangles(
        self, p.ref<korvex::DoubleVectorObject>(ids::kSlot_GraphicsTrianglePath_vertices),
        p.ref<korvex::IntVectorObject>(ids::kSlot_GraphicsTrianglePath_indices),
        p.ref<korvex::DoubleVectorObject>(ids::kSlot_GraphicsTrianglePath_uvtData),
        p.string(ids::kSlot_GraphicsTrianglePath_private__culling));
  }
}

// The gradient's fields in the order beginGradientFill and lineGradientStyle take them.
template <auto Native>
void gradient(coreplayer::GraphicsObject* self, const Fields& g) {
  Native(self, g.string(ids::kSlot_GraphicsGradientFill_private__type),
         g.ref<korvex::ArrayObject>(ids::kSlot_GraphicsGradientFill_colors),
         g.ref<korvex::ArrayObject>(ids::kSlot_GraphicsGradientFill_alphas),
         g.ref<korvex::ArrayObject>(ids::kSlot_GraphicsGradientFill_ratios),
         g.ref<coreplayer::MatrixObject>(ids::kSlot_GraphicsGradientFill_matrix),
         g.string(ids::kSlot_GraphicsGradientFill_private__spreadMethod),
         g.string(ids::kSlot_GraphicsGradientFill_private__interpolationMethod),
         g.number(ids::kSlot_GraphicsGradientFill_focalPointRatio));
}

template <auto Native>
void bitmap(coreplayer::GraphicsObject* self, const Fields& b) {
  Native(self, b.ref<coreplayer::BitmapDataObject>(ids::kSlot_GraphicsBitmapFill_bitmapData),
         b.ref<coreplayer::MatrixObject>(ids::kSlot_GraphicsBitmapFill_matrix),
         b.boolean(ids::kSlot_GraphicsBitmapFill_repeat), b.boolean(ids::kSlot_GraphicsBitmapFill_smooth));
}

template <auto Native>
void shader(coreplayer::GraphicsObject* self, const Fields& s) {
  Native(self, s.ref<coreplayer::ShaderObject>(ids::kSlot_GraphicsShaderFill_shader),
         s.ref<coreplayer::MatrixObject>(ids::kSlot_GraphicsShaderFill_matrix));
}

void beginFillObject(MethodEnv* env, coreplayer::GraphicsObject* self, Atom fill) {
  Fields f{asObject(fill)};
  if (!f.object || isA(env, fill, ids::kClass_GraphicsEndFill)) {
    natives::Graphics_endFill(self);
  } else if (isA(env, fill, ids::kClass_GraphicsSolidFill)) {
    natives::Graphics_beginFill(self, f.uint(ids::kSlot_GraphicsSolidFill_color),
                                f.number(ids::kSlot_GraphicsSolidFill_alpha));
  } else if (isA(env, fill, ids::kClass_GraphicsGradientFill)) {
    gradient<natives::Graphics_beginGradientFill>(self, f);
  } else if (isA(env, fill, ids::kClass_GraphicsBitmapFill)) {
    bitmap<natives::Graphics_beginBitmapFill>(self, f);
  } else if (isA(env, fill, ids::kClass_GraphicsShaderFill)) {
    shader<natives::Graphics_beginShaderFill>(self, f);
  }
}

void beginStrokeObject(MethodEnv* env, coreplayer::GraphicsObject* self, Atom stroke) {
  Fields s{isA(env, stroke, ids::kClass_GraphicsStroke) ? asObject(stroke) : nullptr};
  Atom fill = s.object ? s.at(ids::kSlot_GraphicsStroke_fill) : korvex::kNullObjectAtom;
  if (!isA(env, fill, ids::kClass_IGraphicsFill)) {
    // No stroke, or one without a fill: every parameter at its default, which ends the line style.
    natives::Graphics_lineStyle(self, kNaN, 0, 1.0, false, env->core()->internStringLatin1("normal"), nullptr,
                                nullptr, 3);
    return;
  }
  Fields f{asObject(fill)};
  // The line style of the stroke; the colour is the solid fill's, or black under another colour source.
  auto lineStyle = [&](uint32_t color, double alpha) {
    natives::Graphics_lineStyle(self, s.number(ids::kSlot_GraphicsStroke_thickness), color, alpha,
                                s.boolean(ids::kSlot_GraphicsStroke_pixelHinting),
                                s.string(ids::kSlot_GraphicsStroke_private__scaleMode),
                                s.string(ids::kSlot_GraphicsStroke_private__caps),
                                s.string(ids::kSlot_GraphicsStroke_private__joints),
                                s.number(ids::kSlot_GraphicsStroke_miterLimit));
  };
  if (isA(env, fill, ids::kClass_GraphicsSolidFill)) {
    lineStyle(f.uint(ids::kSlot_GraphicsSolidFill_color), f.number(ids::kSlot_GraphicsSolidFill_alpha));
  } else if (isA(env, fill, ids::kClass_GraphicsGradientFill)) {
    lineStyle(0, 1.0);
    gradient<natives::Graphics_lineGradientStyle>(self, f);
  } else if (isA(env, fill, ids::kClass_GraphicsBitmapFill)) {
    lineStyle(0, 1.0);
    bitmap<natives::Graphics_lineBitmapStyle>(self, f);
  } else if (isA(env, fill, ids::kClass_GraphicsShaderFill)) {
    lineStyle(0, 1.0);
    shader<natives::Graphics_lineShaderStyle>(self, f);
  }
  // Any other fill (an end fill among them) leaves the line style as it is.
}

}  // namespace

namespace compiled {

void Graphics_drawCircle(coreplayer::GraphicsObject* self, double x, double y, double radius, MethodEnv*) {
  double size = radius + radius;
  natives::Graphics_drawRoundRect(self, x - radius, y - radius, size, size, size, size);
}

void Graphics_drawEllipse(coreplayer::GraphicsObject* self, double x, double y, double width, double height,
                          MethodEnv*) {
  natives::Graphics_drawRoundRect(self, x, y, width, height, width, height);
}

void Graphics_private_drawPathObject(coreplayer::GraphicsObject* self, ScriptObject* path, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  drawPathObject(env, self, geom::object(path));
}

void Graphics_private_beginFillObject(coreplayer::GraphicsObject* self, ScriptObject* fill, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  beginFillObject(env, self, geom::object(fill));
}

void Graphics_private_beginStrokeObject(coreplayer::GraphicsObject* self, ScriptObject* stroke,
                                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  beginStrokeObject(env, self, geom::object(stroke));
}

// The length is read again before each element: a native that the elements reach may change the vector.
void Graphics_drawGraphicsData(coreplayer::GraphicsObject* self, korvex::ObjectVectorObject* graphicsData,
                               MethodEnv* env) {
  if (!graphicsData) return;
  MethodFrame frame(env->core(), env);
  for (uint32_t i = 0; i < graphicsData->length(); i++) {
    env->core()->pollInterrupt(env->method()->flags());
    Atom element = graphicsData->elementAtom(i);
    if (isA(env, element, ids::kClass_IGraphicsPath))
      drawPathObject(env, self, element);
    else if (isA(env, element, ids::kClass_IGraphicsFill))
      beginFillObject(env, self, element);
    else if (isA(env, element, ids::kClass_IGraphicsStroke))
      beginStrokeObject(env, self, element);
  }
}

korvex::ObjectVectorObject* Graphics_readGraphicsData(coreplayer::GraphicsObject* self, bool recurse,
                                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ClassClosure* element =
      geom::libraryClass(&frame, ids::kClass_IGraphicsData, ids::kName_IGraphicsData);
  auto* result =
      static_cast<korvex::ObjectVectorObject*>(korvex::VectorClass::newVector(env->toplevel(), element, 0));
  natives::Graphics_private_nativeGetGraphicsData(self, result, recurse);
  return result;
}

}  // namespace compiled

}  // namespace scripts_platform
