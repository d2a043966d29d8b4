// Fuzzes VM string creation from untrusted text: the bytes as UTF-8 (strict and lenient, every width) and as
// UTF-16 units, then the operations that walk the result (UTF-8 and UTF-16 copies, index mapping, case
// mapping, substrings, interning). Checks that a lenient UTF-8 string always exists, that its UTF-16 copy
// has its length, that interning the same text twice gives one object, that the block-wise search and count
// of one code unit find what a unit-by-unit walk finds, that appends rebuild the text, and that a substring
// made holding a reference has the text of the plain one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/vm_core_env.h"
#include "vm/lib/string_text.h"
#include "vm/lib/vm_string.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void exercise(korvex::AvmCore* core, korvex::String* s) {
  korvex::StringUtf8Indexer ix(s);
  for (int32_t i = 0; i <= s->length(); i++) check(ix.toUtf8Index(i) >= 0);
  korvex::StringUtf16Buffer units(s);
  check(units.length() == s->length());
  s->toUpperCase();
  s->toLowerCase();
  korvex::String* half = s->substring(s->length() / 3, s->length() - s->length() / 3);
  korvex::String* a = core->internString(half);
  // A substring made holding a reference is the same text, whatever the range, and gives the reference back.
  for (int32_t from : {-1, 0, s->length() / 3})
    for (int32_t to : {from + 1, from + 2, s->length() - s->length() / 3, s->length() + 1}) {
      korvex::String* held = s->substringHeld(from, to);
      check(held->equals(s->substring(from, to)));
      held->decrementRef();
    }
  check(core->internSubstring(s, s->length() / 3, s->length() - s->length() / 3) == a);
  if (s->length() > 0) {
    for (uint32_t unit : {s->charAt(0), s->charAt(s->length() - 1), s->charAt(s->length() / 2) + 0x10000u}) {
      for (int32_t start : {0, 1, s->length() / 2}) {
        int32_t expected = -1;
        for (int32_t i = start; i < s->length() && expected < 0; i++)
          if (s->charAt(i) == unit) expected = i;
        check(s->indexOfChar(unit, start, s->length()) == expected);
        uint32_t count = 0;
        for (int32_t i = start; i < s->length(); i++) count += s->charAt(i) == unit;
        for (uint32_t limit : {1u, 3u, 0xFFFFFFFFu}) {
          uint32_t counted = s->is8Bit()
                                 ? korvex::text::countUnit(s->chars8(), start, s->length(), unit, limit)
                                 : korvex::text::countUnit(s->chars16(), start, s->length(), unit, limit);
          check(counted == std::min(count, limit));
        }
      }
    }
  }
  // The text again by appends of one to three units (in place while the spare room lasts, copied when it
  // runs out); a second append to a string already appended to copies and leaves both as they were.
  korvex::String* built = core->emptyString();
  korvex::String* middle = nullptr;
  for (int32_t i = 0; i < s->length();) {
    int32_t n = std::min(1 + i % 3, s->length() - i);
    built = korvex::String::append(built, s->substring(i, i + n));
    i += n;
    if (!middle && i >= s->length() / 2) middle = built;
  }
  check(built->equals(s));
  if (middle) {
    int32_t m = middle->length();
    korvex::String* branch = korvex::String::append(middle, s);
    check(middle->equals(s->substring(0, m)) && branch->substring(0, m)->equals(middle));
    check(branch->substring(m, branch->length())->equals(s) && built->equals(s));
  }
  uint32_t index;
  half->parseArrayIndex(&index);
  half->getIntAtom();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lives for the whole process and is never torn down.
  static tarro::support::VmWorld& world = *new tarro::support::VmWorld;
  korvex::AvmCore* core = world.core.get();
  if (size > 1 << 16) return 0;
  int32_t n = static_cast<int32_t>(size);
  korvex::String* lenient = korvex::String::createUTF8(core, data, n, korvex::String::kAuto, false, false);
  check(lenient != nullptr);
  exercise(core, lenient);
  for (int32_t width : {0, 1}) {
    for (bool strict : {false, true}) {
      if (korvex::String* s = korvex::String::createUTF8(core, data, n, width, false, strict))
        exercise(core, s);
    }
  }
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  for (bool strict : {false, true}) {
    korvex::String* s = korvex::String::createUTF16(core, units.data(), int32_t(units.size()),
                                                    korvex::String::kAuto, false, strict);
    if (!strict) check(s != nullptr);
    if (s) exercise(core, s);
  }
  world.gc->collect(false, false);
  return 0;
}
