// The validator of 3D program bytecode: the header, then every token against the opcode table, the register
// limits of the program's version and validation profile, the written-before-read rule for temporaries (with
// the branches of conditional blocks), the sampler and output rules and the token maximum. The same code
// re-checks the internal form the rewriting passes write, which admits their register types. Failures go
// through the error report (agal_error_report.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/stage3d/agal_error_report.h"
#include "render/stage3d/agal_format.h"

namespace coreplayer {

inline constexpr int32_t kAgalTemporaryMaskCount = 26;

// 1 when the program is acceptable, else 0 (the failure in the report, raised unless deferred). A null
// report checks silently. The report's program name and context are the caller's.
int32_t validateAgalProgram(const uint8_t* bytes, size_t length, bool internalForm, uint32_t profile,
                            AgalErrorReport* report);

// One source operand under its rule byte; `written` holds the written components of each temporary.
int32_t validateAgalSource(const uint8_t* operand, uint8_t rule, uint8_t shaderType, bool internalForm,
                           const uint8_t written[kAgalTemporaryMaskCount], const AgalLimits& row,
                           AgalErrorReport& report, uint8_t version);

// A register number against the limits row.
int32_t checkAgalRegisterIndex(uint32_t type, uint32_t number, uint8_t shaderType, const AgalLimits& row,
                               AgalErrorReport& report);

}  // namespace coreplayer
