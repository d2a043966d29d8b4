// The natives of Socket: the connect (argument and sandbox checks, then a new attempt), close, the failure
// mark the script half's timer asks for, the typed reads and writes on the connection's stream (IOError 2002
// without a connection), the byte order and object encoding (checked, and copied into a live stream), and
// the endpoint addresses for application content.
#include <string>

#include "natives/net/socket_object.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

using coreplayer::SocketObject;
using coreplayer::SocketStream;
using korvex::Atom;

namespace {

// Raises and lowers the object call depth around readObject and writeObject, also when they throw.
class SocketObjectCallScope {
 public:
  explicit SocketObjectCallScope(SocketObject* self) : self_(self) { self_->objectCallDepth++; }
  ~SocketObjectCallScope() { self_->objectCallDepth--; }
  SocketObjectCallScope(const SocketObjectCallScope&) = delete;
  SocketObjectCallScope& operator=(const SocketObjectCallScope&) = delete;

 private:
  SocketObject* self_;
};

std::string socketUtf8(korvex::String* s) {
  if (!s) return std::string();
  korvex::StringUtf8Buffer utf8(s);
  return std::string(utf8.c_str(), size_t(utf8.length()));
}

// The address natives: only application and runtime content, and null or 0 without a connection.
bool socketEndpoint(SocketObject* self, bool peer, std::string* address, int* port) {
  auto* top = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  auto* context = dynamic_cast<coreplayer::SecurityContext*>(top->currentSecurityContextOrThrow());
  const int32_t sandbox = context ? context->getSandboxType() : 0;
  if (sandbox != 4 && sandbox != 5)
    top->throwError(korvex::kSecurityErrorClass, SocketObject::kApplicationOnly);
  if (!self->connection || !self->connection->request()) return false;
  return self->connection->request()->endpoint(peer, address, port);
}

}  // namespace

void Socket_private_internalConnect(SocketObject* self, korvex::String* host, int32_t port) {
  self->internalConnect(host, port);
}

void Socket_private_internalClose(SocketObject* self) {
  if (!self->connection || self->objectCallDepth != 0)
    self->toplevel()->throwIOError(SocketObject::kInvalidSocket);
  self->connection->closeRequested();
  self->detach();
}

korvex::String* Socket_private_internalGetSecurityErrorMessage(SocketObject* self, korvex::String* host,
                                                               int32_t port) {
  korvex::AvmCore* core = self->core();
  auto* top = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  auto* context = dynamic_cast<coreplayer::SecurityContext*>(top->currentSecurityContextOrThrow());
  std::string target = host ? socketUtf8(host) : std::string();
  target += ":" + std::to_string(port);
  return core->formatErrorMessage(SocketObject::kCannotLoadData,
                                  core->newStringUTF8Cstr(context ? context->getRootUrlText() : ""),
                                  core->newStringUTF8Cstr(target.c_str()));
}

bool Socket_private_didFailureOccur(SocketObject* self) {
  if (!self->connection) return self->failedWhileDetached;
  self->connection->failurePolled = true;
  return self->connection->failed;
}

void Socket_private_internalOnError(SocketObject* self) {
  self->onError();
}

bool Socket_private_wasCalledByAppContent(SocketObject* self, korvex::String* version) {
  auto* context = dynamic_cast<coreplayer::SecurityContext*>(self->securityContext.get());
  if (!context || context->getSandboxType() != 5) return false;
  if (!version || version->length() == 0) return true;
  // The versioned question: is the application's descriptor newer than the namespace of that version?
  coreplayer::CorePlayer* player = self->player();
  return socketUtf8(version) == "tarro2.0" && player && player->descriptorNamespaceIndex() > 7;
}

void Socket_flush(SocketObject* self) {
  self->openConnection()->flushFromScript();
}

