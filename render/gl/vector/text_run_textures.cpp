// Run entries, their keys, the most-recently-used list and the draw of a run texture.
#include "render/gl/vector/text_run_textures.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "player/movie/canvas/canvas.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/texture_formats.h"

namespace coreplayer {

bool textRunKeyText(const uint16_t* chars, int32_t count, int32_t version, std::string* out) {
  out->clear();
  // Below version 6 the 8-bit form; a double-byte character's two bytes could equal two single-byte
  // characters of another run, so a run holding one keys on UTF-16 as later content does.
  bool wide = version >= 6;
  for (int32_t i = 0; i < count && !wide; i++) wide = chars[i] > 0xFF;
  if (wide) {
    out->assign(reinterpret_cast<const char*>(chars), size_t(count) * 2);
    return true;
  }
  for (int32_t i = 0; i < count; i++) out->push_back(char(chars[i]));
  return false;
}

// ---- entries

TextRunTexture::TextRunTexture(TextRunTextureCache* cache, GLRenderer* renderer)
    : renderer_(renderer), cache_(cache) {
  renderer_->registerTextureOwner(this);
}

TextRunTexture::~TextRunTexture() {
  if (texture_) texture_->release(renderer_, false);
  renderer_->unregisterTextureOwner(this);
}

void TextRunTexture::releaseTextures(GLRenderer* renderer, bool contextLost) {
  if (texture_) texture_->release(renderer, contextLost);
  texture_.reset();
  cache_->unlink(this);
  delete this;
}

// ---- the cache

TextRunTextureCache::TextRunTextureCache(TextRunFontSource* source, TextRunOwner* owner, GLRenderer* renderer)
    : source_(source), owner_(owner), renderer_(renderer) {}

TextRunTextureCache::~TextRunTextureCache() {
  releaseAll();
}

void TextRunTextureCache::releaseAll() {
  while (newest_) newest_->releaseTextures(renderer_, false);
}

int32_t TextRunTextureCache::entryCount() const {
  int32_t n = 0;
  for (TextRunTexture* e = newest_; e; e = e->next) n++;
  return n;
}

void TextRunTextureCache::unlink(TextRunTexture* e) {
  if (e->previous)
    e->previous->next = e->next;
  else if (newest_ == e)
    newest_ = e->next;
  if (e->next)
    e->next->previous = e->previous;
  else if (oldest_ == e)
    oldest_ = e->previous;
  e->previous = e->next = nullptr;
  pixels_ -= int64_t{e->width} * e->height;
}

void TextRunTextureCache::pushFront(TextRunTexture* e) {
  e->previous = nullptr;
  e->next = newest_;
  if (newest_) newest_->previous = e;
  newest_ = e;
  if (!oldest_) oldest_ = e;
  pixels_ += int64_t{e->width} * e->height;
}

const TextFontKey* TextRunTextureCache::keyFor(const TextRunFont& font, int32_t version) {
  TextFontKey k;
  if (version < 6)
    k.name = font.name8;
  else
    k.name.assign(reinterpret_cast<const char*>(font.name16.data()), font.name16.size() * 2);
  k.name.resize(std::min<size_t>(k.name.size(), std::numeric_limits<int16_t>::max()));
  k.nameLength = int16_t(k.name.size());
  k.style = font.style & 3;
  k.height = font.height;
  source_->fontMetrics(font, &k.metrics[0], &k.metrics[1]);
  for (const auto& have : keys_)
    if (have->name == k.name && have->style == k.style && have->height == k.height &&
        have->metrics[0] == k.metrics[0] && have->metrics[1] == k.metrics[1])
      return have.get();
  keys_.push_back(std::make_unique<TextFontKey>(std::move(k)));
  return keys_.back().get();
}

void TextRunTextureCache::drawEntry(TextRunTexture* e, int32_t left, int32_t top, uint32_t argb,
                                    const SRECT& clip) {
  const SRECT run{left, left + e->width, top, top + e->height};
  const SRECT v = SRECT::intersect(run, clip);
  if (v.isEmpty() || v.width() <= 0 || v.height() <= 0) return;
  DrawTransform t;
  t.matrix.a = t.matrix.d = owner_->contentScale();
  int32_t ox = 0, oy = 0;
  owner_->contentOrigin(&ox, &oy);
  const auto scaled = [&](int32_t v) {
    return int32_t(std::clamp<int64_t>(int64_t{v} * t.matrix.a / 65536, INT32_MIN / 2, INT32_MAX / 2));
  };
  t.matrix.tx = scaled(ox);
  t.matrix.ty = scaled(oy);
  if (!renderer_->setupGlyphDraw(t, e)) return;
  const float l = float(v.xmin), r = float(v.xmax), tp = float(v.ymin), b = float(v.ymax);
  const float u0 = float(v.xmin - left), u1 = float(v.xmax - left);
  const float v0 = float(v.ymin - top), v1 = float(v.ymax - top);
  const float positions[8] = {l, tp, r, tp, r, b, l, b};
  const float texCoords[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  const uint32_t colours[4] = {argb, argb, argb, argb};
  static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};
  renderer_->drawTexturedTriangles(positions, texCoords, reinterpret_cast<const uint8_t*>(colours), kIndices,
                                   6);
}

void TextRunTextureCache::drawRun(Canvas* canvas, int32_t x, int32_t y, const uint16_t* chars, int32_t count,
                                  const TextRunFont& font, uint32_t argb, const SRECT& clip) {
  if (!renderer_ || !owner_ || !canvas || !chars || count <= 0) return;
  if (canvas->format() != kPixelRgb32 && canvas->format() != kPixelArgb32) return;
  const int32_t canvasW = std::min<int32_t>(canvas->width(), std::numeric_limits<int16_t>::max());
  const int32_t canvasH = std::min<int32_t>(canvas->height(), std::numeric_limits<int16_t>::max());
  // 1. The run's rectangle, in 64 bits: the source's metrics are not trusted to stay small. y runs down
  // from the baseline: the ascent (and 8 pixels of room for marks above it) lies above the pen.
  int32_t advance = 0, ascent = 0, descent = 0;
  source_->measureRun(font, chars, count, &advance, &ascent, &descent);
  int64_t left = x, top = int64_t{y} - ascent - 8;
  int64_t right = left + advance + (int64_t{ascent} + descent) / 4, bottom = int64_t{y} + descent;
  bool clipped = false;
  if (right - left > canvasW || bottom - top > canvasH) {
    clipped = true;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, left + canvasW);
    bottom = std::min<int64_t>(bottom, top + canvasH);
  }
  if (right <= left || bottom <= top || left < INT32_MIN / 2 || left > INT32_MAX / 2 || top < INT32_MIN / 2 ||
      top > INT32_MAX / 2)
    return;
  const int32_t w = int32_t(right - left), h = int32_t(bottom - top);
  const SRECT visible =
      SRECT::intersect(SRECT{int32_t(left), int32_t(right), int32_t(top), int32_t(bottom)}, clip);
  if (visible.isEmpty()) return;
  // 2. The key.
  const int32_t version = owner_->contentVersion();
  const TextFontKey* key = keyFor(font, version);
  std::string text;
  const bool wide = textRunKeyText(chars, count, version, &text);
  // 3. An entry of the same font and text.
  for (TextRunTexture* e = newest_; e; e = e->next) {
    if (e->fontKey != key || e->wide != wide || e->text != text) continue;
    const bool same = e->clipped == clipped &&
                      (!clipped || (e->clipX == left && e->clipY == top && e->width == w && e->height == h));
    if (same && e->texture_ && e->texture_->isValid()) {
      unlink(e);
      pushFront(e);
      drawEntry(e, int32_t(left), int32_t(top), argb, clip);
      return;
    }
    e->releaseTextures(renderer_, false);
    break;
  }
  // 4. Room within the canvas's area.
  const int64_t area = int64_t{canvasW} * canvasH, need = int64_t{w} * h;
  while (oldest_ && pixels_ + need > area) oldest_->releaseTextures(renderer_, false);
  // 5. Rasterise at the canvas's corner and keep one byte a pixel.
  std::vector<uint8_t> bytes(size_t(w) * size_t(h));
  if (!canvas->lock()) return;
  for (int32_t r = 0; r < h; r++) std::memset(canvas->row(r), 0, size_t(w) * 4);
  source_->renderRun(font, chars, count, canvas, int32_t(x - left), int32_t(y - top));
  for (int32_t r = 0; r < h; r++) {
    const uint8_t* src = canvas->row(r);
    for (int32_t i = 0; i < w; i++) bytes[size_t(r) * size_t(w) + size_t(i)] = src[4 * i + 1];
  }
  canvas->unlock(true);
  // 6. The entry and its texture.
  auto* e = new TextRunTexture(this, renderer_);
  e->fontKey = key;
  e->wide = wide;
  e->text = std::move(text);
  e->clipped = clipped;
  e->clipX = clipped ? int32_t(left) : 0;
  e->clipY = clipped ? int32_t(top) : 0;
  e->originX = int16_t(std::clamp<int64_t>(x - left, INT16_MIN, INT16_MAX));
  e->originY = int16_t(std::clamp<int64_t>(y - top, INT16_MIN, INT16_MAX));
  e->width = int16_t(w);
  e->height = int16_t(h);
  e->texture_ = renderer_->createTexture(e);
  pushFront(e);
  if (!e->texture_->allocate(renderer_, w, h, kPixelAlpha8) ||
      !e->texture_->upload(renderer_, 0, 0, w, h, bytes.data(), w, kPixelAlpha8, nullptr)) {
    e->releaseTextures(renderer_, false);
    return;
  }
  drawEntry(e, int32_t(left), int32_t(top), argb, clip);
}

void destroyTextRunTextureCaches(TextRunTextureCache* head) {
  while (head) {
    TextRunTextureCache* next = head->nextCache;
    delete head;
    head = next;
  }
}

}  // namespace coreplayer
