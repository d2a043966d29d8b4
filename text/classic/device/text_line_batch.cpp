// The direct path of a text-line node (text_line_batch.h).
#include "text/classic/device/text_line_batch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/gpu_compositing.h"
#include "player/movie/node/render_context.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/swf/shape_color.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "text/classic/advanced/glyph_run.h"
#include "text/classic/advanced/glyph_sources.h"
#include "text/classic/advanced/mardle.h"
#include "text/classic/advanced/mardle_renderer.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/player/engine_font_manager.h"

namespace textclassic {

using coreplayer::MATRIX;

namespace {

// Glyphs larger than this on screen (pixels) are drawn as outlines.
constexpr double kLargestBitmapGlyph = 100;
// The advanced renderer draws glyphs up to this height on screen (twips); larger ones are outlines.
constexpr double kLargestAdvancedGlyph = 2000;
// A batch's style kind (the item's rendering mode): 0 "cff", 1 "normal".
int32_t styleKind(const TextLineBatch& batch) {
  return int32_t(batch.style[0] >> 3 & 1);
}

int32_t fixed16(double v) {
  return static_cast<int32_t>(std::lround(std::clamp(v, -32767.0, 32767.0) * 65536.0));
}

// Holds the glyph renderer's lock of the player's globals while a batch reads its face's record and shape
// cache: device faces and the engine's own font are shared by every player of the process.
class SharedFaceLock {
 public:
  explicit SharedFaceLock(coreplayer::CorePlayer* player)
      : section_(player && player->globals ? &player->globals->host().mardleLock() : nullptr) {
    if (section_) section_->lock();
  }
  ~SharedFaceLock() {
    if (section_) section_->unlock();
  }
  SharedFaceLock(const SharedFaceLock&) = delete;
  SharedFaceLock& operator=(const SharedFaceLock&) = delete;

