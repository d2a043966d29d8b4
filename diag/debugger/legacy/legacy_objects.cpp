// The legacy script objects a connected tool follows: each new object is announced, a store into a known
// object is reported as a variable, and the tool's variable requests list a known object and its members.
// Only objects of the known-objects table can be named back; getters are not run while listing.
#include <string>
#include <vector>

#include "diag/debugger/legacy/known_objects.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/report_writer.h"
#include "legacy/object/script_object.h"
#include "legacy/object/slot_table.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_thread.h"

namespace diag {

namespace {

using coreplayer::ScriptAtom;
using coreplayer::ScriptObject;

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
  if (ScriptObject* global = player_->getGlobalObject(false)) reportMembers(global);
}

void PlayerDebugger::placeObject(coreplayer::SObject* node) {
  if (!node || !player_ || !isConnected() || squelch_) return;
  coreplayer::ScriptThread* timeline = node->timeline();
  // A top-level node of the main window without a timeline of its own stands for the movie of its level.
  if (!timeline && node->parent() && node->parent() == mainWindowRoot())
    timeline = player_->findLayer(node->depth);
  ScriptObject* object = timeline ? timeline->legacyObject : nullptr;
  if (!object) return;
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
  if (!object) return;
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
  if (player_ && !player_->avmCore) announceObject(object, true);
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
    bool caseSensitive = player_ && player_->contentVersion() >= 7;
    coreplayer::PropertyEntry* slot =
        caseSensitive ? object->findVariable(name.c_str()) : object->findVariableNoCase(name.c_str());
    if (!slot) return;
    value = slot->value;
  }
  writeLegacyVariable(id, name, 0, value);
  ScriptObject* members = objectOf(value);
  if (members && (flags & 2)) writeLegacyMembers(members);
}

}  // namespace diag
