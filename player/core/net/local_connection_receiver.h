// Receiver records of the local-connection manager: one collected record per connected first-engine
// LocalConnection object, carrying what the registration of its name in the shared segment needs (the name,
// the two kinds of the conflict rule, the version character) and finding the script object that receives the
// calls. The records are allocated by the connecting code from the player's collector (zeroed, may hold
// pointers) and ended only by their deleting destructor (`delete`).
//
// The first engine's objects, handles and security contexts live elsewhere; the record reaches them through
// LegacyObjectServices, which the legacy engine provides.
#pragma once

#include <cstdint>

#include "player/core/util/vexil_string.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

class LocalConnectionSegment;
class ScriptObject;
class ScriptObjectHandle;  // collected
class SecurityContext;
struct LocalConnectionDelivery;  // the values the manager hands to the player after a delivery

class LegacyObjectServices {
 public:
  virtual ~LegacyObjectServices() = default;
  // The override context of the object when one is set, else the context recorded with it.
  virtual SecurityContext* effectiveSecurityContext(ScriptObject* object) = 0;
  virtual SecurityContext* recordedSecurityContext(ScriptObject* object) = 0;
  // 0 "remote", 1 "localWithFile", 2 "localWithNetwork", 3 "localTrusted", 4 "runtime", 5 "application".
  virtual int32_t sandboxType(SecurityContext* context) = 0;
  // The object's one handle, made on first request.
  virtual ScriptObjectHandle* handleOf(ScriptObject* object) = 0;
  // The live object when the player may access it, else the object now at its recorded target path, or null.
  virtual ScriptObject* resolve(ScriptObjectHandle* handle, int32_t flags) = 0;
  virtual void deliverMessage(ScriptObject* owner, const uint8_t* body, uint32_t length,
                              LocalConnectionDelivery* out) = 0;
};

class LocalConnectionReceiver : public QZgc::GCObject {
 public:
  virtual ScriptObject* getOwner() = 0;
  virtual const char* getConnectionName() = 0;
  virtual char getProtocolVersion() = 0;
  virtual void deliverMessage(const uint8_t* body, uint32_t length, LocalConnectionDelivery* out) = 0;
  virtual SecurityContext* getOwnerContext() = 0;
  virtual SecurityContext* getOwnerEffectiveContext() = 0;

  // The lookup kind of the name's registration and the kind with which it is removed.
  int32_t sandboxType = 0;
  // The manager's list of receivers.
  QZgc::GCMember<LocalConnectionReceiver> next;
};

class LegacyLocalConnectionReceiver : public LocalConnectionReceiver {
 public:
  LegacyLocalConnectionReceiver(LegacyObjectServices* services, ScriptObject* owner, const VexilString& name);
  ~LegacyLocalConnectionReceiver() noexcept(false) override;

  ScriptObject* getOwner() override;
  const char* getConnectionName() override { return connectionName.c_str(); }
  char getProtocolVersion() override { return '3'; }
  void deliverMessage(const uint8_t* body, uint32_t length, LocalConnectionDelivery* out) override;
  SecurityContext* getOwnerContext() override;
  SecurityContext* getOwnerEffectiveContext() override;

  QZgc::GCMember<ScriptObjectHandle> ownerHandle;
  VexilString connectionName;

 private:
  LegacyObjectServices* services_;
};

// The manager's registration of a receiver's name: addName(name, sandboxType, the sandbox type of the
// owner's effective context, the version character). False when the name is taken or the segment lock
// cannot be taken: a receiver is never listed without its registration.
bool registerReceiverName(LocalConnectionSegment& segment, LocalConnectionReceiver& receiver,
                          LegacyObjectServices& services);
bool removeReceiverName(LocalConnectionSegment& segment, LocalConnectionReceiver& receiver);

}  // namespace coreplayer
