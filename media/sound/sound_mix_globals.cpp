#include "media/sound/sound_mix_globals.h"

#include "media/sound/audio_queue_sound_mix.h"

namespace coreplayer {

std::shared_ptr<SoundMix> sharedSoundMix(host::CTGlobals& globals) {
  std::shared_ptr<void> mix = globals.soundMixer([&globals] {
    std::shared_ptr<SoundMix> made = std::make_shared<AudioQueueSoundMix>(&globals.soundLock());
    made->init();
    return std::shared_ptr<void>(made);
  });
  return std::static_pointer_cast<SoundMix>(mix);
}

SoundMix* getSoundMix(host::CTGlobals& globals) {
  return sharedSoundMix(globals).get();
}

}  // namespace coreplayer
