// The compiled members of vexil.desktop::Clipboard and JSClipboard. A system format ("vexil:" or "tarro:")
// is stored through the native accessor pair the format map names; any other format is an application
// format, kept twice: as an object reference and, unless the writer declines, as an AMF serialisation.
// Data may be rendered late: setDataHandler hands the native side a closure that stores the handler's
// result when the data is first asked for. JSClipboard maps page MIME types onto clipboard formats and
// drop effects onto drag options.
#include <cstdint>
#include <string>
#include <string_view>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/display/public_members.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
namespace core_ids = scripts_core_ids;
using coreplayer::ClipboardObject;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;
using scripts_core::callVirtual;

namespace {

constexpr std::string_view kVexilPrefix = "vexil:";
constexpr std::string_view kTarroPrefix = "tarro:";
constexpr const char* kReferencePrefix = "tarro:reference:";
constexpr const char* kSerializationPrefix = "tarro:serialization:";
constexpr const char* kTextFormat = "tarro:text";
constexpr const char* kHtmlFormat = "tarro:html";
constexpr const char* kUrlFormat = "tarro:url";
constexpr const char* kFileListFormat = "tarro:file list";
constexpr const char* kBitmapFormat = "tarro:bitmap";
constexpr const char* kFilePromiseListFormat = "tarro:file promise list";

// The format map, in the order it is built: each format's writer and reader method.
struct FormatMapping {
  const char* format;
  uint32_t writer;
  uint32_t reader;
};
constexpr FormatMapping kFormatMap[] = {
    {kTextFormat, ids::kDisp_Clipboard_private_putString, ids::kDisp_Clipboard_private_getString},
    {kHtmlFormat, ids::kDisp_Clipboard_private_putHTML, ids::kDisp_Clipboard_private_getHTML},
    {"tarro:rtf", ids::kDisp_Clipboard_private_putRTF, ids::kDisp_Clipboard_private_getRTF},
    {kUrlFormat, ids::kDisp_Clipboard_private_putURL, ids::kDisp_Clipboard_private_getURL},
    {kBitmapFormat, ids::kDisp_Clipboard_private_putBitmapData, ids::kDisp_Clipboard_private_getBitmapData},
    {kFileListFormat, ids::kDisp_Clipboard_private_putFileList, ids::kDisp_Clipboard_private_getFileList},
    {kFilePromiseListFormat, ids::kDisp_Clipboard_private_putFilePromiseList,
     ids::kDisp_Clipboard_private_getFilePromiseList},
};

// The page types and the clipboard formats they stand for, both ways.
struct TypeMapping {
  const char* type;
  const char* format;
};
constexpr const char* kTextType = "text/plain";
constexpr const char* kHtmlType = "text/html";
constexpr const char* kUriListType = "text/uri-list";
constexpr const char* kBitmapType = "image/x-vnd.quarnel.tarro.bitmap";
constexpr const char* kFileListType = "application/x-vnd.quarnel.tarro.file-list";
constexpr TypeMapping kTypeMap[] = {
    {kTextType, kTextFormat},     {kHtmlType, kHtmlFormat},         {kUriListType, kUrlFormat},
    {kBitmapType, kBitmapFormat}, {kFileListType, kFileListFormat},
};

// The drop effects by their bit set: 1 copy, 2 move, 4 link.
constexpr const char* kDropEffectNames[] = {"none", "copy",     "move",     "copyMove",
                                            "link", "copyLink", "linkMove", "all"};

korvex::ScriptObject* asObject(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

std::string utf8(String* s) {
  if (!s) return "null";
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

Atom valueOrNull(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

Atom valueOrNull(String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

korvex::ScriptObject* clipboardClass(MethodFrame* frame) {
  return asObject(events::definitionOf(frame, ids::kName_Clipboard));
}

// One of the format map's dictionaries (the writers or the readers), the map built first when it is not yet:
// the general clipboard is made by the native side without the constructor that builds it.
Atom formatMap(MethodFrame* frame, uint32_t slot) {
  korvex::ScriptObject* cls = clipboardClass(frame);
  if (!korvex::aotToBoolean(nullptr,
                            cls->getSlotAtom(ids::kSlot_Clipboard_static_private__wasFormatMapInitialized)))
    callVirtual(frame, ids::kDisp_Clipboard_static_private_initFormatMap, cls->toAtom(), {});
  return cls->getSlotAtom(slot);
}

// dictionary[key], as a computed member read.
Atom entry(MethodEnv* env, Atom dictionary, String* key) {
  if (korvex::isNullOrUndefined(dictionary)) korvex::aotThrowNullReference(env);
  return env->toplevel()->getProperty(dictionary, net::runtimeName(env, key),
                                      korvex::toVTable(env->toplevel(), dictionary));
}

Atom callFunction(MethodEnv* env, Atom function, std::initializer_list<Atom> args) {
  if (korvex::isNullOrUndefined(function)) korvex::aotThrowNullReference(env);
  Atom argv[4] = {korvex::kNullObjectAtom};
  int32_t argc = 0;
  for (Atom a : args) argv[++argc] = a;
  return asObject(function)->call(argc, argv);
}

String* prefixed(MethodEnv* env, const char* prefix, String* format) {
  return env->core()->concatStrings(env->core()->newStringUTF8Cstr(prefix), format);
}

bool startsWith(String* text, std::string_view prefix) {
  return text && utf8(text).rfind(prefix, 0) == 0;
}

int32_t swfVersionOf(MethodFrame* frame, ClipboardObject* self) {
  return korvex::AvmCore::toInt32(
      callVirtual(frame, ids::kDisp_Clipboard_get_swfVersion, self->toAtom(), {}));
}

bool supportsFilePromise(MethodFrame* frame, ClipboardObject* self) {
  return korvex::aotToBoolean(
      nullptr, callVirtual(frame, ids::kDisp_Clipboard_get_supportsFilePromise, self->toAtom(), {}));
}

void checkAccess(MethodFrame* frame, ClipboardObject* self, bool read, bool write) {
  callVirtual(frame, ids::kDisp_Clipboard_private_checkAccess, self->toAtom(),
              {korvex::booleanAtom(read), korvex::booleanAtom(write)});
}

// The page type's clipboard format, or the type itself.
String* formatOfType(MethodEnv* env, String* type) {
  const std::string t = utf8(type);
  for (const TypeMapping& m : kTypeMap)
    if (type && t == m.type) return env->core()->newStringUTF8Cstr(m.format);
  return type;
}

korvex::ScriptObject* jsClipboardOf(MethodEnv* env, korvex::ScriptObject* self) {
  Atom clipboard = self->getSlotAtom(ids::kSlot_JSClipboard_private__clipboard);
  if (korvex::isNullOrUndefined(clipboard)) korvex::aotThrowNullReference(env);
  return asObject(clipboard);
}

bool isA(MethodFrame* frame, int32_t classIndex, uint32_t nameId, Atom value) {
  return !korvex::isNullOrUndefined(value) && geom::libraryClass(frame, classIndex, nameId)->isType(value);
}

}  // namespace

// ---- Clipboard

void Clipboard_construct(ClipboardObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  callVirtual(&frame, ids::kDisp_Clipboard_static_private_initFormatMap, clipboardClass(&frame)->toAtom(),
              {});
}

bool Clipboard_static_isSystemFormat(coreplayer::ClipboardClass*, String* format, MethodEnv* env) {
  if (!format) korvex::aotThrowNullReceiver(env, korvex::kNullObjectAtom);
  return startsWith(format, kVexilPrefix) || startsWith(format, kTarroPrefix);
}

void Clipboard_static_private_initFormatMap(coreplayer::ClipboardClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (korvex::aotToBoolean(nullptr,
                           self->getSlotAtom(ids::kSlot_Clipboard_static_private__wasFormatMapInitialized)))
    return;
  Atom dictionary = env->toplevel()->builtinClass(core_ids::kClass_Dictionary)->toAtom();
  for (uint32_t slot :
       {ids::kSlot_Clipboard_static_private__fromVexil, ids::kSlot_Clipboard_static_private__toVexil}) {
    Atom argv[1] = {dictionary};
    self->coerceAndSetSlot(slot, korvex::aotConstruct(&frame, dictionary, 1, argv));
  }
  for (const FormatMapping& m : kFormatMap) {
    // Each format's writer and reader are closures over an activation that names its two methods.
    korvex::ScriptObject* activation = korvex::aotNewActivation(env);
    activation->coerceAndSetSlot(ids::kActivationSlot_Clipboard_static_private_initFormatMap_writer,
                                 korvex::intToAtom(int32_t(m.writer)));
    activation->coerceAndSetSlot(ids::kActivationSlot_Clipboard_static_private_initFormatMap_reader,
                                 korvex::intToAtom(int32_t(m.reader)));
    korvex::Traits* scopeTraits[2] = {env->method()->declaringTraits(), activation->traits()};
    Atom scopeValues[2] = {self->toAtom(), activation->toAtom()};
    korvex::FunctionObject* writer = korvex::aotNewFunction(env, ids::kMethod_Clipboard_closure_writeFormat,
                                                            scopeTraits, 0, 2, scopeValues);
    korvex::FunctionObject* reader = korvex::aotNewFunction(env, ids::kMethod_Clipboard_closure_readFormat,
                                                            scopeTraits, 0, 2, scopeValues);
    callVirtual(&frame, ids::kDisp_Clipboard_static_private_addFormatMapping, self->toAtom(),
                {net::text(env, m.format), reinterpret_cast<korvex::ScriptObject*>(writer)->toAtom(),
                 reinterpret_cast<korvex::ScriptObject*>(reader)->toAtom()});
  }
  self->coerceAndSetSlot(ids::kSlot_Clipboard_static_private__wasFormatMapInitialized, korvex::kTrueAtom);
}

void Clipboard_static_private_addFormatMapping(coreplayer::ClipboardClass* self, String* format,
                                               korvex::FunctionObject* writer, korvex::FunctionObject* reader,
                                               MethodEnv* env) {
  auto store = [&](uint32_t slot, korvex::FunctionObject* f) {
    Atom dictionary = self->getSlotAtom(slot);
    if (korvex::isNullOrUndefined(dictionary)) korvex::aotThrowNullReference(env);
    env->toplevel()->setProperty(dictionary, net::runtimeName(env, format),
                                 valueOrNull(reinterpret_cast<korvex::ScriptObject*>(f)),
                                 korvex::toVTable(env->toplevel(), dictionary));
  };
  store(ids::kSlot_Clipboard_static_private__fromVexil, writer);
  store(ids::kSlot_Clipboard_static_private__toVexil, reader);
}

namespace {
// The method a format map closure names, from the activation at the end of its scope chain.
uint32_t mappedMethod(MethodEnv* env, uint32_t slot) {
  korvex::ScopeChain* scope = env->scope();
  korvex::ScriptObject* activation = asObject(scope->getScope(scope->size() - 1));
  return uint32_t(korvex::AvmCore::toInt32(activation->getSlotAtom(slot)));
}
}  // namespace

void Clipboard_closure_writeFormat(Atom, ClipboardObject* clipboard, Atom data, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!clipboard) korvex::aotThrowNullReference(env);
  callVirtual(&frame, mappedMethod(env, ids::kActivationSlot_Clipboard_static_private_initFormatMap_writer),
              clipboard->toAtom(), {data});
}

Atom Clipboard_closure_readFormat(Atom, ClipboardObject* clipboard, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!clipboard) korvex::aotThrowNullReference(env);
  return callVirtual(&frame,
                     mappedMethod(env, ids::kActivationSlot_Clipboard_static_private_initFormatMap_reader),
                     clipboard->toAtom(), {});
}

void Clipboard_private_checkAccess(ClipboardObject* self, bool read, bool write, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = self->toAtom();
  auto flag = [&](uint32_t getter) {
    return korvex::aotToBoolean(nullptr, callVirtual(&frame, getter, me, {}));
  };
  auto message = [&](uint32_t slot) {
    return utf8(korvex::aotCoerceToString(&frame, clipboardClass(&frame)->getSlotAtom(slot)));
  };
  if (!flag(ids::kDisp_Clipboard_get_alive))
    net::throwNew(&frame, core_ids::kClass_IllegalOperationError,
                  message(ids::kSlot_Clipboard_static_private_LIFETIME_ERROR).c_str(), 0);
  if (read && !flag(ids::kDisp_Clipboard_get_canReadContents))
    net::throwNew(&frame, core_ids::kClass_SecurityError,
                  message(ids::kSlot_Clipboard_static_private_READ_ACCESS_ERROR).c_str(), 0);
  if (write && !flag(ids::kDisp_Clipboard_get_canWriteContents))
    net::throwNew(&frame, core_ids::kClass_SecurityError,
                  message(ids::kSlot_Clipboard_static_private_WRITE_ACCESS_ERROR).c_str(), 0);
}

bool Clipboard_setData(ClipboardObject* self, String* format, Atom data, bool serializable, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!format || korvex::isNullOrUndefined(data)) {
    if (swfVersionOf(&frame, self) > 9) env->toplevel()->throwNullArgumentError(!format ? "format" : "data");
    if (!format) return false;
  }
  if (utf8(format) == kFilePromiseListFormat && !supportsFilePromise(&frame, self)) return false;
  checkAccess(&frame, self, false, true);
  return korvex::aotToBoolean(
      nullptr, callVirtual(&frame, ids::kDisp_Clipboard_private_convertVexilFormat, self->toAtom(),
                           {format->toAtom(), data, korvex::booleanAtom(serializable)}));
}

bool Clipboard_private_convertVexilFormat(ClipboardObject* self, String* format, Atom data, bool serializable,
                                          MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = self->toAtom();
  korvex::ScriptObject* cls = clipboardClass(&frame);
  if (korvex::aotToBoolean(nullptr, callVirtual(&frame, ids::kDisp_Clipboard_static_isSystemFormat,
                                                cls->toAtom(), {valueOrNull(format)}))) {
    Atom writer = entry(env, formatMap(&frame, ids::kSlot_Clipboard_static_private__fromVexil), format);
    if (korvex::isNullOrUndefined(writer)) return false;
    callFunction(env, writer, {me, data});
    return true;
  }
  callVirtual(&frame, ids::kDisp_Clipboard_private_putObjectReference, me,
              {prefixed(env, kReferencePrefix, format)->toAtom(), data});
  if (serializable)
    callVirtual(&frame, ids::kDisp_Clipboard_private_putSerialization, me,
                {prefixed(env, kSerializationPrefix, format)->toAtom(), data});
  return true;
}

void Clipboard_private_putSerialization(ClipboardObject* self, String* format, Atom data, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom byteArray = env->toplevel()->builtinClass(core_ids::kClass_ByteArray)->toAtom();
  Atom argv[1] = {byteArray};
  Atom bytes = korvex::aotConstruct(&frame, byteArray, 1, argv);
  callVirtual(&frame, core_ids::kDisp_ByteArray_writeObject, bytes, {data});
  callVirtual(&frame, ids::kDisp_Clipboard_private_putByteArray, self->toAtom(),
              {valueOrNull(format), bytes});
}

Atom Clipboard_private_getDeserialization(ClipboardObject* self, String* format, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom bytes =
      callVirtual(&frame, ids::kDisp_Clipboard_private_getByteArray, self->toAtom(), {valueOrNull(format)});
  if (korvex::isNullOrUndefined(bytes)) return korvex::kNullObjectAtom;
  Atom value = callVirtual(&frame, core_ids::kDisp_ByteArray_readObject, bytes, {});
  return value == korvex::kUndefinedAtom ? korvex::kNullObjectAtom : value;
}

bool Clipboard_setDataHandler(ClipboardObject* self, String* format, korvex::FunctionObject* handler,
                              bool serializable, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (swfVersionOf(&frame, self) > 9) {
    if (!format) env->toplevel()->throwNullArgumentError("format");
    if (!handler) env->toplevel()->throwNullArgumentError("handler");
  }
  if (format && utf8(format) == kFilePromiseListFormat && !supportsFilePromise(&frame, self)) return false;
  checkAccess(&frame, self, false, true);
  korvex::ScriptObject* activation = korvex::aotNewActivation(env);
  activation->coerceAndSetSlot(ids::kActivationSlot_Clipboard_setDataHandler_format, valueOrNull(format));
  activation->coerceAndSetSlot(ids::kActivationSlot_Clipboard_setDataHandler_handler,
                               valueOrNull(reinterpret_cast<korvex::ScriptObject*>(handler)));
  activation->coerceAndSetSlot(ids::kActivationSlot_Clipboard_setDataHandler_serializable,
                               korvex::booleanAtom(serializable));
  korvex::Traits* scopeTraits[2] = {env->method()->declaringTraits(), activation->traits()};
  Atom scopeValues[2] = {self->toAtom(), activation->toAtom()};
  Atom full = reinterpret_cast<korvex::ScriptObject*>(
                  korvex::aotNewFunction(env, ids::kMethod_Clipboard_closure_renderData, scopeTraits, 0, 2,
                                         scopeValues))
                  ->toAtom();
  Atom me = self->toAtom();
  korvex::ScriptObject* cls = clipboardClass(&frame);
  if (korvex::aotToBoolean(nullptr, callVirtual(&frame, ids::kDisp_Clipboard_static_isSystemFormat,
                                                cls->toAtom(), {valueOrNull(format)}))) {
    if (korvex::isNullOrUndefined(
            entry(env, formatMap(&frame, ids::kSlot_Clipboard_static_private__fromVexil), format)))
      return false;
    callVirtual(&frame, ids::kDisp_Clipboard_private_nativeSetHandler, me, {format->toAtom(), full});
    return true;
  }
  callVirtual(&frame, ids::kDisp_Clipboard_private_nativeSetHandler, me,
              {prefixed(env, kReferencePrefix, format)->toAtom(), full});
  if (serializable)
    callVirtual(&frame, ids::kDisp_Clipboard_private_nativeSetHandler, me,
                {prefixed(env, kSerializationPrefix, format)->toAtom(), full});
  return true;
}

// The full handler: the script's handler renders the data, which is stored while writes are permitted.
void Clipboard_closure_renderData(Atom, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ScopeChain* scope = env->scope();
  korvex::ScriptObject* activation = asObject(scope->getScope(scope->size() - 1));
  Atom clipboard = scope->getScope(scope->size() - 2);
  Atom format = activation->getSlotAtom(ids::kActivationSlot_Clipboard_setDataHandler_format);
  Atom handler = activation->getSlotAtom(ids::kActivationSlot_Clipboard_setDataHandler_handler);
  Atom serializable = activation->getSlotAtom(ids::kActivationSlot_Clipboard_setDataHandler_serializable);
  Atom data = callFunction(env, handler, {});
  if (data == korvex::kUndefinedAtom) data = korvex::kNullObjectAtom;
  callVirtual(&frame, ids::kDisp_Clipboard_private_setHandlerStoringData, clipboard, {korvex::kTrueAtom});
  callVirtual(&frame, ids::kDisp_Clipboard_setData, clipboard, {format, data, serializable});
  callVirtual(&frame, ids::kDisp_Clipboard_private_setHandlerStoringData, clipboard, {korvex::kFalseAtom});
}

Atom Clipboard_getData(ClipboardObject* self, String* format, String* transferMode, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = self->toAtom();
  checkAccess(&frame, self, true, false);
  Atom direct =
      callVirtual(&frame, ids::kDisp_Clipboard_private_convertNativeFormat, me, {valueOrNull(format)});
  if (korvex::aotToBoolean(nullptr, direct)) return direct;
  auto original = [&] {
    return callVirtual(&frame, ids::kDisp_Clipboard_private_getOriginal, me, {valueOrNull(format)});
  };
  auto clone = [&] {
    return callVirtual(&frame, ids::kDisp_Clipboard_private_getClone, me, {valueOrNull(format)});
  };
  const std::string mode = utf8(transferMode);
  if (transferMode && mode == "originalPreferred") {
    Atom value = original();
    return korvex::isNullOrUndefined(value) ? clone() : value;
  }
  if (transferMode && mode == "originalOnly") return original();
  if (transferMode && mode == "clonePreferred") {
    Atom value = clone();
    return korvex::isNullOrUndefined(value) ? original() : value;
  }
  if (transferMode && mode == "cloneOnly") return clone();
  net::throwNew(&frame, core_ids::kClass_Error, ("Illegal value for transferMode: " + mode).c_str(), 0);
}

Atom Clipboard_private_getOriginal(ClipboardObject* self, String* format, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return callVirtual(&frame, ids::kDisp_Clipboard_private_convertNativeFormat, self->toAtom(),
                     {prefixed(env, kReferencePrefix, format)->toAtom()});
}

Atom Clipboard_private_getClone(ClipboardObject* self, String* format, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return callVirtual(&frame, ids::kDisp_Clipboard_private_convertNativeFormat, self->toAtom(),
                     {prefixed(env, kSerializationPrefix, format)->toAtom()});
}

Atom Clipboard_private_convertNativeFormat(ClipboardObject* self, String* format, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = self->toAtom();
  Atom toVexil = formatMap(&frame, ids::kSlot_Clipboard_static_private__toVexil);
  if (korvex::isNullOrUndefined(toVexil)) korvex::aotThrowNullReference(env);
  Atom reader = format ? entry(env, toVexil, format) : korvex::kUndefinedAtom;
  if (!korvex::isNullOrUndefined(reader)) {
    Atom value = callFunction(env, reader, {me});
    return value == korvex::kUndefinedAtom ? korvex::kNullObjectAtom : value;
  }
  if (!format) korvex::aotThrowNullReference(env);
  if (startsWith(format, kReferencePrefix))
    return callVirtual(&frame, ids::kDisp_Clipboard_private_getObjectReference, me, {format->toAtom()});
  if (startsWith(format, kSerializationPrefix))
    return callVirtual(&frame, ids::kDisp_Clipboard_private_getDeserialization, me, {format->toAtom()});
  return korvex::kNullObjectAtom;
}

bool Clipboard_hasFormat(ClipboardObject* self, String* format, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  checkAccess(&frame, self, false, false);
  Atom formats = callVirtual(&frame, ids::kDisp_Clipboard_get_formats, self->toAtom(), {});
  if (korvex::isNullOrUndefined(formats)) korvex::aotThrowNullReference(env);
  return korvex::AvmCore::toInt32(callPublic(env, formats, "indexOf", {valueOrNull(format)})) != -1;
}

void Clipboard_private_putFileList(ClipboardObject* self, korvex::ArrayObject* files, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!files) korvex::aotThrowNullReference(env);
  korvex::ArrayObject* paths = korvex::ArrayClass::of(env->toplevel())->newArray();
  for (uint32_t i = 0; i < files->getLength(); i++) {
    Atom file = files->getUintProperty(i);
    if (!isA(&frame, ids::kClass_File, ids::kName_File, file))
      net::throwNew(&frame, core_ids::kClass_TypeError, "Data for file list format must be an array of Files",
                    0);
    paths->setUintProperty(paths->getLength(), callVirtual(&frame, ids::kDisp_File_get_nativePath, file, {}));
  }
  callVirtual(&frame, ids::kDisp_Clipboard_private_nativePutFileList, self->toAtom(), {paths->toAtom()});
}

