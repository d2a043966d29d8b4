#include "text/classic/advanced/glyph_run.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/gpu_compositing.h"
#include "player/movie/node/render_edges.h"
#include "text/classic/advanced/mardle_renderer.h"

namespace textclassic::advanced {

using coreplayer::RPixel;

namespace {

// The corrected coverage of row k is 255 (c / 255)^g with g chosen so that 124 maps to the row's anchor:
// 80 for row 1 (lightening dark text) to 160 for row 7 (darkening light text), the anchors between evenly
// spaced. Power curves are monotone and keep 0 and 255.
constexpr int32_t kCorrectionAnchors[7] = {80, 93, 107, 120, 133, 147, 160};

const std::array<std::array<uint8_t, 256>, 7>& correctionTable() {
  static const std::array<std::array<uint8_t, 256>, 7> table = [] {
    std::array<std::array<uint8_t, 256>, 7> t{};
    for (int k = 0; k < 7; k++) {
      double g = std::log(kCorrectionAnchors[k] / 255.0) / std::log(124.0 / 255.0);
      for (int c = 0; c < 256; c++)
        t[size_t(k)][size_t(c)] = uint8_t(std::lround(255 * std::pow(c / 255.0, g)));
    }
    return t;
  }();
  return table;
}

// The channel lanes of a span pixel and the colour word's bytes, in the same order: blue, green, red, alpha.
uint32_t laneOf(const RPixel& p, int i) {
  switch (i) {
    case 0:
      return p.blue();
    case 1:
      return p.green();
    case 2:
      return p.red();
    default:
      return p.alpha();
  }
}

void setLanes(RPixel* p, const int32_t v[4]) {
  auto c = [](int32_t x) { return uint32_t(x) & 0xFFFF; };
  p->gb = c(v[1]) << 16 | c(v[0]);
  p->ar = c(v[3]) << 16 | c(v[2]);
}

// A record colour's channels in lane order (blue, green, red, alpha) and its alpha.
struct LaneColor {
  int32_t lane[4];
  int32_t alpha;
  explicit LaneColor(uint32_t color) {
    for (int i = 0; i < 4; i++) lane[i] = int32_t((color >> (8 * i)) & 0xFF);
    alpha = lane[3];
  }
};

inline void blendPlain(RPixel* p, const LaneColor& color, int32_t c) {
  int32_t v[4] = {int32_t(p->gb & 0xFFFF), int32_t(p->gb >> 16), int32_t(p->ar & 0xFFFF),
                  int32_t(p->ar >> 16)};
  for (int i = 0; i < 4; i++) v[i] += (c * (color.lane[i] - ((color.alpha * v[i]) >> 8))) >> 8;
  setLanes(p, v);
}

void blendPlain(RPixel* p, uint32_t color, int32_t c) {
  blendPlain(p, LaneColor(color), c);
}

void blendCorrected(RPixel* p, uint32_t color, int32_t c, int32_t k) {
  if (laneOf(*p, 3) <= 254) {
    blendPlain(p, color, coverageCorrectionRow(k)[c]);
    return;
  }
  const uint8_t* toLinear = coreplayer::glyphToLinear();
  const uint8_t* toGamma = coreplayer::glyphFromLinear();
  int32_t alpha = int32_t(color >> 24);
  int32_t v[4];
  for (int i = 0; i < 3; i++) {
    int32_t pi = int32_t(laneOf(*p, i));
    int32_t col = int32_t((color >> (8 * i)) & 0xFF);
    int32_t l = alpha == 255 ? toLinear[col] : toLinear[(col + (((256 - alpha) * pi) >> 8)) & 0xFF];
    int32_t d = toLinear[pi & 0xFF];
    v[i] = toGamma[std::clamp(d + (((l - d) * c) >> 8), 0, 255)];
  }
  v[3] = int32_t(laneOf(*p, 3));
  setLanes(p, v);
}

}  // namespace

const uint8_t* coverageCorrectionRow(int32_t k) {
  return correctionTable()[size_t(std::clamp(k, 1, 7) - 1)].data();
}

GlyphRunRecords::~GlyphRunRecords() {
  clearRecords();
}

void GlyphRunRecords::addGlyphRecord(const GlyphRecord& record, const CsmTableEntry& row) {
  GlyphRecord r = record;
  r.rowIndex = rows.size();
  rows.push(row);
  records.push_back(r);
}

void GlyphRunRecords::addBitmapGlyphRecord(const GlyphRecord& record) {
  GlyphRecord r = record;
  r.rowIndex = -1;
  records.push_back(r);
}

void GlyphRunRecords::clearRecords() {
  auto releaseAll = [this] {
    for (GlyphRecord& r : records) releaseGlyphImage(r.image);
  };
  // Records outlive their player when the collector finalizes its nodes after the player is gone, and the
  // player's globals went with it: no other drawing can share the images then. (A live player at the same
  // address is another player unless it has these globals.)
  const bool live = globals && player && coreplayer::PlatformGlobals::isLivePlayer(player) &&
                    player->globals && &player->globals->host() == globals;
  if (live && !records.empty()) {
    host::CriticalSectionLock hold(globals->mardleLock());
    releaseAll();
  } else {
    releaseAll();
  }
  records.clear();
  rows.clear();
}

void GlyphRunRecords::prepareForPass() {
  for (GlyphRecord& r : records)
    if (!r.image) renderGlyphRecord(*this, r);
}

void GlyphRunRecords::drawWithGpu(coreplayer::GpuCompositing* gpu) {
  if (!gpu) return;
  prepareForPass();
  for (const GlyphRecord& r : records)
    if (r.image && r.x0 < r.x1 && r.y0 < r.y1)
      gpu->drawGlyphBitmap(r.image, {r.x0, r.x1, r.y0, r.y1}, r.color);
  gpu->flushGlyphs();
}

std::unique_ptr<coreplayer::GlyphCoverageCursor> GlyphRunRecords::newCursor() const {
  return std::make_unique<GlyphRunState>();
}

void GlyphRunRecords::paintCoverageSpan(coreplayer::GlyphCoverageCursor& cursor, int32_t row, int32_t x0,
                                        int32_t x1, RPixel* pixels) {
  compositeGlyphSpan(*this, static_cast<GlyphRunState&>(cursor), row, x0, x1, pixels);
}

void GlyphRunRecords::prepareGlyphRow(GlyphRunState& state, int32_t y) const {
  state.entries.clear();
  for (const GlyphRecord& r : records) {
    if (!r.image || y < r.y0 || y >= r.y1) continue;
    state.entries.push_back({static_cast<int16_t>(std::clamp(r.x1, -32768, 32767)), &r});
  }
  std::stable_sort(
      state.entries.begin(), state.entries.end(),
      [](const GlyphRowEntry& a, const GlyphRowEntry& b) { return a.record->x0 < b.record->x0; });
  state.entries.push_back({0, nullptr});
  state.y = y;
  state.cursor = 0;
  state.hasCursor = false;
  state.lastX = 0;
}

GlyphRunNode::GlyphRunNode(Mardle* m) : mardle(m), run_(std::make_shared<GlyphRunRecords>(m)) {
  kind = kKind;
}

GlyphRunNode::~GlyphRunNode() {
  if (objects_) objects_->release();
}

GlyphRunRecords& GlyphRunNode::beginDraw() {
  run_ = std::make_shared<GlyphRunRecords>(mardle);
  // The colour record of the last draw paints the last draw's records: the next setup makes another.
  if (objects_) objects_->release();
  objects_ = nullptr;
  return *run_;
}

void GlyphRunNode::setupRenderNode(const coreplayer::MATRIX& m, const coreplayer::SRECT& b,
                                   int32_t aaFactor) {
  matrix = m;
  bounds = b;
  if (!objects_) {
    objects_ = coreplayer::NodeRenderObjects::create();
    coreplayer::ShapeColor* color = coreplayer::ShapeColor::push(&objects_->colors);
    color->setKind(coreplayer::ShapeColor::kGlyphCache);
    color->coverageRun = run_;
    color->hasAlpha = true;
  }
  objects_->edges.clear();
  if (b.isEmpty() || b.xmin >= b.xmax || b.ymin >= b.ymax) return;
  int32_t f = std::max(aaFactor, 1);
  coreplayer::SRECT raster{b.xmin * f, b.xmax * f, b.ymin * f, b.ymax * f};
  coreplayer::addRectangleEdges(raster, coreplayer::MATRIX::identity(), objects_->colors, nullptr,
                                &objects_->edges, f, false, 10);
}

void compositeGlyphSpan(const GlyphRunRecords& run, GlyphRunState& state, int32_t y, int32_t x0, int32_t x1,
                        RPixel* pixels) {
  if (x0 > 32766 || x1 <= x0) return;
  if (state.y != y) run.prepareGlyphRow(state, y);
  if (state.entries.size() <= 1) return;
  if (!state.hasCursor || x0 < state.lastX) state.cursor = 0;
  state.hasCursor = true;
  state.lastX = x0;
  size_t i = state.cursor;
  while (state.entries[i].record && state.entries[i].x1 <= x0) i++;
  state.cursor = i;
  for (; state.entries[i].record && state.entries[i].record->x0 < x1; i++) {
    const GlyphRecord& r = *state.entries[i].record;
    const GlyphImage* image = r.image;
    int32_t distance = y - r.y0;
    if (distance < 0 || !image || distance >= image->height) continue;
    const uint8_t* row = image->pixels + size_t(image->height - 1 - distance) * image->width;
    int32_t skip = std::max(0, x0 - r.x0);
    int32_t offset = std::max(0, r.x0 - x0);
    int32_t count = std::min(int32_t(image->width) - skip, (x1 - x0) - offset);
    if (r.correct) {
      for (int32_t j = 0; j < count; j++)
        if (int32_t c = row[skip + j]) blendCorrected(&pixels[offset + j], r.color, c, r.correctionClass);
      continue;
    }
    const LaneColor color(r.color);
    for (int32_t j = 0; j < count; j++)
      if (int32_t c = row[skip + j]) blendPlain(&pixels[offset + j], color, c);
  }
}

void blendSolidSpan(uint32_t color, RPixel* pixels, int32_t count) {
  int32_t k = 256 - int32_t(color >> 24);
  for (int32_t n = 0; n < count; n++) {
    int32_t v[4];
    for (int i = 0; i < 4; i++)
      v[i] = int32_t((color >> (8 * i)) & 0xFF) + ((k * int32_t(laneOf(pixels[n], i))) >> 8);
    setLanes(&pixels[n], v);
  }
}

}  // namespace textclassic::advanced
