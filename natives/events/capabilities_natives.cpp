// The static getters of Capabilities. They keep no values: each reads a property of the legacy engine's
// capabilities object (the global "System"'s "capabilities", which the core player fills with its record
// and the platform's values), in the caller's security context, and converts it by its family; so both
// script engines always report the same answers. hasPrinting and touchscreenType are the platform's: they
// come from the toplevel's platform capabilities, which the component factory makes (this platform's read
// printing as the legacy capability says and the touch screen from the device profile).
#include <memory>
#include <optional>
#include <string>

#include "legacy/object/script_object.h"
#include "natives/events/capabilities.h"
#include "natives/events/event_dispatch.h"
#include "net/loader/platform_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_scope.h"
#include "platform/host/ui/capability_profile.h"
#include "player/core/avm/platform_capabilities.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_strings.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/number_conversion.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

// The named property of the legacy capabilities object as the caller's context reads it: undefined when
// the object, "System" or the property is missing. SecurityError 2000 without a script code context.
ScriptAtom legacyCapability(CapabilitiesClass* self, const char* name) {
  auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
  QZgc::GCObject* caller = toplevel->currentSecurityContextOrThrow();
  CorePlayer* player = playerCoreOf(self)->player();
  if (!player || !player->legacyBridge()) return kUndefinedValue;
  SecurityContext* context = SecurityContext::from(caller);
  std::optional<SecurityContextScope> scope;
  if (context && context->table()) scope.emplace(*context->table(), context);
  LegacyBridge& bridge = *player->legacyBridge();
  ScriptObject* global = player->getGlobalObject(true);
  ScriptAtom value = kUndefinedValue;
  if (!global) return kUndefinedValue;
  bridge.getPropertyByName(global, "System", &value, 0, nullptr);
  ScriptObject* system = atomObject(value);
  if (!system) return kUndefinedValue;
  value = kUndefinedValue;
  bridge.getPropertyByName(system, "capabilities", &value, 0, nullptr);
  ScriptObject* capabilities = atomObject(value);
  if (!capabilities) return kUndefinedValue;
  value = kUndefinedValue;
  bridge.getPropertyByName(capabilities, name, &value, 0, nullptr);
  return plainAtom(value);
}

bool booleanCapability(CapabilitiesClass* self, const char* name) {
  return legacyCapability(self, name) == kTrueValue;
}

korvex::String* stringCapability(CapabilitiesClass* self, const char* name) {
  StringRep16* s = atomString(legacyCapability(self, name));
  return s ? newStringFromStringRep16(self->core(), s) : nullptr;
}

double numberCapability(CapabilitiesClass* self, const char* name) {
  const ScriptAtom value = legacyCapability(self, name);
  const uint32_t kind = atomKind(value);
  return kind == kKindInteger || kind == kKindNumber ? atomDouble(value) : 0;
}

// The string elements of the legacy array, packed in order; null for anything but an array.
korvex::ArrayObject* arrayCapability(CapabilitiesClass* self, const char* name) {
  auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
  std::optional<korvex::MethodFrame> frame;
  if (korvex::CodeContext* code = toplevel->codeContext()) frame.emplace(self->core(), code);
  ScriptObject* legacy = atomObject(legacyCapability(self, name));
  if (!legacy || legacy->kind != kObjectArray) return nullptr;
  CorePlayer* player = playerCoreOf(self)->player();
  LegacyBridge& bridge = *player->legacyBridge();
  korvex::ArrayObject* out = korvex::ArrayClass::of(toplevel)->newArray();
  if (!out) return nullptr;
  const int32_t length = bridge.arrayLength(legacy);
  for (int32_t i = 0; i < length; i++) {
    ScriptAtom element = kUndefinedValue;
    bridge.readProperty(legacy, bridge.intToNameAtom(i), &element, 0, nullptr);
    if (StringRep16* s = atomString(element)) out->push(newStringFromStringRep16(self->core(), s)->toAtom());
  }
  return out;
}

}  // namespace

std::string defaultUserAgent(PlayerToplevel* toplevel) {
  std::string language;
  korvex::AvmCore* core = toplevel->core();
  if (korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_Capabilities)) {
    const korvex::Atom list = toplevel->getPublicProperty(cls, core->internConstantString("languages"));
    if (korvex::ScriptObject* languages = objectOfAtom(list)) {
      const korvex::Atom first = languages->getUintProperty(0);
      if (korvex::isString(first)) {
        char* text = duplicateScriptString(reinterpret_cast<korvex::String*>(korvex::atomPointer(first)));
        if (text) language = text;
        QZgc::systemFree(text);
      }
    }
  }
  return defaultUserAgentFor(language);
}