void Clipboard_private_putFilePromiseList(ClipboardObject* self, korvex::ArrayObject* promises,
                                          MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!promises) korvex::aotThrowNullReference(env);
  korvex::ArrayObject* wrappers = korvex::ArrayClass::of(env->toplevel())->newArray();
  for (uint32_t i = 0; i < promises->getLength(); i++) {
    Atom promise = promises->getUintProperty(i);
    if (!isA(&frame, ids::kClass_IFilePromise, ids::kName_IFilePromise, promise))
      net::throwNew(&frame, core_ids::kClass_TypeError,
                    "Data for file promise list format must be an array of IFilePromises", 0);
    // A promised file must land inside its drop folder: no "..", no absolute path and no NUL.
    Atom path = getPublic(env, promise, "relativePath");
    String* relative = korvex::isNullOrUndefined(path) ? nullptr : korvex::aotCoerceToString(&frame, path);
    const std::string text = relative ? utf8(relative) : std::string();
    if (!relative || text.find("..") != std::string::npos || text.rfind('/', 0) == 0 ||
        text.find('\0') != std::string::npos)
      net::throwNew(&frame, core_ids::kClass_ArgumentError, "Invalid relativePath", 0);
    getPublic(env, promise, "isAsync");
    Atom wrapper =
        net::construct(&frame, ids::kClass_FilePromiseWrapper, ids::kName_FilePromiseWrapper, {promise});
    wrappers->setUintProperty(wrappers->getLength(), wrapper);
  }
  callVirtual(&frame, ids::kDisp_Clipboard_private_nativePutFilePromiseList, self->toAtom(),
              {wrappers->toAtom()});
}

