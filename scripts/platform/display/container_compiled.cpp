// The compiled member of the containers that is written by hand: MovieClip's currentLabels, the labels of
// the clip's current scene as that scene holds them (its own array, not a copy). The constructors of the
// containers are shared bodies: Sprite's runs DisplayObjectContainer's and then has the native build the
// script objects of the children its timeline placed (constructChildren); MovieClip's is Sprite's.
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/atom.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;

// currentScene.labels: the scene read through the clip's method table (an override runs), a null scene
// is TypeError 1009.
korvex::ArrayObject* MovieClip_get_currentLabels(coreplayer::MovieClipObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  Atom scene = scripts_core::callVirtual(&frame, ids::kDisp_MovieClip_get_currentScene, self->toAtom(), {});
  if (korvex::isNullOrUndefined(scene)) korvex::aotThrowNullReference(env);
  Atom labels = scripts_core::callVirtual(&frame, ids::kDisp_Scene_get_labels, scene, {});
  return korvex::isNullOrUndefined(labels)
             ? nullptr
             : reinterpret_cast<korvex::ArrayObject*>(korvex::atomPointer(labels));
}

}  // namespace scripts_platform::compiled
