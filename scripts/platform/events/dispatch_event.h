// The one way native code dispatches an event: the dispatcher's dispatchEvent through its method table,
// so a script subclass's override runs and a delivered event is re-sent as its clone.
#pragma once

#include <cstdint>

#include "scripts/platform/platform_types.h"

namespace scripts_platform::events {

// dispatcher.dispatchEvent(event); its Boolean result (false when a listener prevented the default).
// Script errors propagate as the VM's exceptions. The caller is inside the player's entry.
bool dispatchEvent(coreplayer::EventDispatcherObject* dispatcher, coreplayer::EventObject* event);

// An HTTP response status delivered to dispatcher (a URL loader, URL stream or file reference): its private
// dispatchHttpStatusEvent builds an "httpResponseStatus" HTTPStatusEvent whose responseHeaders hold one
// URLRequestHeader per "name: value" line of headerText and dispatches it. A null headerText is TypeError
// 1009; an error while reading the lines or out of the dispatch is discarded.
void dispatchHttpStatus(coreplayer::EventDispatcherObject* dispatcher, uint32_t status, bool redirected,
                        korvex::String* responseURL, korvex::String* headerText);

}  // namespace scripts_platform::events
