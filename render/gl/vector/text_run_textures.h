// The run texture cache of device-font text: each run the font source rasterises into a canvas is kept as an
// 8-bit texture keyed by its font and its text (and, for a run clipped to the canvas, by its clip origin and
// size), so a field that does not change draws from textures without rasterising again. Entries live in a
// most-recently-used list whose pixel total stays within the canvas's area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/movie/geom/srect.h"
#include "player/movie/node/text_run_source.h"
#include "render/gl/vector/glyph_atlas.h"

namespace coreplayer {

class Canvas;
class GLRenderer;

// The text field renderer the cache draws for.
class TextRunOwner {
 public:
  virtual ~TextRunOwner() = default;
  virtual int32_t contentScale() const = 0;  // 16.16
  // Where the runs' pixel (0, 0) lies, in pixels before the scale (none by default).
  virtual void contentOrigin(int32_t* x, int32_t* y) const { *x = *y = 0; }
  virtual int32_t contentVersion() const = 0;
};

struct TextFontKey {
  std::string name;  // the 8-bit name, or the UTF-16 one as its bytes
  int16_t nameLength = 0;
  uint8_t style = 0;
  int32_t height = 0;
  int32_t metrics[2] = {0, 0};
};

class TextRunTextureCache;

class TextRunTexture final : public GlyphTextureSource {
 public:
  TextRunTexture(TextRunTextureCache* cache, GLRenderer* renderer);
  ~TextRunTexture() override;

  // Releases the texture, leaves the cache and deletes the entry.
  void releaseTextures(GLRenderer* renderer, bool contextLost) override;
  int32_t sourceWidth() const override { return width; }
  int32_t sourceHeight() const override { return height; }

  TextRunTexture* previous = nullptr;
  TextRunTexture* next = nullptr;
  const TextFontKey* fontKey = nullptr;
  bool wide = false;  // the text is UTF-16 (as its bytes), else 8-bit
  std::string text;
  bool clipped = false;
  int32_t clipX = 0, clipY = 0;
  int16_t originX = 0, originY = 0;  // the pen inside the bitmap
  int16_t width = 0, height = 0;

 private:
  friend class TextRunTextureCache;
  GLRenderer* renderer_;
  TextRunTextureCache* cache_;
};

class TextRunTextureCache {
 public:
  TextRunTextureCache(TextRunFontSource* source, TextRunOwner* owner, GLRenderer* renderer);
  ~TextRunTextureCache();
  TextRunTextureCache(const TextRunTextureCache&) = delete;
  TextRunTextureCache& operator=(const TextRunTextureCache&) = delete;

  // Draws one run with its pen at (x, y) in `argb`, cut by `clip`; `canvas` (32-bit) is where it is
  // rasterised when no entry holds it.
  void drawRun(Canvas* canvas, int32_t x, int32_t y, const uint16_t* chars, int32_t count,
               const TextRunFont& font, uint32_t argb, const SRECT& clip);
  // Releases every entry and its texture.
  void releaseAll();

  TextRunTexture* newest() const { return newest_; }
  TextRunTexture* oldest() const { return oldest_; }
  int64_t pixelTotal() const { return pixels_; }
  int32_t entryCount() const;

  // The renderer's list of caches.
  TextRunTextureCache* nextCache = nullptr;
  TextRunTextureCache* previousCache = nullptr;

 private:
  friend class TextRunTexture;
  const TextFontKey* keyFor(const TextRunFont& font, int32_t version);
  void unlink(TextRunTexture* entry);
  void pushFront(TextRunTexture* entry);
  void drawEntry(TextRunTexture* entry, int32_t left, int32_t top, uint32_t argb, const SRECT& clip);

  TextRunFontSource* source_;
  TextRunOwner* owner_;
  GLRenderer* renderer_;
  std::vector<std::unique_ptr<TextFontKey>> keys_;
  TextRunTexture* newest_ = nullptr;
  TextRunTexture* oldest_ = nullptr;
  int64_t pixels_ = 0;
};

// Deletes every cache of the list that starts at `head`.
void destroyTextRunTextureCaches(TextRunTextureCache* head);

// The key text of a run: 8-bit for content below version 6, else UTF-16 (as its bytes); a run holding a
// character above 0xFF keys on UTF-16 at every version, so that no two different runs compare equal.
// Answers whether the text is UTF-16.
bool textRunKeyText(const uint16_t* chars, int32_t count, int32_t version, std::string* out);

}  // namespace coreplayer
