// The player's font manager over the font engine (engine_font_manager.h).
#include "text/engine/player/engine_font_manager.h"

#include <cstring>

#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/fontengine/raster/outline_sink.h"

namespace textengine {

using fontengine::EngineError;
using fontengine::FontFace;
using fontengine::FontInstance;
using fontengine::FontSource;

namespace {

// A scaled font: the instance, the flags it was made with, and the outline and image buffers it keeps
// between requests (grown by the instance's output allocator).
struct ManagedScaledFont {
  FontInstance* instance = nullptr;
  int32_t flags = 0;
  fontengine::GlyphOutline outline{};
  fontengine::GlyphBitmap bitmap{};
};

void releaseFontRecord(void* data) {
  auto* record = static_cast<EngineFontRecord*>(data);
  if (!record) return;
  delete record->font;
  delete record->shapes;
  record->magic = 0;
  fontengine::releaseBlock(record->face->allocator, record);
}

}  // namespace

EngineFontManager::EngineFontManager() : allocator_(fontengine::systemEngineAllocator()) {}

void* EngineFontManager::createFontData(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return nullptr;
  EngineError status = 0;
  FontSource* source = fontengine::createMemoryFontSource(allocator_, &status, data, length, 0, nullptr);
  if (status != 0) {
    fontengine::releaseFontSource(source);
    return nullptr;
  }
  return source;
}

void* EngineFontManager::createFace(void* fontData) {
  if (!fontData) return nullptr;
  EngineError status = 0;
  FontFace* face = fontengine::openFontFace(allocator_, &status, static_cast<FontSource*>(fontData), 0);
  auto* record = face ? fontengine::allocRecord<EngineFontRecord>(allocator_) : nullptr;
  if (status != 0 || !record) {
    fontengine::releaseBlock(allocator_, record);
    FontFace::close(face);
    return nullptr;
  }
  record->magic = EngineFontRecord::kMagic;
  record->face = face;
  FontFace::setUserData(face, record, releaseFontRecord);
  return face;
}

void EngineFontManager::bindFace(void* face, const coreplayer::CharacterDef* character) {
  if (EngineFontRecord* record = engineFontRecord(static_cast<FontFace*>(face)))
    record->character = character;
}

void* EngineFontManager::createScaledFont(void* face, int options) {
  if (!face) return nullptr;
  EngineError status = 0;
  const int32_t flags = options & kOptionFlags;
  FontInstance* instance = FontInstance::create(allocator_, &status, static_cast<FontFace*>(face), allocator_,
                                                fontengine::kRenderGrey, flags);
  if (instance) instance->setCurveFormat(&status, fontengine::kCurveQuadratic);
  if (status != 0 || !instance) {
    FontInstance::destroy(instance);
    return nullptr;
  }
  auto* font = new ManagedScaledFont;
  font->instance = instance;
  font->flags = flags;
  return font;
}

int32_t EngineFontManager::glyphCount(void* scaledFont) {
  auto* font = static_cast<ManagedScaledFont*>(scaledFont);
  return font ? static_cast<int32_t>(font->instance->glyphCount()) : -1;
}

int32_t EngineFontManager::glyphIndex(void* scaledFont, uint32_t code) {
  auto* font = static_cast<ManagedScaledFont*>(scaledFont);
  if (!font) return -1;
  EngineError status = 0;
  const uint32_t glyph = FontFace::glyphIndex(&status, font->instance->face, code);
  if (status != 0) {
    return -1;
  }
  return static_cast<int32_t>(glyph);
}

bool EngineFontManager::loadOutline(void* scaledFont, int32_t glyph, const int32_t matrix[4], bool hinting,
                                    std::vector<int32_t>* out) {
  auto* font = static_cast<ManagedScaledFont*>(scaledFont);
  out->clear();
  if (!font || glyph < 0) return false;
  FontInstance* instance = font->instance;
  const int32_t flags = hinting ? font->flags : font->flags & ~fontengine::kRenderHinting;
  EngineError status = 0;
  instance->setRenderFlags(&status, flags);
  const fontengine::FontTransform t{matrix[0], matrix[1], matrix[2], matrix[3], 0, 0};
  instance->glyphOutline(&status, static_cast<uint32_t>(glyph), t, &font->outline);
  instance->setRenderFlags(&status, font->flags);
  if (status != 0) {
    return false;
  }
  out->assign(font->outline.buffer, font->outline.buffer + font->outline.wordCount);
  return true;
}

bool EngineFontManager::glyphBitmap(void* scaledFont, int32_t glyph, const int32_t matrix[6],
                                    int32_t renderMode, int32_t renderFlags,
                                    coreplayer::EngineGlyphBitmap* out) {
  auto* font = static_cast<ManagedScaledFont*>(scaledFont);
  *out = {};
  if (!font || glyph < 0) return false;
  FontInstance* instance = font->instance;
  EngineError status = 0;
  instance->setRenderMode(&status, renderMode);
  instance->setRenderFlags(&status, renderFlags);
  // The pen is y down, the engine's device space y up.
  const fontengine::FontTransform t{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], -matrix[5]};
  fontengine::GlyphBitmap& b = font->bitmap;
  if (status == 0) instance->renderGlyph(&status, static_cast<uint32_t>(glyph), t, &b);
  EngineError restore = 0;
  instance->setRenderMode(&restore, fontengine::kRenderGrey);
  instance->setRenderFlags(&restore, font->flags);
  if (status != 0) {
    return false;
  }
  if (b.width <= 0 || b.height <= 0 || b.rowBytes <= 0) return false;
  out->width = b.width;
  out->height = b.height;
  out->rowBytes = b.rowBytes;
  out->left = b.left;
  out->top = -(b.bottom + b.height);
  const size_t row = static_cast<size_t>(b.rowBytes);
  out->rows.resize(row * static_cast<size_t>(b.height));
  for (int32_t y = 0; y < b.height; ++y)
    std::memcpy(out->rows.data() + row * static_cast<size_t>(y),
                b.buffer + row * static_cast<size_t>(b.height - 1 - y), row);
  return true;
}

