// Strong definitions of the shared-object natives that SharedObject's compiled members call, replacing the
// weak fallbacks in the test binary only. The state is the one peer of net_fakes.h.
#include "tests/scripts/platform/fakes_net/net_fakes.h"

#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

constexpr uint32_t kFlushOperation = 2;

std::string textOf(korvex::AvmCore* core, korvex::Atom value) {
  korvex::StringUtf8Buffer b(core->atomToString(value));
  return std::string(b.c_str(), size_t(b.length()));
}

korvex::Atom answer(korvex::ScriptObject* self, uint32_t operation, std::vector<std::string> args,
                    bool asArray) {
  fakes::SharedObjectPeer& peer = fakes::sharedObjectPeer();
  peer.calls.push_back({operation, asArray, std::move(args)});
  if (operation == kFlushOperation && peer.flipDuringFlush) peer.preventBackup = !peer.preventBackup;
  return peer.answer ? peer.answer(operation) : korvex::kUndefinedAtom;
}

}  // namespace

namespace fakes {

SharedObjectPeer& sharedObjectPeer() {
  static SharedObjectPeer peer;
  return peer;
}

StreamPeer& streamPeer() {
  static StreamPeer peer;
  return peer;
}

GroupPeer& groupPeer() {
  static GroupPeer peer;
  return peer;
}

void resetNetFakes() {
  sharedObjectPeer() = SharedObjectPeer();
  groupPeer() = GroupPeer();
  streamPeer() = StreamPeer();
}

}  // namespace fakes

namespace natives {

bool SharedObject_static_private_get_preventBackupImpl(coreplayer::SharedObjectClass*) {
  fakes::sharedObjectPeer().backupReads++;
  return fakes::sharedObjectPeer().preventBackup;
}

void SharedObject_static_private_set_preventBackupImpl(coreplayer::SharedObjectClass*, bool value) {
  fakes::sharedObjectPeer().backupWrites++;
  fakes::sharedObjectPeer().preventBackup = value;
}

korvex::Atom SharedObject_get_data(coreplayer::SharedObjectObject*) {
  korvex::ScriptObject* data = fakes::sharedObjectPeer().data;
  return data ? data->toAtom() : korvex::kNullObjectAtom;
}

void SharedObject_setDirty(coreplayer::SharedObjectObject* self, korvex::String* propertyName) {
  if (!propertyName) self->toplevel()->throwNullArgumentError("propertyName");
  fakes::sharedObjectPeer().dirty.push_back(textOf(self->core(), propertyName->toAtom()));
}

korvex::Atom SharedObject_private_invoke(coreplayer::SharedObjectObject* self, uint32_t index,
                                         korvex::Atom* args, uint32_t argsCount) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < argsCount; i++) texts.push_back(textOf(self->core(), args[i]));
  return answer(self, index, std::move(texts), false);
}

korvex::Atom SharedObject_private_invokeWithArgsArray(coreplayer::SharedObjectObject* self, uint32_t index,
                                                      korvex::ArrayObject* args) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; args && i < args->getLength(); i++)
    texts.push_back(textOf(self->core(), args->getUintProperty(i)));
  return answer(self, index, std::move(texts), true);
}

void NetStream_private_ctor(coreplayer::NetStreamObject* self, coreplayer::NetConnectionObject*,
                            korvex::String* peerID) {
  fakes::streamPeer().calls.push_back(
      "stream.ctor(" + textOf(self->core(), peerID ? peerID->toAtom() : korvex::kNullObjectAtom) + ")");
}

korvex::Atom NetStream_private_invoke(coreplayer::NetStreamObject* self, uint32_t index, korvex::Atom* args,
                                      uint32_t argsCount) {
  std::string call = "stream." + std::to_string(index) + "(";
  for (uint32_t i = 0; i < argsCount; i++) call += (i ? "," : "") + textOf(self->core(), args[i]);
  fakes::StreamPeer& peer = fakes::streamPeer();
  constexpr uint32_t kGetTime = 300;
  if (index == kGetTime) return self->core()->doubleToAtom(peer.time);
  peer.calls.push_back(call + ")");
  return korvex::kUndefinedAtom;
}

korvex::Atom NetStream_private_invokeWithArgsArray(coreplayer::NetStreamObject* self, uint32_t index,
                                                   korvex::ArrayObject* args) {
  fakes::streamPeer().calls.push_back("stream." + std::to_string(index) + "(" +
                                      textOf(self->core(), args ? args->toAtom() : korvex::kNullObjectAtom) +
                                      ")");
  return korvex::kUndefinedAtom;
}

void NetStream_private_onResult(coreplayer::NetStreamObject*, int32_t streamId) {
  fakes::streamPeer().calls.push_back("stream.onResult(" + std::to_string(streamId) + ")");
}

korvex::Atom NetConnection_private_invokeWithArgsArray(coreplayer::NetConnectionObject* self, uint32_t index,
                                                       korvex::ArrayObject* args) {
  fakes::streamPeer().calls.push_back("connection." + std::to_string(index) + "(" +
                                      textOf(self->core(), args ? args->toAtom() : korvex::kNullObjectAtom) +
                                      ")");
  return korvex::kUndefinedAtom;
}

void Responder_private_ctor(coreplayer::ResponderObject*, korvex::FunctionObject* result,
                            korvex::FunctionObject* status) {
  fakes::StreamPeer& peer = fakes::streamPeer();
  peer.calls.push_back("responder");
  peer.responderResult = static_cast<korvex::ScriptObject*>(result);
  peer.responderStatus = static_cast<korvex::ScriptObject*>(status);
}

void NetGroup_private_ctor(coreplayer::NetGroupObject* self, coreplayer::NetConnectionObject* connection,
                           korvex::String* groupspec) {
  korvex::AvmCore* core = self->core();
  fakes::groupPeer().calls.push_back(
      "ctor(" + textOf(core, connection ? connection->toAtom() : korvex::kNullObjectAtom) + "," +
      textOf(core, groupspec ? groupspec->toAtom() : korvex::kNullObjectAtom) + ")");
}

korvex::Atom NetGroup_private_invoke(coreplayer::NetGroupObject* self, uint32_t index, korvex::Atom* args,
                                     uint32_t argsCount) {
  std::string call = std::to_string(index) + "(";
  for (uint32_t i = 0; i < argsCount; i++) call += (i ? "," : "") + textOf(self->core(), args[i]);
  fakes::GroupPeer& peer = fakes::groupPeer();
  peer.calls.push_back(call + ")");
  return peer.answer ? peer.answer(index) : korvex::kUndefinedAtom;
}

}  // namespace natives

}  // namespace scripts_platform
