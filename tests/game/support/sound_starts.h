// The sound starts of a test player, read from the process's sound mixer: each script channel the mixer
// took since the last look, with the script class of its sound, the virtual time it was first seen, the
// position it started from and its volume then. A channel that starts and leaves the mixer between two looks
// is not seen, so a world looks after every tick and every injected touch.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "media/sound/natives/sound_objects.h"
#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "vm/core/traits.h"
#include "vm/lib/vm_string.h"

namespace tarro::testing {

struct SoundStart {
  std::string sound;  // the script class of the sound ("warningSound")
  int32_t atMs = 0;   // the virtual time of the look that found it
  double fromMs = 0;  // the start position, in milliseconds of the sound
  double volume = 1;  // the channel's volume when first seen (0 to 1)
};

class SoundStarts {
 public:
  // Notes the channels that joined the mixer's list since the last look (call inside the player's entry).
  void look(coreplayer::CorePlayer* player, int32_t nowMs) {
    if (!player || !player->globals) return;
    coreplayer::SoundMix* mix = coreplayer::getSoundMix(player->globals->host());
    if (!mix) return;
    std::set<const coreplayer::CSoundChannel*> present;
    host::CriticalSectionLock guard(mix->lock());
    for (coreplayer::CSoundChannel* c = mix->channels(); c; c = c->next) {
      present.insert(c);
      if (seen_.count(c) || !c->scriptChannel || !c->scriptHandle) continue;
      auto* channel = static_cast<coreplayer::SoundChannelObject*>(c->scriptHandle);
      SoundStart start;
      if (coreplayer::SoundObject* sound = channel->sound()) {
        korvex::StringUtf8Buffer name(sound->traits()->name());
        start.sound.assign(name.c_str(), size_t(name.length()));
      }
      start.atMs = nowMs;
      start.fromMs = c->inPoint / 44.1;
      start.volume = (c->ownXform ? c->ownXform->volume : channel->transform.volume) / 100.0;
      starts.push_back(start);
    }
    seen_ = std::move(present);
  }
  // The classes of the starts from index `from` on, in order.
  std::vector<std::string> names(size_t from = 0) const {
    std::vector<std::string> out;
    for (size_t i = from; i < starts.size(); i++) out.push_back(starts[i].sound);
    return out;
  }

  std::vector<SoundStart> starts;

 private:
  std::set<const coreplayer::CSoundChannel*> seen_;
};

}  // namespace tarro::testing
