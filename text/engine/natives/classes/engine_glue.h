// The class glue of the text engine natives, as the platform library's generated tables see it: the
// instance procedures of the content elements, the formats, the justifiers and TabStop are weak, so an
// executable without these natives still links and makes plain script objects for those classes (whose
// members are then the generated fallbacks). FontDescription's instances are the header's type, made by the
// generic glue.
#pragma once

#include "text/engine/natives/classes/content_objects.h"
#include "text/engine/natives/classes/format_objects.h"
#include "text/engine/natives/classes/text_block_object.h"
#include "vm/exec/class_glue.h"

#define TEXT_ENGINE_GLUE_CLASSES(X) \
  X(ContentElement)                 \
  X(TextElement)                    \
  X(GraphicElement)                 \
  X(GroupElement)                   \
  X(ElementFormat)                  \
  X(TextJustifier)                  \
  X(SpaceJustifier)                 \
  X(EastAsianJustifier)             \
  X(TabStop)                        \
  X(TextBlock)

namespace coreplayer {
#define TEXT_ENGINE_WEAK_INSTANCE(C) \
  [[gnu::weak]] korvex::ScriptObject* create##C##ObjectInstance(korvex::ScriptObject* classObject);
TEXT_ENGINE_GLUE_CLASSES(TEXT_ENGINE_WEAK_INSTANCE)
#undef TEXT_ENGINE_WEAK_INSTANCE
}  // namespace coreplayer

namespace korvex {
#define TEXT_ENGINE_INSTANCE_GLUE(C)                                                             \
  template <>                                                                                    \
  inline ScriptObject* createNativeInstance<coreplayer::C##Object>(ScriptObject * classObject) { \
    CreateInstanceProc real = &coreplayer::create##C##ObjectInstance;                            \
    return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);           \
  }
TEXT_ENGINE_GLUE_CLASSES(TEXT_ENGINE_INSTANCE_GLUE)
#undef TEXT_ENGINE_INSTANCE_GLUE
}  // namespace korvex
