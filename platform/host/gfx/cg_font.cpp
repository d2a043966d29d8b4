#include "platform/host/gfx/cg_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
#define TARRO_FONT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARRO_FONT_LEAK_CHECKED 1
#endif
#endif
#ifdef TARRO_FONT_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#define TARRO_FONT_LEAK_SCOPE __lsan::ScopedDisabler lsanScope
#endif
#ifndef TARRO_FONT_LEAK_SCOPE
#define TARRO_FONT_LEAK_SCOPE \
  do {                        \
  } while (0)
#endif

namespace host::cg {

namespace {

// The pinned Debian fonts: fonts-dejavu-core, fonts-droid-fallback for Chinese and Japanese, and
// fonts-baekmuk's Dotum for Korean (Droid Sans Fallback has no hangul).
const char* const kPinnedFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/baekmuk/dotum.ttf",
};

constexpr const char* kSystemFontName = "DejaVuSans";

// The substitution table: device-font names the programs ask for → the installed face that stands for them.
// Family names map to families, PostScript names to PostScript names. Styles DejaVu core lacks (italics)
// have no row and are not installed. The Chinese and Japanese faces the fallback lists name are Droid Sans
// Fallback, the Korean ones Baekmuk Dotum; each has one weight, so the heavier faces are its regular one.
struct Substitution {
  const char* requested;
  const char* installed;
};
const Substitution kSubstitutions[] = {
    {"Apple SD Gothic Neo", "Baekmuk Dotum"},
    {"AppleGothic", "Baekmuk Dotum"},
    {"AppleSDGothicNeo-Bold", "Baekmuk-Dotum"},
    {"AppleSDGothicNeo-Regular", "Baekmuk-Dotum"},
    {"Arial", "DejaVu Sans"},
    {"Arial Unicode MS", "DejaVu Sans"},
    {"Arial-BoldMT", "DejaVuSans-Bold"},
    {"ArialMT", "DejaVuSans"},
    {"ArialUnicodeMS", "DejaVuSans"},
    {"Courier", "DejaVuSansMono"},
    {"Courier New", "DejaVu Sans Mono"},
    {"Courier-Bold", "DejaVuSansMono-Bold"},
    {"CourierNewPS-BoldMT", "DejaVuSansMono-Bold"},
    {"CourierNewPSMT", "DejaVuSansMono"},
    {"Georgia", "DejaVuSerif"},
    {"Georgia-Bold", "DejaVuSerif-Bold"},
    {"Heiti J", "Droid Sans Fallback"},
    {"Heiti K", "Baekmuk Dotum"},
    {"Heiti SC", "Droid Sans Fallback"},
    {"Heiti TC", "Droid Sans Fallback"},
    {"Helvetica", "DejaVuSans"},
    {"Helvetica Neue", "DejaVu Sans"},
    {"Helvetica-Bold", "DejaVuSans-Bold"},
    {"HelveticaNeue", "DejaVuSans"},
    {"HelveticaNeue-Bold", "DejaVuSans-Bold"},
    {"HiraKakuProN-W3", "DroidSansFallback"},
    {"HiraKakuProN-W6", "DroidSansFallback"},
    {"Hiragino Kaku Gothic ProN", "Droid Sans Fallback"},
    {"STHeitiJ-Light", "DroidSansFallback"},
    {"STHeitiJ-Medium", "DroidSansFallback"},
    {"STHeitiK-Light", "Baekmuk-Dotum"},
    {"STHeitiK-Medium", "Baekmuk-Dotum"},
    {"STHeitiSC-Light", "DroidSansFallback"},
    {"STHeitiSC-Medium", "DroidSansFallback"},
    {"STHeitiTC-Light", "DroidSansFallback"},
    {"STHeitiTC-Medium", "DroidSansFallback"},
    {"Times New Roman", "DejaVu Serif"},
    {"TimesNewRomanPS-BoldMT", "DejaVuSerif-Bold"},
    {"TimesNewRomanPSMT", "DejaVuSerif"},
    {"Trebuchet MS", "DejaVu Sans"},
    {"TrebuchetMS", "DejaVuSans"},
    {"TrebuchetMS-Bold", "DejaVuSans-Bold"},
    {"Verdana", "DejaVu Sans"},
    {"Verdana-Bold", "DejaVuSans-Bold"},
};

// The private configuration: only the pinned and the application's fonts.
struct Registry {
  std::mutex lock;
  FcConfig* config = nullptr;
  FT_Library library = nullptr;

  // fontconfig keeps its font records behind encoded pointers the leak check cannot follow; what the
  // configuration allocates lives until the configuration goes, so it is not counted as leaked.
  Registry() {
    TARRO_FONT_LEAK_SCOPE;
    config = FcConfigCreate();
    for (const char* file : kPinnedFonts) {
      FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file));
    }
    FT_Init_FreeType(&library);
  }
  // The configuration goes at exit (fontconfig's own records are not visible to the leak check); the
  // FreeType library stays, since fonts held by other statics may close their faces later.
  ~Registry() {
    std::lock_guard<std::mutex> hold(lock);
    FcConfigDestroy(config);
    config = nullptr;
  }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::string patternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

int patternInteger(FcPattern* pattern, const char* object, int fallback) {
  int value = fallback;
  FcPatternGetInteger(pattern, object, 0, &value);
  return value;
}