korvex::ArrayObject* Clipboard_private_getFilePromiseList(ClipboardObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom list = callVirtual(&frame, ids::kDisp_Clipboard_private_nativeGetFilePromiseList, self->toAtom(), {});
  if (korvex::isNullOrUndefined(list)) korvex::aotThrowNullReference(env);
  auto* wrappers = reinterpret_cast<korvex::ArrayObject*>(asObject(list));
  korvex::ArrayObject* promises = korvex::ArrayClass::of(env->toplevel())->newArray();
  for (uint32_t i = 0; i < wrappers->getLength(); i++) {
    Atom wrapper = wrappers->getUintProperty(i);
    if (!isA(&frame, ids::kClass_FilePromiseWrapper, ids::kName_FilePromiseWrapper, wrapper))
      net::throwNew(&frame, core_ids::kClass_TypeError,
                    "An unexpected error occurred while retrieving file promise clipboard data.", 0);
    promises->setUintProperty(
        i, callVirtual(&frame, ids::kDisp_FilePromiseWrapper_get_filePromise, wrapper, {}));
  }
  return promises;
}

// ---- JSClipboard

void JSClipboard_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  const char* types[] = {kTextType, kHtmlType, kUriListType, kBitmapType, kFileListType};
  const uint32_t slots[] = {ids::kSlot_JSClipboard_static_TEXT_TYPE, ids::kSlot_JSClipboard_static_HTML_TYPE,
                            ids::kSlot_JSClipboard_static_URI_LIST_TYPE,
                            ids::kSlot_JSClipboard_static_BITMAP_TYPE,
                            ids::kSlot_JSClipboard_static_FILE_LIST_TYPE};
  for (size_t i = 0; i < std::size(slots); i++) self->coerceAndSetSlot(slots[i], net::text(env, types[i]));
  korvex::ArrayObject* names = korvex::ArrayClass::of(env->toplevel())->newArray();
  for (uint32_t i = 0; i < std::size(kDropEffectNames); i++)
    names->setUintProperty(i, net::text(env, kDropEffectNames[i]));
  self->coerceAndSetSlot(ids::kSlot_JSClipboard_static_private__dropEffectNames, names->toAtom());
}