namespace {

// Printing as the legacy capability says, the touch screen by the platform player's kind.
class ProfileCapabilities final : public PlatformCapabilities {
 public:
  explicit ProfileCapabilities(CapabilitiesClass* owner) : owner_(owner) {}
  bool hasPrinting() override { return booleanCapability(owner_, "hasPrinting"); }
  korvex::String* touchscreenType() override {
    constexpr int32_t kind = host::ui::CapabilityProfile::kTouchscreenKind;
    return owner_->core()->internConstantString(kind == 2 ? "stylus" : kind == 1 ? "finger" : "none");
  }

 private:
  CapabilitiesClass* owner_;
};

// The Capabilities class object's platform capabilities, null when the factory made none.
PlatformCapabilities* platformCapabilitiesOf(CapabilitiesClass* self) {
  return static_cast<PlayerToplevel*>(self->toplevel())->platformCapabilities(self);
}

}  // namespace

std::unique_ptr<PlatformCapabilities> createPlatformCapabilities(korvex::ClassClosure* owner) {
  return std::make_unique<ProfileCapabilities>(owner);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::CapabilitiesClass;

#define BOOLEAN_CAPABILITY(name)                                 \
  bool Capabilities_static_get_##name(CapabilitiesClass* self) { \
    return coreplayer::booleanCapability(self, #name);           \
  }
#define STRING_CAPABILITY(name)                                             \
  korvex::String* Capabilities_static_get_##name(CapabilitiesClass* self) { \
    return coreplayer::stringCapability(self, #name);                       \
  }
#define NUMBER_CAPABILITY(name)                                    \
  double Capabilities_static_get_##name(CapabilitiesClass* self) { \
    return coreplayer::numberCapability(self, #name);              \
  }

BOOLEAN_CAPABILITY(isEmbeddedInPellow)
BOOLEAN_CAPABILITY(hasEmbeddedVideo)
BOOLEAN_CAPABILITY(hasAudio)
BOOLEAN_CAPABILITY(avHardwareDisable)
BOOLEAN_CAPABILITY(hasAccessibility)
BOOLEAN_CAPABILITY(hasAudioEncoder)
BOOLEAN_CAPABILITY(hasMP3)
BOOLEAN_CAPABILITY(hasScreenBroadcast)
BOOLEAN_CAPABILITY(hasScreenPlayback)
BOOLEAN_CAPABILITY(hasStreamingAudio)
BOOLEAN_CAPABILITY(hasStreamingVideo)
BOOLEAN_CAPABILITY(hasVideoEncoder)
BOOLEAN_CAPABILITY(isDebugger)
BOOLEAN_CAPABILITY(localFileReadDisable)
BOOLEAN_CAPABILITY(hasIME)
BOOLEAN_CAPABILITY(hasTLS)
BOOLEAN_CAPABILITY(supports32BitProcesses)
BOOLEAN_CAPABILITY(supports64BitProcesses)
STRING_CAPABILITY(language)
STRING_CAPABILITY(manufacturer)
STRING_CAPABILITY(os)
STRING_CAPABILITY(cpuArchitecture)
STRING_CAPABILITY(playerType)
STRING_CAPABILITY(serverString)
STRING_CAPABILITY(version)
STRING_CAPABILITY(screenColor)
STRING_CAPABILITY(maxLevelIDC)
NUMBER_CAPABILITY(cpuAddressSize)
NUMBER_CAPABILITY(pixelAspectRatio)
NUMBER_CAPABILITY(screenDPI)
NUMBER_CAPABILITY(screenResolutionX)
NUMBER_CAPABILITY(screenResolutionY)

#undef BOOLEAN_CAPABILITY
#undef STRING_CAPABILITY
#undef NUMBER_CAPABILITY

uint32_t Capabilities_static_get__internal(CapabilitiesClass* self) {
  return korvex::doubleToUint32(coreplayer::numberCapability(self, "_internal"));
}

korvex::ArrayObject* Capabilities_static_get_languages(CapabilitiesClass* self) {
  return coreplayer::arrayCapability(self, "languages");
}

// The platform's two answers; without platform capabilities no printing and no touch screen type.
bool Capabilities_static_get_hasPrinting(CapabilitiesClass* self) {
  coreplayer::PlatformCapabilities* platform = coreplayer::platformCapabilitiesOf(self);
  return platform && platform->hasPrinting();
}

korvex::String* Capabilities_static_get_touchscreenType(CapabilitiesClass* self) {
  coreplayer::PlatformCapabilities* platform = coreplayer::platformCapabilitiesOf(self);
  return platform ? platform->touchscreenType() : nullptr;
}

bool Capabilities_static_hasMultiChannelAudio(CapabilitiesClass*, korvex::String*) {
  return false;
}

}  // namespace scripts_platform::natives
