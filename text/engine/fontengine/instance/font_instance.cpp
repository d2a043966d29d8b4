#include "text/engine/fontengine/instance/font_instance.h"

#include <cstring>

namespace fontengine {

namespace {

constexpr uint32_t kInstanceModule = 0x31;
constexpr EngineError kNoInstanceMemory = engineErrorCode(0x80, kInstanceModule, kKindOutOfMemory);
constexpr EngineError kBadRenderMode = engineErrorCode(0x34E, kInstanceModule, kKindArgument);
constexpr EngineError kBadRenderFlags = engineErrorCode(0x370, kInstanceModule, kKindArgument);
constexpr EngineError kBadCurveFormat = engineErrorCode(0x361, kInstanceModule, kKindArgument);
constexpr EngineError kTransformOutOfRange = engineErrorCode(0x120, kInstanceModule, kKindNumericRange);

constexpr int64_t kMaxLinear = int64_t{2000} << 16;
constexpr int64_t kMaxTranslation = int64_t{24000} << 16;

int64_t magnitudeOf(int32_t v) {
  return v < 0 ? -int64_t{v} : int64_t{v};
}

bool validTransform(const FontTransform& t) {
  for (int32_t v : {t.a, t.b, t.c, t.d})
    if (magnitudeOf(v) > kMaxLinear) return false;
  return magnitudeOf(t.tx) <= kMaxTranslation && magnitudeOf(t.ty) <= kMaxTranslation;
}

void emptyOutline(GlyphOutline* o, const FontTransform& t) {
  o->minX = o->minY = o->maxX = o->maxY = 0;
  o->wordCount = 0;
  o->moveCount = o->lineCount = o->quadraticCount = o->cubicCount = 0;
  o->advanceX = t.tx;
  o->advanceY = t.ty;
}

void emptyBitmap(GlyphBitmap* b, const FontTransform& t) {
  b->width = b->height = b->left = b->bottom = b->rowBytes = b->rowCount = 0;
  b->nextOriginX = t.tx;
  b->nextOriginY = t.ty;
}

// A glyph request's checks before the kind's routine runs; the code of whichever failed.
template <typename Routine>
EngineError checkedRequest(const FontTransform& t, Routine routine) {
  if (!validTransform(t)) return kTransformOutOfRange;
  return routine();
}

}  // namespace

FontInstance* FontInstance::create(EngineAllocator* allocator, EngineError* status, FontFace* face,
                                   EngineAllocator* output, int32_t renderMode, int32_t renderFlags) {
  if (failed(status)) return nullptr;
  FontInstance* instance = allocRecord<FontInstance>(allocator);
  if (!instance) {
    setEngineError(status, kNoInstanceMemory);
    return nullptr;
  }
  instance->kind = FontFace::hasCff(face) ? kKindCff : kKindTrueType;
  instance->allocator = allocator;
  instance->outputAllocator = output ? output : allocator;
  instance->face = face;
  instance->factor = 1;
  instance->sink.init(instance->outputAllocator, &instance->status);
  instance->scanner.init(allocator, &instance->status);
  instance->setRenderMode(&instance->status, renderMode);
  instance->setRenderFlags(&instance->status, renderFlags);
  if (!failed(&instance->status)) {
    if (instance->kind == kKindCff) {
      instance->openCff();
    } else {
      instance->initTrueType(face);
    }
  }
  if (failed(&instance->status)) {
    setEngineError(status, instance->status);
    destroy(instance);
    return nullptr;
  }
  instance->syntheticBoldX = static_cast<int32_t>(int64_t{FontFace::boldExtraAdvance(face)} << 16);
  instance->syntheticBoldY = static_cast<int32_t>(int64_t{FontFace::boldStrokeWidth(face)} << 16);
  return instance;
}

void FontInstance::destroy(FontInstance* instance) {
  if (!instance) return;
  instance->closeCff();
  instance->releaseTrueType();
  instance->scanner.release();
  instance->sink.release();
  releaseBlock(instance->allocator, instance);
}

void FontInstance::setRenderMode(EngineError* caller, int32_t mode) {
  if (mode < 0 || mode > 2) {
    setEngineError(caller, kBadRenderMode);
    return;
  }
  renderMode = mode;
}

void FontInstance::setRenderFlags(EngineError* caller, int32_t flags) {
  if (flags < 0 || flags > 15) {
    setEngineError(caller, kBadRenderFlags);
    return;
  }
  renderFlags = flags;
}

void FontInstance::setCurveFormat(EngineError* caller, int32_t format) {
  if (format < 0 || format > 3) {
    setEngineError(caller, kBadCurveFormat);
    return;
  }
  curveFormat = format;
}

uint32_t FontInstance::glyphCount() {
  if (kind == kKindCff) return cffGlyphCount();
  return tt ? tt->limits.numGlyphs : 0;
}

void FontInstance::decomposeTransform() {
  const FontTransform& t = transform;
  if (t.b == 0) {
    sx = t.a, k = t.c, sy = t.d;
    r00 = r11 = 0x10000, r01 = r10 = 0;
  } else if (t.a == 0) {
    sx = t.b, k = t.d, sy = saturatingNegate(t.c);
    r00 = r11 = 0, r01 = -0x10000, r10 = 0x10000;
  } else {
    sx = wideSqrt(int64_t{t.a} * t.a + int64_t{t.b} * t.b);
    k = wideDiv(int64_t{t.a} * t.c + int64_t{t.b} * t.d, sx);
    sy = wideDiv(int64_t{t.a} * t.d - int64_t{t.b} * t.c, sx);
    const int32_t cosine = fixDiv(t.a, sx), sine = fixDiv(t.b, sx);
    r00 = r11 = cosine, r01 = saturatingNegate(sine), r10 = sine;
  }
  zero = 0;
  if (sy < 0) {
    sy = saturatingNegate(sy);
    r01 = saturatingNegate(r01), r11 = saturatingNegate(r11);
  }
  if (sx < 0) {
    sx = saturatingNegate(sx), k = saturatingNegate(k);
    r00 = saturatingNegate(r00), r10 = saturatingNegate(r10);
  }
  if (factor == 3) {
    // Device x counts subpixels in LCD mode.
    r00 = static_cast<int32_t>(int64_t{r00} * 3), r01 = static_cast<int32_t>(int64_t{r01} * 3);
  }
  verticalSize = sy;
}

void FontInstance::glyphOutline(EngineError* caller, uint32_t glyph, const FontTransform& t,
                                GlyphOutline* outline) {
  const EngineError code = checkedRequest(t, [&] {
    return kind == kKindCff ? cffGlyphOutline(glyph & 0xFFFF, t, outline)
                            : trueTypeGlyphOutline(glyph & 0xFFFF, t, outline);
  });
  if (code != 0) {
    setEngineError(caller, code);
    emptyOutline(outline, t);
    return;
  }
  if (sink.bounds.empty()) {
    outline->minX = outline->minY = outline->maxX = outline->maxY = 0;
  } else {
    outline->minX = sink.bounds.minX, outline->minY = sink.bounds.minY;
    outline->maxX = sink.bounds.maxX, outline->maxY = sink.bounds.maxY;
  }
}

void FontInstance::renderGlyph(EngineError* caller, uint32_t glyph, const FontTransform& t,
                               GlyphBitmap* bitmap) {
  const EngineError code = checkedRequest(t, [&] {
    return kind == kKindCff ? renderCffGlyph(glyph & 0xFFFF, t, bitmap)
                            : renderTrueTypeGlyph(glyph & 0xFFFF, t, bitmap);
  });
  if (code != 0) {
    setEngineError(caller, code);
    emptyBitmap(bitmap, t);
  }
}

EngineError FontInstance::finishGlyphBitmap(const FontTransform& t, int32_t ax, int32_t ay,
                                            int32_t monoThreshold, EngineError growFailure,
                                            GlyphBitmap* bitmap) {
  const PixelBox box = scanner.widenForLcd(renderMode, renderFlags);
  if (failed(&status)) return status;
  const uint64_t need = scanner.pixelCount();
  if (need > bitmap->capacity) {
    void* grown = outputAllocator->resize(outputAllocator, bitmap->buffer, need);
    if (!grown) {
      setEngineError(&status, growFailure);
      return status;
    }
    bitmap->buffer = static_cast<uint8_t*>(grown);
    bitmap->capacity = need;
  }
  scanner.render(bitmap->buffer, bitmap->capacity);
  if (failed(&status)) return status;
  bitmap->width = box.right - box.left;
  bitmap->height = box.top - box.bottom;
  bitmap->rowBytes = bitmap->width;
  bitmap->rowCount = bitmap->height;
  bitmap->left = box.left;
  bitmap->bottom = box.bottom;
  if (renderMode == kRenderLcd) {
    if (!(renderFlags & kRenderNoLcdFilter)) {
      if (renderFlags & kRenderLightLcdFilter) {
        lcdFilterLight(bitmap->buffer, bitmap->width, bitmap->height);
      } else {
        lcdFilterWide(bitmap->buffer, bitmap->width, bitmap->height);
      }
    }
    bitmap->width /= 3;
    bitmap->left /= 3;
    ax = static_cast<int32_t>((int64_t{ax} + 2) / 3);
  }
  bitmap->left = saturatingAdd(bitmap->left, t.tx >> 16);
  bitmap->bottom = saturatingAdd(bitmap->bottom, t.ty >> 16);
  bitmap->nextOriginX = saturatingAdd(t.tx, ax);
  bitmap->nextOriginY = saturatingAdd(t.ty, ay);
  if (renderMode == kRenderMono && bitmap->width > 0 && bitmap->height > 0)
    bitmap->rowBytes = thresholdToMono(bitmap->buffer, bitmap->width, bitmap->height, monoThreshold);
  return status;
}

}  // namespace fontengine
