// The native halves of vexil.net::NetConnection: the class object (`NetConnectionClass`, the default object
// encoding) and the instances (`NetConnectionObject`, a bridge object over its legacy twin of class 2100,
// which carries the connection's options and whose dispatcher does the work). The object is the script
// owner of the connection the twin's connect makes (net/rtmp/connection/net_connection.h): the connection
// reads its object encoding and value codec, posts its status events as "netStatus" events, calls its
// client's methods and hands answers to its Responders. The connection holds the object (counted) while it
// is bound; either side tells the other when it lets go. Header only apart from the natives' library, so
// that the platform library's generated tables see the complete types.
#pragma once

#include <cstdint>
#include <memory>

#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/rtmp/connection/net_connection.h"
#include "vm/core/atom.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class ArrayObject;
}

namespace coreplayer {

class NetConnectionClass : public korvex::ClassClosure {
 public:
  explicit NetConnectionClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
  uint32_t defaultObjectEncoding = 3;
};

class NetConnectionObject : public AVM1BridgeObject, public NetConnectionScriptOwner {
 public:
  NetConnectionObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~NetConnectionObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // A callback addressed to the object itself goes to its client when one is set; a "close" the client
  // lacks reaches the object itself.
  bool invokeScriptCallback(const char* name, const ScriptAtom* args, int32_t argc,
                            korvex::ScriptObject* target, ScriptAtom* result) override;

  // ---- the connection's script owner
  korvex::ScriptObject* ownerObject() override { return this; }
  uint32_t objectEncoding() override { return encoding; }
  double httpIdleTimeoutMs() override { return httpIdleTimeout; }
  bool postStatus(const char* code, const char* level, const char* description, const char* details,
                  const ScriptAtom* info) override;
  bool callClientMethod(const char* name, const ScriptAtom* args, int32_t argc, ScriptAtom* result) override;
  bool clientHas(const char* name) override;
  bool deliverToResponder(coreplayer::ScriptObject* responder, bool isResult, ScriptAtom value,
                          bool* ran) override;
  std::unique_ptr<LegacyAmf0Serializer> valueWriter(bool strictArrays, bool amf0Only) override;
  std::unique_ptr<LegacyAmf0Serializer> valueReader(const uint8_t* bytes, int32_t length) override;
  void connectionDetached(NetConnection* connection) override;
  coreplayer::ScriptObject* constructSubscriberStream() override;
  void peerStreamAccepted(coreplayer::ScriptObject* stream) override;
  uint32_t maxPeerConnections() override;

  // The client, or the object itself.
  korvex::ScriptObject* clientOrSelf() { return client ? client.get() : this; }

  uint32_t encoding = 3;
  QZgc::RCMember<korvex::ArrayObject> peerStreams;
  // The connection bound to the object now, or null.
  NetConnection* nativeConnection = nullptr;
  QZgc::RCMember<korvex::ScriptObject> client;
  double httpIdleTimeout = 0;
  // The code that made the object: the streams made for its peer subscribers are that code's.
  QZgc::GCMember<QZgc::GCObject> codeContext;
  // The stream made for a peer subscriber until the connection accepted it.
  AVM1BridgeObject* pendingPeerStream = nullptr;
};

// A weak instance procedure, so that an executable without the NetConnection natives still links and its
// NetConnection instances are plain event dispatchers.
[[gnu::weak]] korvex::ScriptObject* createNetConnectionInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
