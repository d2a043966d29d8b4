// The real TrueType fonts of the tests (every DejaVu face and Droid Sans Fallback, those installed), and a
// table provider over an opened face's readers, as the font instance hands it to the scaler: each fetch
// locks exactly the range asked for (or gives nothing), each release unlocks it. It keeps what is still
// fetched so tests can check that every fetch went back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/truetype/tt_glyph_data.h"

namespace tttest {

inline std::vector<std::filesystem::path> realTrueTypeFonts() {
  std::vector<std::filesystem::path> fonts;
  const char* dejaVu = "/usr/share/fonts/truetype/dejavu";
  if (std::filesystem::exists(dejaVu)) {
    for (const auto& entry : std::filesystem::directory_iterator(dejaVu))
      if (entry.path().extension() == ".ttf") fonts.push_back(entry.path());
  }
  std::sort(fonts.begin(), fonts.end());
  const char* droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
  if (std::filesystem::exists(droid)) fonts.emplace_back(droid);
  return fonts;
}

struct FaceTableProvider {
  fontengine::FontFace* face = nullptr;
  struct Held {
    fontengine::ByteSource* reader;
    fontengine::ByteSpan span;
  };
  std::vector<Held> held;
  int fetches = 0;
  bool refuse = false;  // every fetch gives nothing

  static const uint8_t* fetch(void* client, uint32_t tag, uint32_t offset, uint32_t length) {
    auto* self = static_cast<FaceTableProvider*>(client);
    ++self->fetches;
    fontengine::ByteSource* reader = fontengine::scalerTableReader(self->face, tag);
    if (!reader || self->refuse) return nullptr;
    fontengine::EngineError status = 0;
    fontengine::ByteSpan span{nullptr, int64_t{length}, int64_t{offset}, nullptr};
    reader->lockSpan(reader, &status, &span);
    if (!span.bytes || span.length != int64_t{length}) {
      if (span.holder) reader->unlockSpan(reader, &span);
      return nullptr;
    }
    self->held.push_back({reader, span});
    return span.bytes;
  }
  static void release(void* client, const uint8_t* bytes) {
    auto* self = static_cast<FaceTableProvider*>(client);
    for (size_t i = 0; i < self->held.size(); ++i) {
      if (self->held[i].span.bytes != bytes) continue;
      if (self->held[i].span.holder)
        self->held[i].reader->unlockSpan(self->held[i].reader, &self->held[i].span);
      self->held.erase(self->held.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  // The reader's record over the face: directory and header read; the header's code.
  uint32_t open(fontengine::FontFace* f, fontengine::TtFontData& font) {
    face = f;
    font.face = f;
    font.provider = {fetch, release, this};
    fontengine::readTableDirectory(font);
    return fontengine::readFontHeader(font);
  }
};

}  // namespace tttest
