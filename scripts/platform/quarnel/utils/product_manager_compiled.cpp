// The compiled members of quarnel.utils::ProductManager: the download location built from its parts, each
// piece checked against the allowed characters before anything reaches the native.
#include <string_view>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
namespace core_ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;

namespace {
constexpr std::string_view kProductPathCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-_";
}  // namespace

// The text unchanged when every character is allowed; a null text is the null reference of its length.
String* ProductManager_private_validate(coreplayer::ProductManagerObject*, String* text, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!text) korvex::aotThrowNullReceiver(env, korvex::kNullObjectAtom);
  for (int32_t i = 0; i < text->length(); i++) {
    const uint32_t c = text->charAt(i);
    if (c > 0x7f || kProductPathCharacters.find(char(c)) == std::string_view::npos)
      net::throwNew(&frame, core_ids::kClass_ArgumentError, "", 0);
  }
  return text;
}

bool ProductManager_download(coreplayer::ProductManagerObject* self, String* name, String* path,
                             korvex::ArrayObject* parts, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  Atom me = self->toAtom();
  auto validate = [&](Atom piece) {
    return scripts_core::callVirtual(&frame, ids::kDisp_ProductManager_private_validate, me, {piece});
  };
  Atom location = korvex::kNullObjectAtom;
  if (path) {
    location = core->emptyString()->toAtom();
    Atom slash = core->internStringLatin1("/")->toAtom();
    for (uint32_t i = 0; parts && i < parts->getLength(); i++) {
      core->pollInterrupt(env->method()->flags());
      String* piece = korvex::aotCoerceToString(&frame, parts->getUintProperty(i));
      location = korvex::aotAdd(core, location, validate(piece ? piece->toAtom() : korvex::kNullObjectAtom));
      location = korvex::aotAdd(core, location, slash);
    }
    location = korvex::aotAdd(core, location, validate(path->toAtom()));
  }
  Atom answer = scripts_core::callVirtual(&frame, ids::kDisp_ProductManager_private_doDownload, me,
                                          {name ? name->toAtom() : korvex::kNullObjectAtom, location});
  return korvex::aotToBoolean(&frame, answer);
}

}  // namespace scripts_platform::compiled
