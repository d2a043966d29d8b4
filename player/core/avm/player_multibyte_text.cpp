// The multi-byte text of the player's data streams: a count of bytes in a code page becomes a string, and a
// string becomes the bytes of a code page. The count comes from script, so it is checked against the bytes
// the source holds before any buffer is made, and the buffer's size (the count and its terminator) is
// computed in 64 bits. The code-page conversion itself is the platform's converter of the code page when the
// platform installed one, else the player's system code-page converter (code_page.h).
#include <cstdint>
#include <cstring>
#include <utility>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/util/charset_names.h"
#include "player/core/util/code_page.h"
#include "player/core/util/utf16.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/data_stream.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kUtf8CodePage = 65001;
constexpr int32_t kSystemCodePage = 10000;

// The platform converters for a code page other than UTF-8 and the system code page (an unknown name is 0,
// the system code page); null when the platform has none.
const CodePageConverters* convertersFor(int32_t codePage) {
  if (codePage == 0 || codePage == kSystemCodePage || codePage == kUtf8CodePage) return nullptr;
  return codePageConverters();
}

// A buffer of the system allocator, released on every way out (a source's read may throw).
struct OwnedBytes {
  explicit OwnedBytes(void* p) : bytes(static_cast<uint8_t*>(p)) {}
  ~OwnedBytes() { QZgc::systemFree(bytes); }
  OwnedBytes(const OwnedBytes&) = delete;
  OwnedBytes& operator=(const OwnedBytes&) = delete;
  uint8_t* bytes;
};

}  // namespace

int32_t PlayerToplevel::charsetCodePage(korvex::String* name) {
  if (!name) return 0;
  korvex::StringUtf8Buffer utf8(name);
  const int32_t codePage = codePageOfCharsetName(utf8.c_str());
  return codePage < 0 ? 0 : codePage;
}

korvex::String* PlayerToplevel::readMultiByte(int32_t codePage, uint32_t length, korvex::DataInput* source) {
  const bool wide = isUtf16CodePage(codePage);
  // A 16-bit code page reads whole units only; its text ends with a zero unit, the others with a zero byte.
  const uint32_t count = wide ? length & ~1u : length;
  const uint64_t size = uint64_t{count} + (wide ? 2 : 1);
  if (source->available() < count) source->throwEOFError();
  // QZgc::systemAlloc flag 2: may fail, so that an allocation the process cannot have becomes an error.
  OwnedBytes buffer(QZgc::systemAlloc(size_t(size), 2));
  if (!buffer.bytes) source->throwMemoryError();
  if (count) source->read(buffer.bytes, count);
  std::memset(buffer.bytes + count, 0, size_t(size - count));

  if (wide) {
    // The units up to the first zero one, in the code page's byte order (1200 little-endian, 1201 big).
    uint32_t units = 0;
    while (units < count / 2 && (buffer.bytes[2 * units] | buffer.bytes[2 * units + 1]) != 0) units++;
    auto* out = static_cast<char16_t*>(QZgc::systemAlloc(size_t{units} * 2 + 2, 2));
    if (!out) source->throwMemoryError();
    OwnedBytes release(out);
    for (uint32_t i = 0; i < units; i++) {
      uint8_t lo = buffer.bytes[2 * i], hi = buffer.bytes[2 * i + 1];
      if (codePage == 1201) std::swap(lo, hi);
      out[i] = char16_t(lo | hi << 8);
    }
    return core_->newStringUTF16(out, int32_t(units));
  }
  const char* text = reinterpret_cast<const char*>(buffer.bytes);
  const size_t bytes = std::strlen(text);
  if (codePage == kUtf8CodePage) {
    if (bytes > size_t{INT32_MAX}) source->throwMemoryError();
    return core_->newStringUTF8(buffer.bytes, int32_t(bytes));
  }
  if (const CodePageConverters* converters = convertersFor(codePage)) {
    if (char16_t* units = converters->toUtf16(text, codePage)) {
      OwnedBytes release(units);
      size_t n = 0;
      while (units[n]) n++;
      if (n > size_t{INT32_MAX}) source->throwMemoryError();
      return core_->newStringUTF16(units, int32_t(n));
    }
  }
  // A code-page byte becomes at most three bytes of UTF-8, whose length must fit a string's.
  if (bytes > size_t{INT32_MAX} / 3) source->throwMemoryError();
  char* utf8 = textEncodingToUtf8(text, kTextSystemCodePage);
  OwnedBytes release(utf8);
  return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8), int32_t(std::strlen(utf8)));
}

void PlayerToplevel::writeMultiByte(int32_t codePage, korvex::String* s, korvex::DataOutput* sink) {
  if (!s) return;
  if (isUtf16CodePage(codePage)) {
    korvex::StringUtf16Buffer units(s);
    // A string holds fewer than 2^31 units, so its bytes fit the sink's 32-bit count.
    const uint32_t bytes = uint32_t(units.length()) * 2;
    OwnedBytes buffer(QZgc::systemAlloc(size_t{bytes} + 1, 2));
    if (!buffer.bytes) sink->throwMemoryError();
    for (int32_t i = 0; i < units.length(); i++) {
      uint8_t lo = uint8_t(units.c_str()[i]), hi = uint8_t(units.c_str()[i] >> 8);
      if (codePage == 1201) std::swap(lo, hi);
      buffer.bytes[2 * i] = lo;
      buffer.bytes[2 * i + 1] = hi;
    }
    sink->write(buffer.bytes, bytes);
    return;
  }
  // Eight-bit and multi-byte code pages write the text up to its first zero character, as the reads end
  // there too.
  if (const CodePageConverters* converters = convertersFor(codePage)) {
    korvex::StringUtf16Buffer units(s);
    if (char* bytes = converters->fromUtf16(units.c_str(), codePage)) {
      OwnedBytes release(bytes);
      sink->write(bytes, uint32_t(std::strlen(bytes)));
      return;
    }
  }
  korvex::StringUtf8Buffer utf8(s);
  if (codePage == kUtf8CodePage) {
    sink->write(utf8.bytes(), uint32_t(std::strlen(utf8.c_str())));
    return;
  }
  OwnedBytes converted(utf8ToSystemCodePage(utf8.c_str()));
  sink->write(converted.bytes, uint32_t(std::strlen(reinterpret_cast<const char*>(converted.bytes))));
}

}  // namespace coreplayer
