// The first-engine objects' side of local connections (legacy_object_services.h).
#include "net/localconnection/legacy_object_services.h"

#include <optional>
#include <string>

#include "net/localconnection/local_connection_header.h"
#include "net/localconnection/local_connection_names.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "net/security/sandbox_policy.h"
#include "net/security/security_context.h"
#include "net/security/security_context_scope.h"
#include "net/security/security_services.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

// The receiving context as the domain decision reads it.
LocalConnectionReceiverContext receiverContextOf(SecurityContext* context) {
  LocalConnectionReceiverContext c;
  if (!context) return c;
  c.present = true;
  c.exactDomains = context->getExactSettings();
  c.url = context->getUrlText();
  c.host = context->url().host.c_str();
  c.version = context->version();
  c.sandbox = context->getSandboxType();
  c.exactDomain = contextConnectionDomain(context, true);
  c.superDomain = contextConnectionDomain(context, false);
  return c;
}

// The receiver's answer to the deciding method called with the sender's domain; none when it has no
// such method. A receiver gone during the call refuses.
std::optional<bool> askReceiver(CorePlayer* player, LegacyBridge& bridge, ScriptObject* receiver,
                                const char* method, const std::string& domain) {
  const std::optional<ScriptAtom> answer = callWithOneArgument(
      bridge, receiver, method, bridge.cstringToNameAtom(domain.c_str(), player->contentVersion()));
  if (!answer) return std::nullopt;
  return !receiver->isDestroyed() && bridge.atomToBoolean(*answer);
}

}  // namespace

std::string contextConnectionDomain(SecurityContext* context, bool exact) {
  if (!context) return std::string();
  const SandboxPolicy* policy = context->getPolicy();
  const std::string policyDomain = policy ? policy->localConnectionDomain(context).value_or("") : "";
  return connectionDomain(context->getUrlText(), policyDomain, exact);
}

std::optional<ScriptAtom> callWithOneArgument(LegacyBridge& bridge, ScriptObject* object, const char* method,
                                              ScriptAtom argument) {
  ScriptAtom function = kUndefinedValue;
  if (!object || object->isDestroyed() || !bridge.getPropertyByName(object, method, &function, 0, nullptr) ||
      !atomObject(function))
    return std::nullopt;
  ActionScriptStack& stack = bridge.actionStack();
  const size_t depth = stack.depth();
  stack.push(argument);
  bridge.callMethodByName(object, method, 1, kCallPlain);
  const ScriptAtom answer = stack.depth() > depth ? stack.peek(0) : kUndefinedValue;
  stack.truncate(depth);
  return answer;
}

SecurityContext* PlayerLegacyObjectServices::effectiveSecurityContext(ScriptObject* object) {
  return object ? SecurityContext::from(object->getSecurityContext()) : nullptr;
}

SecurityContext* PlayerLegacyObjectServices::recordedSecurityContext(ScriptObject* object) {
  return object ? SecurityContext::from(object->securityContext()) : nullptr;
}

int32_t PlayerLegacyObjectServices::sandboxType(SecurityContext* context) {
  return context ? context->getSandboxType() : 0;
}

ScriptObjectHandle* PlayerLegacyObjectServices::handleOf(ScriptObject* object) {
  return object ? object->getHandle() : nullptr;
}

ScriptObject* PlayerLegacyObjectServices::resolve(ScriptObjectHandle* handle, int32_t) {
  ScriptObject* object = handle ? handle->object() : nullptr;
  return object && !object->isDestroyed() ? object : nullptr;
}

void PlayerLegacyObjectServices::deliverMessage(ScriptObject* owner, const uint8_t* body, uint32_t length,
                                                LocalConnectionDelivery* out) {
  LegacyBridge* bridge = player_->legacyBridge();
  if (!bridge || !owner || owner->isDestroyed() || player_->clearing) return;
  auto* security = dynamic_cast<TableSecurityServices*>(player_->securityServices());
  std::optional<SecurityContextScope> scope;
  if (security) scope.emplace(security->table(), owner);

  LocalConnectionHeader header;
  if (!readLocalConnectionHeader(body, length, &header)) return;
  const LocalConnectionReceiverContext receiver = receiverContextOf(effectiveSecurityContext(owner));
  const LocalConnectionDomainChoice choice = chooseDomainMethod(receiver, header);
  const std::optional<bool> answer = askReceiver(player_, *bridge, owner, choice.method, choice.domain);
  if (!allowsSender(receiver, header, choice, answer, out) || owner->isDestroyed()) return;

  // The sender wrote the arguments last to first: each value read goes on top, the first ends there. A
  // value that runs past the message, or one the reader cannot take, drops the message.
  if (header.argumentsAt < 0 || uint32_t(header.argumentsAt) > length) return;
  ActionScriptStack& stack = bridge->actionStack();
  const size_t depth = stack.depth();
  LegacyAmf0Serializer reader(*bridge, body + header.argumentsAt, int32_t(length) - header.argumentsAt,
                              false);
  int32_t argc = 0;
  while (reader.stream.position < reader.stream.size) {
    const int32_t at = reader.stream.position;
    ScriptAtom value = kUndefinedValue;
    reader.readValue(&value, false);
    if (reader.stream.overrun || reader.stream.position <= at) {
      stack.truncate(depth);
      return;
    }
    stack.push(value);
    argc++;
  }
  bridge->callMethodByName(owner, header.method.c_str(), argc, kCallPlain);
  stack.truncate(depth);
  bridge->finishActionBatch();
}

}  // namespace coreplayer
