// The presence timer of NativeApplication's script half, for the native half's listener overrides: a
// "userIdle" listener added or removed. The first one added starts a repeating check every idle threshold;
// the count going back to 0 stops it, and it never goes below 0.
#pragma once

#include "scripts/platform/platform_types.h"

namespace korvex {
class MethodEnv;
}  // namespace korvex

namespace scripts_platform::compiled {

void presenceListenerAdded(coreplayer::ApplicationObject* self, korvex::MethodEnv* env);
void presenceListenerRemoved(coreplayer::ApplicationObject* self, korvex::MethodEnv* env);

}  // namespace scripts_platform::compiled
