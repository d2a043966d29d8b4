// The process's sound mixer, kept by the platform globals and made on first use.
#pragma once

#include <memory>

#include "media/sound/sound_mix.h"
#include "platform/host/globals/ct_globals.h"

namespace coreplayer {

// The audio-queue mixer over the globals' sound lock, made and initialised under their creation lock.
SoundMix* getSoundMix(host::CTGlobals& globals);
// The same mixer with its lifetime: a script object whose destructor may run after the globals are gone (the
// collector's last sweep at shutdown) keeps a weak handle and leaves an expired mixer alone.
std::shared_ptr<SoundMix> sharedSoundMix(host::CTGlobals& globals);

}  // namespace coreplayer
