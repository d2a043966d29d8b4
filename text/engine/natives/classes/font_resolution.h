// The engine font of a font description: each name of its comma-separated list (spaces around it dropped)
// in turn, among the running movie's embedded CFF fonts or the device fonts, and the engine context's
// default font when none resolves. Called under the engine gate.
#pragma once

#include "text/engine/fontengine/core/engine_error.h"

namespace fontengine {
struct FontFace;
}

namespace textengine {
class TextEngineContext;
}

namespace coreplayer {

class FontDescriptionObject;
struct CharacterDef;

struct ResolvedFont {
  fontengine::FontFace* face = nullptr;
  // The movie's font character behind an embedded face (none for device and default fonts).
  CharacterDef* embedded = nullptr;
};

// Engine errors of the look-ups go to `status`; the face is none only when the default font fails too.
ResolvedFont resolveFont(FontDescriptionObject* description, textengine::TextEngineContext* context,
                         fontengine::EngineError* status);

}  // namespace coreplayer
