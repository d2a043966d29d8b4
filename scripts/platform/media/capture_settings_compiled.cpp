// The compiled members of the capture settings: MicrophoneEnhancedOptions (its mode and echo path keep only
// the values they accept), VideoStreamSettings (the mode, quality and key-frame interval clamped, -1 kept as
// "not set") and H264VideoStreamSettings (its profile and level checked against the accepted names).
#include <cmath>
#include <cstring>
#include <iterator>

#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::MethodEnv;
using korvex::ScriptObject;
using korvex::String;

namespace {

constexpr int32_t kNotSet = -1;
constexpr const char* kEnhancedModes[] = {"fullDuplex", "halfDuplex", "headset", "speakerMute", "off"};
constexpr const char* kProfiles[] = {"baseline", "main"};
// The levels compared as given; "1b" alone is compared in lower case.
constexpr const char* kExactLevels[] = {"1",   "1.1", "1.2", "1.3", "2",   "2.1", "2.2", "3",
                                        "3.1", "3.2", "4",   "4.1", "4.2", "5",   "5.1"};
constexpr const char* kLevel1b = "1b";

bool isOneOf(String* s, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (s->equalsLatin1(names[i])) return true;
  return false;
}

// A value below `low` becomes `low` (-1 stays "not set"), then at most `high`.
int32_t clampSetting(int32_t value, int32_t low, int32_t high) {
  if (value != kNotSet && value < low) value = low;
  return value > high ? high : value;
}

void setInt(ScriptObject* self, uint32_t slot, int32_t value) {
  self->coerceAndSetSlot(slot, korvex::intToAtom(value));
}

void setString(MethodEnv* env, ScriptObject* self, uint32_t slot, const char* value) {
  self->coerceAndSetSlot(slot, env->core()->internStringLatin1(value)->toAtom());
}

[[noreturn]] void notAccepted(MethodEnv* env, const char* argument) {
  env->toplevel()->throwArgumentError(korvex::kInvalidEnumError, env->core()->internStringLatin1(argument));
}

}  // namespace

namespace compiled {

void MicrophoneEnhancedOptions_construct(ScriptObject* self, MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  setString(env, self, ids::kSlot_MicrophoneEnhancedOptions_private_m_mode, kEnhancedModes[0]);
  setInt(self, ids::kSlot_MicrophoneEnhancedOptions_private_m_echoPath, 128);
  self->coerceAndSetSlot(ids::kSlot_MicrophoneEnhancedOptions_private_m_nlp, korvex::kTrueAtom);
  setInt(self, ids::kSlot_MicrophoneEnhancedOptions_private_m_isVoiceDetected, -1);
}

void MicrophoneEnhancedOptions_set_mode(ScriptObject* self, String* mode, MethodEnv*) {
  if (mode && isOneOf(mode, kEnhancedModes, std::size(kEnhancedModes)))
    self->coerceAndSetSlot(ids::kSlot_MicrophoneEnhancedOptions_private_m_mode, mode->toAtom());
}

void MicrophoneEnhancedOptions_set_echoPath(ScriptObject* self, int32_t echoPath, MethodEnv*) {
  if (echoPath == 128 || echoPath == 256)
    setInt(self, ids::kSlot_MicrophoneEnhancedOptions_private_m_echoPath, echoPath);
}

void VideoStreamSettings_construct(ScriptObject* self, MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  for (uint32_t slot :
       {ids::kSlot_VideoStreamSettings_private_m_height, ids::kSlot_VideoStreamSettings_private_m_width,
        ids::kSlot_VideoStreamSettings_private_m_fps, ids::kSlot_VideoStreamSettings_private_m_bandwidth,
        ids::kSlot_VideoStreamSettings_private_m_quality,
        ids::kSlot_VideoStreamSettings_private_m_keyFrameInterval})
    setInt(self, slot, kNotSet);
}

void VideoStreamSettings_setMode(ScriptObject* self, int32_t width, int32_t height, double fps,
                                 MethodEnv* env) {
  if (std::isnan(fps) || (fps < 0 && fps != kNotSet)) fps = 0;
  if (fps > 60) fps = 60;
  setInt(self, ids::kSlot_VideoStreamSettings_private_m_height, clampSetting(height, 1, 1920));
  setInt(self, ids::kSlot_VideoStreamSettings_private_m_width, clampSetting(width, 1, 1920));
  self->coerceAndSetSlot(ids::kSlot_VideoStreamSettings_private_m_fps, env->core()->doubleToAtom(fps));
}

void VideoStreamSettings_setQuality(ScriptObject* self, int32_t bandwidth, int32_t quality, MethodEnv*) {
  setInt(self, ids::kSlot_VideoStreamSettings_private_m_bandwidth, clampSetting(bandwidth, 0, INT32_MAX));
  setInt(self, ids::kSlot_VideoStreamSettings_private_m_quality, clampSetting(quality, 0, 100));
}

void VideoStreamSettings_setKeyFrameInterval(ScriptObject* self, int32_t keyFrameInterval, MethodEnv*) {
  setInt(self, ids::kSlot_VideoStreamSettings_private_m_keyFrameInterval,
         clampSetting(keyFrameInterval, 1, 300));
}

void H264VideoStreamSettings_construct(ScriptObject* self, MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  setString(env, self, ids::kSlot_H264VideoStreamSettings_private_m_profile, kProfiles[0]);
  setString(env, self, ids::kSlot_H264VideoStreamSettings_private_m_level, "2.1");
}

void H264VideoStreamSettings_setProfileLevel(ScriptObject* self, String* profile, String* level,
                                             MethodEnv* env) {
  if (!profile) korvex::aotThrowNullReference(env);
  if (!isOneOf(profile->toLowerCase(), kProfiles, std::size(kProfiles))) notAccepted(env, "profile");
  bool accepted = level && isOneOf(level, kExactLevels, 1);
  if (!accepted) {
    if (!level) korvex::aotThrowNullReference(env);
    accepted =
        level->toLowerCase()->equalsLatin1(kLevel1b) || isOneOf(level, kExactLevels, std::size(kExactLevels));
  }
  if (!accepted) notAccepted(env, "level");
  self->coerceAndSetSlot(ids::kSlot_H264VideoStreamSettings_private_m_profile, profile->toAtom());
  self->coerceAndSetSlot(ids::kSlot_H264VideoStreamSettings_private_m_level, level->toAtom());
}

}  // namespace compiled

}  // namespace scripts_platform
