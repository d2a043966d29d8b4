// The first engine's global object, built on first demand before any first-engine code runs: the bootstrap
// natives, NaN and Infinity, the small core classes (Date, System with its capabilities, NetConnection,
// SharedObject), and the capabilities query string the player offers as "serverString". The native tables
// behind "ASnative" and the bootstrap constructors belong to the interpreter; here they are entry points
// that answer undefined until it provides them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "legacy/object/script_object.h"
#include "platform/host/ui/capability_profile.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/capabilities.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

// Native entry points whose tables the interpreter owns (the native dispatcher, the Date native, the
// NetConnection methods, the bootstrap constructors): they answer undefined.
void interpreterNative(NativeCallInfo& call) {
  call.result = kUndefinedValue;
}

void emptyNative(NativeCallInfo&) {}

ScriptObject* thisObject(const NativeCallInfo& call) {
  return atomObject(call.thisValue);
}

// "System.capabilities.Query": index 0 fills the capabilities properties of its receiver; index 1 answers
// a number from the platform globals (none on this platform: 0).
void capabilitiesQueryNative(NativeCallInfo& call) {
  CorePlayer* player = call.player;
  ScriptObject* c = thisObject(call);
  if (!player || !c) return;
  if (call.index == 1) {
    call.result = intAtom(0);
    return;
  }
  LegacyBridge& bridge = *player->legacyBridge();
  const Capabilities caps = player->capabilitiesRecord();
  const int32_t version = player->contentVersion();
  auto text = [&](const char* s) { return bridge.cstringToNameAtom(s, version); };
  auto put = [&](const char* name, ScriptAtom value) { c->setSlot(player->internName(name), value, 3); };
  put("serverString", text(player->capabilitiesString.c_str()));
  put("version", text(caps.version.c_str()));
  const std::pair<const char*, bool> flags[] = {
      {"hasAudio", caps.hasAudio},
      {"hasStreamingAudio", caps.hasStreamingAudio},
      {"hasStreamingVideo", caps.hasStreamingVideo},
      {"hasEmbeddedVideo", caps.hasEmbeddedVideo},
      {"hasMP3", caps.hasMP3},
      {"hasAudioEncoder", caps.hasAudioEncoder},
      {"hasVideoEncoder", caps.hasVideoEncoder},
      {"hasAccessibility", caps.hasAccessibility},
      {"hasPrinting", caps.hasPrinting},
      {"hasScreenPlayback", caps.hasScreenPlayback},
      {"hasScreenBroadcast", caps.hasScreenBroadcast},
      {"isDebugger", caps.isDebugger},
  };
  for (const auto& [name, on] : flags) put(name, boolAtom(on));
  put("playerType", text(caps.playerType.c_str()));
  put("avHardwareDisable", boolAtom(caps.avHardwareDisable));
  put("localFileReadDisable", boolAtom(caps.localFileReadDisable));
  put("windowlessDisable", boolAtom(caps.windowlessDisable));
  put("hasTLS", boolAtom(caps.hasTLS));
  put("maxLevelIDC", text(caps.maxLevelIDC.c_str()));
  put("isEmbeddedInPellow", boolAtom(caps.isEmbedded));
  put("screenDPI", intAtom(caps.screenDPI));
}

// The NetConnection constructor: a new connection is not connected and speaks the connection protocol.
void netConnectionNative(NativeCallInfo& call) {
  ScriptObject* o = thisObject(call);
  CorePlayer* player = call.player;
  if (!o || !player) return;
  o->setSlot(player->internName("isConnected"), kFalseValue, 7);
  o->setSlot(player->internName("contentType"),
             player->legacyBridge()->cstringToNameAtom("application/x-vcs", player->contentVersion()), 0);
}

}  // namespace

Capabilities CorePlayer::capabilitiesRecord() {
  Capabilities caps;
  caps.version = platformVersionText();
  caps.localFileReadDisable = isLocalFileReadClosed(nullptr);
  if (const int32_t dpi = describeDevice().screenDPI) caps.screenDPI = dpi;
  return caps;
}

