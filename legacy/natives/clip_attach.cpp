// The legacy attach of a character into a clip (clip_attach.h).
#include "legacy/natives/clip_attach.h"

#include "legacy/natives/native_call.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

constexpr int64_t kAttachDepthBase = 16384;
constexpr int64_t kAttachHighestDepth = 0x7EFFFFFC;

}  // namespace

SObject* attachClipCharacter(NativeCallInfo& call, ScriptThread* clip, CharacterDef* def, ScriptAtom name,
                             int32_t depth, ScriptAtom initObject) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || !clip || !def || atomKind(name) != kKindName) return nullptr;
  if (depth < -kAttachDepthBase && call.player->contentVersion() > 5) return nullptr;
  if (depth > kAttachHighestDepth) return nullptr;
  const int64_t stored = int64_t{depth} + kAttachDepthBase;
  if (stored > kAttachHighestDepth) return nullptr;
  SObject* made = ScriptThread::attachCharacter(clip, def, int32_t(stored), name);
  if (!made) return nullptr;
  copyInitObject(call, made, initObject);
  // The class registered for the symbol (else MovieClip) constructs the new clip's object.
  if (ScriptObject* o = bridge->host().nodeObject(made)) bridge->constructNodeObject(o);
  return made->flags & SObject::kRemoved ? nullptr : made;
}

void copyInitObject(NativeCallInfo& call, SObject* node, ScriptAtom initObject) {
  LegacyBridge* bridge = callBridge(call);
  ScriptObject* init = atomKind(initObject) == kKindObject ? atomObject(initObject) : nullptr;
  ScriptObject* target = bridge && init ? bridge->host().nodeObject(node) : nullptr;
  if (!target) return;
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, init, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    StringRep16* name = slot->nameString();
    if (!name || (slot->attributes() & kPropDontEnum)) continue;
    target->setSlot(nameValue(name), slot->plainValue(), 0);
  }
}

CharacterDef* emptyScriptClip(ScriptPlayer* movie) {
  if (!movie) return nullptr;
  if (CharacterDef* def = movie->ownCharacter(kScriptClipId)) return def->kind == kSpriteChar ? def : nullptr;
  CharacterDef* def = movie->createCharacter(kScriptClipId);
  if (!def) return nullptr;
  def->kind = kSpriteChar;
  def->dataLength = 0;
  def->kindData.sprite.frameCount = 1;
  return def;
}

}  // namespace coreplayer
