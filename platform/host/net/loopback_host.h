// Whether a host name stands for this machine alone, for the peers that may only be reached on it (the
// telemetry connection, the debugger's tool). Names are resolved through the platform's socket calls
// (socket_calls.h), so tests can stand in a resolver.
#pragma once

namespace host::net {

// True when `host` resolves and every address the resolver gives for it is a loopback address (IPv4
// 127.0.0.0/8, IPv6 ::1, or an IPv4-mapped 127 address). A name that does not resolve, or that also
// resolves to any other address, is not loopback.
bool resolvesOnlyToLoopback(const char* host);

// True for a loopback address text (a dotted IPv4 address in 127.0.0.0/8, or ::1, also bracketed) and for a
// name that resolvesOnlyToLoopback. Everything else, a port suffix included, is not loopback.
bool isLoopbackHost(const char* host);

}  // namespace host::net
