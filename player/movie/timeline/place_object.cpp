// The placement tags: PlaceObject (4), PlaceObject2/3/4 (26, 70, 94), the bitmap placement (85) and
// SetTabIndex (66), read into a placement record for the display list, and the legacy duplication of a clip.
// A character id that is not in the root movie's dictionary places nothing; a record that neither moves an
// existing placement nor names a character places nothing either.
#include <new>

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

CharacterDef* newCharacter() {
  void* memory = QZgc::systemAlloc(sizeof(CharacterDef), 1 | 2);
  return memory ? new (memory) CharacterDef : nullptr;
}

// Hands the record to the display list, then releases what the reader still owns.
void deliver(ScriptThread* t, TagSink* sink, PlaceInfo& info) {
  if (info.flags & PlaceInfo::kMove)
    sink->modifyObject(t, info);
  else
    sink->placeObject(t, info);
  if (info.filterList) sink->destroyFilterList(info.filterList);
  info.filterList = nullptr;
  if (info.character && (info.character->flags & CharacterDef::kStandalone) && !info.characterTaken)
    freeSynthesizedCharacter(info.character);
  info.character = nullptr;
}

PlaceInfo newRecord(ScriptThread* t, ScriptPlayer* root) {
  PlaceInfo info;
  info.matrix = MATRIX::identity(t->player && t->player->usesFloatMatrices());
  info.thread = t;
  info.version = root ? root->getSwfVersion() : 0;
  return info;
}

}  // namespace

CharacterDef* createBitmapWrapper(CharacterDef* bitmap) {
  CharacterDef* wrapper = newCharacter();
  if (!wrapper) return nullptr;
  ScriptPlayer* root = bitmap->owner && bitmap->owner->player ? bitmap->owner->player->rootMovie() : nullptr;
  wrapper->init(root ? root : bitmap->owner, kPlacedBitmapId, kPlacedBitmapChar, 0);
  wrapper->flags |= CharacterDef::kStandalone;
  wrapper->bounds = bitmap->bounds;
  wrapper->renderBounds = bitmap->renderBounds;
  if (bitmap->owner && bitmap->owner->player)
    bitmap->owner->player->tagSink()->attachBitmapState(wrapper, bitmap);
  return wrapper;
}

CharacterDef* copySynthesizedCharacter(const CharacterDef* def) {
  CharacterDef* copy = newCharacter();
  if (!copy) return nullptr;
  *copy = *def;
  copy->next = nullptr;
  copy->renderCache = nullptr;                                         // the cache stays with the original
  for (GpuCachedObject*& object : copy->gpuObjects) object = nullptr;  // and so do its GPU objects
  if (copy->heldData) copy->heldData->refCount++;
  // A placed bitmap's pixel state belongs to its own wrapper: the copy does not share it.
  if (copy->kind == kPlacedBitmapChar) copy->kindData.bitmap = {};
  return copy;
}

void freeSynthesizedCharacter(CharacterDef* def) {
  def->destroy();
  def->~CharacterDef();
  QZgc::systemFree(def);
}

void skipFilterList(SwfBitParser& p) {
  int count = p.readByte();
  for (int i = 0; i < count && !p.error; i++) {
    int id = p.readByte();
    switch (id) {
      case 0:  // drop shadow
        p.skip(23);
        break;
      case 1:  // blur
        p.skip(9);
        break;
      case 2:  // glow
        p.skip(15);
        break;
      case 3:  // bevel
        p.skip(27);
        break;
      case 4:  // gradient glow
      case 7:  // gradient bevel
        p.skip(p.readByte() * 5 + 19);
        break;
      case 5: {  // convolution
        int columns = p.readByte(), rows = p.readByte();
        p.skip(8 + 4 * columns * rows + 5);
        break;
      }
      case 6:  // colour matrix
        p.skip(80);
        break;
      default:
        p.error = true;
        break;
    }
    if (p.position > p.end) p.error = true;
  }
}

void* TagSink::readFilterList(ScriptThread* t) {
  if (filterListCodec && filterListCodec->read) return filterListCodec->read(t->parser);
  skipFilterList(t->parser);
  return nullptr;
}

void TagSink::destroyFilterList(void* list) {
  if (list && filterListCodec && filterListCodec->destroy) filterListCodec->destroy(list);
}

