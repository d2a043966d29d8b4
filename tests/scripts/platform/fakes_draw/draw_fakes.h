// Fakes of the natives the bitmap-data and drawing members call (the real natives are not written yet):
// BitmapData's ctor, keeping the size it was given (ArgumentError 2015 for a size it cannot make), and its
// width and height; and the Graphics natives, which record each call with its arguments. drawRoundRect
// also checks its numbers as the native does (ArgumentError 2004 for a NaN size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scripts_platform::fakes {

// One Graphics native call: "name(arg,arg,...)", numbers as %g (NaN as "NaN"), strings as they are,
// objects as "object" and null as "null"; objects holds the object arguments' addresses in order.
struct GraphicsCall {
  std::string text;
  std::vector<const void*> objects;
};
// The Graphics native calls since the last reset, in order.
const std::vector<GraphicsCall>& graphicsCalls();
// Their texts alone.
std::vector<std::string> graphicsCallTexts();

// The arguments of the last BitmapData ctor call, "(width,height,transparent,fillColor)"; empty before one.
std::string lastBitmapDataCtor();

// Forgets every call and every surface; call inside the player's entry.
void resetDrawFakes();

}  // namespace scripts_platform::fakes
