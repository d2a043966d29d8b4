// The compiled members of vexil.display3D::Context3D that dispatch on the class of a texture: binding a
// texture to a sampler goes to the private native of its concrete class (a plain TextureBase made by script
// binds nothing), and a render target passes its kind (0 none, 1 Texture, 2 CubeTexture, 3 RectangleTexture)
// to the one native; any other texture is refused before the native runs. The concrete texture classes are
// final, so a texture is of one of them exactly when its traits are that class's own.
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;

namespace {

constexpr const char* kNotATextureTarget =
    "texture argument not derived from TextureBase (can be Texture, CubeTexture, or if supported, "
    "RectangleTexture)";

// The texture's class was tested by the caller. Not a checked downcast: the concrete classes live in the 3D
// natives, which a program of this library need not link.
template <class T>
T* textureAs(coreplayer::TextureBase3DObject* texture) {
  return reinterpret_cast<T*>(texture);
}

}  // namespace

void Context3D_setTextureAt(coreplayer::Context3DObject* self, int32_t sampler,
                            coreplayer::TextureBase3DObject* texture, MethodEnv* env) {
  if (!texture) {
    natives::Context3D_private_setTextureInternal(self, sampler, nullptr);
    return;
  }
  if (geom::isLibraryInstance(env, texture, ids::kClass_Texture))
    natives::Context3D_private_setTextureInternal(self, sampler,
                                                  textureAs<coreplayer::Texture3DObject>(texture));
  else if (geom::isLibraryInstance(env, texture, ids::kClass_CubeTexture))
    natives::Context3D_private_setCubeTextureInternal(self, sampler,
                                                      textureAs<coreplayer::TextureCube3DObject>(texture));
  else if (geom::isLibraryInstance(env, texture, ids::kClass_RectangleTexture))
    natives::Context3D_private_setRectangleTextureInternal(
        self, sampler, textureAs<coreplayer::TextureRectangle3DObject>(texture));
  else if (geom::isLibraryInstance(env, texture, ids::kClass_VideoTexture))
    natives::Context3D_private_setVideoTextureInternal(self, sampler,
                                                       textureAs<coreplayer::TextureVideo3DObject>(texture));
}

void Context3D_setRenderToTexture(coreplayer::Context3DObject* self, coreplayer::TextureBase3DObject* texture,
                                  bool enableDepthAndStencil, int32_t antiAlias, int32_t surfaceSelector,
                                  int32_t colorOutputIndex, MethodEnv* env) {
  int32_t kind = 0;
  if (texture) {
    if (geom::isLibraryInstance(env, texture, ids::kClass_Texture)) {
      kind = 1;
    } else if (geom::isLibraryInstance(env, texture, ids::kClass_CubeTexture)) {
      kind = 2;
    } else if (geom::isLibraryInstance(env, texture, ids::kClass_RectangleTexture)) {
      kind = 3;
    } else {
      korvex::MethodFrame frame(env->core(), env);
      korvex::ClassClosure* argumentError = env->toplevel()->builtinClass(korvex::kArgumentErrorClassIndex);
      Atom argv[3] = {argumentError->toAtom(), env->core()->newStringLatin1(kNotATextureTarget)->toAtom(),
                      korvex::intToAtom(0)};
      korvex::aotThrow(&frame, korvex::aotConstruct(&frame, argv[0], 3, argv));
    }
  }
  natives::Context3D_private_setRenderToTextureInternal(self, texture, kind, enableDepthAndStencil, antiAlias,
                                                        surfaceSelector, colorOutputIndex);
}

}  // namespace scripts_platform::compiled
