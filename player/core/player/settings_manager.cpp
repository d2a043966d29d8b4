// The settings tree: its collector root, the domain entries, the defaults installed only where a key is
// missing, and the typed reads and writes of the global entry.
#include "player/core/player/settings_manager.h"

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

// The tree's holder: a conservative collector root in the fixed allocator, so that the root object, and
// through it every domain entry and value, stays reachable while the holder exists.
class SettingsTree : public QZgc::GCRoot {
 public:
  explicit SettingsTree(QZgc::GC* gc) : GCRoot(gc) {}
  ScriptObject* root = nullptr;
};

namespace {

// Values pushed on the first engine's stack while a setting is read or written (a provider may call into
// script) are dropped again on every way out.
class ValueStackMark {
 public:
  explicit ValueStackMark(CorePlayer* player)
      : stack_(player->legacyBridge() ? &player->legacyBridge()->actionStack() : nullptr),
        depth_(stack_ ? stack_->depth() : 0) {}
  ~ValueStackMark() {
    if (stack_) stack_->truncate(depth_);
  }
  ValueStackMark(const ValueStackMark&) = delete;
  ValueStackMark& operator=(const ValueStackMark&) = delete;

 private:
  ActionScriptStack* stack_;
  size_t depth_;
};

enum class Kind { kNumber, kBoolean, kString, kObject };
struct DefaultKey {
  const char* name;
  Kind kind;
  double number;  // the number, or the boolean as 0 / 1
  bool debuggerOnly;
};

// In installation order.
constexpr DefaultKey kDefaults[] = {
    {"gain", Kind::kNumber, 50, false},
    {"echosuppression", Kind::kBoolean, 0, false},
    {"defaultmicrophone", Kind::kString, 0, false},
    {"defaultcamera", Kind::kString, 0, false},
    {"defaultklimit", Kind::kNumber, 100, false},
    {"defaultalways", Kind::kBoolean, 0, false},
    {"crossdomainAllow", Kind::kBoolean, 0, false},
    {"crossdomainAlways", Kind::kBoolean, 0, false},
    {"secureCrossDomainCacheSize", Kind::kNumber, -1, false},
    {"allowThirdPartyLSOAccess", Kind::kBoolean, 1, false},
    {"trustedPaths", Kind::kObject, 0, false},
    {"safefullscreen", Kind::kBoolean, 0, false},
    {"disallowP2PUplink", Kind::kBoolean, 0, false},
    {"debuggerLocalhost", Kind::kBoolean, 1, true},
    {"debuggerMachine", Kind::kString, 0, true},
    {"debuggerDontShow", Kind::kBoolean, 1, true},
    {"disableOpenGLES2", Kind::kBoolean, 0, false},
};

}  // namespace

std::string settingsDomainKey(const UrlSecurityContext* context) {
  if (!context) return "*";
  const int32_t sandbox = context->sandboxType();
  // localWithFile, localWithNetwork and localTrusted share one entry.
  if (sandbox >= 1 && sandbox <= 3) return "local";
  const std::string url = context->url();
  return hostOfUrl(url.c_str(), context->usesExactDomains());
}

SettingsManager::SettingsManager(CorePlayer* player, bool debugging)
    : player_(player), debugging_(debugging) {}

SettingsManager::~SettingsManager() {
  delete tree_;
}

void SettingsManager::releaseTree() {
  delete tree_;
  tree_ = nullptr;
}

ScriptObject* SettingsManager::rootObject() {
  if (!tree_) {
    auto* tree = new SettingsTree(player_->gc);
    tree->root = ScriptObject::make(player_->gc);
    tree_ = tree;
  }
  return tree_->root;
}

ScriptObject* SettingsManager::domainEntry(const UrlSecurityContext* domain, bool create) {
  if (!tree_ && !create) return nullptr;
  ScriptObject* root = rootObject();
  const ScriptAtom key = player_->internName(settingsDomainKey(domain).c_str());
  if (PropertyEntry* slot = root->findOwn(key, true)) {
    if (ScriptObject* entry = atomObject(slot->plainValue())) return entry;
  }
  if (!create) return nullptr;
  ScriptObject* entry = ScriptObject::make(player_->gc);
  root->setSlot(key, objectAtom(entry), 0);
  return entry;
}

ScriptAtom SettingsManager::getValue(const UrlSecurityContext* domain, const char* name) {
  ValueStackMark mark(player_);
  if (SettingsProvider* provider = domain ? domain->settingsProvider() : nullptr) {
    ScriptAtom value = kUndefinedValue;
    if (provider->readSetting(name, &value)) return value;
  }
  ScriptObject* entry = domainEntry(domain, false);
  if (!entry) return kUndefinedValue;
  PropertyEntry* slot = entry->findOwn(player_->internName(name), true);
  return slot ? slot->plainValue() : kUndefinedValue;
}

void SettingsManager::setValue(const UrlSecurityContext* domain, const char* name, ScriptAtom value,
                               bool force) {
  ValueStackMark mark(player_);
  if (SettingsProvider* provider = domain ? domain->settingsProvider() : nullptr) {
    if (provider->writeSetting(name, value)) return;
  }
  ScriptObject* entry = domainEntry(domain, true);
  const ScriptAtom key = player_->internName(name);
  if (force || !entry->findOwn(key, true)) entry->setSlot(key, value, 0);
}

void SettingsManager::installDefaults() {
  for (const DefaultKey& d : kDefaults) {
    if (d.debuggerOnly && !debugging_) continue;
    ScriptAtom value = kUndefinedValue;
    switch (d.kind) {
      case Kind::kNumber:
        value = numberAtom(player_->gc, d.number);
        break;
      case Kind::kBoolean:
        value = boolAtom(d.number != 0);
        break;
      case Kind::kString:
        value = stringAtom(player_->emptyText);
        break;
      case Kind::kObject:
        // A new object is made only for a missing key.
        if (getValue(nullptr, d.name) != kUndefinedValue) continue;
        value = objectAtom(ScriptObject::make(player_->gc));
        break;
    }
    setValue(nullptr, d.name, value, false);
  }
}

VexilString16 SettingsManager::getString16(const char* name) {
  installDefaults();
  return player_->legacyBridge()->atomToString16(getValue(nullptr, name));
}

int32_t SettingsManager::getInt(const char* name) {
  installDefaults();
  return player_->legacyBridge()->atomToInt(getValue(nullptr, name));
}

bool SettingsManager::getBool(const char* name) {
  installDefaults();
  return player_->legacyBridge()->atomToBoolean(getValue(nullptr, name));
}

void SettingsManager::setAtom(const char* name, ScriptAtom value) {
  setValue(nullptr, name, value, true);
}

void SettingsManager::setNumber(const char* name, double value) {
  setValue(nullptr, name, numberAtom(player_->gc, value), true);
}

void SettingsManager::setInt(const char* name, int32_t value) {
  setNumber(name, value);
}

void SettingsManager::setBool(const char* name, bool value) {
  setValue(nullptr, name, boolAtom(value), true);
}

void SettingsManager::setString(const char* name, const char* utf8) {
  const char* text = utf8 ? utf8 : "";
  const VexilString16 value = VexilString16::fromUtf8(*player_, text, player_->contentVersion());
  setValue(nullptr, name, stringAtom(player_->internString16(value.rep())), true);
}

int32_t SettingsManager::deviceAccessRefused(int32_t device) const {
  return player_->platformDeviceAccess(device) ? 0 : 1;
}

}  // namespace coreplayer
