// Random key and pointer sequences on a field of random text with surrogate pairs: the first byte picks the
// content version (6 to 13) and the field's options (multiline, wordWrap, password, not selectable, two
// inline images whose placeholders are characters of the text), the
// next one the length of the text, whose units come from a small alphabet of letters, blanks, hyphens, line
// ends and whole surrogate pairs; every further three bytes are one event — a special key with a modifier
// mask, a typed character, a press, move or release of the pointer with its click count, a held button's
// automatic scroll, a scroll, an input-method composition or its confirmation. After each event the
// selection must lie in 0..length and never between the halves of a pair, the length must be the sum of the
// line counts and every image's placeholder must lie in the text; a breach traps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/movie_test_env.h"
#include "tests/text/classic/text_world.h"

namespace {

using textclassic::RichEdit;

struct FuzzInputHost : textclassic::testing::RecordingTextHost {
  int64_t nowMs() const override { return clock; }
  int64_t clock = 0;
};

constexpr char16_t kAlphabet[] = {u'a', u'b', u'c', u'x', u'y', u' ', u' ', u'-', u'\n', u'\r', u'\t', u'.'};
constexpr char16_t kHigh = 0xD83D, kLow = 0xDE00;

bool splitsPair(const RichEdit& r, int64_t index) {
  textclassic::EChar before, after;
  return index > 0 && r.charAt(index - 1, &before) && r.charAt(index, &after) && before.code >= 0xD800 &&
         before.code < 0xDC00 && after.code >= 0xDC00 && after.code < 0xE000;
}

void check(const RichEdit& r) {
  int64_t sum = 0;
  for (int32_t i = 0; i < r.lineCount(); i++) sum += r.line(i)->count();
  if (sum != r.length) __builtin_trap();
  for (int64_t end : {r.selectionStart, r.selectionEnd})
    if (end < 0 || end > r.length || splitsPair(r, end)) __builtin_trap();
  for (const RichEdit::ImageTag& image : r.images)
    if (image.index < 0 || image.index >= r.length) __builtin_trap();
}

std::u16string unitsFrom(const uint8_t* data, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n; i++) {
    const uint8_t b = data[i];
    if (b % 7 == 0) {
      out.push_back(kHigh);
      out.push_back(static_cast<char16_t>(kLow + b % 16));
    } else {
      out.push_back(kAlphabet[b % (sizeof kAlphabet / sizeof kAlphabet[0])]);
    }
  }
  return out;
}

void runEvent(RichEdit* r, FuzzInputHost& host, uint8_t a, uint8_t b, uint8_t c) {
  host.clock += 37;
  switch (a % 9) {
    case 0:  // a special key (codes 1 to 17 and 32) with a modifier mask
    case 1: {
      const int32_t code = b % 18 == 0 ? 32 : b % 18;
      r->handleKey({code, true, static_cast<uint32_t>(c & 0xF)});
      break;
    }
    case 2:  // a typed character (a key types a whole one: no half of a pair)
      r->handleKey(
          {kAlphabet[b % (sizeof kAlphabet / sizeof kAlphabet[0])], false, static_cast<uint32_t>(c & 0x6)});
      break;
    case 3:  // press, move, release, cancel or record at a point about the view
    case 4:
      r->handleMouse(static_cast<int32_t>(b) - 20, static_cast<int32_t>(c) / 2 - 20, a / 9 % 5,
                     1 + a / 45 % 3);
      break;
    case 5:
      r->autoScrollWhileDragging();
      break;
    case 6:
      r->setScrollV(b % 40);
      r->setScrollH(c);
      break;
    case 7: {  // a composition of up to four units, its caret at its end
      const uint8_t units[4] = {b, c, static_cast<uint8_t>(b ^ c), static_cast<uint8_t>(b + c)};
      const std::u16string text = unitsFrom(units, 1 + a / 9 % 4);
      r->updateComposition(text, static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size()));
      break;
    }
    default: {
      const uint8_t units[2] = {b, c};
      const std::u16string text = unitsFrom(units, c % 3);
      r->confirmComposition(text);
      break;
    }
  }
  check(*r);
}

}  // namespace

// One input in `world`'s collector.
void textFieldInputFuzzInput(textclassic::testing::TextWorld& world, FuzzInputHost& host, const uint8_t* data,
                             size_t size) {
  if (size < 2 || size > 1 << 16) return;
  const int32_t version = 6 + data[0] % 8;
  const uint8_t options = data[0] >> 3;
  uint32_t flags = 0;
  if (options & 1) flags |= RichEdit::kMultiline;
  if (options & 2) flags |= RichEdit::kWordWrap;
  if (options & 4) flags |= RichEdit::kPassword;
  if (options & 8) flags |= RichEdit::kNotSelectable;
  const size_t textLength = std::min<size_t>(data[1], size - 2);
  world.host.playerVersion = version;
  RichEdit* r = world.field(version, flags);
  r->host = &host;
  r->replaceSelection(unitsFrom(data + 2, textLength));
  if ((options & 16) && r->length > 0) {
    for (int i = 0; i < 2; i++) {
      RichEdit::ImageTag image;
      const uint8_t b = textLength > static_cast<size_t>(i) ? data[2 + i] : 0;
      image.index = b % r->length;
      image.width = 10 + b % 50;
      image.height = b % 3 == 0 ? 0 : 5 + b % 80;
      image.align = i;
      image.firstInText = image.index == 0;
      r->images.push_back(image);
    }
    r->reflow(0, 0);
  }
  r->setSelection(0, 0);
  check(*r);
  for (size_t at = 2 + textLength; at + 3 <= size; at += 3)
    runEvent(r, host, data[at], data[at + 1], data[at + 2]);
}

#ifndef TEXT_FIELD_INPUT_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static textclassic::testing::TextWorld* world = new textclassic::testing::TextWorld;
  FuzzInputHost host;
  textFieldInputFuzzInput(*world, host, data, size);
  world->releaseFields();
  return 0;
}
#endif
