// The character dictionary of a movie: 128 chains keyed by id & 0x7F, the first definition of an id winning,
// import aliases followed on lookup, and retirement (FreeCharacter) onto a list that keeps retired
// definitions valid for the display nodes that still show them.
#include <new>

#include "player/movie/node/gpu_compositing.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/render_cache.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_vm.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {
// Aliases chain through other movies' dictionaries; a loop in damaged imports must end.
constexpr int kMaxAliasHops = 16;
}  // namespace

void CharacterDef::init(ScriptPlayer* movie, uint16_t characterId, uint32_t characterKind, uint16_t code) {
  kindData = KindData{};
  renderBounds.setEmpty();
  bounds.setEmpty();
  scalingGrid = {};
  owner = movie;
  exportName = nullptr;
  ScriptPlayerHandle::release(importedFrom);
  importedFrom = nullptr;
  importedId = 0;
  dataLength = 0x7FFFFFFF;
  kind = characterKind;
  id = characterId;
  tagCode = code;
  flags &= static_cast<uint8_t>(~(kStandalone | kHasSymbolClass));
  filePosition = 0;
  heldData = nullptr;
}

void CharacterDef::destroy() {
  RenderCache::clear(this);
  for (GpuCachedObject*& object : gpuObjects) {
    GpuCachedObject* held = object;
    object = nullptr;
    if (held) held->ownerGone();
  }
  // The classes bound to the definition let go of it. From the sweep the movie dies with its tables, which
  // nobody reads again.
  if ((flags & kHasSymbolClass) && owner && owner->player) {
    QZgc::GC* gc = QZgc::gcOf(owner);
    if (!gc->isSweeping() && !gc->isDestroying()) {
      if (ScriptVm* vm = owner->player->ensureScriptVm()) vm->forgetCharacter(this);
    }
    flags &= static_cast<uint8_t>(~kHasSymbolClass);
  }
  ScriptPlayerHandle::release(importedFrom);
  importedFrom = nullptr;
  // An image goes while its bytes are still there: a node that still shows it decodes them as it goes.
  if (kind == kPlacedBitmapChar && kindData.bitmap.image) {
    // The wrapper's state frees itself: the tag sink that made it may be gone by now.
    if (kindData.bitmap.releaseImage) kindData.bitmap.releaseImage(kindData.bitmap.image);
    kindData.bitmap.image = nullptr;
  } else if (kind == kBitmapChar && kindData.bitmap.image) {
    if (owner && owner->player) owner->player->tagSink()->releaseImage(this, kindData.bitmap.image);
    kindData.bitmap.image = nullptr;
  } else if (kind == kFontChar) {
    delete kindData.font.engine;
    kindData.font.engine = nullptr;
    delete kindData.font.record;
    kindData.font.record = nullptr;
  } else if (kind == kSoundChar) {
    if (owner && owner->player) owner->player->stopCharacterSounds(this);
  } else if (kind == kVideoChar) {
    QZgc::systemFree(kindData.video.framePositions);
    QZgc::systemFree(kindData.video.frameSizes);
    kindData.video.framePositions = nullptr;
    kindData.video.frameSizes = nullptr;
  }
  SwfDataRef::release(heldData);
  heldData = nullptr;
}

const SwfDataRef* CharacterDef::dataBlock() const {
  return heldData ? heldData : owner ? owner->buffer() : nullptr;
}

const uint8_t* CharacterDef::dataPointer() const {
  if (!filePosition) return nullptr;
  const SwfDataRef* buffer = dataBlock();
  if (!buffer || filePosition > buffer->length) return nullptr;
  return buffer->data + filePosition;
}

void CharacterDef::setImport(const CharacterDef* target) {
  ScriptPlayerHandle::release(importedFrom);
  importedFrom = target && target->owner ? target->owner->getHandle()->retain() : nullptr;
  importedId = target ? target->id : 0;
}

CharacterDef* CharacterDef::importTarget() const {
  ScriptPlayer* movie = importedFrom ? importedFrom->movie : nullptr;
  return movie ? movie->ownCharacter(importedId) : nullptr;
}

CharacterDef* ScriptPlayer::createCharacter(uint16_t id) {
  CharacterDef** chain = &dictionary[id & 0x7F];
  for (CharacterDef* d = *chain; d; d = d->next)
    if (d->id == id) return nullptr;
  void* memory = QZgc::systemAlloc(sizeof(CharacterDef), 1 | 2);
  if (!memory) return nullptr;
  auto* def = new (memory) CharacterDef;
  def->init(this, id, kShapeChar, 0);
  def->next = *chain;
  *chain = def;
  return def;
}

CharacterDef* ScriptPlayer::findCharacter(uint16_t id) const {
  CharacterDef* def = nullptr;
  for (CharacterDef* d = dictionary[id & 0x7F]; d; d = d->next) {
    if (d->id == id) {
      def = d;
      break;
    }
  }
  for (int hops = 0; def && def->kind == kImportAliasChar; hops++)
    def = hops < kMaxAliasHops ? def->importTarget() : nullptr;
  return def;
}

void ScriptPlayer::retireCharacter(uint16_t id, bool destroy) {
  CharacterDef** link = &dictionary[id & 0x7F];
  while (CharacterDef* d = *link) {
    if (d->id != id) {
      link = &d->next;
      continue;
    }
    *link = d->next;
    if (destroy) {
      forgetAssetEntries(d);
      d->destroy();
      d->~CharacterDef();
      QZgc::systemFree(d);
      continue;
    }
    if (d->kind == kBitmapChar && d->kindData.bitmap.image) {
      if (player) player->tagSink()->releaseImage(d, d->kindData.bitmap.image);
      d->kindData.bitmap.image = nullptr;
    }
    d->id = kRetiredId;
    d->next = retired;
    retired = d;
  }
}

CharacterDef* ScriptPlayer::ownCharacter(uint16_t id) const {
  for (CharacterDef* d = dictionary[id & 0x7F]; d; d = d->next) {
    if (d->id == id) return d;
  }
  return nullptr;
}

void ScriptPlayer::freeDictionary() {
  // The name tables point into the dictionary.
  for (auto& [name, def] : exportTable) {
    if (def) def->exportName = nullptr;
  }
  exportTable.clear();
  fontTable.clear();
  font4Table.clear();
  auto freeChain = [](CharacterDef* d) {
    while (d) {
      CharacterDef* next = d->next;
      d->destroy();
      d->~CharacterDef();
      QZgc::systemFree(d);
      d = next;
    }
  };
  for (CharacterDef*& chain : dictionary) {
    freeChain(chain);
    chain = nullptr;
  }
  freeChain(retired);
  retired = nullptr;
}

}  // namespace coreplayer
