// The compiled members of vexil.text.engine::ElementFormat: the constructor, which passes its seventeen
// arguments through the native setters in argument order (so every check is the setter's, and the first
// refused argument decides the error), and clone, which builds an unlocked copy over a copy of the font
// description. The description a format holds is locked by the fontDescription setter.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;
using scripts_core::callVirtual;

namespace {

// The format's properties in the constructor's argument order: each one's getter (its setter is the id
// above it).
constexpr uint32_t kProperties[] = {
    ids::kDisp_ElementFormat_get_fontDescription,
    ids::kDisp_ElementFormat_get_fontSize,
    ids::kDisp_ElementFormat_get_color,
    ids::kDisp_ElementFormat_get_alpha,
    ids::kDisp_ElementFormat_get_textRotation,
    ids::kDisp_ElementFormat_get_dominantBaseline,
    ids::kDisp_ElementFormat_get_alignmentBaseline,
    ids::kDisp_ElementFormat_get_baselineShift,
    ids::kDisp_ElementFormat_get_kerning,
    ids::kDisp_ElementFormat_get_trackingRight,
    ids::kDisp_ElementFormat_get_trackingLeft,
    ids::kDisp_ElementFormat_get_locale,
    ids::kDisp_ElementFormat_get_breakOpportunity,
    ids::kDisp_ElementFormat_get_digitCase,
    ids::kDisp_ElementFormat_get_digitWidth,
    ids::kDisp_ElementFormat_get_ligatureLevel,
    ids::kDisp_ElementFormat_get_typographicCase,
};
static_assert(ids::kDisp_ElementFormat_set_fontDescription ==
              ids::kDisp_ElementFormat_get_fontDescription + 1);
static_assert(ids::kDisp_ElementFormat_set_typographicCase ==
              ids::kDisp_ElementFormat_get_typographicCase + 1);

Atom atomOf(String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

}  // namespace

namespace compiled {

void ElementFormat_construct(coreplayer::ElementFormatObject* self,
                             coreplayer::FontDescriptionObject* fontDescription, double fontSize,
                             uint32_t color, double alpha, String* textRotation, String* dominantBaseline,
                             String* alignmentBaseline, double baselineShift, String* kerning,
                             double trackingRight, double trackingLeft, String* locale,
                             String* breakOpportunity, String* digitCase, String* digitWidth,
                             String* ligatureLevel, String* typographicCase, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  scripts_core::constructBase(env, self->toAtom());
  Atom description = fontDescription
                         ? fontDescription->toAtom()
                         : net::construct(&frame, ids::kClass_FontDescription, ids::kName_FontDescription,
                                          {net::text(env, "_serif"), net::text(env, "normal"),
                                           net::text(env, "normal"), net::text(env, "device"),
                                           net::text(env, "cff"), net::text(env, "horizontalStem")});
  const Atom values[] = {description,
                         core->doubleToAtom(fontSize),
                         korvex::uintToAtom(color),
                         core->doubleToAtom(alpha),
                         atomOf(textRotation),
                         atomOf(dominantBaseline),
                         atomOf(alignmentBaseline),
                         core->doubleToAtom(baselineShift),
                         atomOf(kerning),
                         core->doubleToAtom(trackingRight),
                         core->doubleToAtom(trackingLeft),
                         atomOf(locale),
                         atomOf(breakOpportunity),
                         atomOf(digitCase),
                         atomOf(digitWidth),
                         atomOf(ligatureLevel),
                         atomOf(typographicCase)};
  static_assert(sizeof values / sizeof values[0] == sizeof kProperties / sizeof kProperties[0]);
  for (size_t i = 0; i < sizeof kProperties / sizeof kProperties[0]; i++)
    callVirtual(&frame, kProperties[i] + 1, self->toAtom(), {values[i]});
}

coreplayer::ElementFormatObject* ElementFormat_clone(coreplayer::ElementFormatObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ClassClosure* cls = geom::libraryClass(&frame, ids::kClass_ElementFormat, ids::kName_ElementFormat);
  // The getters hand out new values that nothing else holds until the copy has them: they wait where
  // collections see them.
  constexpr size_t kCount = sizeof kProperties / sizeof kProperties[0];
  QZgc::AllocaArray<Atom, kCount + 1> argv(env->core()->gc(), kCount + 1);
  argv[0] = cls->toAtom();
  Atom description = callVirtual(&frame, kProperties[0], self->toAtom(), {});
  argv[1] = korvex::AvmCore::toBoolean(description)
                ? callVirtual(&frame, ids::kDisp_FontDescription_clone, description, {})
                : korvex::kNullObjectAtom;
  for (size_t i = 1; i < kCount; i++) argv[i + 1] = callVirtual(&frame, kProperties[i], self->toAtom(), {});
  Atom copy = korvex::aotConstruct(&frame, cls->toAtom(), int32_t(argv.size()), argv.data());
  return reinterpret_cast<coreplayer::ElementFormatObject*>(korvex::atomPointer(copy));
}

}  // namespace compiled

}  // namespace scripts_platform
