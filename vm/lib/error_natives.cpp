// Error.getStackTrace and Error.getErrorMessage.
#include "vm/lib/error_natives.h"

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/lib/vm_string.h"

namespace korvex {

String* errorGetStackTrace(AvmCore* core, String* errorText, StackTrace* trace, bool stackTraceFlag) {
  if (!stackTraceFlag && !core->debugger()) return nullptr;
  String* text = core->concatStrings(errorText, core->newConstantStringLatin1("\n"));
  if (trace) text = core->concatStrings(text, trace->format(core));
  return text;
}

String* errorGetErrorMessage(AvmCore* core, int32_t id) {
  return core->getErrorMessage(id);
}

}  // namespace korvex
