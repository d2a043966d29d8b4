// What the compiled halves of SQLConnection and SQLStatement share: the application-sandbox test of their
// constructors and the id of the closed-connection error.
#pragma once

#include <cstdint>

#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::data {

// IllegalOperationError 3104: the connection is not open.
inline constexpr int32_t kNotOpen = 3104;

// SecurityError 3205 unless Security.sandboxType is Security.APPLICATION for the calling code.
void requireApplicationSandbox(korvex::MethodFrame* frame);

}  // namespace scripts_platform::data
