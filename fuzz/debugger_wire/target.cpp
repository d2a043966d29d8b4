// Arbitrary bytes as the stream the debugging tool sends: the first byte chooses the sizes of the reads in
// which they arrive; the framer cuts messages, each goes through the player debugger's command dispatch
// (a debugger of no player, whose replies go nowhere) and is read field by field past its end. Nothing may
// read outside a message, a broken length word must stop the stream, and the receive buffer must stay within
// one frame and one read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"
#include "diag/debugger/player_debugger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t chunk = (data[0] & 0x3F) + 1;
  bool wide = data[0] & 0x40;
  data++;
  size--;
  diag::MessageFramer framer;
  diag::PlayerDebugger debugger;
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = size - at < chunk ? size - at : chunk;
    if (!framer.append(data + at, n)) break;
    std::span<const uint8_t> message;
    diag::MessageFramer::Status status;
    while ((status = framer.front(&message)) == diag::MessageFramer::Status::kMessage) {
      debugger.handleCommand(message);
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
