// Fuzzes header texts: the first byte picks the construction mode, the rest (up to a NUL) is the text, and
// its first line doubles as a header name to look up. Every text gives headers without faults; a built text
// always ends in a line break, and no headers are always a simple set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/loader/http_headers.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t mode = data[0] % 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* cText = text.c_str();  // stops at the first NUL, as the loader's C strings do
  HttpHeaders headers(cText, mode);
  if (headers.hasHeaders()) {
    const std::string built = headers.text();
    check(!built.empty() && (built.back() == '\n' || built.back() == '\r'));
  }
  std::string value;
  if (auto names = headers.parseLines()) {
    for (const std::string& name : *names) headers.getValue(name.c_str(), &value);
  }
  const std::string name = std::string(cText).substr(0, std::string(cText).find_first_of("\r\n"));
  headers.getValue(name.c_str(), &value);
  bool multipart = false;
  // No headers are a simple set without multipart content.
  if (!headers.hasHeaders()) check(isSimpleHeaderSet(headers.text(), &multipart) && !multipart);
  isSimpleHeaderSet(headers.text(), &multipart);
  isSimpleHeaderSet(cText, &multipart);
  mayForwardReferer(cText, headers.text());
  return 0;
}
