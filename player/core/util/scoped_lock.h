// The player's platform locks and their scoped holder. `CriticalSectionLock` locks a section for the extent
// of a block and releases it on every way out, an unwinding script exception included; the section's own
// per-thread nesting bookkeeping lets an aborted entry release what it still holds. They are the platform
// layer's, named here for the player code that takes them.
#pragma once

#include "platform/host/threads/critical_section.h"

namespace coreplayer {

using host::CriticalSectionLock;
using host::PlatformCriticalSection;
using host::TMutex;

}  // namespace coreplayer
