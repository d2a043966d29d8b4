// Strong definitions of the sound natives that the sound classes' compiled members call, replacing the
// weak fallbacks in the test binary only. A transform's gains are keyed by its address; the tests keep
// the transforms they use rooted until resetMediaFakes.
#include "tests/scripts/platform/fakes_media/media_fakes.h"

#include <array>
#include <string>
#include <unordered_map>

#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/script_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

enum Gain { kVolume, kLeftToLeft, kLeftToRight, kRightToRight, kRightToLeft };

std::unordered_map<const void*, std::array<double, 5>>& gains() {
  static std::unordered_map<const void*, std::array<double, 5>> table;
  return table;
}

std::array<double, 5>& gainsOf(const void* transform) {
  return gains().try_emplace(transform, std::array<double, 5>{1, 1, 0, 1, 0}).first->second;
}

}  // namespace

namespace fakes {

std::vector<SoundLoad>& soundLoads() {
  static std::vector<SoundLoad> loads;
  return loads;
}

std::vector<std::string>& filePromiseCalls() {
  static std::vector<std::string> calls;
  return calls;
}

void resetMediaFakes() {
  soundLoads().clear();
  filePromiseCalls().clear();
  gains().clear();
}

}  // namespace fakes

namespace natives {

void Sound_private__load(coreplayer::SoundObject* self, coreplayer::URLRequestObject* stream,
                         bool checkPolicyFile, double bufferTime) {
  fakes::soundLoads().push_back({stream, checkPolicyFile, bufferTime});
}

coreplayer::AudioDeviceManagerObject* AudioDeviceManager_static_getInstance(
    coreplayer::AudioDeviceManagerClass*) {
  return nullptr;
}

void FilePromiseWrapper_private_nativeInitMethodClosures(coreplayer::FilePromiseWrapperObject*,
                                                         korvex::FunctionObject* open,
                                                         korvex::FunctionObject* close,
                                                         korvex::FunctionObject* reportError,
                                                         korvex::FunctionObject* relativePath,
                                                         korvex::FunctionObject* isAsync) {
  fakes::filePromiseCalls().push_back(
      open && close && reportError && relativePath && isAsync ? "closures" : "closures missing");
}
void FilePromiseWrapper_private_nativeOnDataSourceEvent(coreplayer::FilePromiseWrapperObject*,
                                                        korvex::String* type) {
  fakes::filePromiseCalls().push_back("event " + std::string(korvex::StringUtf8Buffer(type).c_str()));
}
void FilePromiseWrapper_private_nativeOnDataSourceProgress(coreplayer::FilePromiseWrapperObject*,
                                                           int32_t bytesLoaded, int32_t bytesTotal) {
  fakes::filePromiseCalls().push_back("progress " + std::to_string(bytesLoaded) + "/" +
                                      std::to_string(bytesTotal));
}
void FilePromiseWrapper_private_nativeOnDataSourceIOError(coreplayer::FilePromiseWrapperObject*,
                                                          korvex::String*, int32_t errorID,
                                                          coreplayer::TextEventObject*) {
  fakes::filePromiseCalls().push_back("ioError " + std::to_string(errorID));
}
void FilePromiseWrapper_private_nativeOnDataSourceSecurityError(coreplayer::FilePromiseWrapperObject*,
                                                                korvex::String*, int32_t errorID,
                                                                coreplayer::TextEventObject*) {
  fakes::filePromiseCalls().push_back("securityError " + std::to_string(errorID));
}
void FilePromiseWrapper_private_nativeOnHTTPStatus(coreplayer::FilePromiseWrapperObject*, int32_t status,
                                                   coreplayer::EventObject*) {
  fakes::filePromiseCalls().push_back("httpStatus " + std::to_string(status));
}

#define TARRO_FAKE_GAIN(Name, index)                                                     \
  double SoundTransform_get_##Name(coreplayer::SoundTransformObject* self) {             \
    return gainsOf(self)[index];                                                         \
  }                                                                                      \
  void SoundTransform_set_##Name(coreplayer::SoundTransformObject* self, double value) { \
    gainsOf(self)[index] = value;                                                        \
  }
TARRO_FAKE_GAIN(volume, kVolume)
TARRO_FAKE_GAIN(leftToLeft, kLeftToLeft)
TARRO_FAKE_GAIN(leftToRight, kLeftToRight)
TARRO_FAKE_GAIN(rightToRight, kRightToRight)
TARRO_FAKE_GAIN(rightToLeft, kRightToLeft)
#undef TARRO_FAKE_GAIN

}  // namespace natives

}  // namespace scripts_platform
