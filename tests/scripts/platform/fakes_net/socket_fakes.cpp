// Strong definitions of the socket natives that the sockets' compiled members call, replacing the weak
// fallbacks in the test binary only. The state is the one peer of socket_fakes.h.
#include "tests/scripts/platform/fakes_net/socket_fakes.h"

#include <algorithm>

#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/script_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

std::string socketText(korvex::String* s) {
  if (!s) return "null";
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

void recordSocketCall(const std::string& call) {
  fakes::socketPeer().calls += call + ";";
}

}  // namespace

namespace fakes {

SocketPeer& socketPeer() {
  static SocketPeer peer;
  return peer;
}

void resetSocketFakes() {
  socketPeer() = SocketPeer{};
}

}  // namespace fakes

namespace natives {

void Socket_private_internalConnect(coreplayer::SocketObject*, korvex::String* host, int32_t port) {
  recordSocketCall("connect(" + socketText(host) + "," + std::to_string(port) + ")");
}

void Socket_private_internalClose(coreplayer::SocketObject*) {
  recordSocketCall("close()");
}

korvex::String* Socket_private_internalGetSecurityErrorMessage(coreplayer::SocketObject* self,
                                                               korvex::String* host, int32_t port) {
  korvex::AvmCore* core = reinterpret_cast<korvex::ScriptObject*>(self)->core();
  std::string text = "Security sandbox violation: movie cannot load data from " + socketText(host) + ":" +
                     std::to_string(port) + ".";
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

bool Socket_private_didFailureOccur(coreplayer::SocketObject*) {
  return fakes::socketPeer().failed;
}

void Socket_private_internalOnError(coreplayer::SocketObject*) {
  recordSocketCall("onError()");
}

bool Socket_private_wasCalledByAppContent(coreplayer::SocketObject*, korvex::String* version) {
  recordSocketCall("appContent(" + socketText(version) + ")");
  return fakes::socketPeer().appContent;
}

void Socket_flush(coreplayer::SocketObject*) {
  recordSocketCall("flush()");
}

bool Socket_get_connected(coreplayer::SocketObject*) {
  return fakes::socketPeer().connected;
}

uint32_t Socket_get_bytesAvailable(coreplayer::SocketObject*) {
  return uint32_t(fakes::socketPeer().incoming.size());
}

void Socket_readBytes(coreplayer::SocketObject*, korvex::ByteArrayObject* bytes, uint32_t offset,
                      uint32_t length) {
  std::string& in = fakes::socketPeer().incoming;
  size_t count = length == 0 ? in.size() : std::min<size_t>(length, in.size());
  korvex::ByteArray& array = bytes->array();
  if (array.length() < offset + count) array.setLength(uint32_t(offset + count));
  uint8_t* to = array.writableBytesAt(offset);
  for (size_t i = 0; i < count; ++i) to[i] = uint8_t(in[i]);
  in.erase(0, count);
}

void Socket_writeUTFBytes(coreplayer::SocketObject*, korvex::String* value) {
  fakes::socketPeer().written += socketText(value);
}

void Socket_writeByte(coreplayer::SocketObject*, int32_t value) {
  fakes::socketPeer().written += char(uint8_t(value));
}

bool SecureSocket_private_getConnectionResultSet(coreplayer::SecureSocketObject*) {
  return fakes::socketPeer().resultSet;
}

uint32_t SecureSocket_private_getConnectionResult(coreplayer::SecureSocketObject*) {
  return fakes::socketPeer().result;
}

void ServerSocket_private_internalBind(coreplayer::ServerSocketObject*, int32_t port,
                                       korvex::String* address) {
  recordSocketCall("bind(" + std::to_string(port) + "," + socketText(address) + ")");
}

void ServerSocket_private_internalListen(coreplayer::ServerSocketObject*, int32_t backlog) {
  recordSocketCall("listen(" + std::to_string(backlog) + ")");
}

void ServerSocket_private_internalClose(coreplayer::ServerSocketObject*) {
  recordSocketCall("serverClose()");
}

}  // namespace natives

}  // namespace scripts_platform
