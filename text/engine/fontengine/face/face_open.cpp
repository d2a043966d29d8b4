// Opening a face: the table readers it keeps, the font-wide values read once (with fixed defaults for what
// the font lacks, scaled from 2048 units per em), the cmap subtable with its ASCII cache, the metric and kern
// objects and the baselines; and closing it again. A failure anywhere ends with everything released.
#include "text/engine/fontengine/face/font_face.h"

#include <array>

namespace fontengine {

namespace {

using table_read::s16;
using table_read::u16;

constexpr uint32_t kFaceOpenModule = 0x06;

// Defaults per 2048 units of the em.
constexpr int32_t kDefaultAscender = 1481;
constexpr int32_t kDefaultDescender = -558;
constexpr int32_t kDefaultLineGap = 410;
constexpr int32_t kDefaultSubscript[4] = {1229, 1331, 0, 154};
constexpr int32_t kDefaultSuperscript[4] = {1229, 1331, 0, 717};
constexpr int32_t kDefaultStrikeoutPosition = 537;
constexpr int32_t kDefaultStrikeoutSize = 102;
constexpr int32_t kDefaultXHeight = 897;
constexpr int32_t kDefaultCapHeight = 1333;
constexpr int32_t kDefaultUnderlinePosition = -153;
constexpr int32_t kDefaultUnderlineThickness = 102;

// A default scaled to the face in 21.11 fixed point; the arithmetic shifts round toward minus infinity.
int32_t scaledDefault(uint32_t unitsPerEm, int32_t value) {
  int64_t v = (int64_t{unitsPerEm} * 2048 * value + 1024) >> 11;
  return static_cast<int32_t>((v + 1024) >> 11);
}

ByteSource* openTable(FontFace* face, EngineError* status, uint32_t tag) {
  return face->source->openTable(face->allocator, status, face->source, face->faceIndex, tag);
}

struct HorizontalHeader {
  uint16_t longMetrics;
  int32_t ascender, descender, lineGap;
};

HorizontalHeader readHorizontalHeader(ByteSource* header, EngineError* status) {
  if (!header) {
    setEngineError(status, engineErrorCode(0x1A, 0x11, kKindArgument));
    return {};
  }
  if (u16(header, status, 0) != 1) {
    setEngineError(status, engineErrorCode(0x21, 0x11, kKindMalformed));
    return {};
  }
  return {static_cast<uint16_t>(u16(header, status, 34)), s16(header, status, 4), s16(header, status, 6),
          s16(header, status, 8)};
}

// hhea + hmtx, or vhea + vmtx: the metrics object when both are usable.
MetricsTable* openMetrics(FontFace* face, EngineError* status, ByteSource* header, uint32_t tableTag,
                          ByteSource** table, HorizontalHeader* values) {
  if (!header) return nullptr;
  *values = readHorizontalHeader(header, status);
  if (failed(status)) return nullptr;
  *table = openTable(face, status, tableTag);
  if (!*table) return nullptr;
  return MetricsTable::create(face->allocator, status, *table, values->longMetrics);
}

void readHeadTable(FontFace* face, EngineError* status, ByteSource* head) {
  if (u16(head, status, 0) != 1) {
    setEngineError(status, engineErrorCode(0x2B, 0x10, kKindMalformed));
    return;
  }
  face->headFlags = u16(head, status, 16);
  face->unitsPerEmValue = u16(head, status, 18);
  face->macStyle = u16(head, status, 44);
  face->indexToLocFormatValue = u16(head, status, 50);
  for (int i = 0; i < 4; ++i) face->fontBox[i] = s16(head, status, 36 + 2 * i);
}

void readOs2Table(FontFace* face, EngineError* status, ByteSource* os2) {
  uint32_t upem = face->unitsPerEmValue;
  if (!os2) {
    for (int i = 0; i < 4; ++i) {
      face->subscript[i] = scaledDefault(upem, kDefaultSubscript[i]);
      face->superscript[i] = scaledDefault(upem, kDefaultSuperscript[i]);
    }
    face->strikeoutPosition = scaledDefault(upem, kDefaultStrikeoutPosition);
    face->strikeoutSize = scaledDefault(upem, kDefaultStrikeoutSize);
    face->weightClassValue = -1;
  } else {
    uint32_t contrast = os2->readU8(os2, status, 36);
    face->highContrast = contrast >= 5 && contrast <= 9;
    face->serifStyle = os2->readU8(os2, status, 33);
    for (int i = 0; i < 4; ++i) {
      face->subscript[i] = s16(os2, status, 10 + 2 * i);
      face->superscript[i] = s16(os2, status, 18 + 2 * i);
    }
    face->strikeoutSize = s16(os2, status, 26);
    face->strikeoutPosition = s16(os2, status, 28);
    if (u16(os2, status, 0) >= 2 && os2->length(os2) >= 96) {
      face->xHeight = s16(os2, status, 86);
      face->capHeight = s16(os2, status, 88);
    }
    face->weightClassValue = static_cast<int32_t>(u16(os2, status, 4));
    face->fsType = s16(os2, status, 8);
  }
  if (face->xHeight < 1) face->xHeight = scaledDefault(upem, kDefaultXHeight);
  if (face->capHeight < 1) face->capHeight = scaledDefault(upem, kDefaultCapHeight);
}

void chooseLineMetrics(FontFace* face, EngineError* status, ByteSource* os2, bool hasHhea,
                       const HorizontalHeader& hhea) {
  uint32_t upem = face->unitsPerEmValue;
  int32_t typoAscender = os2 ? s16(os2, status, 68) : 0;
  int32_t typoDescender = os2 ? s16(os2, status, 70) : 0;
  if (os2 && typoDescender < typoAscender) {
    face->ascender = typoAscender;
    face->descender = typoDescender;
    face->lineGap = s16(os2, status, 72);
    // Fonts that store the typographic descender as a positive depth.
    if (hasHhea && hhea.descender < 0 && typoDescender > 0) face->descender = -typoDescender;
  } else if (hasHhea) {
    face->ascender = hhea.ascender;
    face->descender = hhea.descender;
    face->lineGap = hhea.lineGap;
  } else {
    face->ascender = scaledDefault(upem, kDefaultAscender);
    face->descender = scaledDefault(upem, kDefaultDescender);
    face->lineGap = scaledDefault(upem, kDefaultLineGap);
  }
}

void readPostTable(FontFace* face, EngineError* status, ByteSource* post) {
  if (!post) {
    face->underlinePosition = scaledDefault(face->unitsPerEmValue, kDefaultUnderlinePosition);
    face->underlineThickness = scaledDefault(face->unitsPerEmValue, kDefaultUnderlineThickness);
    return;
  }
  face->underlinePosition = s16(post, status, 8);
  face->underlineThickness = s16(post, status, 10);
  face->italicAngle = s16(post, status, 4);
  face->isFixedPitch = post->readU32(post, status, 12);
}

void openCmap(FontFace* face, EngineError* status) {
  face->tables.cmap = openTable(face, status, fontTag('c', 'm', 'a', 'p'));
  face->cmapDirectory = CmapTable::open(face->allocator, status, face->tables.cmap);
  CmapTable* directory = face->cmapDirectory;
  if (!directory) return;
  for (const CmapEncoding& encoding : cmapPreferenceOrder) {
    int32_t index = directory->findEncoding(status, encoding.platform, encoding.encoding);
    if (index < 0) continue;
    face->cmapSubtable = CmapSubtable::open(directory, status, index);
    face->symbolCmap = encoding.platform == 3 && encoding.encoding == 0;
    break;
  }
  if (!face->cmapSubtable) {
    setEngineError(status, engineErrorCode(0xCC, kFaceOpenModule, kKindMalformed));
    CmapTable::release(face->cmapDirectory);
    face->cmapDirectory = nullptr;
    face->symbolCmap = 0;
    return;
  }
  int32_t variations = directory->findEncoding(status, 0, 5);
  if (variations >= 0) face->variations = VariationSelectorTable::open(directory, status, variations);
  for (uint32_t c = 0x20; c <= 0x7F; ++c) {
    face->asciiGlyphs[c - 0x20] =
        static_cast<uint16_t>(face->cmapSubtable->lookup(status, face->cmapSubtable, c));
  }
}

void computeBaselines(FontFace* face, EngineError* status, ByteSource* base) {
  constexpr uint32_t kScript = fontTag('D', 'F', 'L', 'T');
  for (int vertical = 0; vertical < 2; ++vertical) {
    auto baseValue = [&](uint32_t tag, int32_t* out) {
      return base && readBaseValue(face->allocator, status, base, kScript, tag, vertical, out);
    };
    int32_t* b = face->baselines[vertical];
    int32_t value = 0;
    b[kBaselineRoman] = baseValue(fontTag('r', 'o', 'm', 'n'), &value) ? value
                        : vertical                                     ? -face->descender
                                                                       : 0;
    b[kBaselineAscent] = face->ascender + b[kBaselineRoman];
    b[kBaselineDescent] = b[kBaselineRoman] + face->descender;
    int32_t ideographic = 0;
    bool hasIdeographic = baseValue(fontTag('i', 'd', 'e', 'o'), &ideographic);
    if (baseValue(fontTag('i', 'd', 't', 'p'), &value)) {
      b[kBaselineIdeographicTop] = value;
    } else if (hasIdeographic) {
      b[kBaselineIdeographicTop] = ideographic + static_cast<int32_t>(face->unitsPerEmValue);
    } else {
      b[kBaselineIdeographicTop] = b[kBaselineAscent];
    }
    b[kBaselineIdeographicBottom] = hasIdeographic ? ideographic : b[kBaselineDescent];
    b[kBaselineIdeographicCentre] = (b[kBaselineIdeographicBottom] + b[kBaselineIdeographicTop]) / 2;
  }
}

// Every table reader a face keeps, absent ones as none.
std::array<ByteSource*, 17> keptTables(const FontFace::Tables& t) {
  return {t.cmap, t.hmtx, t.vmtx, t.GSUB, t.GPOS, t.GDEF, t.VORG, t.kern, t.name,
          t.CFF,  t.loca, t.glyf, t.hdmx, t.cvt,  t.prep, t.fpgm, t.maxp};
}

}  // namespace

FontFace* FontFace::open(EngineAllocator* allocator, EngineError* status, FontSource* source,
                         uint32_t faceIndex, const FaceOpenOptions* options) {
  if (!source || !source->openTable) {
    setEngineError(status, engineErrorCode(0x1DA, kFaceOpenModule, kKindArgument));
    return nullptr;
  }
  FontFace* face = allocRecord<FontFace>(allocator);
  if (!face) {
    setEngineError(status, engineErrorCode(0x1BA, kFaceOpenModule, kKindOutOfMemory));
    return nullptr;
  }
  face->allocator = allocator;
  face->source = source;
  face->faceIndex = faceIndex;
  if (source->accessMode == 1) source->getTableData(status, source, faceIndex, 0, nullptr);  // enter

  HorizontalHeader hhea{}, vhea{};
  ByteSource* hheaReader = openTable(face, status, fontTag('h', 'h', 'e', 'a'));
  face->horizontalMetrics =
      openMetrics(face, status, hheaReader, fontTag('h', 'm', 't', 'x'), &face->tables.hmtx, &hhea);
  ByteSource* vheaReader = openTable(face, status, fontTag('v', 'h', 'e', 'a'));
  face->verticalMetrics =
      openMetrics(face, status, vheaReader, fontTag('v', 'm', 't', 'x'), &face->tables.vmtx, &vhea);

  ByteSource* head = openTable(face, status, fontTag('h', 'e', 'a', 'd'));
  ByteSource* os2 = openTable(face, status, fontTag('O', 'S', '/', '2'));
  ByteSource* post = openTable(face, status, fontTag('p', 'o', 's', 't'));
  if (!head) {
    setEngineError(status, engineErrorCode(0x104, kFaceOpenModule, kKindMalformed));
  } else {
    readHeadTable(face, status, head);
    if (options) {
      face->syntheticBoldFlag = options->bold && !(face->macStyle & 1);
      face->syntheticItalicFlag = options->italic && !(face->macStyle & 2);
    }
  }
  face->hheaDescenderValue =
      hheaReader ? hhea.descender : scaledDefault(face->unitsPerEmValue, kDefaultDescender);
  chooseLineMetrics(face, status, os2, hheaReader != nullptr, hhea);
  readOs2Table(face, status, os2);
  readPostTable(face, status, post);
  releaseByteSource(head);
  releaseByteSource(os2);
  releaseByteSource(post);

  openCmap(face, status);

  face->tables.kern = openTable(face, status, fontTag('k', 'e', 'r', 'n'));
  if (face->tables.kern && face->tables.kern->length(face->tables.kern) != 0) {
    face->kern = KernTable::create(allocator, status, face->tables.kern);
  } else {
    releaseByteSource(face->tables.kern);
    face->tables.kern = nullptr;
  }
  face->tables.GDEF = openTable(face, status, fontTag('G', 'D', 'E', 'F'));

  ByteSource* base = openTable(face, status, fontTag('B', 'A', 'S', 'E'));
  computeBaselines(face, status, base);
  releaseByteSource(base);

  face->tables.loca = openTable(face, status, fontTag('l', 'o', 'c', 'a'));
  face->tables.glyf = openTable(face, status, fontTag('g', 'l', 'y', 'f'));
  if (!failed(status) && face->tables.loca && face->tables.glyf) {
    face->tables.cvt = openTable(face, status, fontTag('c', 'v', 't', ' '));
    face->tables.prep = openTable(face, status, fontTag('p', 'r', 'e', 'p'));
    face->tables.fpgm = openTable(face, status, fontTag('f', 'p', 'g', 'm'));
    face->tables.maxp = openTable(face, status, fontTag('m', 'a', 'x', 'p'));
    if (face->tables.maxp) face->glyphCount = static_cast<uint16_t>(u16(face->tables.maxp, status, 4));
    face->glyphLocator = GlyphLocator::create(allocator, status, face->tables.loca, face->tables.glyf);
  } else {
    face->tables.CFF = openTable(face, status, fontTag('C', 'F', 'F', ' '));
  }
  face->tables.GSUB = openTable(face, status, fontTag('G', 'S', 'U', 'B'));
  face->tables.GPOS = openTable(face, status, fontTag('G', 'P', 'O', 'S'));
  face->tables.VORG = openTable(face, status, fontTag('V', 'O', 'R', 'G'));
  face->tables.name = openTable(face, status, fontTag('n', 'a', 'm', 'e'));
  face->tables.hdmx = openTable(face, status, fontTag('h', 'd', 'm', 'x'));
  face->toolBuilt = -1;

  releaseByteSource(hheaReader);
  releaseByteSource(vheaReader);
  if (source->accessMode == 1) source->leave(status, source);
  if (failed(status)) {
    close(face);
    return nullptr;
  }
  return face;
}

void FontFace::close(FontFace* face) {
  if (!face) return;
  if (face->userDataRelease) face->userDataRelease(face->userDataValue);
  VariationSelectorTable::release(face->variations);
  CmapSubtable::release(face->cmapSubtable);
  CmapTable::release(face->cmapDirectory);
  MetricsTable::release(face->horizontalMetrics);
  MetricsTable::release(face->verticalMetrics);
  KernTable::release(face->kern);
  GlyphLocator::release(face->glyphLocator);
  for (ByteSource* reader : keptTables(face->tables)) {
    releaseByteSource(reader);
  }
  releaseBlock(face->allocator, face);
}

void FontFace::setUserData(FontFace* face, void* data, void (*release)(void* data)) {
  if (!face) return;
  if (face->userDataValue && face->userDataRelease) face->userDataRelease(face->userDataValue);
  face->userDataValue = data;
  face->userDataRelease = release;
}

void* FontFace::userData(FontFace* face) {
  return face ? face->userDataValue : nullptr;
}

void FontFace::flushTables(FontFace* face) {
  if (!face) return;
  for (ByteSource* reader : keptTables(face->tables)) {
    if (reader && reader->flush) reader->flush(reader);
  }
  face->source->flush(face->source);
}

}  // namespace fontengine