void ScriptThread::readPlaceObject() {
  if (parser.end - parser.position < 2 || parser.error) {
    if (player) player->abortPlayer(1);
    return;
  }
  ScriptPlayer* root = rootMovie;
  PlaceInfo info = newRecord(this, root);
  uint16_t id = parser.readU16();
  info.depth = parser.readU16();
  parser.readMatrix(&info.matrix);
  if (parser.error) {
    if (player) player->abortPlayer(1);
    return;
  }
  info.flags = PlaceInfo::kCharacter | PlaceInfo::kMatrix;
  if (parser.position < parser.end) {
    parser.readColorTransform(&info.colorTransform, false);
    info.flags |= PlaceInfo::kColorTransform;
  }
  info.character = root ? root->findCharacter(id) : nullptr;
  if (!info.character || parser.error || !player) return;
  deliver(this, player->tagSink(), info);
}

void ScriptThread::readPlaceObject2(int form) {
  ScriptPlayer* root = rootMovie;
  if (!player || !root) return;
  TagSink* sink = player->tagSink();
  PlaceInfo info = newRecord(this, root);
  info.flags = parser.readByte();
  if (form >= 3) info.flags |= uint32_t{parser.readByte()} << 8;
  info.depth = parser.readU16();
  if (parser.error) return;

  bool image = info.flags & PlaceInfo::kImage;
  bool classResolved = false;
  if (info.flags & PlaceInfo::kClassName) {
    const char* className = parser.readString();
    if (!className || parser.position > parser.end) {
      parser.error = true;
      return;
    }
    // A class name means something only to the script VM; other movies consume it and go on.
    if (root->actionScript3) {
      classResolved = true;
      CharacterDef* def = nullptr;
      if (!sink->resolveClassCharacter(this, className, &def) || !def) return;
      if (image && def->kind != kBitmapChar) return;
      info.character = image ? createBitmapWrapper(def) : def;
      if (!info.character) return;
    }
  }
  if (!classResolved && (info.flags & PlaceInfo::kCharacter)) {
    uint16_t id = parser.readU16();
    if (parser.error) return;
    CharacterDef* def = root->findCharacter(id);
    if (!def) return;
    if (image) {
      if (def->kind != kBitmapChar) return;
      def = createBitmapWrapper(def);
      if (!def) return;
    }
    info.character = def;
  }
  // Neither a move nor a character: there is nothing to place.
  if (!(info.flags & PlaceInfo::kMove) && !info.character) return;

  auto drop = [&info]() {
    if (info.character && (info.character->flags & CharacterDef::kStandalone))
      freeSynthesizedCharacter(info.character);
    info.character = nullptr;
  };
  if (info.flags & PlaceInfo::kMatrix) parser.readMatrix(&info.matrix);
  if (info.flags & PlaceInfo::kColorTransform) parser.readColorTransform(&info.colorTransform, true);
  if (info.flags & PlaceInfo::kRatio) info.ratio = parser.readU16();
  if (info.flags & PlaceInfo::kName) {
    const char* name = parser.readString();
    if (!name || parser.position > parser.end) {
      parser.error = true;
      drop();
      return;
    }
    info.name = sink->internName(this, name);
  }
  if (info.flags & PlaceInfo::kClipDepth) info.clipDepth = parser.readU16();
  if (info.flags & PlaceInfo::kFilters) info.filterList = sink->readFilterList(this);
  if (info.flags & PlaceInfo::kBlendMode) info.blendMode = parser.readByte();
  if (info.flags & PlaceInfo::kBitmapCache) info.bitmapCache = parser.readByte();
  if (info.flags & PlaceInfo::kVisible) info.visible = parser.readByte();
  if (info.flags & PlaceInfo::kOpaqueBackground) {
    if (parser.end - parser.position < 4) {
      parser.error = true;
    } else {
      info.opaqueBackground = parser.readU32();
    }
  }
  if (parser.error || parser.position > parser.end) {
    parser.error = true;
    if (info.filterList) sink->destroyFilterList(info.filterList);
    drop();
    return;
  }
  if ((info.flags & PlaceInfo::kClipActions) && !root->securityContextAS3) {
    info.clipActionsPosition = parser.position + dataOffset;
    info.clipActionsLength = parser.end - parser.position;
  }
  if (form == 4 && root->actionScript3 && parser.position < parser.end) {
    sink->decodePlacementMetadata(this, info, parser.position + dataOffset, parser.end - parser.position);
    parser.position = parser.end;
  }
  deliver(this, sink, info);
}

