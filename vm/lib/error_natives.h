// The native halves of the script class Error: the text of an error's stack trace and the static message
// lookup by id.
#pragma once

#include <cstdint>

namespace korvex {

class AvmCore;
class StackTrace;
class String;

// Error.getStackTrace: null unless stack traces are on for the content (the compatibility flag) or a
// debugger is attached; otherwise the error's own text, "\n", and the trace it captured (if any).
String* errorGetStackTrace(AvmCore* core, String* errorText, StackTrace* trace, bool stackTraceFlag);
// Error.getErrorMessage: "Error #<id>", with ": " and the message template (placeholders kept) while a
// debugger is attached and the id is known.
String* errorGetErrorMessage(AvmCore* core, int32_t id);

}  // namespace korvex
