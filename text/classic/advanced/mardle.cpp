#include "text/classic/advanced/mardle.h"

#include <algorithm>
#include <new>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"

namespace textclassic::advanced {

Mardle::Mardle() {
  rasterContext = createRasterContext(nullptr);
  loadBuiltinTables(builtinTables);
}

Mardle::~Mardle() {
  destroyGlyphCache(outlineCache_);
  destroyGlyphCache(imageCache_);
  destroyRasterContext(rasterContext);
}

GlyphCacheConfig outlineCacheConfig(uint32_t budget) {
  return {budget, 13631488, 0, 13, 3};
}

GlyphCacheConfig imageCacheConfig(uint32_t budget) {
  return {budget, 13631488, 1, 13, 11};
}

GlyphCache* Mardle::outlineCache() {
  if (!outlineCache_) createOutlineCache();
  return outlineCache_;
}

GlyphCache* Mardle::imageCache() {
  if (!imageCache_) createImageCache();
  return imageCache_;
}

void Mardle::createOutlineCache() {
  destroyGlyphCache(outlineCache_);
  outlineCache_ = createGlyphCache(outlineCacheConfig(outlineCacheBudget));
}

void Mardle::createImageCache() {
  destroyGlyphCache(imageCache_);
  imageCache_ = createGlyphCache(imageCacheConfig(imageCacheBudget));
}

void Mardle::setStamp(int32_t time) {
  if (!stamped_) {
    cacheRestamp(outlineCache_, time);
    cacheRestamp(imageCache_, time);
    stamped_ = true;
  }
  stamp = time;
}

void Mardle::purge(int32_t oldest) {
  cachePurgeOlderThan(outlineCache_, oldest);
  cachePurgeOlderThan(imageCache_, oldest);
}

namespace {

void* makeMardle() {
  return new (QZgc::systemAlloc(sizeof(Mardle))) Mardle();
}

void destroyMardle(void* object) {
  auto* mardle = static_cast<Mardle*>(object);
  mardle->~Mardle();
  QZgc::systemFree(mardle);
}

// Stamps the process's object with the frame time and purges its caches, when it exists.
class GlyphAgeing : public coreplayer::DeviceGlyphCache {
 public:
  explicit GlyphAgeing(host::CTGlobals& globals) : globals_(globals) {}
  void stamp(int32_t time) override {
    host::CriticalSectionLock hold(globals_.mardleLock());
    if (auto* mardle = static_cast<Mardle*>(globals_.existingMardle())) mardle->setStamp(time);
  }
  void purge(int32_t oldest) override {
    host::CriticalSectionLock hold(globals_.mardleLock());
    if (auto* mardle = static_cast<Mardle*>(globals_.existingMardle())) mardle->purge(oldest);
  }

 private:
  host::CTGlobals& globals_;
};

}  // namespace

Mardle* getMardle(host::CTGlobals& globals) {
  return static_cast<Mardle*>(globals.mardle(makeMardle, destroyMardle));
}

CsmFontTableList& movieCsmTables(coreplayer::ScriptPlayer* movie) {
  if (!movie->csmSettingsTables) movie->csmSettingsTables = std::make_shared<CsmFontTableList>();
  return *static_cast<CsmFontTableList*>(movie->csmSettingsTables.get());
}

void installScriptTable(coreplayer::ScriptPlayer* movie, const char* fontName, int32_t style,
                        const CsmTableEntry* rows, int32_t count) {
  if (!movie || !fontName) return;
  uint32_t flags = static_cast<uint32_t>(style) & 3;  // 1 bold, 2 italic
  coreplayer::CharacterDef* font = movie->findFontByName(fontName, flags, false, false);
  if (!font) font = movie->findFontByName(fontName, flags | 0x40, false, false);
  if (coreplayer::FontRecord* record = coreplayer::fontRecord(font)) record->csmTable = nullptr;
  setCsmTable(movieCsmTables(movie), fontName, style, rows, count);
}

TextFieldRenderSettings characterRenderSettings(const coreplayer::CharacterDef* def) {
  TextFieldRenderSettings unread;
  if (!def || def->kind == coreplayer::kTextLineChar) return unread;
  coreplayer::DataRange range;
  if (def->kind == coreplayer::kEditTextChar) {
    range = def->kindData.editText.textSettings;
  } else if (def->kind == coreplayer::kTextChar) {
    range = def->kindData.text.textSettings;
  }
  const coreplayer::SwfDataRef* buffer = def->owner ? def->owner->buffer() : nullptr;
  if (!range.present() || !buffer || !buffer->data) return readTextSettings(nullptr, 0, false);
  // Only the bytes present in the movie's buffer are read; the rest read 0.
  int64_t end = std::min<int64_t>(int64_t{range.position} + std::max(range.length, 0), buffer->length);
  int32_t length =
      range.position >= 0 && end > range.position ? static_cast<int32_t>(end - range.position) : 0;
  TextFieldRenderSettings s =
      readTextSettings(length ? buffer->data + range.position : nullptr, length, true);
  s.characterId = def->id;
  return s;
}

std::unique_ptr<coreplayer::DeviceGlyphCache> makeGlyphAgeing(coreplayer::CorePlayer* player) {
  if (!player || !player->globals) return nullptr;
  return std::make_unique<GlyphAgeing>(player->globals->host());
}

}  // namespace textclassic::advanced
