// The TrueType side of the font instance: reading maxp, the table provider the scaler fetches through, the
// set-up of hinting mode and oversampling with the scaler's memory, the per-glyph size set-up with its
// darkening and emboldening amounts, the glyph step (hinted, then unhinted when hinting fails) and the two
// glyph drivers with their retries.
#include <cstring>
#include <initializer_list>
#include <new>

#include "text/engine/fontengine/instance/font_instance.h"
#include "text/engine/fontengine/truetype/tt_scale.h"

namespace fontengine {

namespace {

constexpr uint32_t kTrueTypeModule = 0x34;
constexpr EngineError kTrueTypeNoMaxp = engineErrorCode(0x32B, kTrueTypeModule, kKindMissingTable);
constexpr EngineError kTrueTypeBadMaxp = engineErrorCode(0x332, kTrueTypeModule, kKindMalformed);
constexpr EngineError kTrueTypeGlyphOutOfRange = engineErrorCode(0x91, kTrueTypeModule, kKindArgument);
constexpr EngineError kTrueTypeSizeSetupFailed = engineErrorCode(0xCC, kTrueTypeModule, kKindMalformed);
constexpr EngineError kTrueTypeTableUnavailable = engineErrorCode(0x175, kTrueTypeModule, kKindArgument);
constexpr EngineError kTrueTypeNoFirstTableRecord = engineErrorCode(0x17C, kTrueTypeModule, kKindOutOfMemory);
constexpr EngineError kTrueTypeNoTableRecord = engineErrorCode(0x189, kTrueTypeModule, kKindOutOfMemory);
constexpr EngineError kTrueTypeUnknownTableRelease =
    engineErrorCode(0x1B2, kTrueTypeModule, kKindOutOfMemory);
constexpr EngineError kTrueTypeLoadFailed = engineErrorCode(0x1E9, kTrueTypeModule, kKindGlyphProgram);
constexpr EngineError kTrueTypeLoadNoMemory = engineErrorCode(0x1EF, kTrueTypeModule, kKindOutOfMemory);
constexpr EngineError kTrueTypeLoadBadFont = engineErrorCode(0x1EC, kTrueTypeModule, kKindMalformed);
constexpr EngineError kTrueTypeLoadRefused = engineErrorCode(0x208, kTrueTypeModule, kKindArgument);
constexpr EngineError kTrueTypeBitmapGrowFailed = engineErrorCode(0x26E, kTrueTypeModule, kKindOutputBuffer);
constexpr EngineError kTrueTypeNoBlockMemory = engineErrorCode(0x80, kTrueTypeModule, kKindOutOfMemory);

constexpr int32_t kCompensation = 92682;  // the square root of 2

int32_t saturatingMul(int32_t v, int32_t n) {
  const int64_t p = int64_t{v} * n;
  return static_cast<int32_t>(p > 0x7FFFFFFF ? 0x7FFFFFFF : p < -0x7FFFFFFF ? -0x7FFFFFFF : p);
}

int32_t whole(int32_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
}

void releaseMemory(FontInstance* in, int area) {
  TrueTypeBlock& t = *in->tt;
  releaseBlock(in->allocator, t.input.memory[area]);
  t.input.memory[area] = nullptr;
}

// The hinting mode and the sample count with its two divisors of a render mode.
void oversamplingOf(const TrueTypeBlock& t, int32_t renderMode, int32_t& mode, int32_t& c, int32_t& b,
                    int32_t& d) {
  switch (renderMode) {
    case kRenderMono:
      mode = 0, c = 1, b = 1, d = 1;
      return;
    case kRenderGrey:
      mode = kTtOversampledHinting, c = 8, b = 1, d = 4;
      return;
    case kRenderLcd:
      mode = kTtOversampledHinting, c = 6, b = 1, d = 3;
      return;
    default:
      mode = t.presetMode, c = t.presetSamples, b = t.presetB, d = t.presetD;
  }
}

bool validSampleCount(int32_t c) {
  for (int32_t v : {1, 2, 3, 4, 6, 8, 9, 10, 16})
    if (c == v) return true;
  return false;
}

}  // namespace

int32_t darkeningBaseOf(int32_t weightClass) {
  if (weightClass >= 50 && weightClass <= 350) return whole(50);
  if (weightClass >= 650 && weightClass <= 950) return whole(110);
  return whole(75);
}

int32_t darkeningAmount(int32_t size, int32_t base) {
  if (size <= 0) return 0;
  const int64_t x = (int64_t{base} * size) >> 16;  // 16.16
  if (x < int64_t{500} << 16) return fixDiv(whole(300), size);
  if (x < int64_t{1000} << 16) return saturatingAdd(fixDiv(whole(350), size), -(base / 10));
  if (x < int64_t{1667} << 16) return fixDiv(whole(250), size);
  if (x < int64_t{2333} << 16)
    return saturatingAdd(fixDiv(whole(875), size), -static_cast<int32_t>(int64_t{base} * 3 / 8));
  return 0;
}

int32_t checkDefaultTransform(int32_t a, int32_t d) {
  if (a == kFixedMin || d == kFixedMin) return -10;
  const int64_t limit = int64_t{0x7FFFFFFF / 0x8000000} << 16 << 9;
  const int64_t ma = a < 0 ? -int64_t{a} : a, md = d < 0 ? -int64_t{d} : d;
  if (ma >= limit - md || md >= limit - ma) return -10;
  return 0;
}

const uint8_t* provideTrueTypeTable(void* client, uint32_t tag, uint32_t offset, uint32_t length) {
  FontInstance* in = static_cast<FontInstance*>(client);
  TrueTypeBlock& t = *in->tt;
  ByteSource* reader = scalerTableReader(in->face, tag);
  if (!reader) {
    t.providerError = kTrueTypeTableUnavailable;
    return nullptr;
  }
  LoadedTable* record = t.tables;
  while (record && record->tag != kLoadedTableFree) record = record->next;
  if (!record) {
    record = allocRecord<LoadedTable>(in->allocator);
    if (!record) {
      t.providerError = t.tables ? kTrueTypeNoTableRecord : kTrueTypeNoFirstTableRecord;
      return nullptr;
    }
    record->next = t.tables;
    t.tables = record;
  }
  EngineError status = 0;
  record->span = ByteSpan{nullptr, int64_t{length}, int64_t{offset}, nullptr};
  reader->lockSpan(reader, &status, &record->span);
  if (!record->span.bytes || record->span.length != int64_t{length}) {
    if (record->span.holder) reader->unlockSpan(reader, &record->span);
    record->tag = kLoadedTableFree;
    record->data = nullptr;
    t.providerError = kTrueTypeTableUnavailable;
    return nullptr;
  }
  record->tag = tag;
  record->data = record->span.bytes;
  record->length = length;
  record->offset = offset;
  record->provider = reader;
  return record->data;
}

void releaseTrueTypeTable(void* client, const uint8_t* data) {
  FontInstance* in = static_cast<FontInstance*>(client);
  for (LoadedTable* record = in->tt->tables; record; record = record->next) {
    if (record->tag == kLoadedTableFree || record->data != data) continue;
    if (record->span.holder) record->provider->unlockSpan(record->provider, &record->span);
    record->tag = kLoadedTableFree;
    record->data = nullptr;
    return;
  }
  in->tt->providerError = kTrueTypeUnknownTableRelease;
}

void FontInstance::initTrueType(FontFace* f) {
  void* block = allocator->alloc(allocator, sizeof(TrueTypeBlock));
  if (!block) {
    setEngineError(&status, kTrueTypeNoBlockMemory);
    return;
  }
  tt = new (block) TrueTypeBlock{};
  TrueTypeBlock& t = *tt;
  t.darkeningBase = darkeningBaseOf(FontFace::weightClass(f));
  t.input.provider = {provideTrueTypeTable, releaseTrueTypeTable, this};
  t.input.allocator = allocator;
  t.input.face = f;
  t.input.request = &t.options;
  t.input.target = &t.target;
  // The 14 values of a version 1.0 maxp, which must be 32 bytes long.
  ByteSource* maxp = FontFace::maxpTable(f);
  if (!maxp) {
    setEngineError(&status, kTrueTypeNoMaxp);
    return;
  }
  EngineError locking = 0;
  ByteSpan span{nullptr, -1, 0, nullptr};
  maxp->lockSpan(maxp, &locking, &span);
  const bool good = span.bytes && span.length == 32 && loadBe32(span.bytes) == 0x00010000;
  if (good) {
    uint16_t v[14];
    for (int i = 0; i < 14; ++i) v[i] = static_cast<uint16_t>(loadBe16(span.bytes + 4 + 2 * i));
    t.limits = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13]};
  }
  if (span.holder) maxp->unlockSpan(maxp, &span);
  if (!good) setEngineError(&status, kTrueTypeBadMaxp);
}

