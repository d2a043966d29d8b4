// The natives of ServerSocket: each goes to the server socket object (server_socket_object.h).
#include <string>

#include "natives/net/server_socket_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

using coreplayer::ServerSocketObject;

// Server sockets exist for applications whose descriptor namespace index is above 30.
bool ServerSocket_static_get_isSupported(coreplayer::ServerSocketClass* self) {
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(self->core())->player();
  return player && player->descriptorNamespaceIndex() > 30;
}

void ServerSocket_private_internalBind(ServerSocketObject* self, int32_t localPort,
                                       korvex::String* localAddress) {
  std::string address;
  if (localAddress) {
    korvex::StringUtf8Buffer b(localAddress);
    address.assign(b.c_str(), size_t(b.length()));
  }
  self->bind(localPort, address);
}
void ServerSocket_private_internalListen(ServerSocketObject* self, int32_t backlog) {
  self->listen(backlog);
}
void ServerSocket_private_internalClose(ServerSocketObject* self) {
  self->close();
}
bool ServerSocket_private_internalListening(ServerSocketObject* self) {
  return self->listening;
}
bool ServerSocket_private_internalBound(ServerSocketObject* self) {
  return self->bound;
}
korvex::String* ServerSocket_get_localAddress(ServerSocketObject* self) {
  return self->localAddress();
}
int32_t ServerSocket_get_localPort(ServerSocketObject* self) {
  return self->localPort();
}

}  // namespace scripts_platform::natives
