// Sample target that keeps the fuzz harness exercised: a bounds-checked reader of length-prefixed records.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  unsigned sum = 0;
  while (pos < size) {
    size_t len = data[pos++];
    if (len > size - pos) break;
    for (size_t i = 0; i < len; i++) sum += data[pos + i];
    pos += len;
  }
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
