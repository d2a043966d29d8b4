// Property reads along prototype chains (version visibility, getters, "__resolve", the special clip names,
// child clips by instance name, built-in clip properties, bound text-field scrolling), variable reads and
// writes along scope chains, class attachment and the by-name call helpers. A chain is followed for at most
// 257 objects; a longer one is a script fault that aborts the running scripts.
#include <cstring>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/level_names.h"
#include "player/core/util/c_string.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kMaxChainObjects = LegacyBridge::kMaxPrototypeLinks + 1;
constexpr int32_t kMaxScopeEntries = 16;

bool startsWithUnderscore(ScriptAtom name) {
  StringRep16* s = atomString(name);
  return s && s->length() > 0 && s->chars()[0] == u'_';
}

// A clip's script object stands for its clip as a value.
ScriptAtom valueOfObject(ScriptObject* o) {
  if (!o) return kUndefinedValue;
  return o->clipTimeline() ? clipAtom(o->getHandle()) : objectAtom(o);
}

}  // namespace

bool LegacyBridge::canAccessScriptObject(ScriptObject* object, int32_t accessKind) {
  if (!object) return false;
  QZgc::GCObject* context = object->securityContext();
  QZgc::GCObject* root = host_.rootSecurityContext();
  if (!context || context == root || (root && host_.sameDomain(context, root))) return true;
  return host_.checkObjectAccess(object, accessKind);
}

bool LegacyBridge::hiddenByVersion(uint32_t flags, bool caseSensitive) {
  if (!(flags & kPropVersionMask) || !host_.hasActionContext()) return false;
  const int32_t v = host_.actionContextVersion();
  if (!caseSensitive) {
    if ((flags & kPropHiddenFrom6) && v >= 6) return true;
    if ((flags & kPropVersion6) && v < 6) return true;
    if ((flags & kPropVersion7) && v < 7) return true;
  }
  return ((flags & kPropVersion8) && v < 8) || ((flags & kPropVersion9) && v < 9) ||
         ((flags & kPropVersion10) && v < 10);
}

void LegacyBridge::prototypeChainFault() {
  host_.debuggerFault(3);
  scriptAbort_ = true;
}

int32_t LegacyBridge::callGetter(ScriptObject* receiver, PropertyHooks* hooks, bool raiseDepth,
                                 ScriptAtom* out) {
  if (raiseDepth) {
    hooks->depth++;
  } else {
    hooks->busy = 1;
  }
  const size_t depth = actionStack_.depth();
  callAndRun(receiver, nullptr, names_[kBnEmpty], 0, false, atomObject(hooks->getter()), kCallPlain);
  if (raiseDepth) {
    hooks->depth--;
  } else {
    hooks->busy = 0;
  }
  *out = actionStack_.depth() > depth ? actionStack_.pop() : kUndefinedValue;
  return receiver->isDestroyed() ? 0 : 1;
}

void LegacyBridge::recordVariablePath(ScriptObject* object, PropertyEntry* entry, ScriptAtom name) {
  if (!object->clipTimeline() || !host_.hasBoundTextFields() || atomTag(entry->value) == kKindIndirect)
    return;
  object->setVariablePath(entry, host_.fullVariablePathOf(object, name));
}

