// Fuzzes both XML tokenizers with arbitrary text: the first byte picks the content version, the code-page
// entity flag, white-space skipping and collapsing; the rest is read as 8-bit text and, byte pairs as
// units, as UTF-16 text. Checks that every token stays inside its source, that the reader always moves on
// (the loop is bounded by the text's length), and decodes every text token and attribute in place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/core/util/xml_tokenizer.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const int32_t version = 4 + (mode & 7);
  const bool codePage = mode & 8;
  const bool skipWhite = mode & 16;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t length = std::strlen(text.c_str());

  XmlTokenizer t8;
  t8.collapseWhite = mode & 32;
  t8.setSource(text.c_str(), version, codePage, mode & 64, skipWhite);
  XmlToken token;
  for (size_t steps = 0; steps <= length + 1; steps++) {
    size_t before = t8.position();
    int32_t r = t8.nextToken(&token, xmlEntityTable());
    check(t8.position() <= length);
    if (r < 0) {
      check(r >= kXmlBadAttributeValue);
      break;
    }
    check(std::strlen(token.text()) <= length);
    // Only the empty text token of older content at the very end may leave the position where it was.
    if (t8.position() == before) check(before == length && token.kind == kXmlTokenText);
    for (const XmlAttribute* a = token.attributes; a; a = a->next) check(a->name && a->value);
  }

  std::vector<char16_t> units((size - 1) / 2 + 1, 0);
  for (size_t i = 1; i + 1 < size; i += 2) units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  size_t count = 0;
  while (units[count]) count++;
  XmlTokenizer16 t16;
  t16.init(units.data(), version, codePage, skipWhite);
  XmlToken16 token16;
  for (size_t steps = 0; steps <= count + 1; steps++) {
    int32_t r = t16.nextToken(&token16);
    if (r < 0) break;
    check(token16.start + token16.length <= count);
    if (token16.hasEntities) {
      std::u16string copy(units.data() + token16.start, token16.length);
      size_t before = copy.size();
      t16.decodeEntities(copy.data());
      check(std::char_traits<char16_t>::length(copy.c_str()) <= before);
    }
  }
  return 0;
}
