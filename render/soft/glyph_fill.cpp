// Glyph-run fills: glyph bitmaps and their rows, the run's row window and active list, the span painter with
// its plain, gamma and sub-pixel rules, and the glyph record's callbacks.
#include "render/soft/glyph_fill.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"

namespace coreplayer {

GlyphBitmap::GlyphBitmap(uint16_t width, uint16_t height, std::vector<uint32_t> codes)
    : width_(width), height_(height), codes_(std::move(codes)), rows_(height) {
  // Row k begins at pixel k x width of the stream; a run code may straddle rows.
  uint64_t pixel = 0;
  int32_t row = 0;
  for (uint32_t i = 0; i < codes_.size() && row < height_; i++) {
    uint64_t n = codes_[i] >= 0x1000000 ? (codes_[i] >> 24) + 1 : 1;
    while (row < height_ && uint64_t(row) * width_ < pixel + n) {
      rows_[size_t(row)] = {i, static_cast<uint32_t>(uint64_t(row) * width_ - pixel)};
      row++;
    }
    pixel += n;
  }
  for (; row < height_; row++) rows_[size_t(row)] = {static_cast<uint32_t>(codes_.size()), 0};
}

const uint8_t* glyphToLinear() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++)
      t[size_t(i)] = static_cast<uint8_t>(std::lround(std::pow(i / 255.0, 1.8) * 255));
    return t;
  }();
  return table.data();
}

const uint8_t* glyphFromLinear() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++)
      t[size_t(i)] = static_cast<uint8_t>(std::lround(std::pow(i / 255.0, 1 / 1.8) * 255));
    return t;
  }();
  return table.data();
}

int luminanceClass(uint32_t color) {
  uint32_t b = 3 * ((color >> 16) & 0xFF) + 6 * ((color >> 8) & 0xFF) + (color & 0xFF);
  static constexpr uint32_t kBounds[] = {255, 765, 1275, 1530, 1785, 2040};
  int k = 0;
  while (k < 6 && b >= kBounds[k]) k++;
  return k + 1;
}

GlyphRun::GlyphRun(GlyphCache* cache) : cache_(cache) {
  entries_.reserve(32);
  keys_.reserve(32);
  active_.reserve(8);
  styles_.reserve(2);
}

GlyphRun::~GlyphRun() {
  releaseCachedGlyphs();
}

std::unique_ptr<GlyphRun> GlyphRun::cloneForBand() const {
  auto copy = std::make_unique<GlyphRun>(cache_);
  copy->entries_ = entries_;
  // Each band fetches and releases its own references: a band never holds a bitmap the main record may drop.
  copy->held_.assign(entries_.size(), nullptr);
  copy->keys_ = keys_;
  copy->styles_ = styles_;
  copy->sorted_ = sorted_;
  return copy;
}

void GlyphRun::addGlyph(const GlyphEntry& entry, uint16_t styleIndex) {
  if (sorted_) {
    sorted_ = false;
    clear();
  }
  entries_.push_back(entry);
  entries_.back().style = styleIndex;
  held_.push_back(nullptr);
  keys_.push_back(static_cast<uint32_t>(entries_.size() - 1));
}

void GlyphRun::addStyledGlyph(GlyphEntry entry, const GlyphStyle& style) {
  auto it = std::find(styles_.begin(), styles_.end(), style);
  size_t i = static_cast<size_t>(it - styles_.begin());
  if (it == styles_.end() || i >= 32768) {
    styles_.push_back(style);
    i = styles_.size() - 1;
  }
  addGlyph(entry, static_cast<uint16_t>(i));
}

void GlyphRun::releaseLocked() {
  for (const GlyphBitmap*& b : held_) {
    if (b && cache_) cache_->release(b);
    b = nullptr;
  }
  active_.clear();
  windowStart_ = windowEnd_ = -32767;
}

void GlyphRun::releaseCachedGlyphs() {
  if (!cache_) return;
  std::lock_guard<std::mutex> hold(cache_->lock());
  releaseLocked();
}

void GlyphRun::clear() {
  releaseCachedGlyphs();
  entries_.clear();
  held_.clear();
  keys_.clear();
  active_.clear();
  firstLive_ = 0;
  currentRow_ = kNoRow;
  windowStart_ = windowEnd_ = -32767;
}

