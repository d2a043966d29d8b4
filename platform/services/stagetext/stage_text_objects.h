// The native objects of the stage text classes as the platform library's tables size them. Header-only:
// every executable that runs the platform library sizes them.
// StageTextInitOptionsObject: the settings a stage text is made with (one flag, multi-line input).
#pragma once

#include "vm/core/script_object.h"

namespace coreplayer {

class StageTextInitOptionsObject : public korvex::ScriptObject {
 public:
  StageTextInitOptionsObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ScriptObject(vtable, delegate) {}

  bool multiline = false;
};

}  // namespace coreplayer
