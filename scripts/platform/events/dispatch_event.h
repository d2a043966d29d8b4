// The one way native code dispatches an event: the dispatcher's dispatchEvent through its method table,
// so a script subclass's override runs and a delivered event is re-sent as its clone.
#pragma once

#include "scripts/platform/platform_types.h"

namespace scripts_platform::events {

// dispatcher.dispatchEvent(event); its Boolean result (false when a listener prevented the default).
// Script errors propagate as the VM's exceptions. The caller is inside the player's entry.
bool dispatchEvent(coreplayer::EventDispatcherObject* dispatcher, coreplayer::EventObject* event);

}  // namespace scripts_platform::events
