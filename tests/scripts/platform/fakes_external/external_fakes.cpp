// The container host and the natives' fakes of external_fakes.h.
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

std::optional<std::string> ExternalFakes::objectId() {
  if (objectIdText.empty()) return std::nullopt;
  return objectIdText;
}

std::optional<std::string> ExternalFakes::evaluate(const std::string& script, const PermissionCheck&) {
  if (script.rfind("function __vexil__", 0) == 0) {
    initCalls++;
    return std::nullopt;
  }
  evaluated.push_back(script);
  return evalReply;
}

std::optional<std::string> ExternalFakes::callOut(const std::string& request, const PermissionCheck&) {
  requests.push_back(request);
  return callOutReply;
}

void ExternalFakes::callbackAdded(const coreplayer::ScriptExternalCallback& record) {
  callbackName = record.name();
  wrapper = record.closure()->toAtom();
  wasNull = record.hasNullCallback();
  callbackCount++;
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

}  // namespace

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