void ScriptThread::readPlaceImage() {
  ScriptPlayer* root = rootMovie;
  if (!player || !root) return;
  uint16_t id = parser.readU16();
  int32_t depth = parser.readU16();
  SRECT bounds;
  parser.readRect(&bounds);
  if (parser.error) return;
  CharacterDef* bitmap = root->findCharacter(id);
  if (!bitmap || bitmap->kind != kBitmapChar) return;
  PlaceInfo info = newRecord(this, root);
  info.character = createBitmapWrapper(bitmap);
  if (!info.character) return;
  info.character->bounds = bounds;
  info.character->renderBounds = bounds;
  info.depth = depth;
  info.flags = PlaceInfo::kCharacter;
  info.name = player->tagSink()->defaultName(this);
  deliver(this, player->tagSink(), info);
}

void ScriptThread::readSetTabIndex() {
  int depth = parser.readU16();
  int index = parser.readU16();
  if (player && !parser.error) player->tagSink()->setTabIndex(this, depth, index);
}

SObject* ScriptThread::duplicateClip(ScriptThread* target, ScriptThread* source, ScriptAtom initObject,
                                     int32_t depth, ScriptAtom name) {
  if (!target || !source || !target->player) return nullptr;
  TagSink* sink = target->player->tagSink();
  ClipSnapshot snapshot;
  if (!sink->describeClip(source, &snapshot) || !snapshot.character) return nullptr;
  ScriptPlayer* root = target->rootMovie;
  PlaceInfo info = newRecord(target, root);
  info.character = snapshot.character;
  if (info.character->flags & CharacterDef::kStandalone) {
    info.character = copySynthesizedCharacter(info.character);
    if (!info.character) return nullptr;
  }
  info.matrix = snapshot.matrix;
  info.flags = PlaceInfo::kCharacter | PlaceInfo::kMatrix | PlaceInfo::kPlacedByScript;
  if (snapshot.hasColorTransform) {
    info.colorTransform = snapshot.colorTransform;
    info.flags |= PlaceInfo::kColorTransform;
  }
  info.depth = depth;
  info.name = name;
  info.initObject = initObject;
  // The copy is named whether or not an init object came with it (the init object alone would leave a
  // copy without one its given name).
  if (initObject != kAtomUndefined || name != kAtomUndefined) info.flags |= PlaceInfo::kName;
  if (snapshot.clipDepth) {
    info.clipDepth = snapshot.clipDepth;
    info.flags |= PlaceInfo::kClipDepth;
  }
  if (info.character->kind == kLoadedMovieChar) {
    info.movieData = source->rootMovie ? source->rootMovie->buffer() : nullptr;
    info.flags |= PlaceInfo::kLoadedMovieData;
  }
  if (void* actions = source->clipActions(); actions && *static_cast<void**>(actions)) {
    info.clipActionList = *static_cast<void**>(actions);
    info.clipEventMask = source->dispatchedEvents;
    info.flags |= PlaceInfo::kClipActions;
  }
  info.duplicatedFrom = source;
  sink->removeObjectAtDepth(target, depth);
  sink->placeObject(target, info);
  SObject* node = info.placed;
  if (info.character && (info.character->flags & CharacterDef::kStandalone) && !info.characterTaken)
    freeSynthesizedCharacter(info.character);
  if (node) sink->copyClipState(node, source);
  return node;
}

SObject* ScriptThread::attachCharacter(ScriptThread* target, CharacterDef* character, int32_t depth,
                                       ScriptAtom name) {
  if (!target || !character || !target->player) return nullptr;
  TagSink* sink = target->player->tagSink();
  PlaceInfo info = newRecord(target, target->rootMovie);
  info.character = character;
  info.flags = PlaceInfo::kCharacter | PlaceInfo::kMatrix | PlaceInfo::kPlacedByScript | PlaceInfo::kName;
  info.depth = depth;
  info.name = name;
  if (const uint16_t clipDepth = target->displayNode ? target->displayNode->clipDepth() : 0) {
    info.clipDepth = clipDepth;
    info.flags |= PlaceInfo::kClipDepth;
  }
  sink->removeObjectAtDepth(target, depth);
  sink->placeObject(target, info);
  return info.placed;
}

}  // namespace coreplayer
