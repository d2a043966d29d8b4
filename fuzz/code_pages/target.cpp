// Fuzzes the platform's code-page conversions with arbitrary bytes: every 8-bit kind with and without the
// Windows flag in both directions, and every code page of a list (plus one the input names) from bytes to
// UTF-16 and from the input read as UTF-16 units back to bytes. Checks that nothing reads or writes out of
// bounds, that the built-in Windows-1252 table round-trips and that a conversion to 8-bit text never grows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ios/view/code_pages.h"
#include "vm/gc/fixed_malloc.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr int32_t kCodePages[] = {1200, 1201, 1252, 1250,  1251,  10000, 932,   936, 949,
                                  950,  437,  874,  20127, 54936, 65001, 12345, 0,   -7};

void eightBitKinds(const std::string& text) {
  for (int kind = 2; kind <= 7; kind++) {
    for (uint32_t flags : {0u, 1u}) {
      char* utf8 = ios::convertEightBitToUtf8(text.c_str(), kind, flags);
      check(utf8 != nullptr);
      if (kind == ios::kKindWindows1252) {
        char* back = ios::convertUtf8ToEightBit(utf8, kind, flags);
        check(std::strcmp(back, text.c_str()) == 0);
        QZgc::systemFree(back);
      }
      QZgc::systemFree(utf8);
      char* eight = ios::convertUtf8ToEightBit(text.c_str(), kind, flags);
      check(std::strlen(eight) <= text.size());
      QZgc::systemFree(eight);
    }
  }
  char* native = ios::convertUtf8ToNative(text.c_str(), 0);
  check(std::strlen(native) <= text.size());
  QZgc::systemFree(native);
}

void codePage(int32_t page, const std::string& text, const std::vector<char16_t>& units) {
  // Code-page bytes end with a NUL (two for the UTF-16 pages, which read whole units).
  std::string bytes = text;
  bytes.push_back('\0');
  bytes.push_back('\0');
  char16_t* decoded = ios::convertCodePageToUtf16(bytes.c_str(), page);
  check(decoded != nullptr);
  QZgc::systemFree(decoded);
  char* encoded = ios::convertUtf16ToCodePage(units.data(), page);
  check(encoded != nullptr);
  QZgc::systemFree(encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // The 8-bit texts stop at the first NUL; the units at the first 0 unit.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  std::vector<char16_t> units(size / 2 + 1, 0);
  std::memcpy(units.data(), data, size / 2 * 2);

  eightBitKinds(text);
  for (int32_t page : kCodePages) codePage(page, text, units);
  if (size >= 2) codePage(int32_t(data[0] | data[1] << 8), text, units);
  return 0;
}
