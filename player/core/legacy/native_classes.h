// The legacy native classes: a legacy native function is named by (class number, method index), and the
// class number picks the dispatcher that runs every method of the class. The class numbers form one fixed
// table of 68 entries; each subsystem that owns a class links its dispatcher to its entry once (storage
// links 2106, SharedObject). A number outside the table names no function and cannot be linked; a table
// class without a dispatcher still gives native functions, which do nothing. A dispatcher receives the call
// record of legacy/object/script_object.h (its index is the method index) and ignores methods it does not
// know, leaving the result undefined.
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"

namespace coreplayer {

inline constexpr int32_t kLegacyNativeClassCount = 68;
inline constexpr int32_t kLegacyObjectClass = 101;
inline constexpr int32_t kLegacyDateClass = 103;
inline constexpr int32_t kLegacyCapabilitiesQueryClass = 11;
inline constexpr int32_t kLegacyNetConnectionClass = 2100;
inline constexpr int32_t kLegacyNetStreamClass = 2101;
inline constexpr int32_t kLegacySharedObjectClass = 2106;
inline constexpr int32_t kLegacyNetGroupClass = 2108;
inline constexpr int32_t kLegacyCameraClass = 2102;
inline constexpr int32_t kLegacyMicrophoneClass = 2104;
// The Microphone object's read-only properties: property k is read with the method index 100 + 2k.
inline constexpr uint64_t kMicrophonePropertyCodes = 100;

// The class number at a position of the table (0 to 67).
uint32_t legacyNativeClassAt(int32_t position);
// The position of a class number, scanning the table; -1 when it is not there.
int32_t findLegacyNativeClass(uint32_t classId);
// Links (or, with null, unlinks) the dispatcher of a table class; false, and nothing linked, for a number
// outside the table. Call before any player runs.
bool registerLegacyNativeClass(int32_t classId, NativeHandler dispatcher);
// The dispatcher of the class number, null when none is linked or the number is not in the table.
NativeHandler legacyNativeClass(int32_t classId);
NativeHandler legacyNativeClassHandlerAt(int32_t position);

}  // namespace coreplayer
