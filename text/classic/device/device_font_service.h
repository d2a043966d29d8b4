// The font service behind static text in device fonts (the player's PlatformFontService, installed by
// installClassicText): a font is usable when the platform has a font by its name (the generic names mapped,
// then the platform's substitutions); a run's code bytes become characters through the player's Shift-JIS
// text conversion (a wide code's high byte is the lead byte), and each glyph, in the font's own glyph for
// its character, is placed at the advances the movie gives, stretched across by the run's x stretch. The
// run is set aside on the walk's target and drawn onto the canvas through cairo once the raster has painted.
#pragma once

#include <cstdint>

#include "player/movie/text/device_text.h"

namespace textclassic {

// The process's service (it keeps no state between runs).
coreplayer::PlatformFontService& deviceFontService();

}  // namespace textclassic