void FontInstance::releaseTrueType() {
  if (!tt) return;
  TrueTypeBlock& t = *tt;
  if (t.input.memory[kTtAreaState]) TrueTypeScaler::releaseSnapshots(t.input);
  for (int area = 0; area < kTtAreaCount; ++area) releaseMemory(this, area);
  for (LoadedTable* record = t.tables; record;) {
    LoadedTable* next = record->next;
    if (record->tag != kLoadedTableFree && record->span.holder)
      record->provider->unlockSpan(record->provider, &record->span);
    releaseBlock(allocator, record);
    record = next;
  }
  t.~TrueTypeBlock();
  releaseBlock(allocator, tt);
  tt = nullptr;
}

int32_t FontInstance::chooseTrueTypeHinting() {
  TrueTypeBlock& t = *tt;
  int32_t mode, c, b, d;
  oversamplingOf(t, renderMode, mode, c, b, d);
  const int32_t e = b ? c / b : 0, f = d ? c / d : 0;
  int32_t x = e, y = f;
  if (e < f) {
    x = 1;
  } else {
    y = 1;
  }
  if (!validSampleCount(c) || (mode != 0 && mode != kTtOversampledHinting) || b < 1 || b > c || d < 1 ||
      d > c)
    return -13;
  // The oversampled snapshot belongs to one pair of factors.
  if (mode == kTtOversampledHinting && (x != t.options.xOversampling || y != t.options.yOversampling) &&
      t.input.memory[kTtAreaState])
    TrueTypeScaler::invalidateSnapshots(t.input);
  t.options.hintingMode = mode;
  t.options.xOversampling = x;
  t.options.yOversampling = y;
  t.options.storageCount = t.limits.maxStorage;
  t.sampleCount = c;
  return 0;
}

