// The runtime's own security context: the player's security context table makes it for the runtime URL and
// assigns its domain to the "runtime" sandbox (4) with the allow-all policy, so code the runtime runs for
// itself may reach everything. It belongs to that sandbox because it is assigned, not because of its URL: the
// URL's host is a launch setting whose default lies under the reserved ".invalid" domain, so no network peer
// can answer for it.
#pragma once

#include <memory>
#include <string>

#include "player/core/player/url_access.h"

namespace coreplayer {
class CorePlayer;
class ScriptPlayer;
}  // namespace coreplayer

namespace ios {

// The host of the runtime URL unless the launch names another.
constexpr const char* kDefaultRuntimeHost = "runtime.invalid";
// The runtime URL's path, and the content version its context is made for.
constexpr const char* kRuntimeUrlPath = "/merrow";
constexpr int kRuntimeContextSwfVersion = 33;

// Inside the player's entry: the table's context of "https://<host>/merrow" in the runtime sandbox, given to
// `movie` (the runtime's own), as the URL checks see it; null when the player has no security context table.
std::shared_ptr<coreplayer::UrlSecurityContext> makeRuntimeSecurityContext(coreplayer::CorePlayer* player,
                                                                           coreplayer::ScriptPlayer* movie,
                                                                           const std::string& host);

}  // namespace ios
