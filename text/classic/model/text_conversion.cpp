// 8-bit text to code units and back, UTF-8 or the legacy double-byte code page.
#include "text/classic/model/text_conversion.h"

#include "player/core/util/utf16.h"

namespace textclassic {

std::u16string decodeLegacyMultiByte(const char* text, int32_t n, bool (*leadByte)(uint8_t)) {
  std::u16string out;
  for (int32_t i = 0; i < n; i++) {
    auto b = static_cast<uint8_t>(text[i]);
    if (leadByte && leadByte(b)) {
      if (i + 1 >= n) break;
      out.push_back(static_cast<char16_t>(b << 8 | static_cast<uint8_t>(text[++i])));
    } else {
      out.push_back(b);
    }
  }
  return out;
}

void encodeLegacyMultiByte(const char16_t* units, int32_t n, std::string* out) {
  for (int32_t i = 0; i < n; i++) {
    if (units[i] >= 256) out->push_back(static_cast<char>(units[i] >> 8));
    out->push_back(static_cast<char>(units[i] & 0xFF));
  }
}

void encodeUtf8Units(const char16_t* units, int32_t n, std::string* out) {
  char bytes[4];
  for (int32_t i = 0; i < n; i++) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    int len = coreplayer::encodeUtf8CodePoint(cp, bytes);
    out->append(bytes, len);
  }
}

std::u16string decodeUtf8(const char* text, int32_t n) {
  if (n <= 0) return {};
  int32_t need = coreplayer::utf8ToUtf16Into(text, n, nullptr, 0);
  if (need <= 0) return {};
  std::u16string out(static_cast<size_t>(need) + 1, u'\0');
  int32_t got = coreplayer::utf8ToUtf16Into(text, n, out.data(), need + 1);
  out.resize(static_cast<size_t>(got > 0 ? got : 0));
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

}  // namespace textclassic