void EngineFontManager::releaseScaledFont(void* scaledFont) {
  auto* font = static_cast<ManagedScaledFont*>(scaledFont);
  if (!font) return;
  fontengine::releaseBlock(allocator_, font->outline.buffer);
  fontengine::releaseBlock(allocator_, font->bitmap.buffer);
  FontInstance::destroy(font->instance);
  delete font;
}

void EngineFontManager::releaseFace(void* face) {
  FontFace::close(static_cast<FontFace*>(face));
}

void EngineFontManager::releaseFontData(void* fontData) {
  fontengine::releaseFontSource(static_cast<FontSource*>(fontData));
}

EngineFontRecord* engineFontRecord(FontFace* face) {
  if (!face || FontFace::userData(face) == nullptr || face->userDataRelease != releaseFontRecord)
    return nullptr;
  auto* record = static_cast<EngineFontRecord*>(FontFace::userData(face));
  return record->magic == EngineFontRecord::kMagic && record->face == face ? record : nullptr;
}

EngineFontRecord* ensureEngineFontRecord(FontFace* face) {
  if (!face) return nullptr;
  if (EngineFontRecord* record = engineFontRecord(face)) return record;
  if (FontFace::userData(face) != nullptr || !face->allocator) return nullptr;
  auto* record = fontengine::allocRecord<EngineFontRecord>(face->allocator);
  if (!record) return nullptr;
  record->magic = EngineFontRecord::kMagic;
  record->face = face;
  FontFace::setUserData(face, record, releaseFontRecord);
  return record;
}

GlyphShapeCache* glyphShapeCache(FontFace* face) {
  EngineFontRecord* record = ensureEngineFontRecord(face);
  if (!record) return nullptr;
  if (!record->shapes) record->shapes = new GlyphShapeCache;
  return record->shapes;
}

const std::vector<int32_t>* GlyphShapeCache::shape(coreplayer::EngineFont& font, uint32_t glyph) {
  if (auto kept = shapes_.find(glyph); kept != shapes_.end()) return &kept->second;
  loads++;
  // 1024 pixels per em (16.16), as the node's outline matrix takes it.
  if (!font.loadGlyphOutline(int32_t(glyph), coreplayer::MATRIX::scale(0x4000000, 0x4000000))) return nullptr;
  const std::vector<int32_t>& words = font.outlineWords();
  if (words_ + words.size() > kMaxWords) {
    shapes_.clear();
    words_ = 0;
  }
  words_ += words.size();
  return &shapes_.emplace(glyph, words).first->second;
}

coreplayer::EngineFont* engineFontOfFace(FontFace* face) {
  EngineFontRecord* record = engineFontRecord(face);
  if (!record) return nullptr;
  if (!record->font) record->font = new coreplayer::EngineFont(&engineFontManager(), face);
  return record->font;
}

EngineFontManager& engineFontManager() {
  static EngineFontManager manager;
  return manager;
}

void installFontManager(coreplayer::PlayerParts& parts) {
  parts.fontEngines = [](coreplayer::CorePlayer*) -> coreplayer::FontEngine* { return &engineFontManager(); };
}

}  // namespace textengine
