// The placement record: what a place-object tag (or a clip duplication) asks the display list to do. The
// readers (place_object.cpp) fill it from the tag; the display list applies it through
// `TagSink::placeObject` (a new placement) or `TagSink::modifyObject` (a move of what sits at the depth).
#pragma once

#include <cstdint>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"

namespace QZgc {
class RCObject;
}

namespace coreplayer {

class ScriptThread;
class SObject;
class SwfBitParser;
struct CharacterDef;
struct SwfDataRef;

// A value of the legacy script machine as the display list stores it; 2 is undefined.
using ScriptAtom = uintptr_t;
constexpr ScriptAtom kAtomUndefined = 2;

struct PlaceInfo {
  // Bits 0-7: the PlaceObject2 flags byte; bits 8-15: the PlaceObject3 flags byte.
  enum Flag : uint32_t {
    kMove = 0x01,
    kCharacter = 0x02,
    kMatrix = 0x04,
    kColorTransform = 0x08,
    kRatio = 0x10,
    kName = 0x20,
    kClipDepth = 0x40,
    kClipActions = 0x80,
    kFilters = 0x0100,
    kBlendMode = 0x0200,
    kBitmapCache = 0x0400,
    kClassName = 0x0800,
    kImage = 0x1000,
    kVisible = 0x2000,
    kOpaqueBackground = 0x4000,
    kLoadedMovieData = 0x10000,  // the character is a loaded movie whose data is given
    kPlacedByScript = 0x20000,
  };

  MATRIX matrix;
  ColorTransform colorTransform;
  uint32_t flags = 0;
  CharacterDef* character = nullptr;
  ScriptThread* thread = nullptr;  // the placing timeline
  int32_t depth = 0;
  uint16_t ratio = 0;
  uint16_t clipDepth = 0;
  uint8_t classCreated = 0;
  ScriptAtom name = kAtomUndefined;
  // The clip actions: the rest of the tag (a file position, as the buffer may move), or a duplicated clip's
  // list with its event mask.
  int32_t clipActionsPosition = 0;
  int32_t clipActionsLength = 0;
  void* clipActionList = nullptr;
  uint32_t clipEventMask = 0;
  ScriptAtom initObject = kAtomUndefined;
  uint32_t version = 0;
  uint8_t blendMode = 1;
  void* filterList = nullptr;  // owned by the reader, destroyed after the placement
  uint8_t bitmapCache = 0;
  uint8_t visible = 1;
  uint32_t opaqueBackground = 0;
  // The placement's metadata object (script VM content), given to the node it places.
  QZgc::RCObject* metadata = nullptr;
  ScriptThread* duplicatedFrom = nullptr;
  SwfDataRef* movieData = nullptr;  // with kLoadedMovieData
  // Set by the display list: the node made or moved, and whether it took over a synthesised character.
  SObject* placed = nullptr;
  bool characterTaken = false;
};

// What a clip duplication copies from its source clip, as the display list describes it.
struct ClipSnapshot {
  CharacterDef* character = nullptr;
  MATRIX matrix;
  bool hasColorTransform = false;
  ColorTransform colorTransform;
  uint16_t clipDepth = 0;
  // For unloading with keep instance: the node's depth, ratio, name, clip actions and marks.
  int32_t depth = 0;
  uint16_t ratio = 0;
  ScriptAtom name = kAtomUndefined;
  bool nameIsString = false;
  int32_t clipActionsPosition = 0;
  int32_t clipActionsLength = 0;
  void* clipActionList = nullptr;
  uint32_t clipEventMask = 0;
  bool placedByScript = false;  // the node's flag 0x400
  bool classCreated = false;    // the node's flag 0x4
  bool cacheAsBitmap = false;   // an active cache of content above version 8
  uint8_t blendMode = 1;
  void* filterList = nullptr;  // a copy, destroyed after the placement
};

// A synthesised character (flag kStandalone) is owned by whoever places it: the display node, or the reader
// when the display list did not take it.
CharacterDef* createBitmapWrapper(CharacterDef* bitmap);
CharacterDef* copySynthesizedCharacter(const CharacterDef* def);
void freeSynthesizedCharacter(CharacterDef* def);

// Skips a filter list record (the count byte and every filter); sets the parser error on an unknown filter
// id.
void skipFilterList(SwfBitParser& parser);

}  // namespace coreplayer
