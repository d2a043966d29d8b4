// What a classic text field asks of the player it lives in: the player's content version, whether text
// scaling is precise, the report of corrupt movie data, the other loaded movies (for the font lookup) and
// whether the platform's text input masks password text itself. The player's factory implements it over
// the core player; tests give their own.
#pragma once

#include <cstdint>
#include <vector>

#include "player/core/util/code_page.h"

namespace coreplayer {
class ScriptPlayer;
}

namespace textclassic {

class TextHost {
 public:
  virtual ~TextHost() = default;
  virtual int32_t contentVersion() const { return 12; }
  virtual bool preciseTextScaling() const { return false; }
  // Malformed movie data (the player's corrupt-data path).
  virtual void reportCorrupt() {}
  virtual std::vector<coreplayer::ScriptPlayer*> loadedMovies() const { return {}; }
  virtual bool textInputMasksPasswords() const { return false; }
  // The system's legacy code page is a double-byte one (enables the legacy CJK break tables).
  virtual bool systemDoubleByte() const { return coreplayer::systemCodePageIsDoubleByte(); }
};

}  // namespace textclassic
