// ExternalInterface's `available`: no container host on this platform.
#include <atomic>

#include "natives/events/external_interface_host.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace coreplayer {

namespace {
std::atomic<bool> hostPresent{false};
}  // namespace

bool externalInterfaceHostPresent() {
  return hostPresent.load(std::memory_order_relaxed);
}

void setExternalInterfaceHostForTesting(bool present) {
  hostPresent.store(present, std::memory_order_relaxed);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

bool ExternalInterface_static_get_available(coreplayer::ExternalInterfaceClass*) {
  return coreplayer::externalInterfaceHostPresent();
}

}  // namespace scripts_platform::natives
