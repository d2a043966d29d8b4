// The first engine's global object, built on first demand before any first-engine code runs: "ASnative"
// and "ASconstructor" over the native class table, "Object" and "Function", NaN and Infinity, the small core
// classes (Date, System with its capabilities and "privateBytes", NetConnection, SharedObject), and the
// capabilities query string the player offers as "serverString" (native class 11).
#include <algorithm>
#include <cmath>
#include <limits>

#include "legacy/object/script_object.h"
#include "platform/host/thread_util.h"
#include "platform/host/ui/capability_profile.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/capabilities.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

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

const bool kQueryLinked = registerLegacyNativeClass(kLegacyCapabilitiesQueryClass, &capabilitiesQueryNative);

// "System.privateBytes": the getter (index 0) answers the process's private memory in whole pages; the
// setter (index 1) does nothing.
void privateBytesNative(NativeCallInfo& call) {
  if (call.index != 0 || !call.player) return;
  const uint64_t pages = host::privateMemoryBytes() / 4096;
  call.result = numberAtom(call.player->collector(), static_cast<double>(pages) * 4096.0);
}

// The NetConnection constructor: a new connection is not connected; the class's dispatcher (method 200)
// makes the object a NetConnection.
void netConnectionNative(NativeCallInfo& call) {
  ScriptObject* o = thisObject(call);
  CorePlayer* player = call.player;
  if (!o || !player) return;
  o->setSlot(player->internName("isConnected"), kFalseValue, 7);
  if (NativeHandler dispatcher = legacyNativeClass(kLegacyNetConnectionClass)) {
    NativeCallInfo construct = call;
    construct.index = 200;
    dispatcher(construct);
  }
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

bool CorePlayer::buildGlobalObject() {
  LegacyBridge& bridge = *legacyBridge_;
  (void)kQueryLinked;
  buildingGlobal = true;
  ScriptObject* g = bridge.createScriptObject();
  globalObject_ = g;
  const ScriptAtom globalName = constantName(kNameGlobal);
  g->setSlot(globalName, objectAtom(g), 0);
  bridge.defineNativeFunction(g, internName("ASnative"), LegacyBridge::nativeFunctionFactory, 0);
  bridge.defineNativeFunction(g, internName("ASconstructor"), LegacyBridge::nativeFunctionFactory, 1);
  ScriptAtom object = kUndefinedValue;
  ScriptAtom function = kUndefinedValue;
  bridge.newNativeFunction(kLegacyObjectClass, 9, true, &object);
  bridge.newNativeFunction(kLegacyObjectClass, 9, true, &function);
  g->setSlot(internName("Object"), object, 0);
  g->setSlot(internName("Function"), function, kPropVersion6);
  bridge.attachClassByName(atomObject(object), "Function", true);
  bridge.attachClassByName(atomObject(function), "Function", true);
  buildCapabilitiesString();
  g->setSlot(internName("NaN"), numberAtom(gc, std::numeric_limits<double>::quiet_NaN()), 0);
  g->setSlot(internName("Infinity"), numberAtom(gc, std::numeric_limits<double>::infinity()), 0);
  installCoreClasses(g);
  g->removeOwn(globalName, true);
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, g, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    g->setSlotAttributes(*slot, slot->attributes() | kPropDontEnum);
    if (ScriptObject* held = atomObject(slot->plainValue())) held->setGlobalName(slot->name());
  }
  g->setDebuggerKey(ScriptObject::kGlobalDebuggerKey);
  buildingGlobal = false;
  // Added after the build: the accessor's own stores are ordinary ones.
  ScriptAtom system = kUndefinedValue;
  if (bridge.getPropertyByName(g, "System", &system, 0, nullptr) && atomObject(system))
    atomObject(system)->addNativeProperty(internName("privateBytes"), privateBytesNative, 0, 1, 0);
  return true;
}

void CorePlayer::installCoreClasses(ScriptObject* g) {
  LegacyBridge& bridge = *legacyBridge_;
  const int32_t version = contentVersion();
  ScriptAtom date = kUndefinedValue;
  bridge.newNativeFunction(kLegacyDateClass, 256, true, &date);
  g->setSlot(internName("Date"), date, 0);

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
  ScriptAtom queryFunction = kUndefinedValue;
  if (bridge.newNativeFunction(kLegacyCapabilitiesQueryClass, 0, false, &queryFunction))
    caps->setSlot(query, queryFunction, 0);
  // Called once as a method of capabilities, without arguments; its result is dropped.
  if (PropertyEntry* e = caps->findOwn(query, true); e && atomObject(e->plainValue())) {
    ScriptObject* fn = atomObject(e->plainValue());
    NativeCallInfo call;
    call.player = this;
    call.thisValue = objectAtom(caps);
    call.index = fn->nativeIndex();
    call.function = fn;
    fn->native()(call);
  }
  caps->removeOwn(query, true);
  setPlatformCapabilities(caps);

  ScriptObject* f = bridge.defineNativeClass(netConnectionNative, 0);
  ScriptObject* p = atomObject(f->findOwn(constantName(kNamePrototype), true)->plainValue());
  g->setSlot(internName("NetConnection"), objectAtom(f), 0);
  p->setSlot(internName("proxyType"), bridge.cstringToNameAtom("none", version), 3);
  const char* methods[] = {"connect",  "close",    "call",   "addHeader", "connectedProxyType",
                           "usingTLS", "protocol", "nearID", "farID",     "nearNonce",
                           "farNonce"};
  for (uint32_t i = 0; i < std::size(methods); i++) {
    ScriptAtom m = kUndefinedValue;
    bridge.newNativeFunction(kLegacyNetConnectionClass, i, false, &m);
    p->setSlot(internName(methods[i]), m, 3);
  }

  g->setSlot(internName("SharedObject"), objectAtom(bridge.defineNativeClass(emptyNative, 0)), 0);
}

}  // namespace coreplayer
