// The small codes a stage text's script values become, turned into the host input's own values: keyboard
// type, return key, alignment, capitalisation, colours, and the point size of a font size given in stage
// pixels.
#pragma once

#include <cstdint>

#include "platform/host/ui/geometry.h"

namespace stagetext {

// Codes 1..7 (punctuation, url, number, contact, email, phone, decimalpad); any other the default keyboard.
int keyboardTypeFor(int code);
// Codes 1..4 (done, go, next, search); any other the default key.
int returnKeyTypeFor(int code);
// Codes 0 left, 1 right, 2 center, 3 justify, 4 start, 5 end: justify and start show left, end right.
int textAlignmentFor(int code);
// Codes 1..3 (word, sentence, all) unchanged; any other none.
int autocapitalizationFor(int code);
// ARGB, each channel over 255.
host::ui::Color colorFromArgb(uint32_t argb);
// The font size is first cut to whole points of the screen, then scaled by the stage: 10 at screen scale
// 2 and stage scale 1.5 is 8, and 1 at scale 2 is 0.
int pointSizeFor(int fontSize, double screenScale, double stageScale);

}  // namespace stagetext
