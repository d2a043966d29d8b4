// A `FontSource` over font bytes the caller holds (a single sfnt font or a TrueType collection), and the
// engine's built-in fallback font opened the same way. Module 0x0A.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/font_source.h"

namespace fontengine {

// The bytes are not copied and must outlive the source. `outFaceCount`, when given, receives the number of
// faces (1 for a single font).
FontSource* createMemoryFontSource(EngineAllocator* allocator, EngineError* status, const uint8_t* bytes,
                                   int64_t length, uint32_t isDeviceFont, uint32_t* outFaceCount);

// A memory source over `builtinFallbackFont`; none when the status already holds an error.
FontSource* openBuiltinFontSource(EngineAllocator* allocator, EngineError* status);

// The built-in font: a .notdef-only OpenType font with CFF outlines (builtin_font_data.cpp, written by
// tools/fontgen/builtin_font.py).
extern const uint8_t builtinFallbackFont[];
extern const uint32_t builtinFallbackFontLength;

}  // namespace fontengine
