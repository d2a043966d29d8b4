// Fuzzes the legacy XML socket's framing: the first byte chooses the content version (5, 6 or 10) and the
// code-page setting, the rest is a sequence of chunks as the connection received them (a length byte and up
// to 255 bytes). Every message the framer completes holds no zero byte and stays within the limit, and its
// decoded text is no longer than the UTF-8 of its bytes can be; nothing may crash or hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "natives/net/legacy_xml_socket.h"
#include "vm/gc/page_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});  // the converters' memory
  if (size == 0) return 0;
  static const int32_t versions[] = {5, 6, 10, 10};
  const int32_t version = versions[data[0] & 3];
  const bool codePage = (data[0] & 4) != 0;
  coreplayer::XmlSocketFramer framer;
  size_t at = 1;
  while (at < size) {
    const size_t announced = data[at++];
    const size_t length = std::min(announced, size - at);
    const bool whole = framer.feed(data + at, length, [&](const std::string& message) {
      if (message.find('\0') != std::string::npos ||
          message.size() > coreplayer::XmlSocketFramer::kMessageLimit)
        std::abort();
      const std::string text = coreplayer::decodeXmlSocketMessage(message, version, codePage);
      // At most three UTF-8 bytes for each byte read in the code page, or for each UTF-16 unit.
      if (text.size() > 3 * message.size()) std::abort();
      return true;
    });
    if (!whole) std::abort();  // no input here comes near the limit
    at += length;
  }
  if (framer.pending().find('\0') != std::string::npos) std::abort();
  return 0;
}