int32_t FontInstance::setupTrueTypeTransform() {
  TrueTypeBlock& t = *tt;
  if (int32_t error = chooseTrueTypeHinting()) return error;
  ScalerInput& in = t.input;
  in.pointSize = whole(72);
  in.xResolution = in.yResolution = 1;
  in.compensation = kCompensation;
  in.provider = {provideTrueTypeTable, releaseTrueTypeTable, this};
  if (!in.memory[kTtAreaState]) {
    in.memory[kTtAreaState] = allocator->alloc(allocator, kTtStateBlockBytes);
    if (!in.memory[kTtAreaState]) return -4;
  } else {
    TrueTypeScaler::releaseSnapshots(in);
  }
  releaseMemory(this, kTtAreaWork);
  releaseMemory(this, kTtAreaPrivate);
  if (TrueTypeScaler::planFont(in, t.output) != 0) return -1;
  for (int area : {kTtAreaWork, kTtAreaPrivate}) {
    const uint32_t size = t.output.sizes[area];
    if (size < 1) continue;
    in.memory[area] = allocator->alloc(allocator, size);
    if (!in.memory[area]) return -4;
    std::memset(in.memory[area], 0, size);
  }
  const int32_t c = t.sampleCount;
  const int32_t a = c == 1 ? whole(12) : fixDiv(whole(12), whole(c));
  in.transform = FixedTransform{{{a, 0, 0}, {0, saturatingNegate(a), 0}, {0, 0, 0x40000000}}};
  t.transformChanged = true;
  return checkDefaultTransform(a, saturatingNegate(a));
}

int32_t FontInstance::stepTrueTypeGlyph(uint32_t glyph, bool hinted) {
  TrueTypeBlock& t = *tt;
  ScalerInput& in = t.input;
  t.options.resultFlags &= kTtFlagHintingOff;
  in.provider = {provideTrueTypeTable, releaseTrueTypeTable, this};
  if (t.transformChanged) {
    // The scaler gets the upright part of the transform (R⁻¹·T); the walk applies R afterwards.
    const int32_t n = t.oversampling;
    in.transform = FixedTransform{
        {{saturatingMul(sx, n), 0, 0}, {saturatingMul(k, n), saturatingMul(sy, n), 0}, {0, 0, 0x40000000}}};
    in.pointSize = whole(72);
    if (TrueTypeScaler::setTransform(in, t.output) != 0) return -12;
    if (hinted && TrueTypeScaler::prepareSize(in) != 0) {
      t.transformChanged = false;
      return -12;
    }
    t.transformChanged = false;
  }
  in.pointSize = static_cast<int32_t>(glyph);
  if (TrueTypeScaler::selectGlyph(in, t.output) != 0) return -4;
  const uint32_t flagsAsked = t.requestFlags;
  in.requestFlags = flagsAsked;
  int32_t result = TrueTypeScaler::buildContours(in, t.output, hinted);
  if (result != 0 && result != kTtRetryDenser && result != kTtRetryUnhinted) {
    const uint32_t flags = t.options.resultFlags;
    result = TrueTypeScaler::buildContours(in, t.output, false);
    t.options.resultFlags |= flags;
  }
  if (result == 0 || result == kTtRetryDenser || result == kTtRetryUnhinted) return result;
  return result == static_cast<int32_t>(kTtNoTableData) ? -4 : -8;
}

