// The bitmap host of a player: what the bitmap cores of its script bitmaps (of either script engine) ask of
// it — the content version, the canvas factory of the main display list, and the collector's account of
// bitmap memory.
#pragma once

#include "render/soft/bitmap_core.h"

namespace coreplayer {

class CorePlayer;

// The host of the player's bitmap cores, one per player and collector, kept for the process's life (the
// collector, which outlives the player, finalises the objects that release the last cores); null without
// a player.
BitmapCoreHost* playerBitmapHost(CorePlayer* player);

}  // namespace coreplayer
