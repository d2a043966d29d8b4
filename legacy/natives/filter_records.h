// The filter objects of the filter natives (kinds 28 to 36): the renderer's filter core in the player's
// legacy filter record (player/core/player/legacy_filter_objects.h), and the conversions the classes share.
#pragma once

#include <memory>

#include "legacy/natives/native_call.h"
#include "legacy/object/script_object.h"
#include "player/core/player/legacy_filter_objects.h"
#include "render/soft/filter_core.h"
#include "render/soft/filter_shadow.h"
#include "vm/gc/gc.h"

namespace coreplayer {

// The values of the filter classes' arguments and properties, each named by a letter:
//   d distance, a angle (degrees), c / p colour and alpha, C / P the bevel's shadow colour and alpha,
//   x / y blurX and blurY, s strength, q quality, i inner, k knockout, h hideObject, t the type keyword.
// Argument preparation, before anything else: an object argument i of a numeric value becomes a number, of
// a text a string (booleans are converted where they are used).
void prepareFilterArgument(LegacyBridge& bridge, NativeCallInfo& call, int32_t i, char value);
// The argument converted as its letter asks, into the core's script arguments.
void convertFilterValue(LegacyBridge& bridge, ScriptAtom arg, char value, ShadowArguments* a);
// The converted values handed to a core of the shadow family or the blur, which keeps a missing one.
void writeFilterValues(BitmapFilterCore* core, const ShadowArguments& a);
// A property of a core of the shadow family or the blur as the script reads it; undefined for a letter the
// core does not have.
ScriptAtom readFilterValue(LegacyBridge& bridge, CorePlayer* player, BitmapFilterCore* core, char value);
// The colour property (the RGB; a write replaces it and keeps the alpha) or the alpha property (the alpha
// byte / 255; a write clamps to 0..1, times 255, truncated) of a record's colour word.
ScriptAtom readFilterColour(LegacyBridge& bridge, uint32_t color, bool alpha);
void writeFilterColour(LegacyBridge& bridge, ScriptAtom arg, bool alpha, uint32_t* color);
// "full", "inner" or "outer" by the core's flags.
const char* filterTypeKeyword(const DropShadowFilterCore& f);
// The core of the call's receiver (resolved in place) when it is an object of one of the two kinds.
BitmapFilterCore* filterReceiver(LegacyBridge& bridge, NativeCallInfo& call, uint8_t kind, uint8_t otherKind);

}  // namespace coreplayer