DeviceDescription CorePlayer::describeDevice() {
  const host::ui::CapabilityProfile p = host::ui::CapabilityProfile::current(contentVersion());
  DeviceDescription d;
  d.manufacturer = p.manufacturer;
  d.screenWidth = p.screenWidth;
  d.screenHeight = p.screenHeight;
  d.screenColor = p.screenColor;
  d.pixelAspectRatio = p.pixelAspectRatio;
  d.os = p.os;
  d.cpuArchitecture = p.cpuArchitecture;
  d.language = p.language;
  d.hasIME = p.hasIME;
  d.supports32BitProcesses = p.supports32BitProcesses;
  d.supports64BitProcesses = p.supports64BitProcesses;
  d.cpuAddressSize = p.cpuAddressSize;
  for (const std::string& tag : p.languages) {
    if (!d.languages.empty()) d.languages += ';';
    d.languages += tag;
  }
  d.screenDPI = p.screenDPI;
  return d;
}

void CorePlayer::buildCapabilitiesString() {
  const Capabilities caps = capabilitiesRecord();
  const VexilString device = deviceCapabilitiesPart(describeDevice());
  capabilitiesString = formatCapabilitiesString(caps, device.c_str()).c_str();
}

void CorePlayer::setPlatformCapabilities(ScriptObject* c) {
  LegacyBridge& bridge = *legacyBridge_;
  const int32_t version = contentVersion();
  const DeviceDescription p = describeDevice();
  auto text = [&](const std::string& s) { return bridge.cstringToNameAtom(s.c_str(), version); };
  auto put = [&](const char* name, ScriptAtom value) { c->setSlot(internName(name), value, 3); };
  put("manufacturer", text(p.manufacturer));
  put("screenResolutionX", numberAtom(gc, p.screenWidth));
  put("screenResolutionY", numberAtom(gc, p.screenHeight));
  put("screenColor", text(p.screenColor));
  put("pixelAspectRatio", numberAtom(gc, p.pixelAspectRatio));
  put("os", text(p.os));
  put("cpuArchitecture", text(p.cpuArchitecture));
  put("cpuAddressSize", numberAtom(gc, p.cpuAddressSize));
  put("language", text(p.language));
  put("hasIME", boolAtom(p.hasIME));
  put("supports32BitProcesses", boolAtom(p.supports32BitProcesses));
  put("supports64BitProcesses", boolAtom(p.supports64BitProcesses));
  if (p.screenDPI) put("screenDPI", numberAtom(gc, p.screenDPI));
  // "languages": the preferred languages, split at ';'.
  std::vector<std::string> tags;
  for (size_t start = 0; start < p.languages.size();) {
    const size_t end = std::min(p.languages.find(';', start), p.languages.size());
    tags.push_back(p.languages.substr(start, end - start));
    start = end + 1;
  }
  ScriptObject* languages = bridge.newArray(static_cast<int32_t>(tags.size()));
  for (size_t i = 0; i < tags.size(); i++)
    bridge.setElement(languages, static_cast<int32_t>(i), text(tags[i]));
  put("languages", objectAtom(languages));
}

void CorePlayer::updateScreenResolution(int32_t width, int32_t height) {
  ScriptObject* g = getGlobalObject(false);
  ScriptAtom system = kUndefinedValue;
  ScriptAtom caps = kUndefinedValue;
  if (!g || !legacyBridge_->getPropertyByName(g, "System", &system, 0, nullptr) || !atomObject(system))
    return;
  if (!legacyBridge_->getPropertyByName(atomObject(system), "capabilities", &caps, 0, nullptr)) return;
  ScriptObject* c = atomObject(caps);
  if (!c) return;
  c->setSlot(internName("screenResolutionX"), numberAtom(gc, width), 3);
  c->setSlot(internName("screenResolutionY"), numberAtom(gc, height), 3);
}

ScriptObject* CorePlayer::getGlobalObject(bool build) {
  if (!globalObject_ && build) buildGlobalObject();
  return globalObject_;
}

void CorePlayer::createNativeClass(NativeHandler native, uint64_t argument, ScriptObject** function,
                                   ScriptObject** prototype) {
  LegacyBridge& bridge = *legacyBridge_;
  ScriptObject* f = bridge.createScriptObject();
  ScriptObject* p = bridge.createScriptObject();
  bridge.attachClassByName(p, "Object", false);
  p->setSlot(constantName(kNameConstructor), objectAtom(f), 3);
  f->setSlot(constantName(kNamePrototype), objectAtom(p), 3);
  f->setNative(native, argument);
  bridge.attachClassByName(f, "Function", true);
  *function = f;
  *prototype = p;
}

