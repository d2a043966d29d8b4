// The player's font manager: the `coreplayer::FontEngine` through which DefineFont4 fonts (and every other
// `EngineFont`) reach the font engine. Font data becomes a memory font source, a face is that source's
// face 0 with an `EngineFontRecord` as its user data, and a scaled font is a `FontInstance` in grey with
// the render flags the font asks for, which gives quadratic outlines and, with the render mode and flags
// switched for the one request, coverage images.
//
// One manager serves the process (`installFontManager`); it keeps no state of its own beyond its allocator
// (the C heap's), so the faces and instances it makes are used by one thread at a time: the thread of the
// movie whose font they belong to. It takes no lock of its own: the text engine natives call it (a face on
// first use) while they hold the engine's gate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "player/core/player/player_parts.h"
#include "player/movie/swf/engine_font.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/instance/font_instance.h"

namespace textengine {

// The glyph shapes of a face that the text-line node draws as outlines: each glyph's outline at 1024 pixels
// per em, as the engine font's command words, loaded once and kept while the face lives. A face whose kept
// words would pass `kMaxWords` starts afresh, so hostile fonts cannot grow it without bound.
class GlyphShapeCache {
 public:
  static constexpr size_t kMaxWords = size_t(1) << 22;
  // The glyph's outline words through `font`, kept or loaded now; null when the font gives no outline.
  const std::vector<int32_t>* shape(coreplayer::EngineFont& font, uint32_t glyph);
  size_t size() const { return shapes_.size(); }
  size_t loads = 0;  // outlines loaded from the font (every other answer came from the cache)

 private:
  std::unordered_map<uint32_t, std::vector<int32_t>> shapes_;
  size_t words_ = 0;
};

// The font record an engine face carries as its user data (released with the face): the engine font over
// the face that the text-line node draws the face's glyphs through, made on first use, the identity hash
// of the face's font bytes that keys its images (0 until the node computes it), the face's glyph shape cache
// (made on first use), and the font character the face belongs to (a DefineFont4 font's; null for device
// faces and the engine's own font).
struct EngineFontRecord {
  static constexpr uint32_t kMagic = 0x45465231;
  uint32_t magic;
  fontengine::FontFace* face;
  coreplayer::EngineFont* font;
  uint32_t identityHash;
  GlyphShapeCache* shapes;
  const coreplayer::CharacterDef* character;
};

class EngineFontManager : public coreplayer::FontEngine {
 public:
  // Scaled-font options: the instance's render flags (fontengine::RenderFlags, bits 0 to 3).
  static constexpr int kOptionFlags = 0xF;

  EngineFontManager();
  // The font source over the bytes (not copied: they must outlive it); null on failure.
  void* createFontData(const uint8_t* data, int32_t length) override;
  // Face 0 of a source, its user data a new `EngineFontRecord`; null on failure.
  void* createFace(void* fontData) override;
  // Records the font character a face of this manager belongs to.
  void bindFace(void* face, const coreplayer::CharacterDef* character) override;
  // A grey instance with the option's render flags and quadratic outlines; null on an engine error (a face
  // the instance cannot serve among them).
  void* createScaledFont(void* face, int options) override;
  int32_t glyphCount(void* scaledFont) override;
  int32_t glyphIndex(void* scaledFont, uint32_t code) override;
  // `FontInstance::glyphOutline` under (a, b, c, d), hinted when asked and the instance's flags allow, the
  // outline's words copied out.
  bool loadOutline(void* scaledFont, int32_t glyph, const int32_t matrix[4], bool hinting,
                   std::vector<int32_t>* out) override;
  // `FontInstance::renderGlyph` in the given mode and flags (set for the request and restored after); the
  // pen is y down, the engine's device space y up, so the rows are turned over.
  bool glyphBitmap(void* scaledFont, int32_t glyph, const int32_t matrix[6], int32_t renderMode,
                   int32_t renderFlags, coreplayer::EngineGlyphBitmap* out) override;
  void releaseScaledFont(void* scaledFont) override;
  void releaseFace(void* face) override;
  void releaseFontData(void* fontData) override;

 private:
  fontengine::EngineAllocator* allocator_;
};

// The record of a face this manager made (or gave a record to), null for any other face.
EngineFontRecord* engineFontRecord(fontengine::FontFace* face);
// The face's record, given to a face without user data (a device face, the engine's own font) on first use;
// null for a face whose user data is another's.
EngineFontRecord* ensureEngineFontRecord(fontengine::FontFace* face);
// The engine font over a face with a record (through the process's manager), made on first use; null for
// any other face.
coreplayer::EngineFont* engineFontOfFace(fontengine::FontFace* face);
// The face's glyph shape cache, made on first use (the face's record too); null without a record.
GlyphShapeCache* glyphShapeCache(fontengine::FontFace* face);

// The process's manager, made on first use.
EngineFontManager& engineFontManager();

// The player's parts hand the process's manager to DefineFont4 fonts from now on.
void installFontManager(coreplayer::PlayerParts& parts);

}  // namespace textengine
