// The session stand-in's state. The route: the speaker when overridden to it, else headphones when plugged
// in, else the receiver for a recording category that did not ask for the speaker, else the speaker.
#include "platform/host/audio/audio_session.h"

#include <cstdlib>

#include "platform/host/settings/device_info.h"

namespace host {

AudioSession& AudioSession::shared() {
  static AudioSession session;
  return session;
}

int32_t AudioSession::initialize(InterruptionFunction interruption, void* clientData) {
  if (initializeStatus_ != 0) return initializeStatus_;
  if (initialized_) return kSessionAlreadyInitialized;
  initialized_ = true;
  interruption_ = interruption;
  interruptionClient_ = clientData;
  return 0;
}

bool AudioSession::addRouteChangeListener(RouteChangeFunction listener, void* clientData) {
  routeListener_ = listener;
  routeClient_ = clientData;
  return true;
}

bool AudioSession::setCategory(AudioCategory category) {
  ++categoryCalls_;
  if (failCategory_) return false;
  category_ = category;
  options_ = 0;
  return true;
}

bool AudioSession::setCategory(AudioCategory category, uint32_t options) {
  ++categoryCalls_;
  if (failCategory_) return false;
  // The platform refuses the Bluetooth output options outside PlayAndRecord.
  if ((options & (kAllowBluetooth | kAllowBluetoothA2dp | kDefaultToSpeaker)) &&
      category != AudioCategory::kPlayAndRecord) {
    return false;
  }
  // Before 10 the platform knows no A2DP option.
  if ((options & kAllowBluetoothA2dp) && systemVersion() < 10) return false;
  category_ = category;
  options_ = options;
  return true;
}

bool AudioSession::setActive(bool active) {
  active_ = active;
  return true;
}

AudioPort AudioSession::currentOutput() const {
  if (override_ == AudioPortOverride::kSpeaker) return AudioPort::kBuiltInSpeaker;
  if (headphones_) return AudioPort::kHeadphones;
  // A session that records plays through the receiver unless it asked for the speaker.
  if (category_ == AudioCategory::kPlayAndRecord && !(options_ & kDefaultToSpeaker)) {
    return AudioPort::kBuiltInReceiver;
  }
  return AudioPort::kBuiltInSpeaker;
}

bool AudioSession::overrideOutputAudioPort(AudioPortOverride port) {
  override_ = port;
  return true;
}

double AudioSession::systemVersion() {
  return std::strtod(deviceInfo().systemVersion.c_str(), nullptr);
}

void AudioSession::plugHeadphones(bool plugged) {
  if (plugged == headphones_) return;
  headphones_ = plugged;
  if (routeListener_) {
    routeListener_(routeClient_, plugged ? kRouteNewDeviceAvailable : kRouteOldDeviceUnavailable);
  }
}

void AudioSession::interrupt(bool begins) {
  if (interruption_) interruption_(interruptionClient_, begins ? 1 : 0);
}

void AudioSession::reset() {
  *this = AudioSession();
}

}  // namespace host
