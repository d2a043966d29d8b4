// Glyph-run fills: the text renderer collects the pre-rendered glyphs of a text field into one colour record
// and adds a single rectangle of edges for it. When the scan loop reaches the record, the glyphs that cross
// the current row (a row window over the glyphs sorted by top, and an active list sorted by x) are blended
// with the text colour into the span, plainly or through a gamma curve with optional sub-pixel (LCD)
// coverage. Glyph bitmaps come from the glyph cache, which renders and counts them. Coverage runs (type 4)
// are painted by the text renderer that made them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render/soft/raster_pixels.h"

namespace coreplayer {

// A rendered glyph: width x height pixel codes, bottom row first. A code below 0x1000000 is one pixel whose
// bytes 2, 1 and 0 are the red, green and blue coverages; a code v >= 0x1000000 is (v >> 24) + 1 empty
// pixels. Rows follow each other in the code stream; a run may continue into the next row.
class GlyphBitmap {
 public:
  GlyphBitmap(uint16_t width, uint16_t height, std::vector<uint32_t> codes);

  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  const std::vector<uint32_t>& codes() const { return codes_; }
  // Where row k (0 = bottom) starts: a code index and the empty pixels of that code already used by the
  // rows before. A row the codes do not reach starts at the end.
  struct RowStart {
    uint32_t code = 0;
    uint32_t skipped = 0;
  };
  const RowStart& rowStart(int32_t k) const { return rows_[size_t(k)]; }

 private:
  uint16_t width_;
  uint16_t height_;
  std::vector<uint32_t> codes_;
  std::vector<RowStart> rows_;
};

// The glyph cache shared by all band threads: render and release are called under its lock.
class GlyphCache {
 public:
  virtual ~GlyphCache() = default;
  // The glyph's bitmap with one reference held for the caller, or null when it cannot be rendered.
  virtual const GlyphBitmap* render(uint64_t key) = 0;
  virtual void release(const GlyphBitmap* bitmap) = 0;
  std::mutex& lock() { return lock_; }

 private:
  std::mutex lock_;
};

struct GlyphEntry {
  int32_t x = 0;       // left column in target pixels
  int32_t xEnd = 0;    // the column after its last
  int32_t top = 0;     // first row
  int32_t bottom = 0;  // last row
  uint32_t color = 0;  // 0xAARRGGBB premultiplied
  uint64_t cacheKey = 0;
  // A bitmap the caller already holds; without one the run fetches (and later releases) the cache's.
  const GlyphBitmap* bitmap = nullptr;
  uint16_t style = 0;
  // 0 none, 1 and 2 the sub-pixel shifts of LCD text.
  uint8_t lcdMode = 0;
  uint8_t gammaBlend = 0;
};

// Text rendering parameters shared by glyphs: a size, two cut-off values, a factor and three more.
struct GlyphStyle {
  float values[7] = {16.0f, 0.5f, -0.56f, 1.0f, 0.0f, 0.0f, 0.0f};
  bool operator==(const GlyphStyle&) const = default;
};

class GlyphRun {
 public:
  static constexpr int32_t kNoRow = 32767;

  explicit GlyphRun(GlyphCache* cache);
  ~GlyphRun();
  GlyphRun(const GlyphRun&) = delete;
  GlyphRun& operator=(const GlyphRun&) = delete;

  // A copy for a band thread: the same glyphs and styles, its own row window and its own cache references.
  std::unique_ptr<GlyphRun> cloneForBand() const;

  // Appends a glyph; the first addition after a pass starts a new list.
  void addGlyph(const GlyphEntry& entry, uint16_t styleIndex);
  // Appends a glyph with a style looked up in (or added to) the style table.
  void addStyledGlyph(GlyphEntry entry, const GlyphStyle& style);
  // Returns every cached glyph bitmap to the cache and empties the list.
  void clear();
  // Returns the cached glyph bitmaps, keeping the glyphs.
  void releaseCachedGlyphs();
  // Sorts the glyphs by top for a pass and resets the row window.
  void sortForPass();

  // Blends the glyphs crossing row over the expanded pixels out[0 .. x1 - x0) of columns [x0, x1).
  void paintSpan(int32_t row, int32_t x0, int32_t x1, RPixel* out);

  size_t entryCount() const { return entries_.size(); }
  const GlyphEntry& entry(size_t i) const { return entries_[i]; }
  size_t styleCount() const { return styles_.size(); }
  const GlyphStyle& style(size_t i) const { return styles_[i]; }
  size_t activeCount() const { return active_.empty() ? 0 : active_.size() - 1; }

 private:
  struct Active {
    const GlyphEntry* entry;
    const GlyphBitmap* bitmap;
  };
  void beginRow(int32_t row);
  void paintGlyphRow(const GlyphEntry& e, const GlyphBitmap& b, int32_t k, int32_t x0, int32_t x1,
                     RPixel* out) const;
  void releaseLocked();

  GlyphCache* cache_;
  // The glyphs are only read during a pass (band clones copy them while the main record paints); the
  // bitmaps this run fetched, and must release, are kept beside them.
  std::vector<GlyphEntry> entries_;
  std::vector<const GlyphBitmap*> held_;
  // Entry indices in ascending top order (stable).
  std::vector<uint32_t> keys_;
  size_t firstLive_ = 0;
  int32_t currentRow_ = kNoRow;
  int32_t windowStart_ = -32767, windowEnd_ = -32767;
  std::vector<Active> active_;
  size_t cursor_ = 0;
  int32_t lastX_ = 0;
  std::vector<GlyphStyle> styles_;
  bool sorted_ = false;
};

// A glyph-coverage run (record type 4): 8-bit coverage glyph images that a painter outside the renderer
// composites into spans (the advanced text renderer installs one). The renderer prepares the run once per
// pass on the drawing thread, before any band paints; every band then paints through a cursor of its own.
// A painter's per-context state (the current row's glyph list and the span cursor).
class GlyphCoverageCursor {
 public:
  virtual ~GlyphCoverageCursor() = default;
};
class GlyphCoverageRun {
 public:
  virtual ~GlyphCoverageRun() = default;
  virtual void prepareForPass() = 0;
  virtual std::unique_ptr<GlyphCoverageCursor> newCursor() const = 0;
  // Adds the glyphs crossing `row` to pixels[0 .. x1 - x0) of columns [x0, x1).
  virtual void paintCoverageSpan(GlyphCoverageCursor& cursor, int32_t row, int32_t x0, int32_t x1,
                                 RPixel* pixels) = 0;
};

// The brightness class 1-7 of a text colour (3 red + 6 green + blue against 255 x 1, 3, 5, 6, 7, 8).
int luminanceClass(uint32_t color);

// The gamma curves of glyph blending: (i / 255)^1.8 and its inverse, rounded, over 256 entries.
const uint8_t* glyphToLinear();
const uint8_t* glyphFromLinear();

class RColor;
class RRaster;
void bindGlyphRun(RColor* c, RRaster* r);
void bindGlyphCoverage(RColor* c, RRaster* r);

}  // namespace coreplayer
