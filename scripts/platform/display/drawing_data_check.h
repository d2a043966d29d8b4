// The check of an enumerated string property of the drawing-data classes (a winding rule, a cap style, a
// spread method, ...): the value against the constants of its enumeration class. The setters check and then
// store; the constructors store every argument first and check afterwards.
#pragma once

#include <cstdint>

#include "vm/exec/aot_method_frame.h"

namespace korvex {
class String;
}

namespace scripts_platform::display {

// Returns when value equals, case-sensitively, one of the String constants of the library's enumeration
// class classIndex (named nameId, a multiname of the block), read from the class now, or the literal
// extra (when given); otherwise ArgumentError 2008 naming property. A null value matches nothing.
void checkEnumerated(korvex::MethodFrame* frame, korvex::String* value, int32_t classIndex, uint32_t nameId,
                     const char* property, const char* extra = nullptr);

}  // namespace scripts_platform::display