// The special names and child clips of a clip's script object; 1 found, 0 not, -1 not a clip name.
int32_t LegacyBridge::readClipName(ScriptObject* object, ScriptAtom name, bool access, bool caseSensitive,
                                   ScriptAtom* out) {
  const bool version6 = caseSensitive || !host_.hasActionContext() || host_.actionContextVersion() >= 6;
  SObject* node = object->getDisplayObject();
  if (startsWithUnderscore(name)) {
    if (version6 && sameName(name, names_[kBnGlobal], caseSensitive)) {
      *out = objectAtom(host_.globalObject());
      return 1;
    }
    if (sameName(name, names_[kBnParent], caseSensitive)) {
      *out = kUndefinedValue;
      if (!access) return 0;
      SObject* parent = node ? host_.parentNode(node) : nullptr;
      if (node != host_.contextRootNode(object->securityContext()) && parent && host_.nodeMovie(parent))
        *out = valueOfObject(host_.movieObject(host_.nodeMovie(parent)));
      return 1;
    }
    if (sameName(name, names_[kBnRoot], caseSensitive)) {
      SObject* contextRoot = host_.contextRootNode(object->securityContext());
      SObject* top = contextRoot ? host_.parentNode(contextRoot) : host_.windowRoot(node);
      SObject* root = contextRoot ? contextRoot : climbToRoot(node, top);
      *out = root ? valueOfObject(host_.movieObject(host_.nodeMovie(root))) : kUndefinedValue;
      return 1;
    }
  }
  if (StringRep16* s = atomString(name)) {
    char* text = duplicateStringText(s);
    const int32_t level = parseLevelName(text, true, caseSensitive);
    QZgc::systemFree(text);
    if (level >= 0) {
      if (level > kMaxUntrustedLevel && !host_.isTrustedRootContext()) return 0;
      if (host_.isShutOffFromLayers()) return 0;
      SObject* layer = host_.layerNode(level);
      ScriptObject* layerObject = layer ? host_.movieObject(host_.nodeMovie(layer)) : nullptr;
      if (!layerObject) return 0;
      *out = valueOfObject(layerObject);
      return 1;
    }
  }
  if (node && access) {
    char* text = duplicateStringText(atomString(name) ? atomString(name) : host_.strings().emptyString16());
    SObject* child = childNamed(node, text, caseSensitive);
    QZgc::systemFree(text);
    if (child) {
      ScriptThread* movie = host_.nodeMovie(child);
      if (!movie) return 0;
      ScriptObject* childObject = host_.movieObject(movie);
      if (!childObject) return 0;
      if (caseSensitive && host_.movieVersion(movie) >= 8 && !childObject->prototype()) {
        attachClass(childObject, names_[kBnMovieClip], false);
        if (childObject->isDestroyed()) return 0;
      }
      *out = valueOfObject(childObject);
      return 1;
    }
  }
  if (int32_t index = host_.builtInPropertyIndex(name)) {
    if (caseSensitive && !access &&
        (sameName(name, names_[kBnXmouse], true) || sameName(name, names_[kBnYmouse], true))) {
      *out = kUndefinedValue;
      return 1;
    }
    return host_.getClipProperty(object, index, out) ? 1 : 0;
  }
  return -1;
}

int32_t LegacyBridge::getProperty(ScriptObject* object, ScriptAtom name, ScriptAtom* out, uint32_t flags,
                                  ScriptObject** holder) {
  return readPropertyWithRule(object, name, out, flags, holder, false);
}

int32_t LegacyBridge::getPropertyCaseSensitive(ScriptObject* object, ScriptAtom name, ScriptAtom* out,
                                               uint32_t flags, ScriptObject** holder) {
  return readPropertyWithRule(object, name, out, flags, holder, true);
}

int32_t LegacyBridge::readProperty(ScriptObject* object, ScriptAtom name, ScriptAtom* out, uint32_t flags,
                                   ScriptObject** holder) {
  return readPropertyWithRule(object, name, out, flags, holder, host_.isCaseSensitive());
}

ScriptObject* LegacyBridge::prototypeOf(ScriptObject* object, bool caseSensitive) {
  if (caseSensitive) return object->prototype();
  PropertyEntry* e = object->findOwn(names_[kBnProto], false);
  if (!e || hiddenByVersion(e->attributes(), false)) return nullptr;
  return atomObject(e->value);
}

