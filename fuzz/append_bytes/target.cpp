// Fuzzes the parser of appended FLV bytes: the input is a list of steps (an op byte, then a piece of bytes
// of the length its next byte says, or an action: resetBegin, resetSeek, endSequence, or a seek's state
// clearing), each given to a stream in data generation mode; after every step one feeder pass runs on this
// thread against a decoder that takes what it is given, and the notifications are flushed. Nothing may
// crash, hang or grow without bound, and once the stream is gone no tag may be left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/byte_input.h"
#include "fuzz/null_connection_world.h"
#include "media/video/stream/net_stream_core.h"

using namespace coreplayer;

namespace {

// Takes every sample and keeps nothing.
class TakingDecoder final : public MediaDecoder {
 public:
  bool open(VideoSurfaceProvider*, DecoderCapabilities* lists) override {
    lists->videoCount = 2;
    lists->video[0] = 2;
    lists->video[1] = 7;
    lists->audioCount = 2;
    lists->audio[0] = 0x20;
    lists->audio[1] = 0xA0;
    return true;
  }
  bool configure(const DecoderConfiguration&, const AudioDescription&) override { return true; }
  bool submit(VexilVideo::MediaSample* s, bool) override {
    (void)s->presentationTime();
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* w = new tarro::fuzzing::NullConnectionWorld();
  const int64_t tagsBefore = RtmpMessage::totalBytes();
  tarro::fuzzing::ByteInput in(data, size);
  w->p->enter([&] {
    auto stream = std::make_unique<NetStreamCore>(w->p, w->connection, nullptr);
    stream->decoder = new TakingDecoder();
    stream->feederRunning = true;
    stream->applyBufferTime(1000, false);
    stream->onStreamBegin(true);
    stream->state = NetStreamCore::kPlaying;
    stream->dataGenerationMode = true;
    std::vector<uint8_t> piece;
    int32_t steps = 0;
    while (!in.empty() && steps++ < 1024) {
      const uint8_t op = in.byte();
      switch (op & 7) {
        case 0:
          stream->appendParser.reset(true);
          break;
        case 1:
          stream->appendParser.reset(false);
          break;
        case 2:
          stream->appendParser.endSequence();
          break;
        case 3:
          stream->appendParser.clearState((op & 0x40) != 0);
          stream->appendParser.expectNewData();
          break;
        default: {
          // A piece of 0 to 255 bytes (or up to 8 KB with bit 7).
          const size_t length = size_t(in.byte()) * ((op & 0x80) ? 32 : 1);
          piece.clear();
          for (size_t i = 0; i < length && !in.empty(); i++) piece.push_back(in.byte());
          stream->appendParser.appendBytes(piece.data(), piece.size());
          stream->appendParser.takeSeekPoints();
          break;
        }
      }
      stream->feedPass();
      stream->postPendingEvents();
    }
    stream->feederRunning = false;
  });
  if (RtmpMessage::totalBytes() != tagsBefore) std::abort();
  return 0;
}
