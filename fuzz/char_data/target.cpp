// The character data over arbitrary input: the bytes as a locale tag, as UTF-16 for the code point walk and
// the word-boundary machine, and as groups of 32-bit code points (any value) for composition, the case
// mappings and every property lookup. Marks must stay inside the walked range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/locale_table.h"

namespace {

using namespace fontengine;

struct Source {
  BreakClassSource base;
  const std::vector<int32_t>* text;
};

int classAt(BreakClassSource* self, uint32_t position) {
  const auto* s = reinterpret_cast<Source*>(self);
  if (position >= s->text->size()) std::abort();
  return wordBreakClass((*s->text)[position]);
}

void mark(BreakClassSource* self, uint32_t position, int) {
  if (position > reinterpret_cast<Source*>(self)->text->size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const LocaleRecord* record = localeForTag(reinterpret_cast<const char*>(data), size);
  for (const LocaleRecord* r = record; r; r = parentLocale(r)) LocaleRecord::otLanguageTag(r);
  const uint32_t flags = LocaleRecord::usesTurkicCasing(record);

  std::vector<uint16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  std::vector<int32_t> text;
  uint32_t index = 0;
  for (int32_t cp; (cp = nextCodePoint(units.data(), &index, static_cast<uint32_t>(units.size()))) != -1;) {
    text.push_back(cp < 0 ? 0xFFFD : cp);
  }
  Source source{{classAt, mark}, &text};
  runBreakStateMachine(0, static_cast<uint32_t>(text.size()), &source.base, wordBreakStateTable(),
                       wordBreakColumnClass);

  std::vector<int32_t> cps(size / 4);
  if (!cps.empty()) std::memcpy(cps.data(), data, cps.size() * 4);
  for (size_t i = 0; i < cps.size(); ++i) {
    const int32_t c = cps[i];
    int32_t out[3];
    if (toUpperCase(c, flags, out) > 3 || toLowerCase(c, flags, out) > 3) std::abort();
    generalCategory(c);
    graphemeBreakClass(c);
    scriptCode(c);
    lineBreakClass(c);
    bidiClass(c);
    eastAsianWidth(c);
    joiningType(c);
    isWhiteSpace(c);
    isVariationSelector(c);
    fallbackClass(c);
    mirrorCharacter(c);
    bracketPairValue(c);
    compose(cps.data() + i, static_cast<int>(cps.size() - i < 4 ? cps.size() - i : 4));
  }
  return 0;
}
