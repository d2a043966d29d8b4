// Button states, tracking and actions (see button_states.h). Definition data is read with the bounded SWF
// parser over the definition's own range: a damaged button ends its walk at its data's end.
#include "player/movie/node/button_states.h"

#include <algorithm>

#include "player/movie/node/button_conditions.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/place_object.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

constexpr uint32_t kStateShift = 13;
constexpr uint32_t kStateBits = 0x7u << kStateShift;
constexpr uint16_t kDefineButton = 7;
constexpr uint16_t kDefineButton2 = 34;

// New state, clip-event mask, from-idle flag and sound slot of each transition type.
constexpr ButtonTransitionInfo kTransitions[9] = {
    {kButtonOver, 0x2000, false, 1}, {kButtonUp, 0x4000, false, 0},        {kButtonDown, 0x0400, false, 2},
    {kButtonOver, 0x0800, false, 3}, {kButtonOutDown, 0x10000, false, -1}, {kButtonDown, 0x8000, false, -1},
    {kButtonUp, 0x1000, false, 0},   {kButtonDown, 0x8000, true, 1},       {kButtonUp, 0x10000, true, 0},
};

// The definition's data range in its movie; false when it has none.
bool attachDefinition(const CharacterDef* def, SwfBitParser* p) {
  if (!def || !def->filePosition) return false;
  SwfDataRef* data = def->heldData ? def->heldData : def->owner ? def->owner->buffer() : nullptr;
  if (!data) return false;
  const int64_t end = int64_t{def->filePosition} + std::max(def->dataLength, 0);
  p->attachShared(data, def->filePosition, static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)));
  return true;
}

uint32_t versionOf(const SObject* node, const ButtonHost* host) {
  const CharacterDef* def = node->character();
  if (def && def->owner) return def->owner->getSwfVersion();
  return uint32_t(host->contentVersion());
}

bool runsScriptVm(const SObject* node) {
  if (node->timeline()) return (node->flags & SObject::kVmTimeline) != 0;
  const CharacterDef* def = node->character();
  return def && def->owner && def->owner->actionScript3;
}

void setStateBits(SObject* node, int32_t state) {
  node->flags = (node->flags & ~kStateBits) | (uint32_t(state & 7) << kStateShift);
}

}  // namespace

const ButtonTransitionInfo& buttonTransitionInfo(int32_t type) {
  return kTransitions[std::clamp(type, 0, 8)];
}

int32_t buttonStateOf(const SObject* node) {
  return int32_t((node->flags & kStateBits) >> kStateShift);
}

bool buttonRecordVisible(uint8_t recordFlags, int32_t state) {
  switch (state) {
    case kButtonHidden:
      return false;
    case kButtonUp:
      return recordFlags & 0x1;
    case kButtonOver:
      return recordFlags & 0x2;
    case kButtonDown:
      return recordFlags & 0x4;
    default:  // pressed outside, and anything above, show the over records
      return recordFlags & 0x2;
  }
}

bool readButtonRecords(const SObject* button, std::vector<ButtonRecord>* out) {
  const CharacterDef* def = button->character();
  SwfBitParser p;
  if (!attachDefinition(def, &p)) return true;
  const bool two = def->tagCode == kDefineButton2;
  const uint32_t version = def->owner ? def->owner->getSwfVersion() : 0;
  ColorTransform sharedCx;  // DefineButton: the DefineButtonCxform data, else identity
  if (!two && def->kindData.button.colorTransform.present()) {
    SwfBitParser q;
    CharacterDef range = {};
    range.owner = def->owner;
    range.heldData = def->heldData;
    range.filePosition = def->kindData.button.colorTransform.position;
    range.dataLength = def->kindData.button.colorTransform.length;
    if (attachDefinition(&range, &q)) q.readColorTransform(&sharedCx, false);
    range.heldData = nullptr;  // borrowed: the definition keeps its reference
  }
  if (two) p.readU16();  // the action offset
  while (p.position < p.end) {
    ButtonRecord r;
    r.flags = p.readByte();
    if (p.error || r.flags == 0) break;
    r.characterId = p.readU16();
    r.depth = int32_t{p.readU16()} + button->depth;
    p.readMatrix(&r.matrix);
    if (two) {
      p.readColorTransform(&r.colorTransform, true);
      if ((r.flags & 0x10) && version > 7) {
        r.filterPosition = p.position;
        skipFilterList(p);
        if (p.error || p.position > p.end) return false;
      }
      if ((r.flags & 0x20) && version >= 8) {
        r.blendMode = p.readByte();
        r.hasBlendMode = true;
      }
    } else {
      r.colorTransform = sharedCx;
    }
    if (p.error || p.position > p.end) break;
    out->push_back(r);
  }
  return true;
}

bool ButtonHost::isEnabled(SObject* node) const {
  return node->getAvm1Property("enabled", true);
}

bool ButtonHost::tracksAsMenu(SObject* node) const {
  return node->getTrackAsMenu();
}