void JSClipboard_construct(korvex::ScriptObject* self, bool writable, bool forDragging,
                           ClipboardObject* clipboard, korvex::ScriptObject* dragOptions, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  self->coerceAndSetSlot(ids::kSlot_JSClipboard_private__writable, korvex::booleanAtom(writable));
  self->coerceAndSetSlot(ids::kSlot_JSClipboard_private__forDragging, korvex::booleanAtom(forDragging));
  self->coerceAndSetSlot(ids::kSlot_JSClipboard_private__clipboard,
                         clipboard ? clipboard->toAtom()
                                   : net::construct(&frame, ids::kClass_Clipboard, ids::kName_Clipboard, {}));
  if (!forDragging) return;
  self->coerceAndSetSlot(
      ids::kSlot_JSClipboard_private__dragOptions,
      dragOptions ? dragOptions->toAtom()
                  : net::construct(&frame, ids::kClass_NativeDragOptions, ids::kName_NativeDragOptions, {}));
  self->coerceAndSetSlot(ids::kSlot_JSClipboard_private__dropAction, net::text(env, "none"));
}

ClipboardObject* JSClipboard_get_clipboard(korvex::ScriptObject* self, MethodEnv*) {
  Atom clipboard = self->getSlotAtom(ids::kSlot_JSClipboard_private__clipboard);
  return korvex::isNullOrUndefined(clipboard) ? nullptr : static_cast<ClipboardObject*>(asObject(clipboard));
}