void GlyphRun::sortForPass() {
  keys_.resize(entries_.size());
  for (size_t i = 0; i < keys_.size(); i++) keys_[i] = static_cast<uint32_t>(i);
  std::stable_sort(keys_.begin(), keys_.end(),
                   [this](uint32_t a, uint32_t b) { return entries_[a].top < entries_[b].top; });
  sorted_ = true;
  firstLive_ = 0;
  currentRow_ = kNoRow;
  windowStart_ = windowEnd_ = -32767;
  active_.clear();
  cursor_ = 0;
}

void GlyphRun::beginRow(int32_t r) {
  if (r < currentRow_) {
    windowStart_ = windowEnd_ = -32767;
    firstLive_ = 0;
  }
  currentRow_ = r;
  cursor_ = 0;
  lastX_ = 0;
  if (r >= windowStart_ && r < windowEnd_) return;
  active_.clear();
  while (firstLive_ < keys_.size() && entries_[keys_[firstLive_]].bottom < r) firstLive_++;
  windowStart_ = r;
  windowEnd_ = kNoRow;
  for (size_t k = firstLive_; k < keys_.size(); k++) {
    uint32_t index = keys_[k];
    const GlyphEntry& e = entries_[index];
    if (e.top > r) {
      windowEnd_ = e.top;
      break;
    }
    if (e.bottom < r) continue;
    const GlyphBitmap* b = e.bitmap ? e.bitmap : held_[index];
    if (!b && cache_) {
      std::lock_guard<std::mutex> hold(cache_->lock());
      b = held_[index] = cache_->render(e.cacheKey);
    }
    if (!b) continue;
    active_.push_back({&e, b});
  }
  // Glyphs that end inside the window are only skipped while painting, so the window holds for its rows.
  // By left column, then end column, as signed values: a glyph hanging off the left edge comes first.
  std::sort(active_.begin(), active_.end(), [](const Active& a, const Active& b) {
    return a.entry->x != b.entry->x ? a.entry->x < b.entry->x : a.entry->xEnd < b.entry->xEnd;
  });
  active_.push_back({nullptr, nullptr});
}

void GlyphRun::paintSpan(int32_t row, int32_t x0, int32_t x1, RPixel* out) {
  if (x0 > 32766 || x1 <= x0) return;
  if (row != currentRow_) beginRow(row);
  if (active_.empty()) return;
  if (x0 < lastX_) cursor_ = 0;
  lastX_ = x0;
  while (active_[cursor_].entry && active_[cursor_].entry->xEnd <= x0) cursor_++;
  for (size_t i = cursor_; active_[i].entry && active_[i].entry->x < x1; i++) {
    const GlyphEntry& e = *active_[i].entry;
    const GlyphBitmap& b = *active_[i].bitmap;
    if (e.xEnd <= x0 || row < e.top || row > e.bottom) continue;
    int32_t k = b.height() - 1 - (row - e.top);
    if (k < 0 || k >= b.height()) continue;
    paintGlyphRow(e, b, k, x0, x1, out);
  }
}