int32_t LegacyBridge::readPropertyWithRule(ScriptObject* object, ScriptAtom name, ScriptAtom* out,
                                           uint32_t flags, ScriptObject** holder, bool cs) {
  if (!object) return 0;
  name = plainAtom(name);
  const bool version4 = host_.hasActionContext() && host_.actionContextIsVersion4();
  const bool wantHolder = (flags & kLookupHolder) && holder;

  // `super` stand-ins: the receiver is the instance at the end of the links, and the lookup starts one
  // prototype level above it for each link, plus one.
  ScriptObject* receiver = object;
  int32_t links = 0;
  while (receiver->superLink() && links < kMaxChainObjects) {
    receiver = receiver->superLink();
    links++;
  }
  ScriptObject* s = receiver;
  if (links) {
    for (int32_t i = 0; i <= links; i++) {
      s = prototypeOf(s, cs);
      if (!s) return 0;
    }
  }

  const bool startAccess = canAccessScriptObject(s, 0);
  ScriptObject* holderCandidate = nullptr;
  ScriptAtom resolve = 0;
  for (int32_t visited = 0;; visited++) {
    if (visited == kMaxChainObjects) {
      prototypeChainFault();
      return 0;
    }
    const bool access = cs ? startAccess : canAccessScriptObject(s, 0);
    PropertyEntry* entry = access ? s->findOwn(name, cs) : nullptr;
    if (entry && hiddenByVersion(entry->attributes(), cs)) entry = nullptr;
    if (!entry && wantHolder && !holderCandidate) holderCandidate = s;

    if (entry) {
      recordVariablePath(s, entry, name);
      if (wantHolder) {
        if (holderCandidate && host_.contentVersion() >= 7) {
          *holder = holderCandidate;
        } else if (s != receiver) {
          *holder = s;
        }
      }
      PropertyHooks* accessor = s->hasHooks ? s->findHooks(entry->name()) : nullptr;
      const bool getterAllowed = cs ? (entry->attributes() & kPropHasAccessor) != 0 : true;
      if (accessor && getterAllowed && !host_.debuggerReadingValues() && accessor->busy == 0 &&
          accessor->depth <= kMaxGetterDepth && atomObject(accessor->getter()) &&
          atomObject(accessor->getter())->isFunction()) {
        const bool raiseDepth = cs || !host_.hasActionContext() || host_.actionContextVersion() >= 7;
        return callGetter(receiver, accessor, raiseDepth, out);
      }
      *out = entry->plainValue();
      return 1;
    }

    if (s->clipTimeline() && (cs || !version4)) {
      int32_t found = readClipName(s, name, access, cs, out);
      if (found >= 0) return found;
    }
    if (atomTag(s->boundVariablePath()) == kKindName &&
        (sameName(name, names_[kBnScroll], cs) || sameName(name, names_[kBnMaxscroll], cs))) {
      *out = kUndefinedValue;
      if (!access) return 0;
      int32_t line = 0;
      if (host_.boundFieldScroll(s->boundVariablePath(), sameName(name, names_[kBnMaxscroll], cs), &line)) {
        *out = numberToAtom(static_cast<double>(line) + 1);
        return 1;
      }
    }
    if (!cs && version4) return 0;
    if (!access) {
      *out = kUndefinedValue;
      return 0;
    }
    if ((flags & kLookupResolve) && !resolve && s->mayHaveResolve) {
      if (PropertyEntry* r = s->findOwn(names_[kBnResolve], cs)) resolve = r->plainValue();
    }

    ScriptObject* next = prototypeOf(s, cs);
    if (!next && s->clipTimeline()) {
      attachClass(s, names_[kBnMovieClip], false);
      next = prototypeOf(s, cs);
    }
    if (!cs && sameName(name, names_[kBnProto], false) && s->prototype() &&
        (!host_.hasActionContext() || host_.actionContextVersion() >= 6)) {
      // Even a hidden "__proto__" property answers the prototype to code of version 6 and later.
      *out = objectAtom(s->prototype());
      return 1;
    }
    if (!next) break;
    s = next;
  }

  if (ScriptObject* fn = atomObject(resolve)) {
    const size_t depth = actionStack_.depth();
    actionStack_.push(name);
    callAndRun(receiver, nullptr, names_[kBnEmpty], 1, false, fn, kCallPlain);
    *out = actionStack_.depth() > depth ? actionStack_.pop() : kUndefinedValue;
    return receiver->isDestroyed() ? 0 : 1;
  }
  return 0;
}

ScriptObject* LegacyBridge::objectProperty(ScriptObject* holder, const char* name) {
  ScriptAtom value = kUndefinedValue;
  if (!holder || !getPropertyByName(holder, name, &value, 0, nullptr)) return nullptr;
  return atomKind(value) == kKindObject ? atomObject(value) : nullptr;
}

int32_t LegacyBridge::getPropertyByName(ScriptObject* object, const char* name, ScriptAtom* out,
                                        uint32_t flags, ScriptObject** holder) {
  return getProperty(object, internUtf8(name), out, flags, holder);
}

