// The first-engine receiver record: its construction order (kind, link, handle, name), its owner lookups,
// and the registration calls the manager makes with it.
#include "player/core/net/local_connection_receiver.h"

#include "player/core/net/local_connection_segment.h"

namespace coreplayer {

LegacyLocalConnectionReceiver::LegacyLocalConnectionReceiver(LegacyObjectServices* services,
                                                             ScriptObject* owner, const VexilString& name)
    : services_(services) {
  sandboxType = services_->sandboxType(services_->effectiveSecurityContext(owner));
  next = nullptr;
  ownerHandle = services_->handleOf(owner);
  connectionName = name;
}

LegacyLocalConnectionReceiver::~LegacyLocalConnectionReceiver() noexcept(false) {
  connectionName.clear();
  ownerHandle = nullptr;
  next = nullptr;
}

ScriptObject* LegacyLocalConnectionReceiver::getOwner() {
  return ownerHandle.get() ? services_->resolve(ownerHandle.get(), 0) : nullptr;
}

void LegacyLocalConnectionReceiver::deliverMessage(const uint8_t* body, uint32_t length,
                                                   LocalConnectionDelivery* out) {
  if (ScriptObject* owner = getOwner()) services_->deliverMessage(owner, body, length, out);
}

SecurityContext* LegacyLocalConnectionReceiver::getOwnerContext() {
  ScriptObject* owner = getOwner();
  return owner ? services_->recordedSecurityContext(owner) : nullptr;
}

SecurityContext* LegacyLocalConnectionReceiver::getOwnerEffectiveContext() {
  ScriptObject* owner = getOwner();
  return owner ? services_->effectiveSecurityContext(owner) : nullptr;
}

bool registerReceiverName(LocalConnectionSegment& segment, LocalConnectionReceiver& receiver,
                          LegacyObjectServices& services) {
  SecurityContext* context = receiver.getOwnerEffectiveContext();
  if (!context) return false;  // the owner is gone: nothing to register for
  return segment.addName(receiver.getConnectionName(), receiver.sandboxType, services.sandboxType(context),
                         receiver.getProtocolVersion());
}

bool removeReceiverName(LocalConnectionSegment& segment, LocalConnectionReceiver& receiver) {
  return segment.removeName(receiver.getConnectionName(), receiver.sandboxType);
}

}  // namespace coreplayer