korvex::ScriptObject* JSClipboard_get_dragOptions(korvex::ScriptObject* self, MethodEnv*) {
  Atom options = self->getSlotAtom(ids::kSlot_JSClipboard_private__dragOptions);
  return korvex::isNullOrUndefined(options) ? nullptr : asObject(options);
}

void JSClipboard_set_dragOptions(korvex::ScriptObject* self, korvex::ScriptObject* value, MethodEnv*) {
  self->coerceAndSetSlot(ids::kSlot_JSClipboard_private__dragOptions, valueOrNull(value));
}

bool JSClipboard_get_propagationStopped(korvex::ScriptObject* self, MethodEnv*) {
  return korvex::aotToBoolean(nullptr, self->getSlotAtom(ids::kSlot_JSClipboard_private__propagationStopped));
}

void JSClipboard_set_propagationStopped(korvex::ScriptObject* self, bool value, MethodEnv*) {
  self->coerceAndSetSlot(ids::kSlot_JSClipboard_private__propagationStopped, korvex::booleanAtom(value));
}

String* JSClipboard_get_effectAllowed(korvex::ScriptObject* self, MethodEnv* env) {
  Atom options = self->getSlotAtom(ids::kSlot_JSClipboard_private__dragOptions);
  if (korvex::isNullOrUndefined(options)) return env->core()->newStringUTF8Cstr("all");
  korvex::ScriptObject* o = asObject(options);
  auto allowed = [&](uint32_t slot) { return korvex::aotToBoolean(nullptr, o->getSlotAtom(slot)); };
  const int32_t index = (allowed(ids::kSlot_NativeDragOptions_allowCopy) ? 1 : 0) +
                        (allowed(ids::kSlot_NativeDragOptions_allowMove) ? 2 : 0) +
                        (allowed(ids::kSlot_NativeDragOptions_allowLink) ? 4 : 0);
  return env->core()->newStringUTF8Cstr(kDropEffectNames[index]);
}