EngineError FontInstance::setupTrueTypeSize(const FontTransform& t, int32_t horizontalFactor,
                                            uint32_t glyph) {
  TrueTypeBlock& b = *tt;
  status = 0;
  if (glyph >= b.limits.numGlyphs) return kTrueTypeGlyphOutOfRange;
  bool changed = false;
  if (b.openedRenderMode != renderMode) b.setupNeeded = true;
  if (b.setupNeeded || t.a != transform.a || t.b != transform.b || t.c != transform.c || t.d != transform.d ||
      horizontalFactor != factor) {
    transform = {t.a, t.b, t.c, t.d, 0, 0};
    factor = horizontalFactor;
    if (b.setupNeeded) {
      // The font is opened once; a later render mode only chooses its hinting mode and factors (each hinting
      // mode keeps its own snapshot).
      const int32_t result = b.opened ? chooseTrueTypeHinting() : setupTrueTypeTransform();
      if (result != 0) {
        b.openedRenderMode = -1;
        return kTrueTypeSizeSetupFailed;
      }
      b.opened = true;
      b.openedRenderMode = renderMode;
      b.setupNeeded = false;
    }
    decomposeTransform();
    b.transformChanged = true;
    changed = true;
  }
  b.hinting = (renderFlags & kRenderHinting) != 0;
  const bool darkening = (renderFlags & kRenderStemDarkening) != 0;
  if (!b.darkeningSet || darkening != b.darkening) changed = true;
  b.darkening = darkening;
  b.darkeningSet = true;
  if (!changed) return 0;
  const int32_t size = verticalSize > whole(4) ? verticalSize : whole(4);
  EngineError unitsStatus = 0;
  const uint32_t units = FontFace::unitsPerEm(&unitsStatus, face);
  const int32_t upem = whole(static_cast<int32_t>(units ? units : 1000));
  const int32_t f = fixDiv(whole(1000), upem);
  int32_t bx = syntheticBoldX, by = syntheticBoldY;
  int32_t dx = 0;
  if (bx > 0) {
    const int32_t onePixel = fixDiv(upem, size);
    if (bx < onePixel) bx = onePixel;
  } else if (darkening) {
    dx = darkeningAmount(size, b.darkeningBase);
  }
  const int32_t horizontal = saturatingAdd(dx, fixMul(bx, f)) / 2;
  const int32_t vertical = by == 0 && darkening ? darkeningAmount(size, whole(110)) / 2 : fixMul(by, f) / 2;
  b.emboldenActive = horizontal != 0;
  const int64_t threshold =
      (int64_t{255} * saturatingAdd(b.darkeningBase, horizontal) / 1000 * size / 2 + (int64_t{1} << 31)) >>
      32;
  b.monoThreshold = static_cast<int32_t>(threshold > 128 ? 128 : threshold < 0 ? 0 : threshold);
  b.savedBoldX = saturatingNegate(fixMulDiv(horizontal, size, whole(1000)));
  b.savedBoldY = fixMulDiv(vertical, size, whole(1000));
  return 0;
}