int32_t LegacyBridge::scopeChain(ScriptObject* startClip, ScriptObject** chain) {
  ScriptObject* clip = startClip ? startClip : host_.movieObject(host_.rootMovie());
  if (host_.hasActionContext() && host_.actionContextIsVersion4()) {
    chain[0] = clip;
    return 1;
  }
  int32_t count = 0;
  if (host_.scopeList(chain, &count)) {
    if (count > kMaxScopeEntries) count = kMaxScopeEntries;
    if (count >= 3 && !host_.isGlobalLayer(clip) && chain[count - 2] != clip) chain[count - 2] = clip;
    return count;
  }
  chain[0] = clip;
  chain[1] = host_.globalObject();
  return chain[1] ? 2 : 1;
}

bool LegacyBridge::splitVariableName(ScriptAtom name, ScriptAtom* path, ScriptAtom* variable) {
  *path = 0;
  *variable = name;
  StringRep16* s = atomString(name);
  if (!s) return true;
  const char16_t* text = s->chars();
  const char16_t* separator = findVariableSeparator16(text);
  if (!separator) return true;
  if (separator == text) return false;
  const uint32_t cut = static_cast<uint32_t>(separator - text);
  *path = internText16(text, cut);
  *variable = internText16(separator + 1, s->length() - cut - 1);
  return true;
}

bool LegacyBridge::getVariable(ScriptObject* startClip, ScriptAtom name, ScriptObject** holder,
                               ScriptAtom* out, uint32_t flags) {
  name = toNameAtom(name);
  const bool version4 = host_.hasActionContext() && host_.actionContextIsVersion4();
  if (!version4) {
    char* text = duplicateStringText(atomString(name));
    const bool targetPath = std::strchr(text, '/') && !std::strchr(text, '.') && !std::strchr(text, ':');
    ScriptThread* target =
        targetPath ? findTarget(startClip ? startClip->clipTimeline() : nullptr, text, 1, nullptr) : nullptr;
    QZgc::systemFree(text);
    if (target) {
      *out = valueOfObject(host_.movieObject(target));
      if (holder) *holder = nullptr;
      return true;
    }
  }
  ScriptAtom path = 0;
  ScriptAtom variable = 0;
  if (!splitVariableName(name, &path, &variable)) return false;
  char* pathText = path ? duplicateStringText(atomString(path)) : nullptr;
  ScriptObject* chain[kMaxScopeEntries + 2] = {};
  const int32_t count = scopeChain(startClip, chain);
  bool found = false;
  for (int32_t i = 0; i < count && !found; i++) {
    if (!chain[i]) continue;
    ScriptObject* target = pathText ? resolveTarget(chain[i], pathText, 0, nullptr) : chain[i];
    if (!target) continue;
    if (holder) *holder = target;
    found = readProperty(target, variable, out, flags, pathText ? nullptr : holder) != 0;
  }
  if (pathText) QZgc::systemFree(pathText);
  return found;
}

char* LegacyBridge::getVariableString(ScriptObject* startClip, ScriptAtom name) {
  ScriptAtom value = kUndefinedValue;
  return getVariable(startClip, name, nullptr, &value, 0) ? atomToCString(value) : nullptr;
}

char* LegacyBridge::getVariableStringByName(ScriptObject* startClip, const char* name) {
  return getVariableString(startClip, internUtf8(name));
}

char* LegacyBridge::coerceVariableString(ScriptObject* startClip, ScriptAtom name) {
  ScriptAtom value = kUndefinedValue;
  return getVariable(startClip, name, nullptr, &value, 0) ? coerceToCString(value) : nullptr;
}

