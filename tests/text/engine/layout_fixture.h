// Buffers for the layout tests: text appended through the engine's UTF-16 reader, every character its own
// cluster, and glyph slots with known advances, all over a counting allocator that must end at zero.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/engine/font_builder.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fonttest {

using fontengine::GlyphBuffer;
using fontengine::SourceMark;

inline void appendTo(GlyphBuffer* b, const std::u16string& text, uint32_t sourcePosition) {
  GlyphBuffer::appendText(b, reinterpret_cast<const uint16_t*>(text.data()), 0,
                          static_cast<uint32_t>(text.size()), fontengine::nextCodePoint, sourcePosition);
}

// Every mark that starts a character starts an atom, the end mark included.
inline void markAtoms(GlyphBuffer* b) {
  if (!b->marks) return;  // the first reservation was refused
  for (int32_t i = 0; i <= GlyphBuffer::count(b); ++i) {
    const uint32_t word = GlyphBuffer::sourceMark(b, i);
    if (SourceMark::charStart(word)) GlyphBuffer::setSourceMark(b, i, SourceMark::withAtomStart(word));
  }
}

// Code points as UTF-16.
inline std::u16string utf16Of(const std::vector<int32_t>& codePoints) {
  std::u16string s;
  for (int32_t c : codePoints) {
    if (c >= 0x10000) {
      s += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      s += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      s += static_cast<char16_t>(c);
    }
  }
  return s;
}

inline std::u16string glyphText(const GlyphBuffer* b) {
  std::u16string s;
  for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) s += static_cast<char16_t>(GlyphBuffer::glyph(b, i));
  return s;
}

inline std::vector<uint32_t> markWords(const GlyphBuffer* b) {
  std::vector<uint32_t> words;
  for (int32_t i = 0; i <= GlyphBuffer::count(b); ++i) words.push_back(GlyphBuffer::sourceMark(b, i));
  return words;
}

struct LayoutTest : ::testing::Test {
  fontengine::EngineError status = 0;
  CountingAllocator allocator;
  fontengine::EngineAllocator* a = &allocator.base;
  std::vector<GlyphBuffer*> buffers;

  GlyphBuffer* make(const std::u16string& text = u"", uint32_t sourcePosition = 0) {
    GlyphBuffer* b = GlyphBuffer::create(a, &status, 7);
    if (!b) return nullptr;
    buffers.push_back(b);
    appendTo(b, text, sourcePosition);
    return b;
  }
  // A buffer handed over to an owner (destroyed by it, not by the fixture).
  GlyphBuffer* release(GlyphBuffer* b) {
    std::erase(buffers, b);
    return b;
  }
  void TearDown() override {
    for (GlyphBuffer* b : buffers) GlyphBuffer::destroy(b);
    buffers.clear();
    EXPECT_EQ(allocator.live, 0);
  }
};

}  // namespace fonttest