void JSClipboard_set_effectAllowed(korvex::ScriptObject* self, String* value, MethodEnv* env) {
  if (!korvex::aotToBoolean(nullptr, self->getSlotAtom(ids::kSlot_JSClipboard_private__writable))) return;
  const std::string name = utf8(value);
  for (int32_t index = 0; value && index < int32_t(std::size(kDropEffectNames)); index++) {
    if (name != kDropEffectNames[index]) continue;
    Atom options = self->getSlotAtom(ids::kSlot_JSClipboard_private__dragOptions);
    if (korvex::isNullOrUndefined(options)) korvex::aotThrowNullReference(env);
    korvex::ScriptObject* o = asObject(options);
    o->coerceAndSetSlot(ids::kSlot_NativeDragOptions_allowCopy, korvex::booleanAtom(index & 1));
    o->coerceAndSetSlot(ids::kSlot_NativeDragOptions_allowMove, korvex::booleanAtom(index & 2));
    o->coerceAndSetSlot(ids::kSlot_NativeDragOptions_allowLink, korvex::booleanAtom(index & 4));
    return;
  }
}

String* JSClipboard_get_dropEffect(korvex::ScriptObject* self, MethodEnv* env) {
  Atom action = self->getSlotAtom(ids::kSlot_JSClipboard_private__dropAction);
  MethodFrame frame(env->core(), env);
  return korvex::isNullOrUndefined(action) ? nullptr : korvex::aotCoerceToString(&frame, action);
}

