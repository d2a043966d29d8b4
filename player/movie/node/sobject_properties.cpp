// Small node properties other parts of the player rely on: the timeline with its script-VM flag, the text
// object of an edit-text node, a character's scaling grid, flag properties of the node's legacy script
// object (with the track-as-menu default of a button) and the timeline that owns the node's legacy scripts.
#include <algorithm>
#include <climits>

#include "player/movie/node/sobject.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// The legacy engine's undefined value.
constexpr uint64_t kUndefinedScriptValue = 2;
constexpr uint32_t kLastVersionWithoutScopes = 5;

bool hasLegacyObject(const ScriptThread* timeline) {
  return timeline && timeline->legacyObject;
}

}  // namespace

uintptr_t SObject::createDefaultAux(QZgc::GC* gc) {
  SObjectAuxiliaryData* record = SObjectAuxiliaryData::create(gc, true);
  return record ? reinterpret_cast<uintptr_t>(record) | 1 : 1;
}

void SObject::setTimeline(ScriptThread* timeline) {
  const ScriptPlayer* movie = timeline ? timeline->rootMovie.get() : nullptr;
  setTimeline(timeline, movie && movie->actionScript3);
}

NodeTextField* SObject::createEditText() {
  NodeHost* h = host();
  NodeTextField* field = h ? h->createEditText(this) : nullptr;
  if (field) setEditText(field);
  return field;
}

bool readCharacterScalingGrid(const CharacterDef* def, SRECT* out) {
  out->setEmpty();
  if (!def || !def->scalingGrid.present()) return false;
  SwfDataRef* data = def->heldData ? def->heldData : def->owner ? def->owner->buffer() : nullptr;
  if (!data) return false;
  const DataRange& grid = def->scalingGrid;
  const int64_t end = int64_t{grid.position} + std::max(grid.length, 0);
  SwfBitParser p;
  p.attachShared(data, grid.position, static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)));
  SRECT r;
  p.readRect(&r);
  // The bit reader stops only at the end of the data present; a record that runs past its own end gives no
  // grid.
  if (p.error || p.position > p.end) return false;
  *out = r;
  return true;
}

bool SObject::getAvm1Property(const char* name, bool fallback) {
  const ScriptPlayer* movie = character_ ? character_->owner : nullptr;
  if (!movie || !movie->player || !hasLegacyObject(timeline_)) return fallback;
  NodeHost* h = host();
  uint64_t value = kUndefinedScriptValue;
  if (!h || !h->readLegacyProperty(this, name, true, &value) || value == kUndefinedScriptValue)
    return fallback;
  return h->atomToBoolean(value);
}

uint64_t SObject::getAvm1PropertyValue(const char* name) {
  if (!character_ || !hasLegacyObject(timeline_)) return kUndefinedScriptValue;
  NodeHost* h = host();
  uint64_t value = kUndefinedScriptValue;
  if (!h || !h->readLegacyProperty(this, name, false, &value)) return kUndefinedScriptValue;
  return value;
}

bool SObject::getTrackAsMenu() {
  const bool fallback = kind_ == kButtonChar && character_ && (character_->kindData.button.flags & 1);
  return getAvm1Property("trackAsMenu", fallback);
}

ScriptThread* SObject::ownerTimeline() const {
  NodeHost* h = host();
  if (!h) return nullptr;
  if (timeline_) {
    const ScriptPlayer* movie = timeline_->rootMovie;
    if (!movie || movie->getSwfVersion() <= kLastVersionWithoutScopes)
      return h->scriptScopeTimeline(timeline_);
  }
  for (const SObject* n = this; n; n = n->parent_) {
    if (!n->timeline_ || n->kind_ == kButtonChar || n->kind_ == kEditTextChar) continue;
    if (ScriptThread* scope = h->scriptScopeTimeline(n->timeline_)) return scope;
  }
  return nullptr;
}

}  // namespace coreplayer
