// The device's own address as the network interfaces report it.
#pragma once

#include <string>

namespace host::net {

// The dotted IPv4 address of the first interface (in the system's order) that is up, is not a loopback and
// has an IPv4 address; empty when there is none or the interfaces cannot be listed.
std::string firstNonLoopbackIPv4Address();

}  // namespace host::net