std::shared_ptr<Font> fontFromPattern(FcPattern* pattern) {
  const int weight = patternInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  const int slant = patternInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  return std::make_shared<Font>(patternString(pattern, FC_POSTSCRIPT_NAME), patternString(pattern, FC_FAMILY),
                                patternString(pattern, FC_FILE), patternInteger(pattern, FC_INDEX, 0),
                                weight >= FC_WEIGHT_BOLD, slant != FC_SLANT_ROMAN);
}

// Matches one name under one property; the match counts only when the property equals the name exactly.
std::shared_ptr<Font> match(Registry& r, const char* object, const std::string& name) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcDefaultSubstitute(pattern);
  FcFontSet* sets[] = {r.config ? FcConfigGetFonts(r.config, FcSetApplication) : nullptr};
  FcResult result = FcResultNoMatch;
  FcPattern* found = sets[0] ? FcFontSetMatch(r.config, sets, 1, pattern, &result) : nullptr;
  std::shared_ptr<Font> font;
  if (found) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(found, object, i, &value) == FcResultMatch; ++i) {
      if (name == reinterpret_cast<const char*>(value)) {
        font = fontFromPattern(found);
        break;
      }
    }
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pattern);
  return font;
}

}  // namespace

std::string_view substituteFontName(std::string_view name) {
  for (const Substitution& row : kSubstitutions) {
    if (name == row.requested) return row.installed;
  }
  return name;
}

std::shared_ptr<Font> Font::withName(std::string_view requested) {
  if (requested.empty() || requested.find('\0') != std::string_view::npos) return nullptr;
  const std::string name(substituteFontName(requested));
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (auto font = match(r, FC_POSTSCRIPT_NAME, name)) return font;
  return match(r, FC_FAMILY, name);
}

std::shared_ptr<Font> Font::systemFont() {
  return withName(kSystemFontName);
}

Font::Font(std::string postScriptName, std::string familyName, std::string file, int faceIndex, bool bold,
           bool italic)
    : postScriptName_(std::move(postScriptName)),
      familyName_(std::move(familyName)),
      file_(std::move(file)),
      faceIndex_(faceIndex),
      bold_(bold),
      italic_(italic) {}

Font::~Font() {
  if (face_) {
    std::lock_guard<std::mutex> hold(faceLock());
    FT_Done_Face(static_cast<FT_Face>(face_));
  }
}

std::mutex& Font::faceLock() {
  static std::mutex lock;
  return lock;
}

void* Font::freetypeFace() const {
  if (!face_) {
    Registry& r = registry();
    FT_Face face = nullptr;
    if (FT_New_Face(r.library, file_.c_str(), faceIndex_, &face) == 0) face_ = face;
  }
  return face_;
}

std::vector<uint32_t> Font::tableTags() const {
  std::lock_guard<std::mutex> hold(faceLock());
  std::vector<uint32_t> tags;
  auto face = static_cast<FT_Face>(freetypeFace());
  if (!face) return tags;
  FT_ULong count = 0;
  if (FT_Sfnt_Table_Info(face, 0, nullptr, &count) != 0) return tags;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_ULong tag = 0;
    FT_ULong length = 0;
    if (FT_Sfnt_Table_Info(face, i, &tag, &length) == 0) tags.push_back(static_cast<uint32_t>(tag));
  }
  return tags;
}

std::optional<std::vector<uint8_t>> Font::copyTable(uint32_t tag) const {
  std::lock_guard<std::mutex> hold(faceLock());
  auto face = static_cast<FT_Face>(freetypeFace());
  if (!face) return std::nullopt;
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return std::nullopt;
  std::vector<uint8_t> bytes(length);
  if (length > 0 && FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0) return std::nullopt;
  return bytes;
}

FontMetrics Font::metricsAt(double pointSize) const {
  std::lock_guard<std::mutex> hold(faceLock());
  FontMetrics metrics{pointSize, 0, 0};
  auto face = static_cast<FT_Face>(freetypeFace());
  if (!face || face->units_per_EM == 0) return metrics;
  const double scale = pointSize / face->units_per_EM;
  metrics.ascender = face->ascender * scale;
  metrics.descender = face->descender * scale;
  return metrics;
}

uint16_t Font::glyphForCharacter(uint32_t character) const {
  std::lock_guard<std::mutex> hold(faceLock());
  auto face = static_cast<FT_Face>(freetypeFace());
  if (!face) return 0;
  const FT_UInt glyph = FT_Get_Char_Index(face, character);
  return glyph <= 0xFFFF ? static_cast<uint16_t>(glyph) : 0;
}

std::vector<std::string> familyNames() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  std::set<std::string> names;
  if (!r.config) return {};
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (FcFontSet* set = FcFontList(r.config, pattern, objects)) {
    for (int i = 0; i < set->nfont; ++i) {
      const std::string family = patternString(set->fonts[i], FC_FAMILY);
      if (!family.empty()) names.insert(family);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return {names.begin(), names.end()};
}

std::vector<std::string> familyMemberNames(const std::string& family) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  std::vector<std::string> names;
  if (!r.config || family.empty()) return names;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, nullptr);
  if (FcFontSet* set = FcFontList(r.config, pattern, objects)) {
    for (int i = 0; i < set->nfont; ++i) {
      const std::string name = patternString(set->fonts[i], FC_POSTSCRIPT_NAME);
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return names;
}

bool addApplicationFont(const std::string& path) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  TARRO_FONT_LEAK_SCOPE;
  return r.config &&
         FcConfigAppFontAddFile(r.config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

}  // namespace host::cg
