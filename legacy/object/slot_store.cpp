// The store every property assignment of the first engine goes through, and the registry of the player
// hosts that stores ask. Every call-out (watchers, setters, the debugger, text-field bindings, value
// conversions) may run scripts that delete the object or replace its slot table: after each one the object
// is checked through a weak reference and the slot is found again by name when the table changed.
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "legacy/object/owner_links.h"
#include "legacy/object/property_store_host.h"
#include "legacy/object/script_object.h"
#include "player/core/util/number_text.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer {

namespace {

constexpr int32_t kMaxPrototypeObjects = 256;

// The clip-event handler names that set a bit of the event-handler mask, by bit; the player's table also
// holds the empty name (17) and seven names (19 to 25) that set none.
constexpr const char* kHandlerNames[] = {
    "onLoad",           "onEnterFrame", "onUnload",  "onMouseMove",  "onMouseDown", "onMouseUp",
    "onKeyDown",        "onKeyUp",      "onData",    "onInitialize", "onPress",     "onRelease",
    "onReleaseOutside", "onRollOver",   "onRollOut", "onDragOver",   "onDragOut",   nullptr,
    "onConstruct",
};

}  // namespace

ScriptAtom callHookGuarded(ScriptObject* object, PropertyStoreHost* host, PropertyHooks* hooks,
                           ScriptObject* function, const ScriptAtom* args, int32_t argc) {
  // Older content may not re-enter a record at all; newer content nests up to the depth limit.
  const bool busyGuard = host->contentVersion() <= 6;
  if (busyGuard) {
    hooks->busy = 1;
  } else {
    hooks->depth++;
  }
  const ScriptAtom r = host->callFunction(object, function, args, argc);
  if (busyGuard) {
    hooks->busy = 0;
  } else {
    hooks->depth--;
  }
  return r;
}

int32_t eventHandlerBit(StringRep16* name) {
  const uint32_t length = name->length();
  if (length < 3) return -1;
  const char16_t* text = name->chars();
  if (text[0] != u'o' || text[1] != u'n') return -1;
  for (int32_t bit = 0; bit < static_cast<int32_t>(std::size(kHandlerNames)); bit++) {
    const char* h = kHandlerNames[bit];
    if (!h || std::strlen(h) != length) continue;
    uint32_t i = 0;
    while (i < length && text[i] == static_cast<char16_t>(h[i])) i++;
    if (i == length) return bit;
  }
  return -1;
}

int32_t arrayIndexOf(StringRep16* name) {
  const uint32_t length = name->length();
  const char16_t* text = name->chars();
  if (length == 0 || length > 10 || (text[0] == u'0' && length > 1)) return -1;
  int64_t n = 0;
  for (uint32_t i = 0; i < length; i++) {
    if (text[i] < u'0' || text[i] > u'9') return -1;
    n = n * 10 + (text[i] - u'0');
  }
  return n < INT32_MAX ? static_cast<int32_t>(n) : -1;
}

namespace {

struct HostRegistry {
  std::mutex lock;
  std::vector<std::pair<QZgc::GC*, PropertyStoreHost*>> hosts;
};

HostRegistry& registry() {
  static HostRegistry* r = new HostRegistry;
  return *r;
}

}  // namespace

PropertyStoreHost* PropertyStoreHost::of(QZgc::GC* gc) {
  HostRegistry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (auto& [g, h] : r.hosts) {
    if (g == gc) return h;
  }
  return nullptr;
}

void PropertyStoreHost::attach(QZgc::GC* gc, PropertyStoreHost* host) {
  HostRegistry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (auto& [g, h] : r.hosts) {
    if (g == gc) {
      h = host;
      return;
    }
  }
  r.hosts.emplace_back(gc, host);
}