 private:
  host::PlatformCriticalSection* section_;
};

// The batch face's engine font and the hash that keys its images; null when the face has none (a face whose
// user data is another's, or one the engine cannot scale).
coreplayer::EngineFont* batchFont(const TextLineBatch& batch, uint32_t* hash) {
  fontengine::FontFace* face = batch.face.face;
  textengine::EngineFontRecord* record = textengine::ensureEngineFontRecord(face);
  coreplayer::EngineFont* font = record ? textengine::engineFontOfFace(face) : nullptr;
  if (!font) return nullptr;
  if (record->identityHash == 0 && face->source && face->source->data && face->source->length > 0)
    record->identityHash = advanced::superFastHash(
        face->source->data, static_cast<int32_t>(std::min<int64_t>(face->source->length, INT32_MAX)));
  *hash = record->identityHash ? record->identityHash : font->hashId;
  return font;
}

}  // namespace

TextLineBatchDrawer::BatchMatrices TextLineBatchDrawer::matrices(int32_t rotation, int32_t size,
                                                                 bool syntheticItalic) {
  const double e = size / 2048.0;
  const double g = syntheticItalic ? 0.2 * e : 0;
  const double f = e / 1024, h = g / 1024;
  switch (rotation & 3) {
    case 1:
      return {{0, -f, f, h}, {0, -1, -1, 0}, {0, e, -e, g}};
    case 2:
      return {{-f, 0, h, -f}, {-1, 0, 0, 1}, {-e, 0, -g, -e}};
    case 3:
      return {{0, f, -f, -h}, {0, 1, 1, 0}, {0, -e, e, -g}};
    default:
      return {{f, 0, -h, f}, {1, 0, 0, 1}, {e, 0, g, e}};
  }
}

TextLineBatchDrawer::TextLineBatchDrawer(TextLineNode* node, coreplayer::RasterContext* raster,
                                         const coreplayer::RenderState& state)
    : node_(node), raster_(raster), state_(state) {
  const coreplayer::CharacterDef* def = node->character();
  coreplayer::ScriptPlayer* movie = def ? def->owner : nullptr;
  player_ = movie ? dynamic_cast<coreplayer::CorePlayer*>(movie->player) : nullptr;
  if (player_ && player_->globals) mardle_ = advanced::getMardle(player_->globals->host());
  rasterFactor_ = std::max(raster ? raster->rasterFactor() : 1, 1);
  gpu_ = node->gpuContext() != nullptr;
  if (node->gpuRenderer()) gpuDraw_ = node->gpuContext();
  for (const coreplayer::SObject* n = node; n && !inCachedSurface_; n = n->parent())
    inCachedSurface_ = n->hasActiveCachedSurface();
  // The node's shapes of the last draw go: the batches build them again under this draw's matrix.
  node->releaseRenderObjects();
}

uint32_t TextLineBatchDrawer::batchColor(uint32_t argb) const {
  uint32_t c = coreplayer::ColorTransform::apply(state_.colorTransform, argb);
  const uint32_t alpha = c >> 24;
  if (gpu_ || alpha >= 255) return c;
  auto premultiplied = [alpha](uint32_t channel) { return (channel * (alpha + 1)) >> 8; };
  return alpha << 24 | premultiplied(c >> 16 & 0xFF) << 16 | premultiplied(c >> 8 & 0xFF) << 8 |
         premultiplied(c & 0xFF);
}

void TextLineBatchDrawer::draw(const TextLineBatch& batch) {
  if (!raster_ || batch.count == 0) return;
  const BatchMatrices m = matrices(batch.drawnRotation(), batch.size, batch.face.syntheticItalic);
  const MATRIX& n = state_.matrix;
  const double largest =
      std::max({std::fabs(n.getA()), std::fabs(n.getB()), std::fabs(n.getC()), std::fabs(n.getD())});
  const double onScreen = 20.0 / rasterFactor_ * largest * batch.size / 2048.0;
  // A node drawn into a cached surface (its own or an ancestor's) draws outlines: the glyph records' device
  // pixels are not the surface's. On a GPU renderer the glyph records are its glyph bitmaps.
  if (inCachedSurface_)
    drawOutlines(batch, m, batch.color);
  else if (node_->line()->renderingModeFlag())
    drawAdvanced(batch, m, batchColor(batch.color));
  else if (onScreen <= kLargestBitmapGlyph)
    drawBitmaps(batch, m, batchColor(batch.color));
  else
    drawOutlines(batch, m, batch.color);
}

bool TextLineBatchDrawer::prepareRun() {
  if (!run_ && mardle_)
    run_ = advanced::prepareBitmapRunNode(mardle_, node_, state_.matrix, rasterFactor_, nullptr);
  return run_ != nullptr;
}

void TextLineBatchDrawer::drawAdvanced(const TextLineBatch& batch, const BatchMatrices& m, uint32_t color) {
  // The renderer reads the font character's tables: a face that belongs to none (a device face, the engine's
  // own font) draws its outlines.
  textengine::EngineFontRecord* record = textengine::ensureEngineFontRecord(batch.face.face);
  const coreplayer::CharacterDef* character = record ? record->character : nullptr;
  if (!character || !character->kindData.font.engine || !player_ || !mardle_) {
    drawOutlines(batch, m, batch.color);
    return;
  }
  // The node's settings become advanced, fitted to subpixels on a GPU or for glyphs of "normal" rendering.
  advanced::TextFieldRenderSettings settings = advanced::nodeRenderSettings(node_);
  settings.antiAliasType = advanced::kAntiAliasAdvanced;
  settings.gridFitType = gpu_ || styleKind(batch) == 1 ? advanced::kGridFitSubpixel : advanced::kGridFitNone;
  advanced::storeNodeRenderSettings(node_, settings);
  advanced::SMardleRenderer renderer(mardle_, player_, node_, nullptr, state_.matrix, state_.matrix,
                                     rasterFactor_);
  const int32_t heightTwips = static_cast<int32_t>(batch.size / 2048.0 * 20);
  if (renderer.scaleY * heightTwips > kLargestAdvancedGlyph || !prepareRun()) {
    drawOutlines(batch, m, batch.color);
    return;
  }
  advanced::GlyphDrawRequest request;
  request.font = character;
  request.fontHash = advanced::fontIdentityHash(character, player_);
  request.glyphId = true;
  request.color = color;
  request.heightTwips = heightTwips;
  const double* o = m.orientation;
  for (size_t i = 0; i < batch.count; ++i) {
    const double x = batch.entries[i].x * 20.0 / 2048, y = -batch.entries[i].y * 20.0 / 2048;
    request.charCode = static_cast<uint16_t>(batch.entries[i].glyphId);
    request.x = static_cast<float>(o[0] * x + o[2] * y);
    request.y = static_cast<float>(o[1] * x + o[3] * y);
    advanced::drawGlyph(renderer, request);
  }
}

void TextLineBatchDrawer::drawBitmaps(const TextLineBatch& batch, const BatchMatrices& m, uint32_t color) {
  SharedFaceLock faces(player_);
  uint32_t hash = 0;
  coreplayer::EngineFont* font = batchFont(batch, &hash);
  if (!font || !player_ || !prepareRun()) return;
  // Layout pixels (y up) to device pixels (y up): the node's twips are 20 a layout pixel, y down.
  const MATRIX& n = state_.matrix;
  const double k = 20.0 / rasterFactor_;
  advanced::BitmapRunMatrix pen;
  pen.a = k * n.getA();
  pen.c = -k * n.getC();
  pen.b = -k * n.getB();
  pen.d = k * n.getD();
  pen.tx = double(n.tx) / rasterFactor_;
  pen.ty = -double(n.ty) / rasterFactor_;
  // The glyph's em (y up) to device pixels (y up): the bitmap matrix, then the pen's map.
  const double* b = m.bitmap;
  const int32_t runState[4] = {fixed16(pen.a * b[0] + pen.c * b[1]), fixed16(pen.b * b[0] + pen.d * b[1]),
                               fixed16(pen.a * b[2] + pen.c * b[3]), fixed16(pen.b * b[2] + pen.d * b[3])};
  std::vector<advanced::BitmapRunGlyph> glyphs(batch.count);
  for (size_t i = 0; i < batch.count; ++i)
    glyphs[i] = {batch.entries[i].x, batch.entries[i].y, batch.entries[i].glyphId};
  const uint32_t fitted = (batch.style[0] >> 2) & 1;  // the item's CFF hinting
  advanced::drawBitmapGlyphRun(mardle_, player_, node_, *font, hash, glyphs.data(), glyphs.size(), pen,
                               runState, color, fitted);
}

void TextLineBatchDrawer::drawOutlines(const TextLineBatch& batch, const BatchMatrices& m, uint32_t color) {
  SharedFaceLock faces(player_);
  uint32_t hash = 0;
  coreplayer::EngineFont* font = batchFont(batch, &hash);
  textengine::GlyphShapeCache* shapes = font ? textengine::glyphShapeCache(batch.face.face) : nullptr;
  if (!shapes) return;
  // The outline's twips (20480 to its 1024-pixel em, y down) to the node's twips, then to raster units.
  MATRIX glyph = MATRIX::scale(fixed16(m.outline[0]), fixed16(m.outline[3]));
  glyph.b = fixed16(m.outline[1]);
  glyph.c = fixed16(m.outline[2]);
  auto glyphMatrix = [&](size_t i) {
    MATRIX at = glyph;
    at.tx = static_cast<int32_t>(batch.entries[i].x * 20.0 / 2048 + 0.5);
    at.ty = static_cast<int32_t>(-batch.entries[i].y * 20.0 / 2048 + 0.5);
    MATRIX node = state_.matrix, toRaster;
    MATRIX::concat(at, node, &toRaster);
    return toRaster;
  };
  if (gpuDraw_) {
    for (size_t i = 0; i < batch.count; ++i) {
      const uint32_t id = batch.entries[i].glyphId;
      gpuDraw_->drawOutlineGlyph(
          &font->gpuObjects[gpuDraw_->cacheKind()], int32_t(id), [&] { return shapes->shape(*font, id); },
          glyphMatrix(i), color, state_);
    }
    drewOnGpu_ = true;
    return;
  }
  if (!outlines_) outlines_ = node_->ensureBuiltObjects();
  coreplayer::ShapeColor* fill = coreplayer::ShapeColor::push(&outlines_->colors);
  fill->id = outlines_->nextColorId++;
  fill->setSolid(color >> 16 & 0xFF, color >> 8 & 0xFF, color & 0xFF, color >> 24, &state_.colorTransform);
  raster_->buildColor(fill);
  for (size_t i = 0; i < batch.count; ++i) {
    if (const std::vector<int32_t>* shape = shapes->shape(*font, batch.entries[i].glyphId))
      coreplayer::EngineFont::appendOutlineEdges(*shape, &outlines_->edges, fill, glyphMatrix(i));
  }
}

bool TextLineBatchDrawer::finish(coreplayer::ShapeColor* clip) {
  if (gpuDraw_) {
    if (!run_ || run_->run().records.empty()) return drewOnGpu_;
    run_->run().drawWithGpu(gpuDraw_);
    return true;
  }
  if (!raster_) return false;
  coreplayer::BlendStack* blend =
      state_.blend.empty() ? nullptr : const_cast<coreplayer::BlendStack*>(&state_.blend);
  bool added = false;
  if (outlines_ && !outlines_->edges.empty()) {
    outlines_->builtMatrix = state_.matrix;
    added = raster_->addEdges(outlines_, clip, blend) || added;
  }
  coreplayer::NodeRenderObjects* glyphs = run_ ? run_->renderObjects() : nullptr;
  if (glyphs && !glyphs->edges.empty() && !run_->run().records.empty()) {
    for (coreplayer::ShapeColor* c = glyphs->colors; c; c = c->next) raster_->buildColor(c);
    added = raster_->addEdges(glyphs, clip, blend) || added;
  }
  return added;
}

}  // namespace textclassic
