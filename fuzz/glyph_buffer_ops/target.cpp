// The glyph buffer and the line composer over arbitrary input: the bytes decode to a sequence of buffer
// operations (append of any UTF-16, replace, ligate, move, remove, nest, substitute and restore, boundary
// searches, attribute collection, setters) and line compositions with any width, tab stops, break settings
// and a provider of hyphenated runs, all over an allocator that refuses some requests. After every step the
// count stays within the capacity and mark 0 keeps the text's start; at the end every block is back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/byte_input.h"
#include "fuzz/counting_engine_allocator.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/break_analysis.h"
#include "text/engine/layout/glyph_buffer.h"
#include "text/engine/layout/line_composer.h"

namespace {

using namespace fontengine;
using tarro::fuzzing::ByteInput;

constexpr int kMaxSteps = 48;
constexpr int32_t kMaxSlots = 2048;

void require(bool condition) {
  if (!condition) std::abort();
}

// The count within the capacity, every slot with an extension, and mark 0 where it was (only an append to
// an empty buffer writes it).
void checkBuffer(const GlyphBuffer* b, uint32_t startWord) {
  require(b->count_ >= 0 && b->count_ <= b->capacity);
  if (b->capacity > 0)
    require(SourceMark::sourceIndex(b->marks[0].position) == SourceMark::sourceIndex(startWord));
  for (int32_t i = 0; i < b->count_; ++i) require(b->slots[i].extra != nullptr);
}

void markAtoms(GlyphBuffer* b, int32_t from) {
  for (int32_t i = from; i <= GlyphBuffer::count(b); ++i) {
    const uint32_t word = GlyphBuffer::sourceMark(b, i);
    if (SourceMark::charStart(word)) GlyphBuffer::setSourceMark(b, i, SourceMark::withAtomStart(word));
  }
}

GlyphBuffer* runOf(EngineAllocator* a, EngineError* status, const std::vector<uint16_t>& units,
                   uint32_t position, LineComposerClient* client) {
  GlyphBuffer* run = GlyphBuffer::create(a, status, 0);
  if (!run) return nullptr;
  GlyphBuffer::appendText(run, units.data(), 0, static_cast<uint32_t>(units.size()), nextCodePoint, position);
  if (GlyphBuffer::status(run) == 0) {
    markAtoms(run, 0);
    analyseBreaks(run, 0, GlyphBuffer::count(run), client);
    for (int32_t i = 0; i < GlyphBuffer::count(run); ++i) {
      GlyphBuffer::setSlotKind(run, i, kSlotGlyph);
      GlyphBuffer::setPositioning(run, i, 0, 0, 7 * 2048, 0);
    }
  }
  if (GlyphBuffer::status(run)) *status = GlyphBuffer::status(run);
  return run;
}

struct Stops {
  TabStopResolver base{next, minimum};
  int32_t step = 0;
  static bool next(TabStopResolver* self, int32_t current, TabStop* stop) {
    const int32_t step = reinterpret_cast<Stops*>(self)->step;
    if (step <= 0) return false;
    const int64_t at = (int64_t{current} / step + 1) * step;
    if (at > 0x7FFFFFFF) return false;
    *stop = {static_cast<int32_t>(at), 1 + static_cast<int32_t>(at / step % 4), {'.', 0}};
    return true;
  }
  static bool minimum(TabStopResolver*, int32_t advance) { return advance & 1; }
};

struct Matcher {
  DecimalTokenMatcher base{matches};
  static bool matches(DecimalTokenMatcher*, uint32_t sourceIndex, uint32_t, uint32_t) {
    return sourceIndex % 5 == 0;
  }
};

// Up to `count` alternatives per word, each the text "ab-" shaped as one run.
struct Provider {
  AlternativeRunProvider base{open, close};
  AlternativeRunIterator iterator{hasNext, advance, current, release};
  EngineAllocator* allocator = nullptr;
  LineComposerClient* client = nullptr;
  int count = 0, left = 0;
  uint32_t position = 0;
  long live = 0;
  static Provider* of(AlternativeRunIterator* i) {
    return reinterpret_cast<Provider*>(reinterpret_cast<char*>(i) - offsetof(Provider, iterator));
  }
  static AlternativeRunIterator* open(AlternativeRunProvider* p, EngineError*, uint32_t start, uint32_t) {
    auto* self = reinterpret_cast<Provider*>(p);
    self->left = self->count;
    self->position = start;
    return self->count ? &self->iterator : nullptr;
  }
  static void close(AlternativeRunProvider*, EngineError*, AlternativeRunIterator*) {}
  static bool hasNext(AlternativeRunIterator* i, EngineError*) { return of(i)->left > 0; }
  static void advance(AlternativeRunIterator* i, EngineError*) { --of(i)->left; }
  static GlyphBuffer* current(AlternativeRunIterator* i, EngineError* status, int32_t* first, int32_t* end) {
    Provider* p = of(i);
    GlyphBuffer* run = runOf(p->allocator, status, {'a', 'b', '-'}, p->position, p->client);
    if (!run) return nullptr;
    ++p->live;
    *first = 0;
    *end = GlyphBuffer::count(run);
    return run;
  }
  static void release(AlternativeRunIterator* i, EngineError*, GlyphBuffer* run) {
    GlyphBuffer::destroy(run);
    --of(i)->live;
  }
};

int32_t index(ByteInput& in, int32_t bound) {
  return bound <= 0
             ? 0
             : static_cast<int32_t>((uint32_t{in.byte()} << 8 | in.byte()) % static_cast<uint32_t>(bound));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteInput in(data, size);
  fuzzsupport::CountingEngineAllocator allocator;
  EngineAllocator* a = &allocator.base;
  allocator.refuseEvery = in.byte() % 64;  // 0: never
  EngineError status = 0;
  const uint8_t rulesByte = in.byte();
  SpaceJustifierRules* spaceRules = nullptr;
  EastAsianJustifierRules* eastAsianRules = nullptr;
  LineComposerClient* client = nullptr;
  if (rulesByte & 2) {
    eastAsianRules = EastAsianJustifierRules::create(a, &status, localeForTag("ja", 2));
    if (eastAsianRules) {
      EastAsianJustifierRules::setJustificationStyle(eastAsianRules, rulesByte >> 2 & 3);
      EastAsianJustifierRules::setTrailingSpaceFlag(eastAsianRules, rulesByte & 16);
      client = &eastAsianRules->base;
    }
  } else {
    spaceRules = SpaceJustifierRules::create(a, &status, localeForTag(rulesByte & 1 ? "fr" : "th", 2));
    if (spaceRules) client = &spaceRules->base;
  }
  GlyphBuffer* b = client ? GlyphBuffer::create(a, &status, 1) : nullptr;
  Provider provider;
  Stops stops;
  Matcher matcher;
  if (b) {
    provider.allocator = a;
    provider.client = client;
    uint32_t position = 0;
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
      const int32_t n = GlyphBuffer::count(b);
      const uint8_t op = in.byte() % 14;
      if (b->capacity == 0) break;  // the first reservation was refused: nothing more can be held
      const uint32_t startWord = GlyphBuffer::sourceMark(b, 0);
      switch (op) {
        case 0: {
          std::vector<uint16_t> units(in.byte() % 40);
          for (uint16_t& u : units) u = static_cast<uint16_t>(in.byte() << 8 | in.byte());
          if (n + static_cast<int32_t>(units.size()) > kMaxSlots) break;
          GlyphBuffer::appendText(b, units.data(), 0, static_cast<uint32_t>(units.size()), nextCodePoint,
                                  position);
          if (GlyphBuffer::status(b) == 0) {
            position += static_cast<uint32_t>(units.size());
            markAtoms(b, n);
          }
          break;
        }
        case 1: {
          if (n == 0) break;
          const int32_t glyphs[4] = {1, 2, 3, 4};
          GlyphBuffer::replaceWithGlyphs(b, index(in, n), glyphs, 1 + in.byte() % 4);
          break;
        }
        case 2: {
          const int32_t first = index(in, n);
          const int32_t end = first + 1 + in.byte() % 4;
          GlyphBuffer::ligateRange(b, first, end > n ? n : end, 9);
          break;
        }
        case 3: {
          const int32_t start = index(in, n);
          GlyphBuffer::moveSlots(b, start, start + 1 + in.byte() % 2, index(in, n + 1));
          break;
        }
        case 4:
          if (n) GlyphBuffer::removeSlot(b, index(in, n));
          break;
        case 5: {
          const int32_t first = index(in, n);
          const int32_t end = first + 1 + index(in, n - first);
          GlyphBuffer::nestRange(b, first, end > n ? n : end);
          break;
        }
        case 6: {
          const int32_t i = index(in, n);
          const int32_t end = i + 1 + in.byte() % 3;
          std::vector<uint16_t> units(1 + in.byte() % 4, 'x');
          GlyphBuffer* source = runOf(a, &status, units, 0, client);
          if (source && end <= n)
            GlyphBuffer::substituteRun(b, i, end, source, 0, GlyphBuffer::count(source));
          GlyphBuffer::destroy(source);
          status = 0;
          break;
        }
        case 7:
          if (in.byte() & 1) {
            GlyphBuffer::restoreRunsFrom(b, index(in, n + 1));
          } else if (n) {
            GlyphBuffer::restoreRun(b, index(in, n), in.byte() & 1);
          }
          break;
        case 8: {
          const uint32_t at = static_cast<uint32_t>(index(in, static_cast<int32_t>(position) + 2));
          const int32_t found = in.byte() & 1 ? GlyphBuffer::findNextBoundary(b, at, in.byte() & 1)
                                              : GlyphBuffer::findPreviousBoundary(b, at, in.byte() & 1);
          require(found >= -1);
          break;
        }
        case 9: {
          TypographicSettingSet set;
          const int32_t first = index(in, n + 1);
          GlyphBuffer::collectAttributes(b, first, first + index(in, n + 1 - first), &set);
          break;
        }
        case 10: {
          if (GlyphBuffer::status(b)) break;
          for (int32_t i = 0; i <= n; ++i) {
            if (i < n || in.byte() & 1)
              GlyphBuffer::setBreakOpportunity(b, i, in.byte() % 4 == 0 ? in.byte() % 4 : 0);
          }
          analyseBreaks(b, 0, n, client);
          for (int32_t i = 0; i < n; ++i) {
            if (GlyphBuffer::slotKind(b, i) == kSlotCharacter) {
              GlyphBuffer::setSlotKind(b, i, kSlotGlyph);
              GlyphBuffer::setPositioning(b, i, 0, 0, static_cast<int32_t>(in.byte()) * 512, 0);
            }
          }
          LineComposerClient::setLineJustification(client, in.byte() % 4);
          stops.step = in.byte() * 1024;
          provider.count = in.byte() % 3;
          const int32_t width =
              in.byte() == 0xFF ? kUnlimitedWidth : static_cast<int32_t>(in.u32() % (1 << 24));
          const bool fitSomething = in.byte() & 1;
          LineResult result;
          int32_t end = n;
          for (int32_t start = 0, lines = 0; start < end && lines < 32 && GlyphBuffer::status(b) == 0;
               ++lines) {
            end = composeLine(b, start, end, width, fitSomething, in.byte() & 1, client,
                              stops.step ? &stops.base : nullptr, &matcher.base, &provider.base, &result);
            checkBuffer(b, startWord);
            require(end <= GlyphBuffer::count(b));
            if (GlyphBuffer::status(b)) break;
            require(result.lineEnd >= start && result.lineEnd <= end);
            if (result.lineEnd == start) break;
            start = result.lineEnd;
          }
          require(provider.live == 0);
          break;
        }
        case 11: {
          if (n == 0) break;
          const int32_t i = index(in, n);
          GlyphBuffer::setTrackingLeft(b, i, static_cast<int8_t>(in.byte()));
          GlyphBuffer::setBaselineInfo(b, i, static_cast<int8_t>(in.byte()), in.byte() % 6, 3);
          GlyphBuffer::adjustPositioning(b, i, in.byte(), static_cast<int8_t>(in.byte()), 0, 0);
          GlyphBuffer::setTextRotation(b, i, in.byte() % 5);
          GlyphBuffer::setBidiLevel(b, i, in.byte() % 4);
          break;
        }
        case 12: {
          int32_t positions[4];
          int32_t count = 0;
          for (int32_t at = index(in, n); at < n && count < 4; at += 1 + in.byte() % 3)
            positions[count++] = at;
          GlyphBuffer::ligateSlots(b, positions, count, 11);
          break;
        }
        case 13: {
          if (n == 0) break;
          const int32_t i = 1 + index(in, n);
          uint32_t word = GlyphBuffer::sourceMark(b, i);
          if (in.byte() & 1) word = SourceMark::withWordStart(word);
          if (in.byte() & 1) word = SourceMark::withAtomStart(word);
          GlyphBuffer::setSourceMark(b, i, word);
          break;
        }
      }
      checkBuffer(b, op == 0 && n == 0 ? GlyphBuffer::sourceMark(b, 0) : startWord);
    }
  }
  GlyphBuffer::destroy(b);
  SpaceJustifierRules::destroy(spaceRules);
  EastAsianJustifierRules::destroy(eastAsianRules);
  require(allocator.live == 0);
  return 0;
}