bool LegacyBridge::setVariable(ScriptObject* startClip, ScriptAtom name, ScriptAtom value) {
  name = toNameAtom(name);
  ScriptAtom path = 0;
  ScriptAtom variable = 0;
  if (!splitVariableName(name, &path, &variable)) return false;
  const bool cs = host_.isCaseSensitive();
  const bool version4 = host_.hasActionContext() && host_.actionContextIsVersion4();
  char* pathText = path ? duplicateStringText(atomString(path)) : nullptr;
  ScriptObject* chain[kMaxScopeEntries + 2] = {};
  const int32_t count = scopeChain(startClip, chain);
  bool done = false;
  for (int32_t i = 0; i < count && !done; i++) {
    if (!chain[i]) continue;
    ScriptObject* target = pathText ? resolveTarget(chain[i], pathText, 0, nullptr) : chain[i];
    if (!target || !canAccessScriptObject(target, 0)) continue;
    if (atomTag(target->boundVariablePath()) == kKindName && sameName(variable, names_[kBnScroll], cs)) {
      host_.setBoundFieldScroll(target->boundVariablePath(), atomToInt(value) - 1);
      done = true;
    } else if (int32_t index =
                   !version4 && target->clipTimeline() ? host_.builtInPropertyIndex(variable) : 0) {
      host_.setClipProperty(target, index, value);
      done = true;
    } else if (i >= count - 2 || target->findOwn(variable, cs)) {
      target->setSlot(variable, value, 0);
      done = true;
    } else {
      // A setter inherited from a prototype takes the value on the target itself.
      ScriptObject* p = target->prototype();
      for (int32_t links = 0; p && !done; links++, p = p->prototype()) {
        if (links == kMaxPrototypeLinks) {
          prototypeChainFault();
          break;
        }
        PropertyEntry* e = p->hasHooks ? p->findOwn(variable, cs) : nullptr;
        PropertyHooks* hooks = e ? p->findHooks(e->name()) : nullptr;
        ScriptObject* setter = hooks ? atomObject(hooks->setter()) : nullptr;
        if (!setter) continue;
        const size_t depth = actionStack_.depth();
        actionStack_.push(value);
        callAndRun(target, nullptr, names_[kBnEmpty], 1, false, setter, kCallPlain);
        actionStack_.truncate(depth);
        done = true;
      }
      if (scriptAbort_) break;
    }
  }
  if (pathText) QZgc::systemFree(pathText);
  return done;
}

bool LegacyBridge::setVariableString(ScriptObject* startClip, const char* name, const char* value) {
  ScriptThread* movie = startClip ? startClip->clipTimeline() : nullptr;
  const int32_t version = movie ? host_.movieVersion(movie) : host_.contentVersion();
  VexilString16 text = VexilString16::fromUtf8(host_.strings(), value ? value : "", version);
  return setVariable(startClip, cstringToNameAtom(name, version), stringAtom(text.rep()));
}

bool LegacyBridge::callMethodByName(ScriptObject* thisObject, const char* name, int32_t argc, int32_t mode) {
  return callFunction(thisObject, nullptr, internUtf8(name), argc, false, nullptr, mode);
}

bool LegacyBridge::callAndRun(ScriptObject* thisObject, ScriptObject* targetClip, ScriptAtom function,
                              int32_t argc, bool construct, ScriptObject* functionObject, int32_t mode) {
  const bool entered = callFunction(thisObject, targetClip, function, argc, construct, functionObject, mode);
  if (entered) host_.runEnteredBody();
  return entered;
}

bool LegacyBridge::broadcastMessageByName(ScriptObject* source, const char* message, const ScriptAtom* args,
                                          int32_t count, bool check) {
  return broadcastMessage(source, internUtf8(message), args, count, check);
}

void LegacyBridge::attachClass(ScriptObject* object, ScriptAtom className, bool prototypeFlag) {
  ScriptObject* global = host_.globalObject();
  if (!object || !global) return;
  ScriptAtom value = kUndefinedValue;
  if (!readProperty(global, className, &value, 0, nullptr)) return;
  ScriptObject* cls = atomObject(value);
  if (!cls || object->isDestroyed()) return;
  const bool cs = host_.isCaseSensitive();
  object->setSlot(names_[kBnConstructor], value, kPropDontEnum | kPropDontDelete);
  if (PropertyEntry* prototype = cls->findOwn(names_[kBnPrototype], cs)) {
    object->setSlot(names_[kBnProto], prototype->plainValue(),
                    kPropDontEnum | kPropDontDelete | (prototypeFlag ? uint32_t{kPropVersion6} : 0u));
  }
}

void LegacyBridge::attachClassByName(ScriptObject* object, const char* className, bool prototypeFlag) {
  attachClass(object, internUtf8(className), prototypeFlag);
}

void LegacyBridge::finishActionBatch() {
  if (host_.contentVersion() > 5) host_.runQueuedActions();
}

}  // namespace coreplayer
