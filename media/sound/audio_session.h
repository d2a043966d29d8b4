// The runtime's one audio session, shared by the sound output, the voice speakers and the microphone: the
// one-time set-up, categories with the runtime's option rules, the built-in speaker override by playback
// mode, the route-change listener and the interruption listeners. Over host::AudioSession.
#pragma once

#include <cstdint>

#include "platform/host/audio/audio_session.h"

namespace coreplayer {

struct AudioSessionState {
  bool sessionInitialized = false;
  bool externalRoute = false;  // headphones at set-up, or the last route change added a device
  int32_t playbackMode = 0;    // 0 media, 1 voice, 2 ambient
  bool speakerphone = false;   // voice mode's speakerphone request
  int32_t activeMicrophoneInputs = 0;
  bool routeListenerInstalled = false;
};

using InterruptionCallback = void (*)(void* clientData, uint32_t state);

// Process-wide; main thread, except the route and interruption callbacks.
AudioSessionState& audioSessionState();
void InitializeAudioSession();
void setSessionCategory(host::AudioCategory category);
void applySpeakerOverride();
void installRouteListener();
bool headphonesConnected();
void addInterruptionListener(InterruptionCallback callback, void* clientData);
void removeInterruptionListener(InterruptionCallback callback, void* clientData);
// A fresh process's session (tests).
void resetAudioSession();

}  // namespace coreplayer
