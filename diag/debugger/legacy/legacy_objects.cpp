// The legacy script objects a connected tool follows: each new object is announced, a store into a known
// object is reported as a variable, and the tool's variable requests list a known object and its members.
// Only objects of the known-objects table can be named back; getters are not run while listing.
#include <string>

#include "diag/debugger/legacy/known_objects.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/report_writer.h"
#include "legacy/object/script_object.h"
#include "legacy/object/slot_table.h"
#include "player/core/player/core_player.h"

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