void JSClipboard_set_dropEffect(korvex::ScriptObject* self, String* value, MethodEnv*) {
  if (!korvex::aotToBoolean(nullptr, self->getSlotAtom(ids::kSlot_JSClipboard_private__forDragging))) return;
  const std::string name = utf8(value);
  if (value && (name == "copy" || name == "move" || name == "link" || name == "none"))
    self->coerceAndSetSlot(ids::kSlot_JSClipboard_private__dropAction, value->toAtom());
}

Atom JSClipboard_getData(korvex::ScriptObject* self, String* mimeType, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return callVirtual(&frame, ids::kDisp_Clipboard_getData, jsClipboardOf(env, self)->toAtom(),
                     {valueOrNull(formatOfType(env, mimeType)), net::text(env, "originalPreferred")});
}

bool JSClipboard_setData(korvex::ScriptObject* self, String* mimeType, Atom data, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::aotToBoolean(nullptr, self->getSlotAtom(ids::kSlot_JSClipboard_private__writable)))
    return false;
  Atom clipboard = jsClipboardOf(env, self)->toAtom();
  const std::string type = mimeType ? utf8(mimeType) : std::string();
  auto store = [&](Atom format, Atom value) {
    return korvex::aotToBoolean(nullptr, callVirtual(&frame, ids::kDisp_Clipboard_setData, clipboard,
                                                     {format, value, korvex::kTrueAtom}));
  };
  auto refuse = [&](const char* what) {
    net::throwNew(&frame, core_ids::kClass_TypeError, ("Data for " + type + what).c_str(), 0);
  };
  if (mimeType && (type == kTextType || type == kHtmlType)) {
    if (!korvex::isString(data)) refuse(" must be of type String");
    return store(net::text(env, type == kTextType ? kTextFormat : kHtmlFormat), data);
  }
  if (mimeType && type == kUriListType) {
    if (!korvex::isString(data)) refuse(" must be of type String");
    korvex::ArrayObject* uris =
        JSClipboard_static_urisFromURIList(nullptr, env->core()->atomToString(data), env);
    if (!uris || uris->getLength() != 1) return false;
    return store(net::text(env, kUrlFormat), uris->getUintProperty(0));
  }
  if (mimeType && type == kBitmapType) {
    if (!isA(&frame, ids::kClass_BitmapData, ids::kName_BitmapData, data))
      refuse(" must be of type vexil.display.BitmapData");
    return store(net::text(env, kBitmapFormat), data);
  }
  if (mimeType && type == kFileListType) {
    const char* kNotFiles = " must be an array containing objects of type vexil.filesystem.File";
    Atom arrayClass = env->toplevel()->builtinClass(core_ids::kClass_Array)->toAtom();
    Atom list = data;
    if (!korvex::aotIsType(&frame, data, arrayClass)) {
      if (!korvex::isObject(data) || !asObject(data)->hasAtomProperty(net::text(env, "length")))
        refuse(kNotFiles);
      const uint32_t length = uint32_t(korvex::AvmCore::toUint32(getPublic(env, data, "length")));
      korvex::ArrayObject* copy = korvex::ArrayClass::of(env->toplevel())->newArray();
      for (uint32_t i = 0; i < length; i++) {
        env->core()->pollInterrupt(env->method()->flags());
        copy->setUintProperty(i, asObject(data)->getUintProperty(i));
      }
      list = copy->toAtom();
    }
    auto* array = reinterpret_cast<korvex::ArrayObject*>(asObject(list));
    for (uint32_t i = 0; i < array->getLength(); i++)
      if (!isA(&frame, ids::kClass_File, ids::kName_File, array->getUintProperty(i))) refuse(kNotFiles);
    return store(net::text(env, kFileListFormat), list);
  }
  return store(valueOrNull(mimeType), data);
}

