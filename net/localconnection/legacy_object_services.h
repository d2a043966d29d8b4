// PlayerLegacyObjectServices: what the local-connection receivers of first-engine objects ask of their
// player (player/core/net/local_connection_receiver.h): the objects' security contexts and handles, and the
// delivery of a received message. Delivery runs in the receiving object's context: the message's header
// is read (a malformed one drops the message), the receiver's domain decision asks its "allowDomain" or
// "allowInsecureDomain" method when it has one, and an allowed message's AMF0 arguments are decoded onto
// the engine's action stack and the header's method called on the object with them.
#pragma once

#include <optional>
#include <string>

#include "legacy/object/script_atom.h"
#include "player/core/net/local_connection_receiver.h"

namespace coreplayer {

class CorePlayer;
class LegacyBridge;

// The connection domain of content of the context: its exact domain or its superdomain; empty without one.
std::string contextConnectionDomain(SecurityContext* context, bool exact);

// Calls the object's method of that name with one argument: its answer, none when the object has no such
// function.
std::optional<ScriptAtom> callWithOneArgument(LegacyBridge& bridge, ScriptObject* object, const char* method,
                                              ScriptAtom argument);

class PlayerLegacyObjectServices final : public LegacyObjectServices {
 public:
  explicit PlayerLegacyObjectServices(CorePlayer* player) : player_(player) {}

  SecurityContext* effectiveSecurityContext(ScriptObject* object) override;
  SecurityContext* recordedSecurityContext(ScriptObject* object) override;
  int32_t sandboxType(SecurityContext* context) override;
  ScriptObjectHandle* handleOf(ScriptObject* object) override;
  ScriptObject* resolve(ScriptObjectHandle* handle, int32_t flags) override;
  void deliverMessage(ScriptObject* owner, const uint8_t* body, uint32_t length,
                      LocalConnectionDelivery* out) override;

 private:
  CorePlayer* player_;
};

}  // namespace coreplayer
