// The session rules. Categories are set with the options the runtime wants (mixing with others always,
// the speaker by default for recording categories, Bluetooth where the system has it); the last call that
// succeeds decides.
#include "media/sound/audio_session.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/host/log.h"

namespace coreplayer {

namespace {

using host::AudioCategory;

struct Listener {
  InterruptionCallback callback;
  void* clientData;
};

// The listeners are called from the thread that delivers interruptions; the list has its own lock.
std::mutex& listenerLock() {
  static std::mutex m;
  return m;
}
std::vector<Listener>& listeners() {
  static std::vector<Listener> l;
  return l;
}

void interruptionListenerCallback(void*, uint32_t state) {
  host::logf(2, "InterruptionListenerCallback");
  std::vector<Listener> now;
  {
    std::lock_guard<std::mutex> guard(listenerLock());
    now = listeners();
  }
  for (const Listener& l : now) l.callback(l.clientData, state);
}

void routeChangeListener(void*, int32_t reason) {
  AudioSessionState& s = audioSessionState();
  if (reason == host::kRouteNewDeviceAvailable) {
    s.externalRoute = true;
  } else if (reason == host::kRouteOldDeviceUnavailable) {
    s.externalRoute = false;
  } else {
    return;
  }
  applySpeakerOverride();
}

}  // namespace

AudioSessionState& audioSessionState() {
  static AudioSessionState state;
  return state;
}

bool headphonesConnected() {
  return host::AudioSession::shared().currentOutput() == host::AudioPort::kHeadphones;
}

void InitializeAudioSession() {
  AudioSessionState& s = audioSessionState();
  if (s.sessionInitialized) return;
  host::AudioSession& session = host::AudioSession::shared();
  host::logf(2, "InitializeAudioSession");
  session.setCategory(AudioCategory::kPlayback);
  const int32_t status = session.initialize(interruptionListenerCallback, nullptr);
  if (status == 0) {
    host::logf(2, "AudioSessionInitialize");
  } else if (status != host::kSessionAlreadyInitialized) {
    return;
  }
  s.sessionInitialized = true;
  if (headphonesConnected()) s.externalRoute = true;
  setSessionCategory(AudioCategory::kPlayAndRecord);
  setSessionCategory(AudioCategory::kPlayback);
}

void setSessionCategory(AudioCategory category) {
  AudioSessionState& s = audioSessionState();
  host::AudioSession& session = host::AudioSession::shared();
  if (s.activeMicrophoneInputs > 0) {
    applySpeakerOverride();
    return;
  }
  if (!session.setCategory(category)) return;
  if (category == AudioCategory::kPlayAndRecord || category == AudioCategory::kPlayback) {
    const bool ok = session.setCategory(category, host::kMixWithOthers | host::kDefaultToSpeaker);
    if (ok && category == AudioCategory::kPlayback) return;
  }
  const bool bluetooth = session.setCategory(category, host::kMixWithOthers | host::kAllowBluetooth);
  if (host::AudioSession::systemVersion() >= 10) {
    if (session.setCategory(category, host::kMixWithOthers | host::kAllowBluetoothA2dp)) return;
  } else if (bluetooth) {
    return;
  }
  applySpeakerOverride();
}

void applySpeakerOverride() {
  AudioSessionState& s = audioSessionState();
  host::AudioSession& session = host::AudioSession::shared();
  const bool onSpeaker = session.currentOutput() == host::AudioPort::kBuiltInSpeaker;
  auto forceSpeaker = [&] {
    if (!onSpeaker) session.overrideOutputAudioPort(host::AudioPortOverride::kSpeaker);
  };
  auto removeOverride = [&] {
    if (onSpeaker && !s.speakerphone) session.overrideOutputAudioPort(host::AudioPortOverride::kNone);
  };
  switch (s.playbackMode) {
    case 0:
    case 2:
      if (s.activeMicrophoneInputs > 0) s.externalRoute ? removeOverride() : forceSpeaker();
      break;
    case 1:
      s.speakerphone ? forceSpeaker() : removeOverride();
      break;
    default:
      break;
  }
}

void installRouteListener() {
  AudioSessionState& s = audioSessionState();
  if (s.routeListenerInstalled) return;
  if (host::AudioSession::shared().addRouteChangeListener(routeChangeListener, nullptr)) {
    s.routeListenerInstalled = true;
  }
}

void addInterruptionListener(InterruptionCallback callback, void* clientData) {
  std::lock_guard<std::mutex> guard(listenerLock());
  listeners().push_back({callback, clientData});
}

void removeInterruptionListener(InterruptionCallback callback, void* clientData) {
  std::lock_guard<std::mutex> guard(listenerLock());
  auto& l = listeners();
  auto it = std::find_if(l.begin(), l.end(), [&](const Listener& x) {
    return x.callback == callback && x.clientData == clientData;
  });
  if (it != l.end()) l.erase(it);
}

void resetAudioSession() {
  audioSessionState() = {};
  {
    std::lock_guard<std::mutex> guard(listenerLock());
    listeners().clear();
  }
  host::AudioSession::shared().reset();
}

}  // namespace coreplayer
