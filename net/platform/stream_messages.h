// The four messages of the platform stream (response, data, finish, failure): posted by the adapter and
// the file reader, delivered on the player thread to the provider registered under their id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/net/url_connection.h"

namespace coreplayer {

class NetworkASyncMessageImpl;

NetworkASyncMessageImpl* makeResponseMessage(host::net::URLResponse response);
NetworkASyncMessageImpl* makeDataMessage(std::vector<uint8_t> bytes);
NetworkASyncMessageImpl* makeFinishMessage();
NetworkASyncMessageImpl* makeFailureMessage(int32_t code);

}  // namespace coreplayer
