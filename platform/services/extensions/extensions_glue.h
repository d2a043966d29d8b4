// The class glue of the extension context, as the platform library's generated tables see it: the instance
// procedure is declared weak here and defined by extension_context.cpp, so an executable that links the
// extension services makes real context objects, and one without them links and makes plain dispatchers.
#pragma once

#include "platform/services/extensions/extension_context.h"
#include "vm/exec/class_glue.h"

namespace korvex {

template <>
[[gnu::weak]] ScriptObject* createNativeInstance<coreplayer::ExtensionContextObject>(
    ScriptObject* classObject);

}  // namespace korvex
