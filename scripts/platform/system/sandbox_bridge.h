// The entry through which native code makes a sandbox-bridge proxy: Security's private static
// createSandboxBridgeProxyFunction, called through its dispatch id on the Security class object.
#pragma once

#include "vm/core/atom.h"

namespace korvex {
class ClassClosure;
}  // namespace korvex

namespace scripts_platform::system {

// A new proxy function that calls target with receiver across the bridge, its arguments duplicated by
// inputBridge and its result by outputBridge.
korvex::Atom createSandboxBridgeProxy(korvex::ClassClosure* security, korvex::Atom target,
                                      korvex::Atom receiver, korvex::Atom inputBridge,
                                      korvex::Atom outputBridge);

}  // namespace scripts_platform::system