void setButtonState(ButtonHost* host, SObject* node, int32_t state, bool force) {
  if (!node || node->actsAsButton() || node->kind() != kButtonChar) return;
  const int32_t current = buttonStateOf(node);
  if (current == state && !force) return;
  if (runsScriptVm(node)) {
    host->showScriptButtonState(node, state);
    setStateBits(node, state);
    return;
  }
  std::vector<ButtonRecord> records;
  if (!readButtonRecords(node, &records)) {
    host->abortPlayer();
    return;
  }
  PlacementHost* placement = host->placement();
  if (placement) {
    for (const ButtonRecord& r : records) {
      if (buttonRecordVisible(r.flags, current) && !buttonRecordVisible(r.flags, state))
        DisplayList::removeObjectAtDepth(placement, node, r.depth, nullptr);
    }
    ScriptPlayer* owner = node->character()->owner;
    for (const ButtonRecord& r : records) {
      if (host->aborted()) break;
      if (!buttonRecordVisible(r.flags, state) || buttonRecordVisible(r.flags, current)) continue;
      CharacterDef* shown = owner ? owner->findCharacter(r.characterId) : nullptr;
      if (!shown || shown == node->character()) continue;  // a button never shows itself
      PlaceInfo info;
      info.flags = PlaceInfo::kCharacter | PlaceInfo::kMatrix | PlaceInfo::kColorTransform;
      info.character = shown;
      info.depth = r.depth;
      info.matrix = r.matrix;
      info.colorTransform = r.colorTransform;
      info.version = owner->getSwfVersion();
      for (SObject* up = node; up && !info.thread; up = up->parent()) info.thread = up->timeline();
      if (r.hasBlendMode) {
        info.flags |= PlaceInfo::kBlendMode;
        info.blendMode = r.blendMode;
      }
      // The record's filters, read again from the definition for this placement, which copies them.
      const FilterListCodec* codec = host->filterListCodec();
      SwfBitParser f;
      if (r.filterPosition && codec && codec->read && attachDefinition(node->character(), &f)) {
        f.position = r.filterPosition;
        info.filterList = codec->read(f);
        if (info.filterList) info.flags |= PlaceInfo::kFilters;
      }
      DisplayList::placeObject(placement, node, info);
      if (info.filterList && codec->destroy) codec->destroy(info.filterList);
    }
  }
  setStateBits(node, state);
}

bool ButtonTracker::trackButton(ButtonHost* host, SObject* target, uint32_t pressed, int32_t kind) {
  if (target && runsScriptVm(target) && !host->isUnderRoot(target)) return false;
  const int slot = kind == 1 && host->contentVersion() >= 9 ? 1 : 0;
  ButtonSlot& s = slots[slot];
  if (!s.node) s.clear();
  const bool down = pressed & 1;
  bool any = false;
  // At most twice: a roll out that empties the slot is followed by the roll over of the new target.
  for (int pass = 0; pass < 2; pass++) {
    SObject* r = s.node;
    int32_t type = -1;
    SObject* on = r;
    switch (s.state) {
      case kButtonUp:
        if (target && (!down || host->tracksAsMenu(target))) {
          type = down ? kDragOverFromIdle : kRollOver;
          on = target;
        }
        break;
      case kButtonOver:
        if (target != r)
          type = kRollOut;
        else if (pressed)
          type = kPress;
        break;
      case kButtonDown:
        if (target == r) {
          if (!down) type = kRelease;
        } else {
          type = r && host->tracksAsMenu(r) ? kDragOutToIdle : kDragOut;
        }
        break;
      default:  // pressed outside
        if (target != r && down) break;
        type = target == r ? kDragOver : kReleaseOutside;
        break;
    }
    if (type < 0 || !on) break;
    doButtonTransition(host, on, type, slot);
    any = true;
    const bool enabledTarget = target && host->isEnabled(target);
    if (s.node || !enabledTarget || target == on) break;
  }
  return any;
}

void ButtonTracker::doButtonTransition(ButtonHost* host, SObject* target, int32_t type, int slot) {
  if (!host->hasViewClient() || !target) return;
  ButtonSlot& s = slots[slot];
  s.state = buttonTransitionInfo(type).newState;
  if (host->isEnabled(target)) {
    const ButtonSlot& other = slots[1 - slot];
    bool showAndRun = true;
    // The same button tracked by both pointers: the other pointer's state governs what it shows.
    if (other.node == target && versionOf(target, host) >= 9) {
      if (type == kRollOver || type == kRollOut || type == kReleaseOutside) {
        showAndRun = false;
      } else {
        if (type == kDragOutToIdle) {
          type = kRelease;
          s.state = kButtonOver;
        }
        if (other.state == kButtonDown) showAndRun = false;
      }
    }
    if (showAndRun) {
      setButtonState(host, target, s.state, false);
      runButtonActions(host, target, type);
    }
  } else {
    s.state = kButtonUp;
    setButtonState(host, target, kButtonUp, false);
  }
  if (s.state == kButtonUp) {
    s.clear();
    return;
  }
  s.node = target;
  s.parent = target->parent();
  s.character = target->character();
  s.depth = target->depth;
  s.ratio = target->ratio();
}

