// The platform's TCP client behind the telemetry transport: a TelemetrySocket over host::net::StreamSocket.
// The connect runs at the first pass after `connect` (bounded at 5 s; a loopback peer answers at once) and
// reports through the connected callback; afterwards every operation is non-blocking: the sending step
// writes what the socket takes now, and each pass delivers what arrived, the peer's end or an error.
#pragma once

#include <memory>

#include "diag/telemetry/telemetry_socket_transport.h"

namespace diag {

std::unique_ptr<TelemetrySocket> makeTelemetryStreamSocket();

}  // namespace diag
