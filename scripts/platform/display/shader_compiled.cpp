// The compiled byteCode setter of vexil.display::Shader: a new ShaderData made of the bytes (its
// constructor refuses null) becomes the shader's data through the data setter. Nothing else is kept.
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/bytearray_object.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;

// The class is found as the script's `new ShaderData` finds it.
void Shader_set_byteCode(coreplayer::ShaderObject* self, korvex::ByteArrayObject* code,
                         korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::Multiname name;
  env->method()->pool()->parseMultinameAt(ids::kName_ShaderData, name);
  Atom cls = korvex::aotGetProperty(&frame, &name, korvex::findDefinition(env, name)->toAtom());
  Atom argv[2] = {cls, code ? code->toAtom() : korvex::kNullObjectAtom};
  Atom data = korvex::aotConstruct(&frame, cls, 2, argv);
  scripts_core::callVirtual(&frame, ids::kDisp_Shader_set_data, self->toAtom(), {data});
}

}  // namespace scripts_platform::compiled
