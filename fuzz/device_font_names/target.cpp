// Device font names from arbitrary bytes: the first byte picks the style, the rest is a UTF-16 name (commas,
// unpaired surrogates, anything) asked of the device font cache, and as bytes (invalid UTF-8, Shift-JIS)
// of the PostScript table and the font stand-in's lookup. Every block must be back with the allocator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/counting_engine_allocator.h"
#include "platform/host/gfx/cg_font.h"
#include "text/engine/fontengine/platform/device_fonts.h"

namespace {

using namespace fontengine;

using CountingAllocator = fuzzsupport::CountingEngineAllocator;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const uint32_t bold = data[0] & 1;
  const uint32_t italic = (data[0] >> 1) & 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  psNameOrSelf(bytes.c_str(), bold, italic);
  host::cg::substituteFontName(bytes);
  host::cg::Font::withName(bytes);

  std::vector<uint16_t> units((size - 1) / 2);
  if (!units.empty()) std::memcpy(units.data(), data + 1, units.size() * 2);
  CountingAllocator allocator;
  EngineError status = 0;
  DeviceFontCache* cache = DeviceFontCache::create(&allocator.base, &status);
  // The whole name, then each comma-separated piece, as a name list is tried.
  const DeviceFontName whole{units.data(), static_cast<uint32_t>(units.size()), bold, italic};
  DeviceFontCache::fontForName(&status, cache, &whole);
  size_t start = 0;
  for (size_t i = 0; i <= units.size(); ++i) {
    if (i == units.size() || units[i] == ',') {
      status = 0;
      const DeviceFontName piece{units.data() + start, static_cast<uint32_t>(i - start), bold, italic};
      if (FontFace* face = DeviceFontCache::fontForName(&status, cache, &piece)) {
        FontFace::glyphIndex(&status, face, 'A');
      }
      start = i + 1;
    }
  }
  DeviceFontCache::flushFaces(cache);
  DeviceFontCache::destroy(cache);
  if (allocator.live != 0) std::abort();
  return 0;
}