bool queueButtonKeyActions(ButtonHost* host, SObject* root, int32_t keyCode) {
  if (!root || keyCode <= 0) return false;
  for (SObject* node = root; node;) {
    const CharacterDef* def = node->character();
    if (node->kind() == kButtonChar && def && def->tagCode == kDefineButton2 && !runsScriptVm(node) &&
        host->isEnabled(node)) {
      SwfBitParser p;
      ButtonConditionRecord record;
      if (attachDefinition(def, &p) && findButtonKeyActions(&p, keyCode, &record) == ButtonWalk::kMatch) {
        if (record.actionsLength > 0) host->queueButtonActions(node, record.actionsAt, record.actionsLength);
        return true;
      }
    }
    // Depth first: the children, then the next sibling of the nearest node that has one, up to root.
    if (SObject* child = node->firstChild()) {
      node = child;
      continue;
    }
    while (node && node != root && !node->nextSibling()) node = node->parent();
    node = node && node != root ? node->nextSibling() : nullptr;
  }
  return false;
}

void ButtonTracker::runButtonActions(ButtonHost* host, SObject* node, int32_t type) {
  const ButtonTransitionInfo& info = buttonTransitionInfo(type);
  const CharacterDef* def = node->character();
  if (isClipKind(node->kind())) {
    ScriptThread* t = node->timeline();
    if (!t) return;
    if (!runsScriptVm(node)) {
      t->dispatchClipEvent(info.clipEventMask, 0, info.fromIdle);
      return;
    }
    if (!node->actsAsButton()) return;
    const char* label = nullptr;
    switch (type) {
      case kPress:
      case kDragOver:
      case kDragOverFromIdle:
        label = "_down";
        break;
      case kRelease:
      case kRollOver:
      case kDragOut:
        label = "_over";
        break;
      default:
        label = "_up";
        break;
    }
    const int32_t frame = t->findFrameLabel(label, 0, false);
    if (frame >= 0) t->gotoFrameAndStop(frame);
    return;
  }
  if (node->kind() == kTextLineChar) return;

  SwfBitParser p;
  if (!runsScriptVm(node) && attachDefinition(def, &p)) {
    const int32_t end = p.end;
    if (def->tagCode == kDefineButton2) {
      // Every record whose condition flags hold the transition queues its actions.
      walkButtonConditions(&p, [&](const ButtonConditionRecord& r) {
        if ((r.conditions >> type) & 1 && r.actionsLength > 0)
          host->queueButtonActions(node, r.actionsAt, r.actionsLength);
        return false;
      });
    } else if (def->tagCode == kDefineButton && type == kRelease) {
      // The actions follow the records.
      while (p.position < p.end) {
        const uint8_t flags = p.readByte();
        if (p.error || flags == 0) break;
        p.readU16();
        p.readU16();
        MATRIX m;
        p.readMatrix(&m);
      }
      if (!p.error && p.position < end) host->queueButtonActions(node, p.position, end - p.position);
    }
  }
  if (versionOf(node, host) >= 6) {
    if (ScriptThread* t = node->timeline(); t && (t->eventMaskOf() & info.clipEventMask))
      host->queueClipEventHandler(t, info.clipEventMask);
  }

  // The transition's sound: four sound ids, each followed by its sound-info record when nonzero.
  if (info.soundSlot < 0 || !def || !def->kindData.button.sounds.present()) return;
  CharacterDef range = {};
  range.owner = def->owner;
  range.heldData = def->heldData;
  range.filePosition = def->kindData.button.sounds.position;
  range.dataLength = def->kindData.button.sounds.length;
  SwfBitParser s;
  const bool attached = attachDefinition(&range, &s);
  range.heldData = nullptr;  // borrowed
  if (!attached) return;
  for (int32_t i = 0; i < 4; i++) {
    const uint16_t id = s.readU16();
    if (s.error) return;
    if (id == 0) continue;
    if (i == info.soundSlot) {
      CharacterDef* sound = def->owner ? def->owner->findCharacter(id) : nullptr;
      if (sound && sound->kind == kSoundChar) host->startButtonSound(node, sound, s);
      return;
    }
    s.readSoundInfo(nullptr);
    if (s.error) return;
  }
}

void ButtonTracker::forgetNode(SObject* node) {
  for (ButtonSlot& s : slots) {
    if (s.node == node) s.node = nullptr;  // the state stays until the next report resets the slot
  }
}

bool ButtonTracker::adoptRebuiltNode(ButtonHost* host, SObject* node) {
  for (ButtonSlot& s : slots) {
    if (s.state == kButtonUp || s.node == node) continue;
    if (s.parent != node->parent() || s.character != node->character() || s.depth != node->depth ||
        s.ratio != node->ratio())
      continue;
    s.node = node;
    setButtonState(host, node, s.state, false);
    return true;
  }
  return false;
}

}  // namespace coreplayer
