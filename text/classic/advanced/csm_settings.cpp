#include "text/classic/advanced/csm_settings.h"

#include <algorithm>
#include <cstring>

namespace textclassic::advanced {

namespace {

struct Row {
  float points, inside, outside;
};
struct RowSet {
  const Row* dark;
  int32_t darkCount;
  const Row* light;
  int32_t lightCount;
  bool lightFirst;
};

#define ROWS(name, ...) constexpr Row name[] = {__VA_ARGS__};
ROWS(kA, {16, 0.5f, -0.56f}, {16, 0.5f, -0.56f}, {32, 0.8f, -0.8f}, {32, 0.8f, -0.8f})
ROWS(kBDark, {6, 0.304f, -0.405f}, {8, 0.373f, -0.407f}, {9, 0.56f, -0.42f}, {13, 0.56f, -0.42f},
     {20, 0.61f, -0.47f})
ROWS(kBLight, {6, 0.075f, -0.675f}, {9, 0.255f, -0.595f}, {12, 0.4f, -0.54f}, {20, 0.65f, -0.55f})
ROWS(kCDark, {6, 0.436f, -0.44f}, {8, 0.494f, -0.43f}, {9, 0.56f, -0.42f}, {13, 0.56f, -0.42f},
     {20, 0.61f, -0.47f})
ROWS(kCLight, {6, 0.075f, -0.675f}, {9, 0.305f, -0.545f}, {12, 0.44f, -0.5f}, {20, 0.65f, -0.55f})
ROWS(kDDark, {6, 0.316f, -0.416f}, {12, 0.516f, -0.416f}, {20, 0.65f, -0.55f})
ROWS(kDLight, {6, 0.065f, -0.685f}, {9, 0.155f, -0.695f}, {12, 0.32f, -0.62f}, {20, 0.55f, -0.65f})
ROWS(kEDark, {6, 0.56f, -0.42f}, {12, 0.56f, -0.42f}, {20, 0.61f, -0.47f})
ROWS(kELight, {6, 0.175f, -0.575f}, {9, 0.455f, -0.395f}, {12, 0.52f, -0.42f}, {20, 0.65f, -0.55f})
ROWS(kFDark, {6, 0.77f, -0.29f}, {12, 0.54f, -0.44f}, {20, 0.65f, -0.55f})
ROWS(kFLight, {6, 0.393f, -0.473f}, {12, 0.498f, -0.443f}, {20, 0.695f, -0.637f})
ROWS(kGDark, {6, 0.336f, -0.485f}, {12, 0.54f, -0.44f}, {20, 0.65f, -0.55f})
ROWS(kGLight, {6, 0.105f, -0.765f}, {9, 0.195f, -0.835f}, {12, 0.32f, -0.76f}, {20, 0.4f, -0.8f})
ROWS(kHDark, {6, 0.25f, -0.53f}, {9, 0.2f, -0.44f}, {10, 0.238f, -0.438f}, {20, 0.4f, -0.6f})
ROWS(kHLight, {6, 0.075f, -0.825f}, {9, 0.025f, -0.825f}, {12, 0.12f, -0.82f}, {20, 0.34f, -0.86f})
ROWS(kIDark, {6, 0.33f, -0.45f}, {12, 0.53f, -0.43f}, {20, 0.65f, -0.55f})
ROWS(kILight, {6, 0.035f, -0.715f}, {9, 0.115f, -0.735f}, {12, 0.29f, -0.65f}, {20, 0.54f, -0.66f})
ROWS(kJDark, {6, 0.365f, -0.415f}, {12, 0.53f, -0.43f}, {20, 0.65f, -0.55f})
ROWS(kKDark, {6, 0.336f, -0.485f}, {10, 0.238f, -0.438f}, {20, 0.4f, -0.6f})
ROWS(kKLight, {6, 0.01f, -0.781f}, {10, 0.059f, -0.824f}, {20, 0.34f, -0.86f})
ROWS(kLDark, {6, 0.56f, -0.5f}, {8, 0.56f, -0.5f}, {9, 0.55f, -0.48f}, {10, 0.575f, -0.475f},
     {20, 0.65f, -0.55f})
ROWS(kLLight, {6, 0.025f, -0.725f}, {9, 0.155f, -0.895f}, {12, 0.235f, -0.815f}, {20, 0.41f, -0.79f})
ROWS(kMDark, {6, 0.315f, -0.465f}, {12, 0.53f, -0.43f}, {20, 0.65f, -0.55f})
ROWS(kMLight, {6, 0.025f, -0.725f}, {6, 0.105f, -0.745f}, {12, 0.18f, -0.76f}, {20, 0.41f, -0.79f})
ROWS(kNDark, {6, 0.373f, -0.407f}, {8, 0.49f, -0.39f}, {9, 0.56f, -0.42f}, {13, 0.56f, -0.42f},
     {20, 0.61f, -0.47f})
ROWS(kNLight, {6, 0.075f, -0.675f}, {9, 0.255f, -0.595f}, {12, 0.39f, -0.55f}, {20, 0.65f, -0.55f})
ROWS(kODark, {6, 0.77f, -0.29f}, {20, 0.77f, -0.29f})
ROWS(kOLight, {6, 0.075f, -0.675f}, {9, 0.45f, -0.405f}, {12, 0.57f, -0.37f}, {20, 0.7f, -0.5f})
ROWS(kPDark, {6, 0.337f, -0.437f}, {12, 0.53f, -0.43f}, {20, 0.65f, -0.55f})
ROWS(kPLight, {6, 0.015f, -0.735f}, {9, 0.065f, -0.785f}, {12, 0.21f, -0.73f}, {20, 0.32f, -0.88f})
ROWS(kQDark, {6, 0.42f, -0.36f}, {8, 0.49f, -0.39f}, {9, 0.56f, -0.42f}, {13, 0.56f, -0.42f},
     {20, 0.61f, -0.47f})
ROWS(kQLight, {6, 0.075f, -0.675f}, {9, 0.255f, -0.595f}, {12, 0.44f, -0.5f}, {20, 0.65f, -0.55f})
#undef ROWS

#define SET(dark, light)                                                    \
  RowSet {                                                                  \
    dark, int32_t(std::size(dark)), light, int32_t(std::size(light)), false \
  }
constexpr RowSet kSetA{kA, 4, kA, 4, true};
constexpr RowSet kSetB = SET(kBDark, kBLight);
constexpr RowSet kSetC = SET(kCDark, kCLight);
constexpr RowSet kSetD = SET(kDDark, kDLight);
constexpr RowSet kSetE = SET(kEDark, kELight);
constexpr RowSet kSetF = SET(kFDark, kFLight);
constexpr RowSet kSetG = SET(kGDark, kGLight);
constexpr RowSet kSetH = SET(kHDark, kHLight);
constexpr RowSet kSetI = SET(kIDark, kILight);
constexpr RowSet kSetJ = SET(kJDark, kCLight);
constexpr RowSet kSetK = SET(kKDark, kKLight);
constexpr RowSet kSetL = SET(kLDark, kLLight);
constexpr RowSet kSetM = SET(kMDark, kMLight);
constexpr RowSet kSetN = SET(kNDark, kNLight);
constexpr RowSet kSetO = SET(kODark, kOLight);
constexpr RowSet kSetP = SET(kPDark, kPLight);
constexpr RowSet kSetQ = SET(kQDark, kQLight);
#undef SET

struct BuiltinFont {
  const char* name;
  int32_t style;
  const RowSet* rows;
};

// The names are kept exactly as content knows them (one is misspelt).
constexpr BuiltinFont kBuiltinFonts[] = {
    {"default", 0, &kSetA},
    {"Andale Mono IPA", 0, &kSetB},
    {"Arial", 0, &kSetC},
    {"Arial Italic", 0, &kSetC},
    {"Arial", kStyleItalic, &kSetD},
    {"Arial Black", 0, &kSetE},
    {"Bell MT", 0, &kSetB},
    {"Bernard MT Condensed", 0, &kSetF},
    {"Bodoni MT", 0, &kSetG},
    {"Bookman OS", 0, &kSetC},
    {"Calisto MT", 0, &kSetB},
    {"Castellar", 0, &kSetH},
    {"Centaur", 0, &kSetG},
    {"Century Gothic", 0, &kSetI},
    {"Century Schoolbook", 0, &kSetC},
    {"Colona MT", 0, &kSetB},
    {"Comic Sans MS", 0, &kSetJ},
    {"Courier New", 0, &kSetH},
    {"Curlz MT", 0, &kSetK},
    {"Engravers MT", 0, &kSetG},
    {"Felix Titling", 0, &kSetG},
    {"Footlight MT Light", 0, &kSetG},
    {"Forte", 0, &kSetE},
    {"Garamond", 0, &kSetG},
    {"Georgia", 0, &kSetL},
    {"Georgia", kStyleItalic, &kSetM},
    {"Gill Sans MT", 0, &kSetC},
    {"Helvetica", 0, &kSetN},
    {"Impact", 0, &kSetO},
    {"Imprint MT Shadow", 0, &kSetG},
    {"Lucida Console", 0, &kSetC},
    {"Lucida Sans Regular", 0, &kSetC},
    {"Matura MT Script Capitals", 0, &kSetE},
    {"OCR A Extended", 0, &kSetC},
    {"Old English Text MT", 0, &kSetC},
    {"Onyx", 0, &kSetC},
    {"Palace Script MT", 0, &kSetG},
    {"Perpetua", 0, &kSetG},
    {"Perpetua Titling MT Light", 0, &kSetH},
    {"Rockwell", 0, &kSetC},
    {"Script MT Bold", 0, &kSetE},
    {"Tahoma", 0, &kSetC},
    {"Times New Roman", 0, &kSetG},
    {"Times New Roman", kStyleItalic, &kSetP},
    {"Trebuchet MS", 0, &kSetQ},
    {"Tw Cen MT", 0, &kSetC},
    {"Verdana", 0, &kSetB},
    {"Webdings", 0, &kSetE},
    {"Windgdings", 0, &kSetE},
};
static_assert(std::size(kBuiltinFonts) == kBuiltinTableCount);

constexpr float kPointsToPixels = 1.3333334f;

void addRows(CsmFontTable* table, const Row* rows, int32_t count, int32_t colorType) {
  for (int32_t i = 0; i < count; ++i) {
    CsmTableEntry e;
    e.fontSize = rows[i].points * kPointsToPixels;
    e.colorType = colorType;
    e.insideCutoff = rows[i].inside;
    e.outsideCutoff = rows[i].outside;
    table->rows.push(e);
  }
}

bool sameName(const CsmFontTable* table, const char* name) {
  const char* own = table->name.c_str();
  return own && name && std::strcmp(own, name) == 0;
}

}  // namespace

CsmFontTableList::~CsmFontTableList() {
  for (int32_t i = 0; i < tables_.size(); ++i) {
    tables_[i]->~CsmFontTable();
    QZgc::systemFree(tables_[i]);
  }
}

CsmFontTable* CsmFontTableList::append(const char* name, int32_t style) {
  void* memory = QZgc::systemAlloc(sizeof(CsmFontTable));
  auto* table = new (memory) CsmFontTable(name ? name : "", style);
  tables_.push(table);
  return table;
}

CsmFontTable* findInList(const CsmFontTableList* list, const char* name, int32_t style) {
  if (!list || !name) return nullptr;
  CsmFontTable* boldItalic = nullptr;
  for (int32_t i = 0; i < list->size(); ++i) {
    CsmFontTable* t = list->at(i);
    if (!sameName(t, name)) continue;
    if (t->style == style) return t;
    if (t->style == kStyleBoldItalic) boldItalic = t;
  }
  return style != 0 ? boldItalic : nullptr;
}

CsmFontTable* findExact(const CsmFontTableList* list, const char* name, int32_t style) {
  if (!list || !name) return nullptr;
  for (int32_t i = 0; i < list->size(); ++i) {
    CsmFontTable* t = list->at(i);
    if (t->style == style && sameName(t, name)) return t;
  }
  return nullptr;
}

void loadBuiltinTables(CsmFontTableList& list) {
  if (list.size() != 0) return;
  for (const BuiltinFont& font : kBuiltinFonts) {
    CsmFontTable* table = list.append(font.name, font.style);
    const RowSet& set = *font.rows;
    if (set.lightFirst) addRows(table, set.light, set.lightCount, kColorLight);
    addRows(table, set.dark, set.darkCount, kColorDark);
    if (!set.lightFirst) addRows(table, set.light, set.lightCount, kColorLight);
  }
}

void setCsmTable(CsmFontTableList& list, const char* fontName, int32_t style, const CsmTableEntry* rows,
                 int32_t count) {
  CsmFontTable* table = findExact(&list, fontName, style);
  if (table) {
    table->rows.clear();
  } else {
    table = list.append(fontName, style);
  }
  for (int32_t i = 0; i < count; ++i) {
    CsmTableEntry row = rows[i];
    row.reserved = 1.0f;
    row.finalInside = row.finalOutside = 0;
    table->rows.push(row);
  }
}

const CsmFontTable* findFontTable(const CsmFontTableList* movie, const CsmFontTableList& builtin,
                                  const char* name, int32_t style, bool engineFont, uint32_t hint) {
  if (engineFont) return findInList(&builtin, "Arial", 0);
  if (const CsmFontTable* t = findInList(movie, name, style)) return t;
  if (const CsmFontTable* t = findInList(&builtin, name, style)) return t;
  if (const CsmFontTable* t = findInList(movie, name, 0)) return t;
  if (const CsmFontTable* t = findInList(&builtin, name, 0)) return t;
  const char* byWeight = hint == 2   ? "Arial Black"
                         : hint == 1 ? "Arial"
                         : hint == 0 ? "Courier New"
                                     : "default";
  return findInList(&builtin, byWeight, 0);
}

CsmBracket findBracket(const CsmFontTable* table, int32_t colorType, float size) {
  CsmBracket b;
  if (!table) return b;
  for (int32_t i = 0; i < table->rows.size(); ++i) {
    const CsmTableEntry& row = table->rows[i];
    if (row.colorType != colorType) continue;
    if (row.fontSize <= size) {
      if (!b.lower || row.fontSize >= b.lower->fontSize) b.lower = &row;
    } else if (!b.upper || row.fontSize < b.upper->fontSize) {
      b.upper = &row;
    }
  }
  return b;
}

int32_t colorTypeOf(uint32_t rgb) {
  int32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return 30 * r + 59 * g + 11 * b > 20000 ? kColorLight : kColorDark;
}

namespace {

// The rows of one colour type: the built-in table of the font table's name and style while the movie
// overrides, else the font's table and, when it has neither row, that built-in table.
CsmBracket bracketFor(const CutoffRequest& q, int32_t colorType) {
  const CsmFontTable* own = q.fontTable;
  const CsmFontTable* builtin = own ? findExact(q.builtin, own->name.c_str(), own->style) : nullptr;
  if (q.overridden) return findBracket(builtin, colorType, q.pixelSize);
  CsmBracket b = findBracket(own, colorType, q.pixelSize);
  if (!b.lower && !b.upper) b = findBracket(builtin, colorType, q.pixelSize);
  return b;
}

}  // namespace

CsmTableEntry selectCutoffs(const CutoffRequest& q) {
  int32_t colorType = colorTypeOf(q.rgb);
  CsmBracket b = bracketFor(q, colorType);
  if (!b.lower && !b.upper) b = bracketFor(q, 1 - colorType);
  CsmTableEntry out;
  float inside, outside;
  if (b.lower && b.upper) {
    out = *b.lower;
    float t = (q.pixelSize - b.lower->fontSize) / (b.upper->fontSize - b.lower->fontSize);
    inside = b.lower->insideCutoff + (b.upper->insideCutoff - b.lower->insideCutoff) * t;
    outside = b.lower->outsideCutoff + (b.upper->outsideCutoff - b.lower->outsideCutoff) * t;
  } else if (b.lower || b.upper) {
    out = b.lower ? *b.lower : *b.upper;
    inside = out.insideCutoff;
    outside = out.outsideCutoff;
  } else {
    out = CsmTableEntry{16, 0, 0.5f, -0.56f, 1.0f, 0, 0};
    inside = out.insideCutoff;
    outside = out.outsideCutoff;
  }
  float sharp = std::clamp(q.sharpness / 10000.0f, -0.04f, 0.04f);
  float thick = std::clamp(q.thickness / 10000.0f, -0.02f, 0.02f);
  out.finalInside = inside + (-0.5f * sharp - thick) * q.pixelSize;
  out.finalOutside = outside + (0.5f * sharp - thick) * q.pixelSize;
  return out;
}

TextFieldRenderSettings readTextSettings(const uint8_t* record, int32_t length, bool hasRecord) {
  TextFieldRenderSettings s;
  if (!hasRecord) {
    s.antiAliasType = kAntiAliasNormal;
    s.gridFitType = kGridFitUnset;
    return s;
  }
  uint8_t bytes[9] = {};
  if (record && length > 0) std::memcpy(bytes, record, static_cast<size_t>(std::min(length, 9)));
  s.antiAliasType = bytes[0] >> 6;
  s.gridFitType = (bytes[0] >> 3) & 7;
  std::memcpy(&s.thickness, bytes + 1, 4);
  std::memcpy(&s.sharpness, bytes + 5, 4);
  return s;
}

int32_t resolveAntiAliasType(int32_t antiAliasOverride, const TextFieldRenderSettings& settings,
                             int32_t swfVersion) {
  if (antiAliasOverride != kAntiAliasOverrideDefault) return antiAliasOverride;
  if (settings.antiAliasType != kAntiAliasUnset) return settings.antiAliasType;
  return swfVersion > 7 ? kAntiAliasAdvanced : kAntiAliasNormal;
}

int32_t resolveGridFitType(const TextFieldRenderSettings& settings) {
  return settings.gridFitType != kGridFitUnset ? settings.gridFitType : 1;
}

bool usesAdvancedRenderer(int32_t resolved, bool forceAdvanced, int32_t windowFactor) {
  if (resolved != kAntiAliasAdvanced && !forceAdvanced) return false;
  return windowFactor < 5;
}

int32_t csmStyleOf(const char* name) {
  if (!name) return kStyleNormal;
  if (std::strcmp(name, "bold") == 0) return kStyleBold;
  if (std::strcmp(name, "italic") == 0) return kStyleItalic;
  if (std::strcmp(name, "boldItalic") == 0) return kStyleBoldItalic;
  return kStyleNormal;
}

int32_t csmColorTypeOf(const char* name) {
  return name && std::strcmp(name, "light") == 0 ? kColorLight : kColorDark;
}

}  // namespace textclassic::advanced
