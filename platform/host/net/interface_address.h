// The device's own address as the network interfaces report it.
#pragma once

#include <string>
#include <vector>

#include "platform/host/net/datagram_socket.h"

namespace host::net {

// The dotted IPv4 address of the first interface (in the system's order) that is up, is not a loopback and
// has an IPv4 address; empty when there is none or the interfaces cannot be listed.
std::string firstNonLoopbackIPv4Address();

// Every interface address of the family (the player side's 2 or 30; 0 for both), in the system's order, each
// with the port; false when the interfaces cannot be listed. Through `socketCalls()`.
bool enumerateInterfaceAddresses(int port, int family, std::vector<SocketAddress>* out);

}  // namespace host::net