bool Socket_get_connected(SocketObject* self) {
  return self->connection && self->connection->platformState() == coreplayer::SocketRequest::kConnected;
}
uint32_t Socket_get_bytesAvailable(SocketObject* self) {
  return self->openConnection()->available();
}
uint32_t Socket_get_bytesPending(SocketObject* self) {
  return self->openConnection()->bytesPending();
}

uint32_t Socket_get_objectEncoding(SocketObject* self) {
  return self->objectEncoding;
}
void Socket_set_objectEncoding(SocketObject* self, uint32_t version) {
  if (version != 0 && version != 3)
    self->toplevel()->throwArgumentError(korvex::kInvalidEnumError,
                                         self->core()->internStringLatin1("objectEncoding"));
  self->objectEncoding = version;
  if (self->connection) self->connection->setObjectEncoding(version);
}

korvex::String* Socket_get_endian(SocketObject* self) {
  return self->core()->constant(self->endian == korvex::DataIOBase::kLittleEndian
                                    ? korvex::ConstantString::littleEndian
                                    : korvex::ConstantString::bigEndian);
}
void Socket_set_endian(SocketObject* self, korvex::String* type) {
  if (!type) self->toplevel()->throwNullArgumentError("endian");
  korvex::AvmCore* core = self->core();
  korvex::String* interned = core->internString(type);
  uint32_t endian;
  if (interned == core->constant(korvex::ConstantString::bigEndian))
    endian = korvex::DataIOBase::kBigEndian;
  else if (interned == core->constant(korvex::ConstantString::littleEndian))
    endian = korvex::DataIOBase::kLittleEndian;
  else
    self->toplevel()->throwArgumentError(korvex::kInvalidEnumError, core->internStringLatin1("type"));
  self->endian = endian;
  if (self->connection) self->connection->setEndian(endian);
}

korvex::String* Socket_get_localAddress(SocketObject* self) {
  std::string address;
  int port = 0;
  if (!socketEndpoint(self, false, &address, &port)) return nullptr;
  return self->core()->newStringUTF8Cstr(address.c_str());
}
int32_t Socket_get_localPort(SocketObject* self) {
  std::string address;
  int port = 0;
  return socketEndpoint(self, false, &address, &port) ? port : 0;
}
korvex::String* Socket_get_remoteAddress(SocketObject* self) {
  std::string address;
  int port = 0;
  if (!socketEndpoint(self, true, &address, &port)) return nullptr;
  return self->core()->newStringUTF8Cstr(address.c_str());
}
int32_t Socket_get_remotePort(SocketObject* self) {
  std::string address;
  int port = 0;
  return socketEndpoint(self, true, &address, &port) ? port : 0;
}

