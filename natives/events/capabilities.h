// What other natives ask of Capabilities: the default user agent of script requests, made from the first
// entry of `Capabilities.languages` read through the VM (an empty language part when there is none).
#pragma once

#include <string>

namespace coreplayer {

class PlayerToplevel;

std::string defaultUserAgent(PlayerToplevel* toplevel);

}  // namespace coreplayer
