// Device fonts (namespace `host::cg`): the stand-in for the platform's font objects, found by PostScript or
// family name among a fixed set of fonts, so headless runs see the same fonts everywhere. The set is the
// pinned Debian fonts (fonts-dejavu-core's six faces, and for the Chinese, Japanese and Korean fallback
// faces Droid Sans Fallback and Baekmuk Dotum) and the application bundle's own fonts
// (`addApplicationFont`); the machine's font configuration is never read.
//
// Names the programs ask for that are not installed here stand for installed faces through one documented
// substitution table (`substituteFontName`, used by both lookups alike); a name neither installed nor in the
// table is "not installed" and its lookup answers none. A name is handed to the font matcher as one string
// value, never parsed, so it cannot add match properties.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::cg {

struct FontMetrics {
  double pointSize;
  double ascender;   // above the baseline, positive
  double descender;  // below the baseline, negative
};

class Font {
 public:
  // By PostScript name or family name (a family gives its regular face); none when not installed.
  static std::shared_ptr<Font> withName(std::string_view name);
  // The system font: the pinned DejaVu Sans.
  static std::shared_ptr<Font> systemFont();

  const std::string& postScriptName() const { return postScriptName_; }
  const std::string& familyName() const { return familyName_; }
  const std::string& file() const { return file_; }
  int faceIndex() const { return faceIndex_; }
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }

  // The sfnt table tags in directory order.
  std::vector<uint32_t> tableTags() const;
  // One table's bytes; none when the face has no such table.
  std::optional<std::vector<uint8_t>> copyTable(uint32_t tag) const;
  FontMetrics metricsAt(double pointSize) const;
  // The face's glyph for a Unicode character through its character map; 0 (the missing glyph) when it has
  // none.
  uint16_t glyphForCharacter(uint32_t character) const;
  // The font's FreeType face (FT_Face), opened on first use and kept for the font's lifetime; use it only
  // under faceLock().
  void* freetypeFace() const;
  static std::mutex& faceLock();

  Font(std::string postScriptName, std::string familyName, std::string file, int faceIndex, bool bold,
       bool italic);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

 private:
  std::string postScriptName_;
  std::string familyName_;
  std::string file_;
  int faceIndex_;
  bool bold_;
  bool italic_;
  mutable void* face_ = nullptr;
};

// The installed family names (the pinned fonts and the application's), sorted, each once.
std::vector<std::string> familyNames();
// The PostScript names of the installed faces of `family` (exact family name), in the configuration's
// order, each once; empty for a family not installed.
std::vector<std::string> familyMemberNames(const std::string& family);
// Adds a font file of the application bundle (UIAppFonts); false when it holds no usable face.
bool addApplicationFont(const std::string& path);
// The installed PostScript or family name a requested name stands for, or the name itself when the
// substitution table has no row for it.
std::string_view substituteFontName(std::string_view name);

}  // namespace host::cg
