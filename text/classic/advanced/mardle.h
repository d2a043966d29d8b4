// The process-wide renderer object of advanced anti-aliased text: the rasteriser's context, the outline and
// image caches, the built-in anti-aliasing tables and the caches' time stamp. It lives in the platform
// globals (`host::CTGlobals::mardle`) and is used under their critical section (`mardleLock`); the frame's
// device-glyph part stamps it with the frame time and purges entries unused for 30 seconds.
#pragma once

#include <cstdint>
#include <memory>

#include "text/classic/advanced/csm_settings.h"
#include "text/classic/advanced/glyph_cache.h"

namespace host {
class CTGlobals;
}
namespace coreplayer {
class CorePlayer;
struct CharacterDef;
class DeviceGlyphCache;
class ScriptPlayer;
}  // namespace coreplayer

namespace textclassic::advanced {

class Mardle {
 public:
  Mardle();
  virtual ~Mardle();
  Mardle(const Mardle&) = delete;
  Mardle& operator=(const Mardle&) = delete;

  // The caches, made on first use; null only for a budget of 0.
  GlyphCache* outlineCache();
  GlyphCache* imageCache();
  // Makes the cache afresh (the old one and its entries go first).
  void createOutlineCache();
  void createImageCache();
  // The frame's step: entries used from now on carry the stamp; entries last used at `oldest` or before go.
  // The first stamp also goes to the entries made before it (the object was made between two frames and
  // did not know the time).
  void setStamp(int32_t time);
  void purge(int32_t oldest);

  RasterContext* rasterContext = nullptr;
  CsmFontTableList builtinTables;
  uint32_t outlineCacheBudget = 3145728;
  uint32_t imageCacheBudget = 10480000;
  int32_t renderType = 0;
  int32_t defaultGridFit = 999;  // pixel fitting
  int32_t stamp = 0;

 private:
  bool stamped_ = false;
  GlyphCache* outlineCache_ = nullptr;
  GlyphCache* imageCache_ = nullptr;
};

// The cache layouts: the outline cache keyed by font hash, character and size; the image cache by the
// eleven-word rendering key.
GlyphCacheConfig outlineCacheConfig(uint32_t budget);
GlyphCacheConfig imageCacheConfig(uint32_t budget);

// The process's object, made on first use (under the globals' critical section).
Mardle* getMardle(host::CTGlobals& globals);

// The anti-aliasing tables a movie's scripts installed, made empty on first use.
CsmFontTableList& movieCsmTables(coreplayer::ScriptPlayer* movie);
// A script installs a table: the movie's font of that name and style (as given, then as a device font)
// forgets its chosen table, then the movie's table of (name, style) gets the rows.
void installScriptTable(coreplayer::ScriptPlayer* movie, const char* fontName, int32_t style,
                        const CsmTableEntry* rows, int32_t count);

// The settings a display node of this character starts with: read from the text-settings record stored
// with a static or edit text (antiAliasType 0 and gridFitType 7 without one); text-line nodes start at 3
// and 7 without reading any data.
TextFieldRenderSettings characterRenderSettings(const coreplayer::CharacterDef* def);

// The frame's device-glyph part over the player's platform globals.
std::unique_ptr<coreplayer::DeviceGlyphCache> makeGlyphAgeing(coreplayer::CorePlayer* player);

}  // namespace textclassic::advanced
