// The natives of vexil.media::AudioDeviceManager: this platform has no choice of audio output device, so
// the class reports itself unsupported, hands out no instance, and an instance (none is ever made) lists
// no devices and keeps index 0.
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

coreplayer::AudioDeviceManagerObject* AudioDeviceManager_static_getInstance(
    coreplayer::AudioDeviceManagerClass*) {
  return nullptr;
}

bool AudioDeviceManager_static_get_isSupported(coreplayer::AudioDeviceManagerClass*) {
  return false;
}

korvex::ArrayObject* AudioDeviceManager_get_deviceNames(coreplayer::AudioDeviceManagerObject*) {
  return nullptr;
}

int32_t AudioDeviceManager_get_selectedDeviceIndex(coreplayer::AudioDeviceManagerObject*) {
  return 0;
}

void AudioDeviceManager_set_selectedDeviceIndex(coreplayer::AudioDeviceManagerObject*, int32_t) {}

}  // namespace scripts_platform::natives