namespace {

struct Coverage {
  int32_t r = 0, g = 0, b = 0;
};

int32_t lane(const RPixel& p, int c) {
  return static_cast<int32_t>(c == 0 ? p.red() : c == 1 ? p.green() : p.blue());
}

void setLanes(RPixel* p, const int32_t v[3]) {
  uint32_t r = uint32_t(std::clamp(v[0], 0, 255)), g = uint32_t(std::clamp(v[1], 0, 255)),
           b = uint32_t(std::clamp(v[2], 0, 255));
  p->gb = g << 16 | b;
  p->ar = (p->ar & 0xFFFF0000) | r;
}

// One glyph pixel over one target pixel: cur is this glyph pixel's coverage, prev the one to its left.
void blendGlyphPixel(RPixel* o, const GlyphEntry& e, Coverage cur, Coverage prev) {
  int32_t col[3] = {int32_t((e.color >> 16) & 0xFF), int32_t((e.color >> 8) & 0xFF), int32_t(e.color & 0xFF)};
  int32_t a = int32_t(e.color >> 24);
  int32_t v[3];
  if (!e.gammaBlend) {
    int32_t cov[3] = {cur.r, cur.g, cur.b};
    for (int c = 0; c < 3; c++) {
      int32_t o0 = lane(*o, c);
      v[c] = o0 + (((col[c] - ((a * o0) >> 8)) * cov[c]) >> 8);
    }
    setLanes(o, v);
    return;
  }
  int32_t cov[3];
  if (e.lcdMode == 1) {
    cov[0] = prev.b;
    cov[1] = cur.r;
    cov[2] = cur.g;
  } else if (e.lcdMode == 2) {
    cov[0] = prev.g;
    cov[1] = prev.b;
    cov[2] = cur.r;
  } else {
    cov[0] = cur.r;
    cov[1] = cur.g;
    cov[2] = cur.b;
  }
  const uint8_t* toLin = glyphToLinear();
  const uint8_t* fromLin = glyphFromLinear();
  for (int c = 0; c < 3; c++) {
    int32_t o0 = lane(*o, c);
    int32_t target = a < 255 ? toLin[(col[c] + (((256 - a) * o0) >> 8)) & 0xFF] : toLin[col[c] & 0xFF];
    int32_t l = toLin[o0 & 0xFF];
    v[c] = fromLin[std::clamp(l + ((cov[c] * (target - l)) >> 8), 0, 255)];
  }
  setLanes(o, v);
}

}  // namespace

void GlyphRun::paintGlyphRow(const GlyphEntry& e, const GlyphBitmap& b, int32_t k, int32_t x0, int32_t x1,
                             RPixel* out) const {
  const std::vector<uint32_t>& codes = b.codes();
  int32_t end = std::min<int32_t>(e.xEnd, e.x + b.width());
  // Glyph columns [c0, c1) are painted; decoding starts at column 0 so the left neighbour's coverage is
  // known.
  int32_t c0 = std::max(x0, e.x) - e.x, c1 = std::min(x1, end) - e.x;
  if (c0 >= c1) return;
  GlyphBitmap::RowStart rs = b.rowStart(k);
  size_t ci = rs.code;
  uint32_t used = rs.skipped;
  Coverage prev;
  int32_t j = 0;
  while (j < c1 && j < b.width() && ci < codes.size()) {
    uint32_t v = codes[ci++];
    if (v >= 0x1000000) {
      j += static_cast<int32_t>((v >> 24) + 1 - used);
      used = 0;
      prev = {};
      continue;
    }
    Coverage cur{int32_t((v >> 16) & 0xFF), int32_t((v >> 8) & 0xFF), int32_t(v & 0xFF)};
    if (j >= c0) blendGlyphPixel(&out[e.x + j - x0], e, cur, prev);
    prev = cur;
    j++;
  }
  // Sub-pixel text spills into the pixel after the glyph's last column.
  if (e.gammaBlend && e.lcdMode != 0 && j == b.width() && end == e.x + b.width() && end >= x0 && end < x1 &&
      (prev.r | prev.g | prev.b) != 0) {
    blendGlyphPixel(&out[end - x0], e, {}, prev);
  }
}

namespace {

void glyphBuildRun(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  if (c->glyphs) c->glyphs->paintSpan(c->raster->pixelRow, x0, x1, buffer);
}

void glyphPixel(RColor* c, int32_t column) {
  RPixel p = c->colorPixel();
  if (c->glyphs) c->glyphs->paintSpan(c->raster->pixelRow, column, column + 1, &p);
  c->setColorPixel(p);
}

}  // namespace

void bindGlyphRun(RColor* c, RRaster*) {
  c->buildRun = glyphBuildRun;
  c->pixel = glyphPixel;
}

namespace {

void coverageBuildRun(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  if (c->coverage && c->coverageCursor)
    c->coverage->paintCoverageSpan(*c->coverageCursor, c->raster->pixelRow, x0, x1, buffer);
}

void coveragePixel(RColor* c, int32_t column) {
  RPixel p = c->colorPixel();
  coverageBuildRun(c, column, column + 1, &p);
  c->setColorPixel(p);
}

}  // namespace

void bindGlyphCoverage(RColor* c, RRaster*) {
  c->buildRun = coverageBuildRun;
  c->pixel = coveragePixel;
}

}  // namespace coreplayer
