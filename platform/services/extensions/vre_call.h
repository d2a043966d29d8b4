// What every VRE function shares: finding the thread's current context, and the script frame around work
// that may run script code. The frame is a method frame that carries the context's code context (so names,
// strings and errors belong to the root movie's domain) and an exception frame that catches script errors,
// which the caller maps to a result code; the method-frame chain, the exception-frame chain and the core's
// latest exception are as before the call on every way out. The fatal unwind is not caught here: it goes on
// to the entry record.
#pragma once

#include "platform/services/extensions/extension_context.h"
#include "platform/services/extensions/vre.h"
#include "player/core/avm/player_avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/exec/aot_method_frame.h"

namespace coreplayer::vre {

// The context of the extension call on this thread, or null (VRE_WRONG_THREAD).
inline ExtensionContextObject* current() {
  return currentExtensionContext();
}

// Runs work() under the script frame; VRE_OK, or map(thrown value) after a script error.
template <class Work, class Map>
VREResult scripted(ExtensionContextObject* context, Work&& work, Map&& map) {
  PlayerAvmCore* core = context->playerCore();
  korvex::Exception* const latest = core->exceptionAddr;
  korvex::MethodFrame methodFrame(core, context->codeContext());
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    work();
    frame.endTry();
    return VRE_OK;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    const korvex::Atom value = thrown.exception->value();
    core->exceptionAddr = latest;
    return map(value);
  }
}

// The errorID of a thrown object (read under a frame of its own): -1 when the read fails.
int32_t errorIdOf(ExtensionContextObject* context, korvex::Atom thrown);
// Whether a thrown value is an instance of the builtin class of that index.
bool isErrorOfClass(ExtensionContextObject* context, korvex::Atom thrown, int32_t classIndex);
// Stores the thrown value's handle where the caller asked for it.
void storeThrown(ExtensionContextObject* context, korvex::Atom thrown, VREObject* thrownException);

}  // namespace coreplayer::vre
