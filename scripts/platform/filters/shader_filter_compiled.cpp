// The compiled members of vexil.filters::ShaderFilter: the four extensions, each one edge of the private
// native _extendBy rectangle (a new Rectangle on every read, its edges stored on every write, where a
// negative edge is refused before anything is stored), and clone.
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform {

using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using namespace geom;

namespace {

ScriptObject* extendBy(MethodFrame* frame, ScriptObject* self) {
  return nonNull(frame->env(), callObject(frame, ids::kDisp_ShaderFilter_private_get__extendBy, self, {}));
}

// int(_extendBy.<edge>), the language's int conversion of the edge.
int32_t extension(MethodEnv* env, ScriptObject* self, uint32_t getEdge) {
  MethodFrame frame(env->core(), env);
  return korvex::AvmCore::doubleToInt32(callNumber(&frame, getEdge, extendBy(&frame, self), {}));
}

// r = _extendBy; r.<edge> = Number(v); _extendBy = r. The Rectangle's edge setters keep the other edges.
void setExtension(MethodEnv* env, ScriptObject* self, uint32_t setEdge, int32_t v) {
  MethodFrame frame(env->core(), env);
  ScriptObject* r = extendBy(&frame, self);
  callVoid(&frame, setEdge, r, {number(&frame, v)});
  callVoid(&frame, ids::kDisp_ShaderFilter_private_set__extendBy, self, {r->toAtom()});
}

}  // namespace

namespace compiled {

int32_t ShaderFilter_get_leftExtension(coreplayer::ShaderFilterObject* self, MethodEnv* env) {
  return extension(env, self, ids::kDisp_Rectangle_get_left);
}
void ShaderFilter_set_leftExtension(coreplayer::ShaderFilterObject* self, int32_t v, MethodEnv* env) {
  setExtension(env, self, ids::kDisp_Rectangle_set_left, v);
}
int32_t ShaderFilter_get_topExtension(coreplayer::ShaderFilterObject* self, MethodEnv* env) {
  return extension(env, self, ids::kDisp_Rectangle_get_top);
}
void ShaderFilter_set_topExtension(coreplayer::ShaderFilterObject* self, int32_t v, MethodEnv* env) {
  setExtension(env, self, ids::kDisp_Rectangle_set_top, v);
}
int32_t ShaderFilter_get_rightExtension(coreplayer::ShaderFilterObject* self, MethodEnv* env) {
  return extension(env, self, ids::kDisp_Rectangle_get_right);
}
void ShaderFilter_set_rightExtension(coreplayer::ShaderFilterObject* self, int32_t v, MethodEnv* env) {
  setExtension(env, self, ids::kDisp_Rectangle_set_right, v);
}
int32_t ShaderFilter_get_bottomExtension(coreplayer::ShaderFilterObject* self, MethodEnv* env) {
  return extension(env, self, ids::kDisp_Rectangle_get_bottom);
}
void ShaderFilter_set_bottomExtension(coreplayer::ShaderFilterObject* self, int32_t v, MethodEnv* env) {
  setExtension(env, self, ids::kDisp_Rectangle_set_bottom, v);
}

// new ShaderFilter(shader), then the copy's _extendBy = this filter's: the same shader and the same four
// extensions. The class is found as the script's `new ShaderFilter` finds it (also for a subclass).
coreplayer::BitmapFilterObject* ShaderFilter_clone(coreplayer::ShaderFilterObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom shader = scripts_core::callVirtual(&frame, ids::kDisp_ShaderFilter_get_shader, self->toAtom(), {});
  korvex::Multiname name;
  env->method()->pool()->parseMultinameAt(ids::kName_ShaderFilter, name);
  Atom cls = korvex::aotGetProperty(&frame, &name, korvex::findDefinition(env, name)->toAtom());
  Atom argv[2] = {cls, shader};
  auto* copy =
      reinterpret_cast<ScriptObject*>(korvex::atomPointer(korvex::aotConstruct(&frame, cls, 2, argv)));
  callVoid(&frame, ids::kDisp_ShaderFilter_private_set__extendBy, copy, {extendBy(&frame, self)->toAtom()});
  return reinterpret_cast<coreplayer::BitmapFilterObject*>(copy);
}

}  // namespace compiled

}  // namespace scripts_platform
