// The natives of DatagramSocket: each goes to the socket's implementation (datagram_socket_object.h).
#include <string>

#include "natives/net/datagram_socket_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

using coreplayer::DatagramSocketObject;

namespace {

std::string datagramUtf8(korvex::String* s) {
  if (!s) return std::string();
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

}  // namespace

// Datagram sockets exist for applications whose descriptor namespace index is above 30.
bool DatagramSocket_static_get_isSupported(coreplayer::DatagramSocketClass* self) {
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(self->core())->player();
  return player && player->descriptorNamespaceIndex() > 30;
}

void DatagramSocket_bind(DatagramSocketObject* self, int32_t localPort, korvex::String* localAddress) {
  self->impl->bind(localPort, datagramUtf8(localAddress));
}
void DatagramSocket_connect(DatagramSocketObject* self, korvex::String* remoteAddress, int32_t remotePort) {
  self->impl->connect(datagramUtf8(remoteAddress), remotePort);
}
void DatagramSocket_receive(DatagramSocketObject* self) {
  self->impl->receive();
}
void DatagramSocket_close(DatagramSocketObject* self) {
  self->impl->close();
}
void DatagramSocket_send(DatagramSocketObject* self, korvex::ByteArrayObject* bytes, uint32_t offset,
                         uint32_t length, korvex::String* address, int32_t port) {
  const std::string text = datagramUtf8(address);
  self->impl->send(bytes, offset, length, address ? &text : nullptr, port);
}
bool DatagramSocket_get_connected(DatagramSocketObject* self) {
  return self->impl->connected();
}
bool DatagramSocket_get_bound(DatagramSocketObject* self) {
  return self->impl->bound();
}
korvex::String* DatagramSocket_get_localAddress(DatagramSocketObject* self) {
  return self->impl->address(false);
}
int32_t DatagramSocket_get_localPort(DatagramSocketObject* self) {
  return self->impl->port(false);
}
korvex::String* DatagramSocket_get_remoteAddress(DatagramSocketObject* self) {
  return self->impl->address(true);
}
int32_t DatagramSocket_get_remotePort(DatagramSocketObject* self) {
  return self->impl->port(true);
}

}  // namespace scripts_platform::natives