bool CorePlayer::buildGlobalObject() {
  LegacyBridge& bridge = *legacyBridge_;
  buildingGlobal = true;
  ScriptObject* g = bridge.createScriptObject();
  globalObject_ = g;
  const ScriptAtom globalName = constantName(kNameGlobal);
  g->setSlot(globalName, objectAtom(g), 0);
  bridge.defineNativeFunction(g, internName("ASnative"), interpreterNative, 0);
  bridge.defineNativeFunction(g, internName("ASconstructor"), interpreterNative, 1);
  ScriptObject* object = bridge.newNativeFunction(interpreterNative, 101u << 16 | 9);
  ScriptObject* function = bridge.newNativeFunction(interpreterNative, 101u << 16 | 9);
  g->setSlot(internName("Object"), objectAtom(object), 0);
  g->setSlot(internName("Function"), objectAtom(function), kPropVersion6);
  bridge.attachClassByName(object, "Function", true);
  bridge.attachClassByName(function, "Function", true);
  buildCapabilitiesString();
  g->setSlot(internName("NaN"), numberAtom(gc, std::numeric_limits<double>::quiet_NaN()), 0);
  g->setSlot(internName("Infinity"), numberAtom(gc, std::numeric_limits<double>::infinity()), 0);
  installCoreClasses(g);
  g->removeOwn(globalName, true);
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, g, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it))
    g->setSlotAttributes(*slot, slot->attributes() | kPropDontEnum);
  buildingGlobal = false;
  return true;
}

void CorePlayer::installCoreClasses(ScriptObject* g) {
  LegacyBridge& bridge = *legacyBridge_;
  const int32_t version = contentVersion();
  ScriptObject* f = nullptr;
  ScriptObject* p = nullptr;
  createNativeClass(interpreterNative, 256, &f, &p);
  g->setSlot(internName("Date"), objectAtom(f), 0);

  ScriptObject* system = bridge.createScriptObject();
  g->setSlot(internName("System"), objectAtom(system), 0);
  ScriptObject* caps = bridge.createScriptObject();
  system->setSlot(internName("capabilities"), objectAtom(caps), 0);
  for (const char* name : {"hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasAccessibility"})
    caps->setSlot(internName(name), kTrueValue, 3);
  caps->setSlot(internName("hasTLS"), kFalseValue, 3);
  caps->setSlot(internName("screenResolutionX"), intAtom(800), 3);
  caps->setSlot(internName("screenResolutionY"), intAtom(600), 3);
  caps->setSlot(internName("screenDPI"), intAtom(72), 3);
  caps->setSlot(internName("screenColor"), bridge.cstringToNameAtom("color", version), 3);
  caps->setSlot(internName("pixelAspectRatio"), intAtom(1), 3);
  const ScriptAtom query = internName("Query");
  bridge.defineNativeFunction(caps, query, capabilitiesQueryNative, 11u << 16 | 0);
  // Called once as a method of capabilities, without arguments; its result is dropped.
  if (PropertyEntry* e = caps->findOwn(query, true); e && atomObject(e->plainValue())) {
    ScriptObject* fn = atomObject(e->plainValue());
    NativeCallInfo call;
    call.player = this;
    call.thisValue = objectAtom(caps);
    call.index = fn->nativeIndex() & 0xFFFF;
    call.function = fn;
    fn->native()(call);
  }
  caps->removeOwn(query, true);
  setPlatformCapabilities(caps);

  createNativeClass(netConnectionNative, 0, &f, &p);
  g->setSlot(internName("NetConnection"), objectAtom(f), 0);
  p->setSlot(internName("proxyType"), bridge.cstringToNameAtom("none", version), 3);
  const char* methods[] = {"connect",  "close",    "call",   "addHeader", "connectedProxyType",
                           "usingTLS", "protocol", "nearID", "farID",     "nearNonce",
                           "farNonce"};
  for (uint32_t i = 0; i < std::size(methods); i++) {
    ScriptObject* m = bridge.newNativeFunction(interpreterNative, 2100u << 16 | i);
    p->setSlot(internName(methods[i]), objectAtom(m), 3);
  }

  createNativeClass(emptyNative, 0, &f, &p);
  g->setSlot(internName("SharedObject"), objectAtom(f), 0);
}

}  // namespace coreplayer
