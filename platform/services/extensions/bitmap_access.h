// How the extension interface reaches the bitmap core behind a script BitmapData. The BitmapData natives
// install the lookup when they are linked; without it no bitmap can be acquired (VRE_ILLEGAL_STATE), which
// is what an extension sees for a disposed bitmap too.
#pragma once

namespace korvex {
class ScriptObject;
}

namespace coreplayer {

class SBitmapCore;

// The core of a BitmapData object, or null (none yet, or disposed).
using BitmapCoreLookup = SBitmapCore* (*)(korvex::ScriptObject* bitmapData);
void setExtensionBitmapCoreLookup(BitmapCoreLookup lookup);
SBitmapCore* extensionBitmapCoreOf(korvex::ScriptObject* bitmapData);

}  // namespace coreplayer
