// The ExternalInterface host fakes of external_fakes.h.
#include "tests/scripts/platform/fakes_external/external_fakes.h"

#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_object.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::fakes {

ExternalFakes& externalFakes() {
  static ExternalFakes fakes;
  return fakes;
}

void resetExternalFakes() {
  externalFakes() = ExternalFakes();
}

}  // namespace scripts_platform::fakes

namespace scripts_platform::natives {

using coreplayer::ExternalInterfaceClass;
using fakes::externalFakes;

namespace {

std::string utf8(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

korvex::String* answer(ExternalInterfaceClass* self, const std::optional<std::string>& reply) {
  return reply ? self->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(reply->data()),
                                             int32_t(reply->size()))
               : nullptr;
}

korvex::String* quoted(ExternalInterfaceClass* self, korvex::String* s) {
  std::string out = "\"";
  for (char c : utf8(s)) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return self->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size()));
}

}  // namespace

korvex::String* ExternalInterface_static_get_objectID(ExternalInterfaceClass* self) {
  const std::string& id = externalFakes().objectId;
  return id.empty()
             ? nullptr
             : self->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(id.data()), int32_t(id.size()));
}
void ExternalInterface_static_private__initJS(ExternalInterfaceClass*) {
  externalFakes().initCalls++;
}
bool ExternalInterface_static_private_get_activeX(ExternalInterfaceClass*) {
  return externalFakes().activeX;
}
korvex::ArrayObject* ExternalInterface_static_private__getPropNames(ExternalInterfaceClass* self,
                                                                    Atom value) {
  korvex::ArrayObject* names = korvex::ArrayClass::of(self->toplevel())->newArray(0);
  if (!korvex::isObject(value) || korvex::isNull(value)) return names;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
  for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i)) {
    Atom v = object->nextValue(i);
    if (korvex::isObject(v) && !korvex::isNull(v) &&
        reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(v))->callEnvironment())
      continue;
    names->push(object->nextName(i));
  }
  return names;
}
void ExternalInterface_static_private__addCallback(ExternalInterfaceClass*, korvex::String* name,
                                                   korvex::FunctionObject* wrapper, bool wasNull) {
  auto& f = externalFakes();
  f.callbackName = name ? utf8(name) : "(null)";
  f.wrapper = wrapper ? reinterpret_cast<korvex::ScriptObject*>(wrapper)->toAtom() : korvex::kNullObjectAtom;
  f.wasNull = wasNull;
  f.callbackCount++;
}
korvex::String* ExternalInterface_static_private__evalJS(ExternalInterfaceClass* self,
                                                         korvex::String* expression) {
  externalFakes().evaluated.push_back(utf8(expression));
  return answer(self, externalFakes().evalReply);
}
korvex::String* ExternalInterface_static_private__callOut(ExternalInterfaceClass* self,
                                                          korvex::String* request) {
  externalFakes().requests.push_back(utf8(request));
  return answer(self, externalFakes().callOutReply);
}
korvex::String* ExternalInterface_static_private__quotedStringFromError(ExternalInterfaceClass* self,
                                                                        korvex::ErrorObject* error) {
  return quoted(self, self->core()->atomToString(reinterpret_cast<korvex::ScriptObject*>(error)->toAtom()));
}
korvex::String* ExternalInterface_static_private__quotedStringFromString(ExternalInterfaceClass* self,
                                                                         korvex::String* text) {
  return quoted(self, text);
}

void ProductManager_private_ctor(coreplayer::ProductManagerObject*, korvex::String*, bool) {}
bool ProductManager_private_doDownload(coreplayer::ProductManagerObject*, korvex::String*,
                                       korvex::String* location) {
  externalFakes().downloads.push_back(location ? utf8(location) : "(null)");
  return false;
}

void RemoteNotifierSubscribeOptions_set_notificationStyles(coreplayer::RemoteNotifierSubscribeOptionsObject*,
                                                           korvex::ObjectVectorObject* value) {
  externalFakes().stylesSet++;
  externalFakes().stylesNull = value == nullptr;
}

}  // namespace scripts_platform::natives