EngineError FontInstance::loadTrueTypeOutline(uint32_t glyph, int32_t* advanceX, int32_t* advanceY) {
  TrueTypeBlock& t = *tt;
  bool hinted = t.hinting;
  t.requestFlags = 0x180 | (hinted ? kTtRequestPhantomCheck : 0);
  t.oversampling = 1;
  t.target.oversampling = 1;
  bool retried = false;
  EngineError code = 0;
  t.loads = 0;
  // At most three loads: hinted, once more at the retry factor, then unhinted.
  for (;;) {
    const int32_t result = stepTrueTypeGlyph(glyph, hinted);
    ++t.loads;
    if (result == 0) break;
    if (result == kTtRetryDenser && hinted && !retried) {
      retried = true;
      t.oversampling = t.retryFactor;
      t.target.oversampling = t.retryFactor;
      t.transformChanged = true;
      continue;
    }
    if ((result == kTtRetryDenser || result == kTtRetryUnhinted) && hinted) {
      hinted = false;
      t.requestFlags &= ~kTtRequestPhantomCheck;
      continue;
    }
    code = result == -8   ? kTrueTypeLoadFailed
           : result == -4 ? kTrueTypeLoadNoMemory
           : result == -1 ? kTrueTypeLoadBadFont
                          : kTrueTypeLoadRefused;
    break;
  }
  if (t.oversampling != 1) {
    t.oversampling = 1;
    t.target.oversampling = 1;
    t.transformChanged = true;
  }
  if (code) return code;
  *advanceX = t.output.advanceX;
  *advanceY = t.output.advanceY;
  return 0;
}

namespace {

// The walk's target for one load: the rotation, the origin and the emboldening amounts.
void aimTarget(FontInstance* in, PathConsumer* consumer, PathBounds* bounds, int32_t x, int32_t y) {
  TtOutlineTarget& target = in->tt->target;
  target.consumer = consumer;
  target.bounds = bounds;
  target.embolden = in->tt->emboldenActive;
  target.boldX = in->tt->boldX;
  target.boldY = in->tt->boldY;
  target.r00 = in->r00, target.r01 = in->r01, target.r10 = in->r10, target.r11 = in->r11;
  target.originX = x;
  target.originY = y;
}

}  // namespace

EngineError FontInstance::trueTypeGlyphOutline(uint32_t glyph, const FontTransform& t,
                                               GlyphOutline* outline) {
  if (EngineError error = setupTrueTypeSize(t, 1, glyph)) return error;
  TrueTypeBlock& b = *tt;
  b.boldX = b.savedBoldX, b.boldY = b.savedBoldY;
  const int32_t format = curveFormat == kCurveNative ? kCurveQuadratic : curveFormat;
  sink.begin(outline, format);
  aimTarget(this, sink.consumer(), &sink.bounds, t.tx, t.ty);
  int32_t ax = 0, ay = 0;
  EngineError code = loadTrueTypeOutline(glyph, &ax, &ay);
  if (code == 0 && b.emboldenActive && sink.bounds.area > 0) {
    b.boldX = saturatingNegate(b.boldX), b.boldY = saturatingNegate(b.boldY);
    sink.begin(outline, format);
    aimTarget(this, sink.consumer(), &sink.bounds, t.tx, t.ty);
    code = loadTrueTypeOutline(glyph, &ax, &ay);
  }
  if (code) return code;
  sink.finish(outline);
  outline->advanceX = saturatingAdd(t.tx, ax);
  outline->advanceY = saturatingAdd(t.ty, ay);
  return status;
}

EngineError FontInstance::renderTrueTypeGlyph(uint32_t glyph, const FontTransform& t, GlyphBitmap* bitmap) {
  const int32_t horizontalFactor = renderMode == kRenderLcd ? 3 : 1;
  const int32_t fx = t.tx & 0xFFFF, fy = t.ty & 0xFFFF;
  if (EngineError error = setupTrueTypeSize({t.a, t.b, t.c, t.d, fx, fy}, horizontalFactor, glyph))
    return error;
  TrueTypeBlock& b = *tt;
  b.boldX = b.savedBoldX, b.boldY = b.savedBoldY;
  scanner.reset();
  aimTarget(this, scanner.consumer(), &scanner.bounds, fx * horizontalFactor, fy);
  int32_t ax = 0, ay = 0;
  EngineError code = loadTrueTypeOutline(glyph, &ax, &ay);
  if (code == 0 && b.emboldenActive && scanner.bounds.area > 0) {
    b.boldX = saturatingNegate(b.boldX), b.boldY = saturatingNegate(b.boldY);
    scanner.reset();
    aimTarget(this, scanner.consumer(), &scanner.bounds, fx * horizontalFactor, fy);
    code = loadTrueTypeOutline(glyph, &ax, &ay);
  }
  if (code) return code;
  scanner.finish();
  return finishGlyphBitmap(t, ax, ay, b.monoThreshold, kTrueTypeBitmapGrowFailed, bitmap);
}

}  // namespace fontengine
