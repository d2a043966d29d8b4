// CharacterDef: one definition of a movie's character dictionary. A definition does not copy its tag; it
// records where its data lies in the movie (as a file position, because the movie buffer may still grow and
// move while the movie plays) and the few header fields its tag makes cheap to read.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

class EngineFont;
class ScriptPlayer;
struct FontRecord;
struct RenderCacheTable;
struct SwfDataRef;

enum CharacterKind : uint32_t {
  kShapeChar = 0,
  kBitmapChar = 1,
  kButtonChar = 2,
  kFontChar = 3,
  kTextChar = 4,
  kSoundChar = 5,
  kSpriteChar = 6,
  kMorphShapeChar = 7,
  kEditTextChar = 9,
  kVideoChar = 10,
  kPlacedBitmapChar = 12,
  kBinaryDataChar = 13,
  kTextLineChar = 14,
  kImportAliasChar = 96,
  kLoadedMovieChar = 97,
  kRootDisplayChar = 98,
};

// A kind whose node is a clip with a timeline of its own: a sprite or a loaded movie.
inline bool isClipKind(int32_t kind) {
  return kind == kSpriteChar || kind == kLoadedMovieChar;
}

// Ids the system takes for its own characters.
enum SystemCharacterId : uint16_t {
  kTextLineId = 0xFFF1,
  kRetiredId = 0xFFF3,
  kPlacedBitmapId = 0xFFF4,
  kNativeRootId = 0xFFF5,
  kScriptButtonId = 0xFFF6,
  kScriptVideoId = 0xFFF7,
  kScriptShapeId = 0xFFF8,
  kScriptTextFieldId = 0xFFF9,
  kScriptClipId = 0xFFFA,
  kEmptyClipId = 0xFFFC,
  kLoadedMovieId = 0xFFFD,
  kRootDisplayId = 0xFFFE,
  kScriptBitmapId = 0xFFFF,
};

// The flags byte of a video character: smoothing, and the deblocking level 0 to kHighestVideoDeblocking in
// bits 1 to 3.
inline constexpr uint8_t kVideoSmoothing = 0x1;
inline constexpr uint8_t kVideoDeblocking = 0xE;
inline constexpr int32_t kHighestVideoDeblocking = 7;

// A range of the movie's data: a file position and a length; position 0 (the file header) means none.
struct DataRange {
  int32_t position = 0;
  int32_t length = 0;
  bool present() const { return position != 0; }
};

struct ScriptPlayerHandle;
class GpuCachedObject;

struct CharacterDef {
  static constexpr uint8_t kStandalone = 0x01;
  static constexpr uint8_t kHasSymbolClass = 0x02;

  union KindData {
    struct {
      uint8_t flags;  // DefineShape4 flags, 0 for the older tags
    } shape;
    struct {
      SRECT endBounds;
      SRECT endRenderBounds;
      uint8_t flags;
    } morph;
    struct {
      void* image;  // the decoder of the bitmap, made by the image codecs; of a placed bitmap's wrapper
                    // (kind 12), the pixel state the tag sink attached, freed by releaseImage
      void (*releaseImage)(void* image);
    } bitmap;
    struct {
      uint32_t format;  // the DefineSound flags byte
      uint32_t sampleCount;
      DataRange data;  // the sound data (after the seek field for MP3)
      uint16_t mp3Seek;
      uint8_t internal;  // 1 for the internal code 1022
    } sound;
    struct {
      EngineFont* engine;  // glyphs from the font engine (outline font data, font objects); owned
      FontRecord* record;  // what the font tags read (font_tags.h); owned
    } font;
    struct {
      DataRange sounds;
      DataRange colorTransform;
      uint8_t flags;  // DefineButton2 flags (bit 0: track as menu)
    } button;
    struct {
      uint32_t deviceTextState;  // drawing with device fonts: 0 not yet tested, 1 usable, 2 not usable
      DataRange textSettings;
    } text;
    struct {
      DataRange textSettings;
      // Set by display-list code to draw the field's nodes with advanced anti-aliasing, unfitted.
      uint8_t forceAdvanced;
    } editText;
    struct {
      uint32_t frameCount;
      uint32_t tagBytes;  // bytes after the frame count to the tag end
      uint32_t initMark;  // bit 0: its DoInitAction has run
    } sprite;
    struct {
      int32_t* framePositions;  // per frame: file position of its data (0 none)
      int32_t* frameSizes;
      uint16_t frameCount;
      int16_t lastDecoded;
      uint8_t codec;
      uint8_t flags;  // kVideoSmoothing, kVideoDeblocking
    } video;
    uint8_t raw[48];
    KindData() : raw{} {}
  };

  // Zero kind data, empty rectangles, no data, the length 0x7FFFFFFF.
  void init(ScriptPlayer* owner, uint16_t id, uint32_t kind, uint16_t tagCode);
  // Releases the kind-specific resources (image, video tables, the font engine's font); a sound stops
  // playing.
  void destroy();
  // Makes this an alias of `target`.
  void setImport(const CharacterDef* target);
  // The definition the alias stands for now: null when its movie or that definition has gone.
  CharacterDef* importTarget() const;
  // The definition's data in its movie's buffer (valid until the next chunk arrives), null when none.
  const uint8_t* dataPointer() const;
  // The block that data lies in: the held data, else the movie's buffer (null when none).
  const SwfDataRef* dataBlock() const;

  KindData kindData;
  SRECT renderBounds;
  SRECT bounds;
  DataRange scalingGrid;
  CharacterDef* next = nullptr;
  ScriptPlayer* owner = nullptr;
  const char* exportName = nullptr;
  // Import aliases: the movie (through a counted handle, which reads null once that movie is gone) and the id
  // of the definition they stand for, so an alias never reaches a definition that was freed.
  ScriptPlayerHandle* importedFrom = nullptr;
  uint16_t importedId = 0;
  int32_t dataLength = 0x7FFFFFFF;
  uint32_t kind = 0;
  uint16_t id = 0;
  uint16_t tagCode = 0;
  uint8_t flags = 0;
  int32_t filePosition = 0;  // start of the data; 0 when none
  // The movie buffer the definition points into when it outlived its movie's buffer (kept across a reset,
  // or a synthesised definition over another movie's data); one reference, released by destroy().
  SwfDataRef* heldData = nullptr;
  // The renderer's cached render objects for this definition (render_cache.h); emptied by destroy().
  RenderCacheTable* renderCache = nullptr;
  // The GPU contexts' tessellated shapes of a shape or morph (a font: its glyph shapes), one slot per
  // context kind (gpu_compositing.h); an object clears its slot when it goes, destroy() lets the objects
  // go. A cache of the renderer's, not the definition's data: drawing a font that is otherwise read only
  // fills it.
  mutable GpuCachedObject* gpuObjects[2] = {};
};

}  // namespace coreplayer