void JSClipboard_clearData(korvex::ScriptObject* self, String* mimeType, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::aotToBoolean(nullptr, self->getSlotAtom(ids::kSlot_JSClipboard_private__writable))) return;
  callVirtual(&frame, ids::kDisp_Clipboard_clearData, jsClipboardOf(env, self)->toAtom(),
              {valueOrNull(formatOfType(env, mimeType))});
}

void JSClipboard_clearAllData(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_Clipboard_clear, jsClipboardOf(env, self)->toAtom(), {});
}

korvex::ArrayObject* JSClipboard_get_types(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom formats =
      callVirtual(&frame, ids::kDisp_Clipboard_get_formats, jsClipboardOf(env, self)->toAtom(), {});
  if (korvex::isNullOrUndefined(formats)) korvex::aotThrowNullReference(env);
  auto* names = reinterpret_cast<korvex::ArrayObject*>(asObject(formats));
  korvex::ArrayObject* types = korvex::ArrayClass::of(env->toplevel())->newArray();
  for (uint32_t i = 0; i < names->getLength(); i++) {
    Atom name = names->getUintProperty(i);
    Atom type = name;
    const std::string format = korvex::isString(name) ? utf8(env->core()->atomToString(name)) : std::string();
    for (const TypeMapping& m : kTypeMap)
      if (korvex::isString(name) && format == m.format) type = net::text(env, m.type);
    types->setUintProperty(i, type);
  }
  return types;
}

korvex::ArrayObject* JSClipboard_static_urisFromURIList(korvex::ClassClosure*, String* uriList,
                                                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!uriList) korvex::aotThrowNullReference(env);
  Atom regExp = env->toplevel()->builtinClass(core_ids::kClass_RegExp)->toAtom();
  Atom argv[2] = {regExp, net::text(env, "\\b\\r?\\n\\b")};
  Atom separator = korvex::aotConstruct(&frame, regExp, 2, argv);
  korvex::Multiname split = publicName(env, "split");
  Atom splitArgs[2] = {uriList->toAtom(), separator};
  Atom parts = korvex::aotCallPropertyArgs(&frame, &split, 2, splitArgs);
  auto* uris = reinterpret_cast<korvex::ArrayObject*>(asObject(parts));
  if (uris->getLength() > 0) {
    Atom first = uris->getUintProperty(0);
    if (korvex::isString(first) && utf8(env->core()->atomToString(first)).rfind('#', 0) == 0)
      callPublic(env, parts, "shift", {});
  }
  return uris;
}

}  // namespace scripts_platform::compiled