void Socket_readBytes(SocketObject* self, korvex::ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
  SocketStream* in = self->openConnection();
  if (!bytes) self->toplevel()->throwNullArgumentError("bytes");
  in->readBytes(bytes->array(), offset, length);
}
void Socket_writeBytes(SocketObject* self, korvex::ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
  SocketStream* out = self->openConnection();
  if (!bytes) self->toplevel()->throwNullArgumentError("bytes");
  out->writeBytes(bytes->array(), offset, length);
}
void Socket_writeBoolean(SocketObject* self, bool value) {
  self->openConnection()->writeBoolean(value);
}
void Socket_writeByte(SocketObject* self, int32_t value) {
  self->openConnection()->writeByte(value);
}
void Socket_writeShort(SocketObject* self, int32_t value) {
  self->openConnection()->writeShort(value);
}
void Socket_writeInt(SocketObject* self, int32_t value) {
  self->openConnection()->writeInt(value);
}
void Socket_writeUnsignedInt(SocketObject* self, uint32_t value) {
  self->openConnection()->writeInt(static_cast<int32_t>(value));
}
void Socket_writeFloat(SocketObject* self, double value) {
  self->openConnection()->writeFloat(static_cast<float>(value));
}
void Socket_writeDouble(SocketObject* self, double value) {
  self->openConnection()->writeDouble(value);
}
void Socket_writeMultiByte(SocketObject* self, korvex::String* value, korvex::String* charSet) {
  if (!value) self->toplevel()->throwNullArgumentError("value");
  if (!charSet) self->toplevel()->throwNullArgumentError("charSet");
  self->openConnection()->writeMultiByte(value, charSet);
}
void Socket_writeUTF(SocketObject* self, korvex::String* value) {
  if (!value) self->toplevel()->throwNullArgumentError("value");
  self->openConnection()->writeUTF(value);
}
void Socket_writeUTFBytes(SocketObject* self, korvex::String* value) {
  if (!value) self->toplevel()->throwNullArgumentError("value");
  self->openConnection()->writeUTFBytes(value);
}
void Socket_writeObject(SocketObject* self, Atom object) {
  SocketStream* out = self->openConnection();
  SocketObjectCallScope scope(self);
  out->writeObject(object);
}
bool Socket_readBoolean(SocketObject* self) {
  return self->openConnection()->readBoolean();
}
int32_t Socket_readByte(SocketObject* self) {
  return int8_t(self->openConnection()->readUnsignedByte());
}
uint32_t Socket_readUnsignedByte(SocketObject* self) {
  return self->openConnection()->readUnsignedByte();
}
int32_t Socket_readShort(SocketObject* self) {
  return int16_t(self->openConnection()->readUnsignedShort());
}
uint32_t Socket_readUnsignedShort(SocketObject* self) {
  return self->openConnection()->readUnsignedShort();
}
int32_t Socket_readInt(SocketObject* self) {
  return int32_t(self->openConnection()->readUnsignedInt());
}
uint32_t Socket_readUnsignedInt(SocketObject* self) {
  return self->openConnection()->readUnsignedInt();
}
double Socket_readFloat(SocketObject* self) {
  return self->openConnection()->readFloat();
}
double Socket_readDouble(SocketObject* self) {
  return self->openConnection()->readDouble();
}
korvex::String* Socket_readMultiByte(SocketObject* self, uint32_t length, korvex::String* charSet) {
  if (!charSet) self->toplevel()->throwNullArgumentError("charSet");
  return self->openConnection()->readMultiByte(length, charSet);
}
korvex::String* Socket_readUTF(SocketObject* self) {
  return self->openConnection()->readUTF();
}
korvex::String* Socket_readUTFBytes(SocketObject* self, uint32_t length) {
  return self->openConnection()->readUTFBytes(length);
}
Atom Socket_readObject(SocketObject* self) {
  SocketStream* in = self->openConnection();
  SocketObjectCallScope scope(self);
  return in->readObject();
}

}  // namespace scripts_platform::natives

namespace coreplayer {

void SocketObject::internalConnect(korvex::String* hostArg, int32_t port) {
  auto* top = static_cast<PlayerToplevel*>(toplevel());
  securityContext = top->currentSecurityContextOrThrow();
  connectingMovie = top->currentScriptPlayerOrThrow();
  detach();
  SecurityContext* ctx = context();
  CorePlayer* p = player();
  korvex::AvmCore* c = core();
  if (p && p->allowNetworkingMode() == 2) {
    top->throwError(korvex::kSecurityErrorClass, kNetworkingNone,
                    c->newStringUTF8Cstr(ctx ? ctx->getUrlText() : ""),
                    c->newStringUTF8Cstr("Socket.connect"), c->newStringUTF8Cstr(p->allowNetworkingName()));
  }
  if (static_cast<uint32_t>(port) > 65535) top->throwError(korvex::kSecurityErrorClass, kInvalidPort);
  std::string target;
  if (hostArg) {
    korvex::StringUtf8Buffer utf8(hostArg);
    host.assign(utf8.c_str(), size_t(utf8.length()));
    target = host;
  }
  if (target.empty() && ctx) target = ctx->url().getHost().c_str();
  if (ctx && ctx->getSandboxType() == 1) top->throwError(korvex::kSecurityErrorClass, kLocalWithFile);
  connectTo(target, port, 0);
}

}  // namespace coreplayer
