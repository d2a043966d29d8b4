// Fuzzes the URL-variable parser with arbitrary text: the first byte picks the content version and the
// switches (code page, text from the player, escape gathering, '#' ending the text, a VM object beside the
// legacy one); the rest is the text. Every variable handed out must be a terminated string no longer than
// the input, and decoding character by character must always move forward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/core/net/url_variables.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Sink final : UrlVariableObject, UrlPropertyObject, ClickTagNotifier {
  size_t limit = 0;
  bool isAlive() const override { return true; }
  void setVariable(const char* name, const char* value) override { accept(name, value); }
  void setStringProperty(const char* name, const char* value) override { accept(name, value); }
  void notifyClickTag(const char* text) override { check(text != nullptr); }
  void accept(const char* name, const char* value) {
    check(name != nullptr && value != nullptr);
    // Decoding may widen a code-page byte to a few UTF-8 bytes, never more.
    check(std::strlen(name) <= 4 * limit + 4);
    check(std::strlen(value) <= 4 * limit + 4);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const int32_t version = 5 + (mode & 7);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t length = std::strlen(text.c_str());

  Sink sink;
  sink.limit = length;
  decodeUrlVariables(&sink, text.c_str(), mode & 8, version, mode & 16, mode & 32,
                     (mode & 64) ? &sink : nullptr, mode & 128, &sink);

  const char* p = text.c_str();
  const char* end = p + length;
  while (p < end) {
    VexilString out;
    const char* next = decodeUrlChar(p, out, version, mode & 8, mode & 16, mode & 32, mode & 64);
    check(next > p && next <= end);
    p = next;
  }
  return 0;
}
