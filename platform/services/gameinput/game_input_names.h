// The name and id of a game controller's device: the vendor name made printable ASCII without "/", and a
// process-wide serial after it. Self-contained, so that the name fuzzer links only this.
#pragma once

#include <string>

namespace coreplayer {

// The vendor name (UTF-8, null for none: "MFi Device") with each character below 32 a space, each from 127
// on (and each byte that is no valid UTF-8) a "?", and "/" a "-".
std::string gameInputDeviceName(const char* vendorName);
// The name, "_" and the next value of the process-wide device counter (the first device gets 0).
std::string nextGameInputDeviceId(const std::string& name);
void resetGameInputDeviceCounterForTesting();

}  // namespace coreplayer
