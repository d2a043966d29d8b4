// The compiled members of vexil.net::FileReference: the extension of the file's name, loading into a new
// byte array and saving data through the save dialog. The dialogs, transfers and checks are the natives'.
#include "player/core/avm/player_toplevel.h"
#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
namespace core_ids = scripts_core_ids;
using coreplayer::FileReferenceObject;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;

namespace file_reference {

korvex::ByteArrayObject* newByteArray(MethodFrame* frame) {
  Atom cls = frame->env()->toplevel()->builtinClass(core_ids::kClass_ByteArray)->toAtom();
  Atom argv[1] = {cls};
  return reinterpret_cast<korvex::ByteArrayObject*>(
      korvex::atomPointer(korvex::aotConstruct(frame, cls, 1, argv)));
}

void writeText(MethodFrame* frame, korvex::ByteArrayObject* bytes, String* text) {
  scripts_core::callVirtual(frame, core_ids::kDisp_ByteArray_writeUTFBytes, bytes->toAtom(),
                            {text->toAtom()});
}

bool isInstance(MethodFrame* frame, int32_t classIndex, Atom value) {
  return frame->env()->toplevel()->builtinClass(classIndex)->isType(value);
}

// ArgumentError("data", 0).
[[noreturn]] void badData(MethodFrame* frame) {
  net::throwNew(frame, core_ids::kClass_ArgumentError, "data", 0);
}

}  // namespace file_reference

namespace compiled {

String* FileReference_get_extension(FileReferenceObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom name = scripts_core::callVirtual(&frame, ids::kDisp_FileReference_get_name, self->toAtom(), {});
  if (!korvex::isString(name)) return nullptr;
  auto* text = reinterpret_cast<String*>(korvex::atomPointer(name));
  int32_t dot = -1;
  for (int32_t i = text->length() - 1; i >= 0 && dot < 0; i--)
    if (text->charAt(i) == '.') dot = i;
  if (dot < 0) return nullptr;
  return text->substring(dot + 1, text->length());
}

void FileReference_load(FileReferenceObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  natives::FileReference_private__load(self, file_reference::newByteArray(&frame));
}

void FileReference_save(FileReferenceObject* self, Atom data, String* defaultFileName, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  natives::FileReference_static_private__ensureIsRootPlayer(
      static_cast<coreplayer::PlayerToplevel*>(env->toplevel())->platformClass(ids::kClass_FileReference));
  korvex::ByteArrayObject* d = file_reference::newByteArray(&frame);
  if (korvex::isNullOrUndefined(data)) file_reference::badData(&frame);
  if (korvex::isString(data)) {
    file_reference::writeText(&frame, d, reinterpret_cast<String*>(korvex::atomPointer(data)));
  } else if (file_reference::isInstance(&frame, core_ids::kClass_XML, data)) {
    file_reference::writeText(
        &frame, d,
        korvex::aotToString(
            &frame, scripts_core::callVirtual(&frame, core_ids::kDisp_XML_AS3_toXMLString, data, {})));
  } else if (file_reference::isInstance(&frame, core_ids::kClass_ByteArray, data)) {
    scripts_core::callVirtual(&frame, core_ids::kDisp_ByteArray_writeBytes, d->toAtom(),
                              {data, korvex::uintToAtom(0), korvex::uintToAtom(0)});
  } else {
    korvex::ExceptionFrame handler(env->core(), korvex::ExceptionFrame::kHandle);
    bool failed = false;
    try {
      file_reference::writeText(&frame, d, korvex::aotToString(&frame, data));
      handler.endTry();
    } catch (const korvex::ScriptThrow& t) {
      handler.beginCatch();
      // Only an Error is replaced; any other thrown value goes on.
      if (!file_reference::isInstance(&frame, core_ids::kClass_Error, t.exception->value()))
        env->core()->throwException(t.exception);
      failed = true;
    }
    if (failed) file_reference::badData(&frame);
  }
  scripts_core::callVirtual(&frame, core_ids::kDisp_ByteArray_set_position, d->toAtom(),
                            {korvex::uintToAtom(0)});
  natives::FileReference_private__save(
      self, d, defaultFileName ? defaultFileName : env->core()->internStringLatin1(""));
}

}  // namespace compiled

}  // namespace scripts_platform
