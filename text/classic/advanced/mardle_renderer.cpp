#include "text/classic/advanced/mardle_renderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "text/classic/advanced/glyph_sources.h"
#include "text/classic/advanced/mardle.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/font_face.h"

namespace textclassic::advanced {

using coreplayer::CharacterDef;
using coreplayer::MATRIX;
using coreplayer::SObject;
using coreplayer::SRECT;

namespace {

constexpr int32_t kScriptHan = 24, kScriptHiragana = 27;
constexpr int32_t kMaxImageSide = 1023;

float roundEven(float v) {
  return std::nearbyint(v);
}

int32_t fixed16(float v) {
  return static_cast<int32_t>(std::lround(static_cast<double>(v) * 65536.0));
}

coreplayer::ScriptPlayer* movieOf(const SObject* node) {
  const CharacterDef* def = node ? node->character() : nullptr;
  return def ? def->owner : nullptr;
}

bool isEngineFont(const CharacterDef* font) {
  return font && font->tagCode == 91;
}

host::CTGlobals* globalsOf(coreplayer::CorePlayer* player) {
  return player && player->globals ? &player->globals->host() : nullptr;
}

// The request of a glyph at a device pen (y up); grid fitting 0 under rotation, 3 for ideographs at pixel
// fitting from SWF 10 on.
GlyphRenderRequest makeRequest(float x, float y, float size, float scaleX, float scaleY, float rotation,
                               int32_t renderType, int32_t gridFit, int32_t charCode, int32_t swfVersion,
                               const CsmTableEntry& row) {
  GlyphRenderRequest q;
  q.x = x;
  q.y = y;
  q.size = size;
  q.dpi = 72;
  q.scaleX = scaleX;
  q.scaleY = scaleY;
  q.centerX = x;
  q.centerY = y;
  q.rotation = rotation;
  q.renderType = renderType;
  int32_t f = gridFit;
  if (rotation != 0) f = kGridFitNone;
  if (gridFit == kGridFitPixel && swfVersion > 9 && !(charCode & kGlyphIdCode)) {
    int script = fontengine::scriptCode(charCode);
    if (script == kScriptHan || script == kScriptHiragana) f = kGridFitPen;
  }
  q.gridFitType = f;
  q.outsideCutoff = row.finalOutside;
  q.insideCutoff = row.finalInside;
  return q;
}

// The outline size key: 0 for SWF fonts; for engine fonts 1024, or the device size when fitted upright.
float outlineSize(const CharacterDef* font, int32_t gridFit, float rotation, float size, float scaleX,
                  float scaleY) {
  if (!isEngineFont(font)) return 0;
  int32_t theta = static_cast<int32_t>(roundEven(rotation / 3.141f * 180.0f));
  if ((gridFit == kGridFitPixel || gridFit == kGridFitSubpixel) && theta % 90 == 0)
    return (theta % 180 == 0) ? scaleY * size : scaleX * size;
  return 1024.0f;
}

// The outline of a DefineFont4 font's character (or, with kGlyphIdCode, of its glyph) through its engine font
// at R pixels per em; false when the font has no engine font or no glyph for the character.
bool engineFontOutline(const CharacterDef* font, int32_t charCode, float R, EmOutline* out) {
  coreplayer::EngineFont* engine = font->kind == coreplayer::kFontChar ? font->kindData.font.engine : nullptr;
  if (!engine || charCode < 0) return false;
  const uint16_t glyph = (charCode & kGlyphIdCode) ? static_cast<uint16_t>(charCode & 0xFFFF)
                                                   : engine->glyphIndex(static_cast<uint32_t>(charCode));
  if (glyph == coreplayer::EngineFont::kNoGlyph) return false;
  auto* face = static_cast<fontengine::FontFace*>(engine->getFace());
  const bool italic = face && fontengine::FontFace::syntheticItalic(face);
  return outlineFromFontEngine(*engine, glyph, charCode, R, italic, out);
}

// The outline of the glyph: from the outline cache, else built and cached (engine-font outlines only when
// `cacheEngineOutlines`). One the cache does not keep comes back in `owned` as well, for the caller to free.
const NormalizedGlyph* findOutline(Mardle* mardle, coreplayer::CorePlayer* player, const CharacterDef* font,
                                   uint32_t fontHash, int32_t charCode, float R, bool cacheEngineOutlines,
                                   NormalizedGlyph** owned) {
  *owned = nullptr;
  GlyphCache* cache = mardle->outlineCache();
  uint32_t key[3] = {fontHash, uint32_t(charCode), uint32_t(fixed16(R))};
  CacheLookup found = cacheLookup(cache, key, true, mardle->stamp);
  if (found.found) return static_cast<const NormalizedGlyph*>(found.value);
  OutlineBuilder builder(font, charCode);
  if (isEngineFont(font) ? !engineFontOutline(font, charCode, R, &builder.outline)
                         : !outlineFromShapes(builder, player))
    return nullptr;
  applyGlyphZones(font, &builder.outline);
  NormalizedGlyph* glyph = buildNormalizedGlyph(builder.outline);
  if ((cacheEngineOutlines || !isEngineFont(font)) &&
      cacheInsert(cache, found.insertionPoint, key, glyph, mardle->stamp) == 0)
    return glyph;
  *owned = glyph;
  return glyph;
}

// The name of a DefineFont2/3 font from its data (flags, language, a length byte, the name); false when the
// data cannot hold it.
bool fontName(const CharacterDef* font, std::string* out) {
  coreplayer::FontGlyphTable table;
  if (!coreplayer::FontGlyphTable::read(font, &table) || table.length < 3) return false;
  int32_t length = table.data[2];
  if (3 + length > table.length) return false;
  out->assign(reinterpret_cast<const char*>(table.data + 3), size_t(length));
  while (!out->empty() && out->back() == 0) out->pop_back();
  return true;
}

}  // namespace

SMardleRenderer::SMardleRenderer(Mardle* m, coreplayer::CorePlayer* p, SObject* node, const SRECT* text,
                                 const MATRIX& matrix, const MATRIX& bounds, int32_t factor) {
  reset(m, p, node, text, matrix, bounds, factor);
}

void SMardleRenderer::reset(Mardle* m, coreplayer::CorePlayer* p, SObject* node, const SRECT* text,
                            const MATRIX& matrix, const MATRIX& bounds, int32_t factor) {
  mardle = m;
  player = p;
  displayNode = node;
  hasRichEdit = text != nullptr;
  textBounds = text ? *text : SRECT{};
  textMatrix = matrix;
  boundsMatrix = bounds;
  aaFactor = std::max(factor, 1);
  coreplayer::ScriptPlayer* movie = movieOf(node);
  // The components of the matrix reduced by the factor, in float form from SWF 10 on, else in 16.16; the
  // translation divided in float.
  MATRIX reduced = MATRIX::reduce(matrix, aaFactor, movie && movie->getSwfVersion() >= 10);
  a = static_cast<float>(reduced.getA());
  b = static_cast<float>(reduced.getB());
  c = static_cast<float>(reduced.getC());
  d = static_cast<float>(reduced.getD());
  float k = static_cast<float>(aaFactor);
  tx = static_cast<float>(matrix.tx) / k;
  ty = static_cast<float>(matrix.ty) / k;
  double ma = matrix.getA(), mb = matrix.getB(), mc = matrix.getC(), md = matrix.getD();
  scaleX = static_cast<float>(20.0 / aaFactor * std::hypot(ma, mb));
  scaleY = static_cast<float>(20.0 / aaFactor * std::hypot(mc, md));
  rotation = static_cast<float>(-std::atan2(mb, ma));
  lastPlacement = {};
  deviceBounds = {};
}

SRECT computeBounds(const SMardleRenderer& r) {
  SRECT local;
  MATRIX m;
  if (r.hasRichEdit) {
    local = r.textBounds;
    m = r.textMatrix;
  } else if (r.displayNode) {
    r.displayNode->getBounds(MATRIX::identity(), &local);
    m = r.boundsMatrix;
  } else {
    return {};
  }
  if (local.isEmpty()) return {};
  SRECT wide{local.xmin - 60, local.xmax + 60, local.ymin - 60, local.ymax + 60};
  SRECT raster = m.transformRect(wide);
  if (raster.isEmpty()) return {};
  int32_t f = r.aaFactor;
  auto down = [f](int32_t v) { return v >= 0 ? v / f : -((-v + f - 1) / f); };
  auto up = [f](int32_t v) { return v >= 0 ? (v + f - 1) / f : -((-v) / f); };
  return {down(raster.xmin), up(raster.xmax), down(raster.ymin), up(raster.ymax)};
}

GlyphRunNode* prepareRenderNode(SMardleRenderer& r, bool boundsOnly, bool keepType, int32_t* counter,
                                bool findExisting) {
  if (r.displayNode) nodeRenderSettings(r.displayNode);
  if (r.mardle && !keepType) r.renderType = r.mardle->renderType;
  if (boundsOnly) {
    r.deviceBounds = computeBounds(r);
    return nullptr;
  }
  if (!r.displayNode) return nullptr;
  if (findExisting) {
    if (auto* existing = static_cast<GlyphRunNode*>(r.displayNode->findRenderNode(GlyphRunNode::kKind)))
      return existing;
  }
  auto* node = new GlyphRunNode(r.mardle);
  r.displayNode->addRenderNode(node, counter);
  r.deviceBounds = computeBounds(r);
  node->setupRenderNode(MATRIX::identity(), r.deviceBounds, r.aaFactor);
  return node;
}

QuantisedPen quantisePen(const SMardleRenderer& r, float x, float y, int32_t f, bool engineFont) {
  float X = x * r.a + y * r.c + r.tx;
  float Y = x * r.b + y * r.d + r.ty;
  int32_t theta = static_cast<int32_t>(roundEven(r.rotation / 3.141f * 180.0f));
  if (theta % 90 == 0) {
    if (engineFont && (theta == 90 || theta == -90 || theta == 270 || theta == -270)) {
      X = f != 0 ? roundEven(X) : roundEven(2 * X) / 2;
      Y = roundEven(2 * Y) / 2;
    } else {
      if (f == kGridFitPixel)
        X = engineFont ? roundEven(8 * X) / 8 : roundEven(8 * X + 4) / 8;
      else
        X = roundEven(2 * X) / 2;
      Y = f != 0 ? roundEven(Y) : roundEven(2 * Y) / 2;
    }
  }
  return {X, Y};
}

bool drawGlyph(SMardleRenderer& r, const GlyphDrawRequest& g) {
  coreplayer::ScriptPlayer* movie = movieOf(r.displayNode);
  if (!movie && isEngineFont(g.font)) movie = g.font ? g.font->owner : nullptr;
  host::CTGlobals* globals = globalsOf(r.player);
  if (!movie || !r.mardle || !globals || !g.font) return false;
  host::CriticalSectionLock hold(globals->mardleLock());
  int32_t f = gridFitForDrawing(r);
  if (f != 0 && std::fabs(r.rotation) < 0.001f) r.rotation = 0;
  auto* node = static_cast<GlyphRunNode*>(r.displayNode->findRenderNode(GlyphRunNode::kKind));
  GlyphRunRecords* run = node ? &node->run() : nullptr;
  if (run) {
    run->character = r.displayNode->character();
    run->globals = globals;
    run->player = r.player;
  }
  // The font's table of cutoffs, chosen once.
  coreplayer::FontRecord* record = coreplayer::fontRecord(g.font);
  if (!record) return false;
  auto* table = static_cast<const CsmFontTable*>(record->csmTable);
  if (!table) {
    std::string name;
    if (!isEngineFont(g.font) && !fontName(g.font, &name)) {
      r.player->abortOnDataError();
      return false;
    }
    int32_t style = record->flags & 3;
    auto* scripts = static_cast<const CsmFontTableList*>(movie->csmSettingsTables.get());
    table = findFontTable(scripts, r.mardle->builtinTables, name.c_str(), style, isEngineFont(g.font),
                          record->renderingHint);
    if (!table) return false;
    record->csmTable = table;
  }
  TextFieldRenderSettings settings = nodeRenderSettings(r.displayNode);
  CutoffRequest cut;
  cut.fontTable = table;
  cut.builtin = &r.mardle->builtinTables;
  cut.overridden = movie->textAntiAliasMode != kAntiAliasOverrideDefault;
  cut.pixelSize = r.scaleY * static_cast<float>(g.heightTwips) / 20.0f;
  cut.rgb = g.color & 0xFFFFFF;
  cut.thickness = settings.thickness;
  cut.sharpness = settings.sharpness;
  CsmTableEntry row = selectCutoffs(cut);

  QuantisedPen pen = quantisePen(r, g.x, g.y, f, isEngineFont(g.font));
  const int32_t code = g.glyphId ? kGlyphIdCode | g.charCode : g.charCode;
  float size = roundEven(static_cast<float>(g.heightTwips) / 5.0f) * 0.25f;
  int32_t version = static_cast<int32_t>(movie->getSwfVersion());
  GlyphRenderRequest q =
      makeRequest(pen.x, -pen.y, size, r.scaleX, r.scaleY, r.rotation, r.renderType, f, code, version, row);
  float R = outlineSize(g.font, f, r.rotation, size, r.scaleX, r.scaleY);
  NormalizedGlyph* owned = nullptr;
  const NormalizedGlyph* glyph = findOutline(r.mardle, r.player, g.font, g.fontHash, code, R, true, &owned);
  if (!glyph) return false;
  PlacedGlyph placed = placeGlyph(glyph, q, version > 8);
  r.lastPlacement = placed.adjust;
  if (owned) freeNormalizedGlyph(owned);
  if (g.prepareOnly) return true;
  GlyphRecord rec;
  rec.y0 = -(placed.box.y + placed.box.height);
  rec.y1 = -placed.box.y;
  rec.x0 = placed.box.x;
  rec.x1 = placed.box.x + placed.box.width;
  rec.color = g.color;
  rec.font = g.font;
  rec.rotation = r.rotation;
  rec.scaleX = r.scaleX;
  rec.scaleY = r.scaleY;
  rec.renderType = static_cast<uint8_t>(r.renderType);
  rec.gridFitType = static_cast<uint8_t>(f);
  rec.charCode = g.charCode;
  rec.glyphId = g.glyphId;
  rec.fontHash = g.fontHash;
  rec.x = pen.x;
  rec.y = -pen.y;
  rec.sizeQuarters = static_cast<int16_t>(std::clamp(size * 4, -32768.0f, 32767.0f));
  if (run) run->addGlyphRecord(rec, row);
  return true;
}

void renderGlyphRecord(GlyphRunRecords& run, GlyphRecord& rec) {
  coreplayer::ScriptPlayer* movie = run.character ? run.character->owner : nullptr;
  if (!movie || !run.globals || !run.mardle || rec.rowIndex < 0 || rec.rowIndex >= run.rows.size()) return;
  host::CriticalSectionLock hold(run.globals->mardleLock());
  Mardle* mardle = run.mardle;
  int32_t version = static_cast<int32_t>(movie->getSwfVersion());
  const CsmTableEntry& row = run.rows[rec.rowIndex];
  float size = static_cast<float>(rec.sizeQuarters) * 0.25f;
  const int32_t code = rec.glyphId ? kGlyphIdCode | rec.charCode : rec.charCode;
  GlyphRenderRequest q = makeRequest(rec.x, rec.y, size, rec.scaleX, rec.scaleY, rec.rotation, rec.renderType,
                                     rec.gridFitType, code, version, row);
  bool useCache = rec.rotation == 0 || run.gpuRenderer;
  int32_t contentVersion = run.player ? run.player->contentVersion() : version;
  uint32_t key[11] = {
      uint32_t(rec.renderType) * 256 + rec.gridFitType,
      rec.fontHash,
      uint32_t(code),
      (uint32_t(fixed16(rec.x)) & 0xFFFF) << 16 | (uint32_t(fixed16(rec.y)) & 0xFFFF),
      uint32_t(fixed16(size)),
      uint32_t(fixed16(rec.scaleX)),
      uint32_t(fixed16(rec.scaleY)),
      uint32_t(fixed16(row.finalInside)),
      uint32_t(fixed16(row.finalOutside)),
      uint32_t(contentVersion) * 65536 + (uint32_t(version) & 0xFFFF),
      uint32_t(fixed16(rec.rotation)),
  };
  GlyphCache* images = useCache ? mardle->imageCache() : nullptr;
  CacheLookup found;
  if (images) found = cacheLookup(images, key, true, mardle->stamp);
  GlyphImage* image = found.found ? static_cast<GlyphImage*>(found.value) : nullptr;
  if (!image) {
    float R = outlineSize(rec.font, rec.gridFitType, rec.rotation, size, rec.scaleX, rec.scaleY);
    NormalizedGlyph* owned = nullptr;
    const NormalizedGlyph* glyph =
        findOutline(mardle, run.player, rec.font, rec.fontHash, code, R, false, &owned);
    if (!glyph || glyph->pointCount < 2) {
      if (owned) freeNormalizedGlyph(owned);
      return;
    }
    PlacedGlyph placed = placeGlyph(glyph, q, version > 8);
    if (placed.box.width <= kMaxImageSide && placed.box.height <= kMaxImageSide) {
      image = allocateGlyphImage(0, placed.box.width, placed.box.height, 12);
      renderGlyph(mardle->rasterContext, glyph, placed.params, image);
      storePlacement(placed.placement, image->metrics);
      if (images) cacheInsert(images, found.insertionPoint, key, image, mardle->stamp);
    }
    if (owned) freeNormalizedGlyph(owned);
    if (!image) return;
  }
  Replacement placed = replaceGlyph(q, loadPlacement(image->metrics), version > 8);
  rec.x0 = placed.box.x;
  rec.x1 = rec.x0 + image->width;
  rec.y0 = -(image->height + placed.box.y);
  rec.y1 = -placed.box.y;
  rec.image = image;
  image->refCount += 1;
  rec.correct = false;
}

// ---- node-level rules

TextFieldRenderSettings nodeRenderSettings(SObject* node) {
  if (!node) return {};
  const CharacterDef* def = node->character();
  const TextFieldRenderSettings* kept = node->textRenderSettings();
  int32_t id = def ? def->id : -1;
  if (kept && (kept->characterId == id || !def || def->kind == coreplayer::kTextLineChar)) return *kept;
  TextFieldRenderSettings fresh = characterRenderSettings(def);
  fresh.characterId = id;
  node->setTextRenderSettings(fresh);
  return *node->textRenderSettings();
}

void storeNodeRenderSettings(SObject* node, const TextFieldRenderSettings& settings) {
  if (!node) return;
  TextFieldRenderSettings s = settings;
  const CharacterDef* def = node->character();
  s.characterId = def ? def->id : -1;
  node->setTextRenderSettings(s);
}

namespace {

// The character's force-advanced flag (edit-text characters only).
bool forcedAdvanced(const SObject* node) {
  const CharacterDef* def = node ? node->character() : nullptr;
  return def && def->kind == coreplayer::kEditTextChar && def->kindData.editText.forceAdvanced != 0;
}

}  // namespace

bool usesAdvancedRenderer(SObject* node, coreplayer::ScriptPlayer* movie) {
  if (!node || !movie) return false;
  TextFieldRenderSettings s = nodeRenderSettings(node);
  int32_t type =
      resolveAntiAliasType(movie->textAntiAliasMode, s, static_cast<int32_t>(movie->getSwfVersion()));
  coreplayer::NodeWindow* window = node->getWindow();
  return advanced::usesAdvancedRenderer(type, forcedAdvanced(node), window ? window->rasterFactor() : -1);
}

int32_t gridFitForDrawing(const SMardleRenderer& r) {
  if (forcedAdvanced(r.displayNode)) return kGridFitNone;
  return resolveGridFitType(nodeRenderSettings(r.displayNode));
}

void setGridFitType(SMardleRenderer& r, int32_t value) {
  if (!r.displayNode) return;
  TextFieldRenderSettings s = nodeRenderSettings(r.displayNode);
  s.gridFitType = value;
  storeNodeRenderSettings(r.displayNode, s);
}

}  // namespace textclassic::advanced
