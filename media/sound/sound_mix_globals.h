// The process's sound mixer, kept by the platform globals and made on first use.
#pragma once

#include "media/sound/sound_mix.h"
#include "platform/host/globals/ct_globals.h"

namespace coreplayer {

// The audio-queue mixer over the globals' sound lock, made and initialised under their creation lock.
SoundMix* getSoundMix(host::CTGlobals& globals);

}  // namespace coreplayer