void PropertyStoreHost::detach(QZgc::GC* gc, PropertyStoreHost* host) {
  HostRegistry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (size_t i = 0; i < r.hosts.size(); i++) {
    if (r.hosts[i].first == gc && r.hosts[i].second == host) {
      r.hosts.erase(r.hosts.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// One store: the steps of setSlot over the state they share.
class SlotStore {
 public:
  SlotStore(ScriptObject* object, PropertyStoreHost* host, ScriptAtom value, uint32_t flags)
      : o_(object),
        host_(host),
        self_(QZgc::gcOf(object)->getWeakRef(object)),
        value_(value),
        flags_(flags),
        version_(host->contentVersion()),
        cs_(host->isCaseSensitive()) {}

  PropertyEntry* run(StringRep16* name);

 private:
  bool alive() const { return self_->get() && !o_->isDestroyed(); }
  bool isName(StringRep16* s, PropertyStoreHost::Name which) const {
    return sameNameString(s, atomString(host_->name(which)), cs_);
  }
  PropertyEntry* slot() { return slot_ < 0 ? nullptr : &(*o_->table_)[static_cast<uint32_t>(slot_)]; }
  // After a call-out: false when the object died; the slot is found again when the table changed (-1 when
  // the property went away).
  bool recheck();
  bool updateArrayLength();
  PropertyHooks* findInheritedSetter();
  ScriptAtom inheritedValue();
  // Calls a hook function under the record's re-entry guard; false when the object died.
  bool callGuarded(PropertyHooks* hooks, ScriptObject* function, const ScriptAtom* args, int32_t argc,
                   ScriptAtom* result);
  void refreshBoundFields();
  bool runHooks(PropertyHooks* inherited, bool created);
  void applyVersionVisibility();
  void noteNamesWithMeaning();

  ScriptObject* o_;
  PropertyStoreHost* host_;
  QZgc::GCWeakRef* self_;
  ScriptAtom value_;
  uint32_t flags_;
  int32_t version_;
  bool cs_;
  StringRep16* name_ = nullptr;
  int32_t slot_ = -1;
  const SlotTable* table_ = nullptr;
};

bool SlotStore::recheck() {
  if (!alive()) return false;
  if (o_->table_.get() != table_) {
    table_ = o_->table_;
    slot_ = o_->findSlotNumber(name_, cs_);
  }
  return true;
}

bool SlotStore::updateArrayLength() {
  if (o_->kind != kObjectArray) return true;
  const int32_t index = arrayIndexOf(name_);
  if (index >= 0) {
    if (o_->getLength() <= index) o_->setLength(index + 1, true);
  } else if (isName(name_, PropertyStoreHost::kNameLength)) {
    const int32_t length = host_->toInteger(value_);
    if (!alive()) return false;
    o_->setLength(length, false);
  } else if (version_ <= 6) {
    int32_t n = 0;
    if (parseIntegerRadix16(name_->chars(), &n, 10, false) && n < INT32_MAX && o_->getLength() <= n)
      o_->setLength(n + 1, true);
  }
  return true;
}

PropertyHooks* SlotStore::findInheritedSetter() {
  int32_t visited = 0;
  for (ScriptObject* p = o_->prototype_; p; p = p->prototype_) {
    if (visited++ == kMaxPrototypeObjects) {
      host_->prototypeChainOverflow();
      return nullptr;
    }
    if (!p->hasHooks) continue;
    PropertyEntry* s = p->findOwn(nameValue(name_), cs_);
    PropertyHooks* hooks = s ? p->findHooks(s->name()) : nullptr;
    if (!hooks || !atomObject(hooks->getter())) continue;
    if ((s->attributes() & kPropVersion8) && version_ <= 7) continue;
    return hooks;
  }
  return nullptr;
}

ScriptAtom SlotStore::inheritedValue() {
  int32_t visited = 0;
  for (ScriptObject* p = o_->prototype_; p && visited < kMaxPrototypeObjects; p = p->prototype_, visited++) {
    if (PropertyEntry* s = p->findOwn(nameValue(name_), cs_)) return s->plainValue();
  }
  return kUndefinedValue;
}

bool SlotStore::callGuarded(PropertyHooks* hooks, ScriptObject* function, const ScriptAtom* args,
                            int32_t argc, ScriptAtom* result) {
  const ScriptAtom r = callHookGuarded(o_, host_, hooks, function, args, argc);
  if (result) *result = r;
  return recheck();
}

void SlotStore::refreshBoundFields() {
  if (!host_->hasBoundTextFields()) return;
  if (host_->refreshBoundField(name_)) return;
  if (!o_->clipMovie() || !o_->prototype_ || !alive()) return;
  const ScriptAtom path = host_->variablePathOf(o_, nameValue(name_));
  if (StringRep16* p = atomString(path)) host_->refreshBoundField(p);
}

bool SlotStore::runHooks(PropertyHooks* inherited, bool created) {
  PropertyHooks* own = nullptr;
  if (PropertyEntry* s = slot(); s && (s->attributes() & kPropHasAccessor)) {
    own = o_->findHooks(s->name());
    if (!own) {
      host_->abortPlayer();
      return false;
    }
    const uint32_t a = s->attributes();
    if (((a & kPropVersion8) && version_ <= 7) || ((a & kPropVersion9) && version_ <= 8) ||
        ((a & kPropVersion10) && version_ <= 9)) {
      own->setAccessors(kUndefinedValue, kUndefinedValue);
      o_->setSlotAttributes(*s, a & ~uint32_t{kPropHasAccessor});
    }
  }
  if (own && !own->blocked()) {
    ScriptObject* watcher = atomObject(own->watcher());
    if (watcher && watcher->isFunction()) {
      PropertyEntry* s = slot();
      const ScriptAtom old = created && s && s->plainValue() == kUndefinedValue ? inheritedValue()
                             : s                                                ? s->plainValue()
                                                                                : kUndefinedValue;
      const ScriptAtom args[4] = {nameValue(name_), old, value_, own->watcherData()};
      if (!callGuarded(own, watcher, args, 4, &value_)) return false;
    }
  }
  PropertyHooks* record = own ? own : inherited;
  if (record && !record->blocked()) {
    ScriptObject* setter = atomObject(record->setter());
    if (setter && setter->isFunction()) {
      const ScriptAtom arg = value_;
      if (!callGuarded(record, setter, &arg, 1, nullptr)) return false;
    }
  }
  return true;
}

void SlotStore::applyVersionVisibility() {
  PropertyEntry* s = slot();
  SlotAttributes* x = s ? s->extended() : nullptr;
  if (!x) return;
  uint32_t clear = 0;
  if (version_ <= 5) clear |= kPropVersion6 | kPropVersion7;
  if (version_ < 8) clear |= kPropVersion8;
  if (version_ < 9) clear |= kPropVersion9;
  if (version_ <= 9) clear |= kPropVersion10;
  x->attributes = static_cast<uint16_t>(x->attributes & ~(clear & ~flags_));
}

void SlotStore::noteNamesWithMeaning() {
  if (isName(name_, PropertyStoreHost::kNameProto)) {
    ScriptObject* p = atomObject(value_);
    o_->prototype_ = p;
    if (!host_->handlerPropertiesNoted()) {
      int32_t visited = 0;
      for (; p && visited < kMaxPrototypeObjects; p = p->prototype_, visited++) {
        if (p->eventHandlerMask_) {
          host_->noteHandlerProperties();
          break;
        }
      }
    }
  } else if (isName(name_, PropertyStoreHost::kNameResolve)) {
    if (atomObject(value_)) o_->mayHaveResolve = true;
  } else if (const int32_t bit = eventHandlerBit(name_); bit >= 0) {
    host_->noteHandlerProperties();
    o_->eventHandlerMask_ |= uint32_t{1} << bit;
  }
}

PropertyEntry* SlotStore::run(StringRep16* name) {
  name_ = name;
  if (!host_->canAccessScriptObject(o_)) return nullptr;
  if (!updateArrayLength()) return nullptr;

  table_ = o_->table_;
  slot_ = o_->findSlotNumber(name_, cs_);
  if (PropertyEntry* s = slot(); s && (s->attributes() & kPropReadOnly) && !(flags_ & kStoreOverride))
    return nullptr;

  PropertyHooks* inherited = nullptr;
  const bool created = slot_ < 0;
  if (created && !(flags_ & kStoreNoInheritedSetter)) inherited = findInheritedSetter();
  if (created && !inherited) {
    slot_ = static_cast<int32_t>(o_->addSlot(name_, (flags_ & 0xFFFF) & ~uint32_t{kStoreOverride}));
    table_ = o_->table_;
    uint16_t line = 0;
    uint16_t file = 0;
    if (host_->definitionPosition(o_, nameValue(name_), &line, &file)) {
      if (!recheck()) return nullptr;
      if (PropertyEntry* s = slot()) {
        s->debugLine = line;
        s->debugFile = file;
      }
    }
    if (!recheck()) return nullptr;
  }

  refreshBoundFields();
  if (!recheck()) return nullptr;
  if (!runHooks(inherited, created)) return nullptr;
  if (inherited && slot_ < 0) return nullptr;  // the inherited setter took the value
  PropertyEntry* s = slot();
  if (!s) return nullptr;  // a call-out removed the property

  applyVersionVisibility();
  // Shared data tracks its values: the old object value leaves this owner, a value stored over a removal
  // still waiting for the server's confirmation is a live property again, and afterwards the change
  // propagates up and a new object value is linked (owner_links.h).
  const bool tracked =
      !(flags_ & kStoreUntracked) && (o_->kind == kObjectSharedObjectDataKind || hasOwners(o_));
  if (tracked && !created) {
    ScriptObject* old = atomObject(s->plainValue());
    if (old && old != atomObject(value_) && ownerNodeCount(old, o_) > 0) unlinkOwner(old, o_);
    if ((s->attributes() & kPropDontEnum) && atomKind(s->plainValue()) == kKindUndefined &&
        atomKind(value_) != kKindUndefined && isRemoteData(o_))
      o_->setSlotAttributes(*s, s->attributes() & ~uint32_t{kPropDontEnum});
  }
  o_->storeSlotValue(*s, value_);
  if (s->attributes() & kPropHiddenFrom6)
    o_->setSlotAttributes(*s, s->attributes() & ~uint32_t{kPropHiddenFrom6});
  noteNamesWithMeaning();
  if (tracked) afterPropertySet(o_, nameValue(name_));

  if (!host_->buildingGlobalObject()) {
    if (o_->isActivation) o_->setSlotAttributes(*s, s->attributes() | kPropActivation);
    host_->propertyStored(o_, nameValue(name_), s->plainValue(), s->attributes());
    if (!recheck() || !(s = slot())) return nullptr;
  }

  if (o_->clipMovie() && host_->hasBoundTextFields() && atomTag(s->value) != kKindIndirect) {
    const ScriptAtom path = host_->variablePathOf(o_, nameValue(name_));
    if (!recheck() || !(s = slot())) return nullptr;
    if (atomTag(path) == kKindName) {
      o_->setVariablePath(s, path);
      host_->variableChanged(path);
      if (!recheck() || !(s = slot())) return nullptr;
    }
  }
  return s;
}

PropertyEntry* ScriptObject::setSlot(ScriptAtom name, ScriptAtom value, uint32_t flags) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  StringRep16* s = atomString(name);
  if (!host || !s || s->length() == 0 || destroyed_) return nullptr;
  if (atomTag(plainAtom(name)) != kKindName) s = atomString(host->internName(s));
  if (!s) return nullptr;
  SlotStore store(this, host, plainAtom(value), flags);
  return store.run(s);
}

}  // namespace coreplayer
