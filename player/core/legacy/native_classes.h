// The legacy native classes: a legacy native function is named by (class id, method number), and the class
// id picks the dispatcher that runs every method of the class. Each subsystem that owns a class registers
// its dispatcher once (storage registers 2106, SharedObject); an id without one names no function. A
// dispatcher receives the call record of legacy/object/script_object.h (its index is the method number)
// and ignores methods it does not know, leaving the result undefined.
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"

namespace coreplayer {

inline constexpr int32_t kLegacyNetConnectionClass = 2100;
inline constexpr int32_t kLegacyNetStreamClass = 2101;
inline constexpr int32_t kLegacySharedObjectClass = 2106;
inline constexpr int32_t kLegacyNetGroupClass = 2108;

// Registers (or, with null, removes) the dispatcher of a class id. Call before any player runs.
void registerLegacyNativeClass(int32_t classId, NativeHandler dispatcher);
// The dispatcher of the class id, null when none is registered.
NativeHandler legacyNativeClass(int32_t classId);

}  // namespace coreplayer
