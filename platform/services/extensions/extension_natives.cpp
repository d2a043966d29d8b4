// The natives of vexil.external::ExtensionContext: context creation, the call of a named extension
// function inside an extension call scope, disposal, the attached script value and the extension
// directory. The script half checks the arguments it owns (a null id, use after disposal of the attached
// value) before these run.
#include <cstring>
#include <memory>

#include "platform/services/extensions/extension.h"
#include "platform/services/extensions/extension_context.h"
#include "platform/services/extensions/extension_native_context.h"
#include "platform/services/extensions/extensions_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {
constexpr int32_t kNotAvailableInThisContext = 3731;
constexpr int32_t kNoSuchMethod = 3500;
constexpr int32_t kAlreadyDisposed = 3501;
constexpr int32_t kInvalidReturnValue = 3502;
constexpr int32_t kNullArgument = 2007;
constexpr int32_t kInvalidArgument = 1508;

// The root-player test of the features only the application's own player offers.
void requireRootPlayer(korvex::ScriptObject* receiver) {
  CorePlayer* player = coreOf(receiver)->player();
  if (!player || !player->isRootPlayer())
    receiver->toplevel()->throwIllegalOperationError(kNotAvailableInThisContext);
}

// Closes an opened call scope when the work between throws (without the objects-left test, which only
// the normal way out makes).
class OpenCall {
 public:
  explicit OpenCall(ExtensionContextObject* context) : context_(context) { context_->enterCall(); }
  ~OpenCall() {
    if (context_) context_->leaveCall(false);
  }
  void close(bool failIfObjectsLeft) {
    ExtensionContextObject* c = context_;
    context_ = nullptr;
    c->leaveCall(failIfObjectsLeft);
  }

 private:
  ExtensionContextObject* context_;
};

}  // namespace

void ExtensionContextObject::initialize(Extension* ext, korvex::String* contextType) {
  PlayerAvmCore* core = playerCore();
  extension = ext;
  functions = korvex::HeapHashtable::create(core->gc(), 2);
  nativeContext = new ExtensionNativeContext(this, core->player(), core->gc());
  std::string type;
  if (contextType) {
    korvex::StringUtf8Buffer utf8(contextType);
    type.assign(utf8.c_str(), size_t(utf8.length()));
  }
  uint32_t count = 0;
  const VREFunctionEntry* entries = nullptr;
  {
    OpenCall call(this);
    ext->initializeContext(reinterpret_cast<const uint8_t*>(type.c_str()), nativeContext, &count, &entries);
    call.close(false);
  }
  if (!entries) return;
  for (uint32_t i = 0; i < count; i++) {
    const VREFunctionEntry& e = entries[i];
    if (!e.name || !e.function) continue;
    korvex::String* name = core->internString(core->newStringUTF8Cstr(reinterpret_cast<const char*>(e.name)));
    if (functions->contains(name->toAtom())) continue;
    functions->add(name->toAtom(), reinterpret_cast<uintptr_t>(ExtensionFunctionRecord::create(
                                       core->gc(), e.function, e.functionData)) |
                                       QZgc::kAtomObject);
  }
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::Extension;
using coreplayer::ExtensionContextClass;
using coreplayer::ExtensionContextObject;
using coreplayer::ExtensionFunctionRecord;
using korvex::Atom;

ExtensionContextObject* ExtensionContext_static_private__createExtensionContext(ExtensionContextClass* self,
                                                                                korvex::String* extensionID,
                                                                                korvex::String* contextType) {
  coreplayer::requireRootPlayer(self);
  Extension* extension = coreplayer::findExtension(self->core(), extensionID);
  if (!extension) return nullptr;
  if (extension->state != Extension::kInitialized) extension->ensureInitialized();
  if (extension->state != Extension::kInitialized) return nullptr;
  auto* context =
      static_cast<ExtensionContextObject*>(korvex::createNativeInstance<ExtensionContextObject>(self));
  context->initialize(extension, contextType);
  return context;
}

korvex::String* ExtensionContext_static_private__getExtensionDirectory(ExtensionContextClass* self,
                                                                       korvex::String* extensionID) {
  coreplayer::requireRootPlayer(self);
  if (!extensionID) self->toplevel()->throwTypeErrorWithName(coreplayer::kNullArgument, "extensionID");
  Extension* extension = coreplayer::findExtension(self->core(), extensionID);
  if (!extension) self->toplevel()->throwArgumentErrorName(coreplayer::kInvalidArgument, "extensionID");
  return self->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(extension->directory.data()),
                                     int32_t(extension->directory.size()));
}

Atom ExtensionContext_private__call(ExtensionContextObject* self, korvex::String* functionName,
                                    korvex::ArrayObject* args) {
  korvex::Toplevel* toplevel = self->toplevel();
  if (self->disposed) toplevel->throwIllegalOperationError(coreplayer::kAlreadyDisposed);
  korvex::AvmCore* core = self->core();
  korvex::String* name = core->internString(functionName ? functionName : core->newStringUTF8Cstr("null"));
  const Atom found = self->functions ? self->functions->get(name->toAtom()) : korvex::kUndefinedAtom;
  if (!korvex::isObject(found)) toplevel->throwArgumentError(coreplayer::kNoSuchMethod, name);
  auto* record = reinterpret_cast<ExtensionFunctionRecord*>(korvex::atomPointer(found));
  // The record is kept by the function table for as long as the context lives; the call may dispose it.
  const VREFunction function = record->function;
  void* const functionData = record->functionData;

  coreplayer::OpenCall call(self);
  const uint32_t argc = args ? args->getLength() : 0;
  std::unique_ptr<VREObject, void (*)(void*)> argv(nullptr, QZgc::systemFree);
  if (argc) {
    if (argc >= (1u << 29)) QZgc::abortTooLargeAllocation();
    argv.reset(static_cast<VREObject*>(QZgc::systemAlloc(sizeof(VREObject) * argc, 1)));
    for (uint32_t i = 0; i < argc; i++) argv.get()[i] = self->registerValue(args->getUintProperty(i));
  }
  const VREObject result = function(self->nativeContext, functionData, argc, argv.get());
  argv.reset();
  if (result == 0) {
    call.close(true);
    return korvex::kNullObjectAtom;
  }
  const bool valid = self->isValidHandle(result);
  call.close(true);  // 3503 comes before 3502
  if (!valid) toplevel->throwIllegalOperationError(coreplayer::kInvalidReturnValue);
  return Atom(result);
}

void ExtensionContext_dispose(ExtensionContextObject* self) {
  self->dispose();
}

bool ExtensionContext_internal__disposed(ExtensionContextObject* self) {
  return self->disposed != 0;
}

Atom ExtensionContext_internal_getActionScriptData(ExtensionContextObject* self) {
  return self->actionScriptData.get();
}

void ExtensionContext_internal_setActionScriptData(ExtensionContextObject* self, Atom data) {
  self->actionScriptData = data;
}

}  // namespace scripts_platform::natives
