// Arbitrary bytes as the stream the debugging tool sends: the first byte chooses the sizes of the reads in
// which they arrive; the framer cuts messages, and each is read field by field past its end the way the
// command handlers read them. Nothing may read outside a message, a broken length word must stop the stream,
// and the receive buffer must stay within one frame and one read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t chunk = (data[0] & 0x3F) + 1;
  bool wide = data[0] & 0x40;
  data++;
  size--;
  diag::MessageFramer framer;
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = size - at < chunk ? size - at : chunk;
    if (!framer.append(data + at, n)) break;
    std::span<const uint8_t> message;
    diag::MessageFramer::Status status;
    while ((status = framer.front(&message)) == diag::MessageFramer::Status::kMessage) {
      diag::MessageReader reader(message);
      uint32_t id = reader.readU32();
      uint64_t sink = id;
      while (!reader.failed()) {
        sink += reader.readU8() + reader.readU16() + reader.readU64() + reader.readString().size();
        sink += diag::readLocation(reader, wide).narrow();
      }
      if (reader.readU32() != 0 || !reader.readString().empty()) std::abort();
      (void)sink;
      framer.drop();
    }
    if (status == diag::MessageFramer::Status::kBroken) break;
    if (static_cast<size_t>(framer.buffered()) > diag::kMaxReceivedPayload + diag::kFrameHeaderSize + chunk)
      std::abort();
  }
  return 0;
}
