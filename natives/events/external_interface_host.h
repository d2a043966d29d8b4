// Whether a container host offers the external interface to the script engine's ExternalInterface. This
// platform's shell runs without one, so `available` answers false and the class's calls end before anything
// is encoded; the tests of the class's script half turn it on over host natives of their own.
#pragma once

namespace coreplayer {

bool externalInterfaceHostPresent();
void setExternalInterfaceHostForTesting(bool present);

}  // namespace coreplayer
