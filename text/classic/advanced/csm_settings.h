// The advanced anti-aliasing settings: the tables of cutoffs by font, style, colour type and pixel size
// (continuous stroke modulation tables: the built-in ones and those a movie's scripts install), the choice
// of a font's table and of the rows around a pixel size, the cutoffs of one glyph after the field's
// thickness and sharpness, and the per-node render settings with the rules that decide whether a field is
// drawn with advanced anti-aliasing and with which grid fitting.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "player/core/util/vexil_string.h"
#include "player/movie/node/text_render_settings.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace textclassic::advanced {

// A growable array of trivially copyable values in system memory.
template <typename T>
class SystemArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SystemArray() = default;
  ~SystemArray() { clear(); }
  SystemArray(const SystemArray&) = delete;
  SystemArray& operator=(const SystemArray&) = delete;

  void push(const T& value) {
    if (count_ == capacity_) {
      int64_t grown = capacity_ < 8 ? 8 : int64_t{capacity_} * 2;
      if (grown * int64_t{sizeof(T)} > INT32_MAX) QZgc::abortTooLargeAllocation();
      T* bigger = static_cast<T*>(QZgc::systemAlloc(sizeof(T) * static_cast<size_t>(grown)));
      if (count_) std::memcpy(static_cast<void*>(bigger), items_, sizeof(T) * static_cast<size_t>(count_));
      if (items_) QZgc::systemFree(items_);
      items_ = bigger;
      capacity_ = static_cast<int32_t>(grown);
    }
    items_[count_++] = value;
  }
  void pop() {
    if (count_ > 0) --count_;
  }
  void clear() {
    if (items_) QZgc::systemFree(items_);
    items_ = nullptr;
    count_ = capacity_ = 0;
  }
  int32_t size() const { return count_; }
  T& operator[](int32_t i) { return items_[i]; }
  const T& operator[](int32_t i) const { return items_[i]; }

 private:
  T* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

enum : int32_t { kColorDark = 0, kColorLight = 1 };
enum : int32_t { kStyleNormal = 0, kStyleBold = 1, kStyleItalic = 2, kStyleBoldItalic = 3 };

// One row: the cutoffs that apply at a pixel size for one colour type. finalInside and finalOutside are
// written only in the working copy made for one glyph.
struct CsmTableEntry {
  float fontSize = 0;
  int32_t colorType = kColorDark;
  float insideCutoff = 0;
  float outsideCutoff = 0;
  float reserved = 1.0f;
  float finalInside = 0;
  float finalOutside = 0;
};
static_assert(sizeof(CsmTableEntry) == 28);

class CsmFontTable {
 public:
  CsmFontTable(const char* fontName, int32_t fontStyle) : name(fontName), style(fontStyle) {}
  coreplayer::VexilString name;
  int32_t style;
  SystemArray<CsmTableEntry> rows;  // in the order they were added
};

// An owned list of tables, searched in order.
class CsmFontTableList {
 public:
  CsmFontTableList() = default;
  ~CsmFontTableList();
  CsmFontTableList(const CsmFontTableList&) = delete;
  CsmFontTableList& operator=(const CsmFontTableList&) = delete;

  CsmFontTable* append(const char* name, int32_t style);
  int32_t size() const { return tables_.size(); }
  CsmFontTable* at(int32_t i) const { return tables_[i]; }

 private:
  SystemArray<CsmFontTable*> tables_;
};

// The table of that exact name with the style; for a style other than 0 without one, the last table of the
// name with style 3. Null when none.
CsmFontTable* findInList(const CsmFontTableList* list, const char* name, int32_t style);
// The table of exactly that name and style, null when none.
CsmFontTable* findExact(const CsmFontTableList* list, const char* name, int32_t style);

constexpr int32_t kBuiltinTableCount = 49;
// Fills an empty list with the built-in tables (sizes in points times 1.3333334).
void loadBuiltinTables(CsmFontTableList& list);

// A script's table: the (name, style) table of the movie's list emptied, or appended, then the rows added.
void setCsmTable(CsmFontTableList& list, const char* fontName, int32_t style, const CsmTableEntry* rows,
                 int32_t count);

// The table a font uses: engine fonts the built-in "Arial"; otherwise the movie's and the built-in lists
// with the style, then with style 0; then a built-in table by the stroke-weight hint (0 thin "Courier New",
// 1 medium "Arial", 2 thick "Arial Black", else "default").
const CsmFontTable* findFontTable(const CsmFontTableList* movie, const CsmFontTableList& builtin,
                                  const char* name, int32_t style, bool engineFont,
                                  uint32_t strokeWeightHint);

struct CsmBracket {
  const CsmTableEntry* lower = nullptr;  // the largest size <= s, the later of equals
  const CsmTableEntry* upper = nullptr;  // the smallest size > s, the earlier of equals
};
CsmBracket findBracket(const CsmFontTable* table, int32_t colorType, float size);

// 1 (light) when 30 R + 59 G + 11 B exceeds 20,000, else 0; the colour as 0xRRGGBB.
int32_t colorTypeOf(uint32_t rgb);

struct CutoffRequest {
  const CsmFontTable* fontTable = nullptr;    // the font's chosen table
  const CsmFontTableList* builtin = nullptr;  // the built-in tables
  bool overridden = false;                    // the movie's antiAliasOverride is not "default"
  float pixelSize = 0;                        // font height in device pixels
  uint32_t rgb = 0;                           // the text colour
  float thickness = 0, sharpness = 0;         // the field's settings
};
// The working row for one glyph: the lower row with finalInside and finalOutside.
CsmTableEntry selectCutoffs(const CutoffRequest& request);

// ---- per-node settings ----

enum : int32_t { kAntiAliasNormal = 0, kAntiAliasAdvanced = 1, kAntiAliasUnset = 3 };
enum : int32_t { kGridFitUnset = 7 };
constexpr int32_t kAntiAliasOverrideDefault = 999;

using TextFieldRenderSettings = coreplayer::TextRenderSettings;

// The settings of a character's stored text-settings record (null or short data reads as 0 bytes):
// antiAliasType in the top two bits of the first byte, gridFitType in the next three, then thickness and
// sharpness as little-endian floats. Without a record at all: antiAliasType 0, gridFitType 7.
TextFieldRenderSettings readTextSettings(const uint8_t* record, int32_t length, bool hasRecord);

// The movie's override when it is not 999; the settings' type unless 3; advanced above SWF 7.
int32_t resolveAntiAliasType(int32_t antiAliasOverride, const TextFieldRenderSettings& settings,
                             int32_t swfVersion);
// The settings' grid-fit type unless 7; else pixel fitting.
int32_t resolveGridFitType(const TextFieldRenderSettings& settings);
// Whether a field draws with advanced anti-aliasing: resolved advanced or forced by its character, and
// in a window only while the window's anti-aliasing factor is below 5 (a factor below 0: no window).
bool usesAdvancedRenderer(int32_t resolvedAntiAliasType, bool forceAdvanced, int32_t windowAntiAliasFactor);

// The script names: "bold" 1, "italic" 2, "boldItalic" 3, else 0; "light" 1, else 0.
int32_t csmStyleOf(const char* name);
int32_t csmColorTypeOf(const char* name);

}  // namespace textclassic::advanced
