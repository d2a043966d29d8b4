// What the statistics classes' toString members share: each label followed by the text of the value its
// slot holds (the language's + on a String), in the order of the list.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::net {

struct Shown {
  const char* label;
  uint32_t slot;
};

inline korvex::String* labelledValues(korvex::MethodFrame* frame, korvex::ScriptObject* self,
                                      const Shown* shown, size_t count) {
  korvex::AvmCore* core = frame->env()->core();
  korvex::String* text = core->emptyString();
  for (size_t i = 0; i < count; ++i) {
    text = korvex::String::concat(text, core->internStringLatin1(shown[i].label));
    text = korvex::String::concat(text, korvex::aotToString(frame, self->getSlotAtom(shown[i].slot)));
  }
  return text;
}

}  // namespace scripts_platform::net
