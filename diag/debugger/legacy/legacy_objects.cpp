// The legacy script objects a connected tool follows: each new object joins the player's list (connected
// or not) and is announced, a store into a known object is reported as a variable, the tool's variable
// requests list a known object and its members, and its watches mark members of known objects. Only
// objects of the known-objects table can be named back; getters are not run while listing.
#include <algorithm>
#include <string>
#include <vector>

#include "diag/debugger/legacy/known_objects.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/report_writer.h"
#include "legacy/object/script_object.h"
#include "legacy/object/slot_table.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/legacy_host.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/player/player_display_list.h"
#include "player/core/util/c_string.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"

namespace diag {

namespace {

using coreplayer::ScriptAtom;
using coreplayer::ScriptObject;

// At most this many security domains' global objects are listed.
constexpr int32_t kMaxGlobalObjects = 64;

ScriptObject* objectOf(ScriptAtom value) {
  value = coreplayer::plainAtom(value);
  switch (coreplayer::atomKind(value)) {
    case coreplayer::kKindObject:
      return coreplayer::atomObject(value);
    case coreplayer::kKindClip: {
      coreplayer::ScriptObjectHandle* handle = coreplayer::atomHandle(value);
      return handle ? handle->object() : nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace

coreplayer::SObject* PlayerDebugger::mainWindowRoot() const {
  auto* view =
      player_ ? dynamic_cast<coreplayer::PlayerDisplayList*>(player_->mainDisplayList.get()) : nullptr;
  return view ? view->rootNode() : nullptr;
}

uint64_t PlayerDebugger::rememberObject(ScriptObject* object) {
  if (!object || !agent_ || !player_) return 0;
  if (!knownObjects_) knownObjects_.reset(new KnownObjects(player_->gc));
  uint64_t id = agent_->objectId(object);
  knownObjects_->add(id, object);
  return id;
}

ScriptObject* PlayerDebugger::knownObject(uint64_t id) const {
  return knownObjects_ ? knownObjects_->find(id) : nullptr;
}

uint64_t PlayerDebugger::announceObject(ScriptObject* object, bool remember) {
  // Squelched, the tool hears nothing of objects, and so is never given an id to remember.
  if (!object || !isConnected() || squelch_) return 0;
  uint64_t id = remember ? rememberObject(object) : (agent_ ? agent_->objectId(object) : 0);
  {
    OutgoingMessage created(out_, Report::ObjectCreated);
    out_.appendU64(id);
  }
  flush();
  return id;
}

void PlayerDebugger::reportMembers(ScriptObject* object) {
  uint64_t id = agent_ ? agent_->objectId(object) : 0;
  coreplayer::PropertyIterator it;
  ScriptObject::initPropertyIterator(it, object, false);
  while (coreplayer::PropertyEntry* slot = ScriptObject::nextProperty(it))
    reportVariable(id, legacyValueText(ScriptObject::propertyNameAtom(slot)), slot->value,
                   slot->attributes());
}

void PlayerDebugger::listLegacyObjects() {
  if (!player_ || !isConnected()) return;
  if (knownObjects_) {
    // Objects the tool knew before this connection, told again and then forgotten.
    for (const auto& [id, object] : knownObjects_->entries()) {
      {
        OutgoingMessage created(out_, Report::ObjectCreated);
        out_.appendU64(id);
      }
      flush();
      reportMembers(object);
    }
    knownObjects_->clear();
  }
  // Every script object the player made and still has, oldest first, told and known again. Reading a
  // member's text may make or destroy objects, so each entry is checked before it is used. The list is
  // exact only while the bridge, through which objects report their end, is there.
  if (player_->legacyBridge()) {
    for (const LegacyObjectList::Entry& entry : legacyObjects_.oldestFirst()) {
      if (!legacyObjects_.stillListed(entry)) continue;
      announceObject(entry.object, true);
      reportMembers(entry.object);
    }
  }
  if (coreplayer::SObject* root = mainWindowRoot()) {
    // Depth first, parents before their children.
    std::vector<coreplayer::SObject*> pending{root};
    while (!pending.empty()) {
      coreplayer::SObject* node = pending.back();
      pending.pop_back();
      int32_t kind = node->kind();
      if (kind == coreplayer::kRootDisplayChar || kind == coreplayer::kSpriteChar) placeObject(node);
      std::vector<coreplayer::SObject*> children;
      for (coreplayer::SObject* child = node->firstChild(); child; child = child->nextSibling())
        children.push_back(child);
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }
  // The global object of every security domain of the player.
  if (coreplayer::LegacyBridge* bridge = player_->legacyBridge()) {
    ScriptObject* globals[kMaxGlobalObjects] = {};
    const int32_t count = bridge->host().globalObjects(globals, kMaxGlobalObjects);
    for (int32_t i = 0; i < count && i < kMaxGlobalObjects; ++i)
      if (globals[i]) reportMembers(globals[i]);
  }
}

void PlayerDebugger::placeObject(coreplayer::SObject* node) {
  if (!node || !player_ || !isConnected() || squelch_) return;
  coreplayer::ScriptThread* timeline = node->timeline();
  // A top-level node of the main window without a timeline of its own stands for the movie of its level.
  if (!timeline && node->parent() && node->parent() == mainWindowRoot())
    timeline = player_->findLayer(node->depth);
  ScriptObject* object = timeline ? timeline->legacyObject : nullptr;
  if (!object) return;
  // Content whose context carries the domain flag is not shown to the tool.
  if (player_->securityContextFlag(player_->legacySecurityContext(timeline)) & 1) return;
  uint64_t id = rememberObject(object);
  writeObjectPlaced(out_, id, player_->getTargetPath(timeline, '/', 0));
  flush();
  reportMembers(object);
}

void PlayerDebugger::nodeRemoved(coreplayer::SObject* node) {
  if (!node || !player_ || player_->avmCore || !knownObjects_) return;
  int32_t kind = node->kind();
  bool clip = kind == coreplayer::kLoadedMovieChar || kind == coreplayer::kRootDisplayChar ||
              kind == coreplayer::kEditTextChar || kind == coreplayer::kSpriteChar;
  ScriptObject* object = clip && node->timeline() ? node->timeline()->legacyObject : nullptr;
  if (object) objectRemoved(object);
}

void PlayerDebugger::objectRemoved(ScriptObject* object) {
  uint64_t id = agent_ ? agent_->objectId(object) : 0;
  if (!knownObject(id)) return;
  knownObjects_->remove(id);
  if (!isConnected() || squelch_) return;
  {
    OutgoingMessage removed(out_, Report::ObjectRemoved);
    out_.appendU64(id);
  }
  flush();
}

void PlayerDebugger::legacyObjectCreated(ScriptObject* object) {
  if (!player_ || player_->avmCore) return;
  legacyObjects_.add(object);
  announceObject(object, true);
}

void PlayerDebugger::legacyObjectDestroyed(ScriptObject* object) {
  legacyObjects_.remove(object);
  // A known object is held by the known-objects root, so the sweep never finalises one: only an explicit
  // destroy reaches the tool from here.
  objectRemoved(object);
}

void PlayerDebugger::legacyPropertyStored(ScriptObject* object, uintptr_t name, uintptr_t value,
                                          uint32_t attributes) {
  if (!object || !agent_) return;
  uint64_t id = agent_->objectId(object);
  if (!knownObject(id)) return;
  reportVariable(id, legacyValueText(name), value, attributes);
}

void PlayerDebugger::legacyFault(int32_t kind) {
  if (kind == 1) reportError(kRecursionLimit, {});
  if (kind == 3) reportError(kPrototypeLimit, {});
}

void PlayerDebugger::setFocus(uint64_t id) {
  focusObject_ = id;
  for (coreplayer::ScriptAtom& cached : propertyCache_) cached = coreplayer::kUndefinedValue;
  reportFocusProperties();
}

void PlayerDebugger::reportFocusProperties() {
  ScriptObject* clip = focusObject_ ? knownObject(focusObject_) : nullptr;
  if (!clip || !player_ || !isConnected()) return;
  for (uint16_t index = 0; index < kClipPropertyCount; ++index) {
    ScriptAtom value = coreplayer::kUndefinedValue;
    if (!player_->getClipProperty(clip, index, &value)) continue;
    // Compared by text: a number read again is a new atom with the same value.
    std::string text = legacyValueText(value);
    if (text == propertyText_[index] && propertyCache_[index] != coreplayer::kUndefinedValue) continue;
    propertyCache_[index] = value;
    propertyText_[index] = text;
    writeProperty(out_, focusObject_, index, text);
  }
  flush();
}

void PlayerDebugger::setFocusProperty(int32_t index, std::string_view valueText, std::string_view typeName) {
  ScriptObject* clip = focusObject_ ? knownObject(focusObject_) : nullptr;
  if (!clip || !player_ || index < 0 || index >= kClipPropertyCount) return;
  player_->setClipProperty(clip, index, parseValue(valueText, typeName));
  reportFocusProperties();
}

void PlayerDebugger::setLegacyVariable(uint64_t id, std::string_view name, std::string_view valueText,
                                       std::string_view typeName) {
  // Only a member of an object the tool knows; the store reports itself (its property-store hook).
  ScriptObject* object = knownObject(id);
  if (!object || name.empty()) return;
  bool evaluating = evaluating_;
  evaluating_ = invokeSetters_;
  object->setSlot(parseValue(name, "string"), parseValue(valueText, typeName), 0);
  evaluating_ = evaluating;
}

void PlayerDebugger::writeLegacyVariable(uint64_t parentId, std::string_view name, uint32_t flags,
                                         ScriptAtom value) {
  value = coreplayer::plainAtom(value);
  uint16_t type = legacyTypeCode(value);
  out_.appendU64(parentId);
  out_.appendString(name);
  out_.appendU16(type);
  out_.appendU32(flags);
  switch (type) {
    case 0:
    case 2:
      out_.appendString(legacyValueText(value));
      return;
    case 1:
      out_.appendU8(coreplayer::atomBool(value) ? 1 : 0);
      return;
    case 3:
    case 4: {
      ScriptObject* object = objectOf(value);
      if (!object) {
        out_.appendU32(0xFFFFFFFFu);
        return;
      }
      // An object the tool sees may be named back.
      out_.appendU64(rememberObject(object));
      out_.appendU32(object->kind);
      if (type == 3) {
        out_.appendU16(object->isFunction() ? 1 : 0);
        out_.appendU16(0);
      } else {
        out_.appendU32(0);
      }
      out_.appendString(legacyValueText(object->getClassName()));
      return;
    }
    default:  // null and undefined have no body
      return;
  }
}

void PlayerDebugger::writeLegacyMembers(ScriptObject* object) {
  uint64_t id = agent_ ? agent_->objectId(object) : 0;
  coreplayer::PropertyIterator it;
  ScriptObject::initPropertyIterator(it, object, false);
  while (coreplayer::PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    uint32_t flags = slot->attributes();
    // A member that does not enumerate is listed only on request.
    if ((flags & 1) && !enumerateOverride_) continue;
    writeLegacyVariable(id, legacyValueText(ScriptObject::propertyNameAtom(slot)), flags, slot->value);
  }
}

bool PlayerDebugger::caseSensitiveNames() const {
  return player_ && player_->contentVersion() >= 7;
}

coreplayer::PropertyEntry* PlayerDebugger::legacyMember(ScriptObject* object, std::string_view name) const {
  if (!object || name.empty()) return nullptr;
  std::string text(name);
  return caseSensitiveNames() ? object->findVariable(text.c_str()) : object->findVariableNoCase(text.c_str());
}

bool PlayerDebugger::sameLegacyName(const std::string& a, std::string_view b) const {
  if (caseSensitiveNames()) return a == b;
  return coreplayer::equalsNoCase(a.c_str(), std::string(b).c_str());
}

bool PlayerDebugger::isWatched(std::string_view name) const {
  return std::any_of(watchList_.begin(), watchList_.end(),
                     [&](const std::string& watched) { return sameLegacyName(watched, name); });
}

std::pair<uint16_t*, uint16_t*> PlayerDebugger::watchRecord(coreplayer::PropertyEntry* slot) const {
  if (ScriptObject* held = objectOf(slot->value)) return {&held->watchKind, &held->watchTag};
  return {&slot->watchKind, &slot->watchTag};
}

std::pair<uint16_t, uint16_t> PlayerDebugger::findWatch(ScriptObject* object, std::string_view name) const {
  coreplayer::PropertyEntry* slot = legacyMember(object, name);
  if (!slot) return {0, 0};
  auto [kind, tag] = watchRecord(slot);
  return {*kind, *tag};
}

void PlayerDebugger::legacyWatchTriggered(ScriptAtom value, ScriptObject* object, std::string_view name,
                                          coreplayer::PropertyEntry* slot, uint16_t accessKind) {
  if (inWatchLookup_ || !isConnected() || !isWatched(name)) return;
  inWatchLookup_ = true;
  uint16_t kind = 0;
  if (ScriptObject* held = objectOf(value))
    kind = held->watchKind;
  else if (slot)
    kind = slot->watchKind;
  else
    kind = findWatch(object, name).first;
  inWatchLookup_ = false;
  if (!(kind & accessKind)) return;
  breakReason_ = kWatch;
  stopRequested_ = true;
}

void PlayerDebugger::setLegacyWatch(uint64_t id, std::string_view name, uint16_t kind, uint16_t tag,
                                    bool narrowReply) {
  uint16_t oldKind = 0;
  uint16_t oldTag = 0;
  coreplayer::PropertyEntry* slot = legacyMember(knownObject(id), name);
  if (slot) {
    auto [watchKind, watchTag] = watchRecord(slot);
    oldKind = *watchKind;
    oldTag = *watchTag;
    *watchKind = kind;
    *watchTag = tag;
    if (kind == 0)
      std::erase_if(watchList_, [&](const std::string& watched) { return sameLegacyName(watched, name); });
    else if (!isWatched(name) && watchList_.size() < kMaxWatches)
      watchList_.emplace_back(name);
  }
  OutgoingMessage reply(out_, narrowReply ? Report::Watch : Report::WatchWide);
  out_.appendU16(slot ? 1 : 0);
  out_.appendU16(oldKind);
  out_.appendU16(oldTag);
  out_.appendU16(kind);
  out_.appendU16(tag);
  if (narrowReply)
    out_.appendU16(static_cast<uint16_t>(id));
  else
    out_.appendU64(id);
  out_.appendString(name);
}

void PlayerDebugger::getLegacyVariable(MessageReader& in, bool invokeGetters) {
  uint64_t id = in.readU64();
  std::string name(in.readString());
  uint32_t flags = in.atEnd() ? kGetVariableDefaultFlags : in.readU32();
  (void)invokeGetters;
  OutgoingMessage reply(out_, Report::VariableValue);
  ScriptObject* object = knownObject(id);
  if (!object) return;
  ScriptAtom value = coreplayer::objectAtom(object);
  if (!name.empty()) {
    // Names compare with the content's case rule.
    coreplayer::PropertyEntry* slot = legacyMember(object, name);
    if (!slot) return;
    value = slot->value;
  }
  writeLegacyVariable(id, name, 0, value);
  ScriptObject* members = objectOf(value);
  if (members && (flags & 2)) writeLegacyMembers(members);
}

}  // namespace diag
