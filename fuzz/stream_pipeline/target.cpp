// Fuzzes a stream's media path: the input is a list of steps (an op byte, then a tag's type, timestamp and
// payload), each appended to the playback buffer or pushed to the direct queue as the transport delivers
// them, with buffer-time switches, stream begins, the end of the stream and the clock moving; after every
// step one feeder pass runs on this thread against a decoder that refuses, accepts or takes format changes
// as the input says, and the notifications are flushed; what was played is kept for seeks inside the buffer,
// which the input also runs (seeks, step targets, truncations). Nothing may crash, hang or grow without
// bound.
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

// Answers from the input's bits; keeps nothing but counts.
class PipelineDecoder final : public MediaDecoder {
 public:
  explicit PipelineDecoder(uint32_t* bits) : bits_(bits) {}
  bool open(VideoSurfaceProvider*, DecoderCapabilities* lists) override {
    const int32_t video[] = {2, 3, 4, 5, 6, 7};
    const int32_t audio[] = {0, 0x20, 0xA0, 0x60};
    lists->videoCount = int32_t(next() % 7);
    for (int32_t i = 0; i < lists->videoCount; ++i) lists->video[i] = video[i];
    lists->audioCount = int32_t(next() % 5);
    for (int32_t i = 0; i < lists->audioCount; ++i) lists->audio[i] = audio[i];
    return true;
  }
  bool configure(const DecoderConfiguration&, const AudioDescription&) override { return true; }
  bool submit(VexilVideo::MediaSample* s, bool) override {
    if (next() % 4 == 0) return false;
    submitted++;
    (void)s->presentationTime();
    return true;
  }
  bool acceptFormat(const DecoderConfiguration&) override { return next() % 2 == 0; }
  uint64_t submitted = 0;

 private:
  uint32_t next() {
    *bits_ = *bits_ * 1103515245u + 12345u;
    return *bits_ >> 16;
  }
  uint32_t* bits_;
};

const uint8_t kTypes[] = {8, 9, 15, 18, 23, 40, 41, 50};

uint32_t u16(tarro::fuzzing::ByteInput& in) {
  const uint32_t high = in.byte();
  return high << 8 | in.byte();
}

}  // namespace

// Each input gets a stream of its own; once it is gone no tag may be left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* w = new tarro::fuzzing::NullConnectionWorld();
  const int64_t tagsBefore = RtmpMessage::totalBytes();
  tarro::fuzzing::ByteInput in(data, size);
  uint32_t bits = in.byte() | 1u;
  w->p->enter([&] {
    auto stream = std::make_unique<NetStreamCore>(w->p, w->connection, nullptr);
    auto* decoder = new PipelineDecoder(&bits);
    stream->decoder = decoder;
    stream->feederRunning = true;
    stream->applyBufferTime(1000, false);
    // The played tags are kept for seeks inside the buffer.
    stream->inBufferSeek = true;
    stream->connectionPermitsInBufferSeek = true;
    stream->onStreamBegin(true);
    stream->state = NetStreamCore::kPlaying;
    int32_t steps = 0;
    while (!in.empty() && steps++ < 512) {
      const uint8_t op = in.byte();
      switch (op & 7) {
        case 0:
        case 1:
        case 2: {
          const uint8_t type = kTypes[in.byte() % sizeof kTypes];
          const uint32_t time = uint32_t(u16(in)) * ((op & 0x80) ? 64u : 1u);
          const size_t length = in.byte() % 64;
          auto tag = RtmpMessage::create(uint32_t(length));
          if (!tag) break;
          tag->setType(type);
          tag->setTimestamp(time);
          std::vector<uint8_t> payload(length);
          for (uint8_t& b : payload) b = in.byte();
          if (!payload.empty()) tag->append(payload.data(), uint32_t(payload.size()));
          tag->setLengthField(tag->length());
          if ((op & 7) == 0) {
            stream->playbackBuffer.appendTag(std::move(tag), (op & 0x40) != 0);
          } else if ((op & 7) == 1) {
            stream->receiveBuffered(std::move(tag), false);
          } else if (type == 8 || type == 40) {
            stream->receiveAudioDirect(std::move(tag));
          } else if (type == 9 || type == 41) {
            stream->receiveVideoDirect(std::move(tag));
          } else {
            stream->receiveDataDirect(std::move(tag));
          }
          break;
        }
        case 3:
          stream->setBufferTime(int32_t(u16(in) % 12000) * ((op & 0x40) ? 0 : 1));
          break;
        case 4:
          stream->onStreamBegin((op & 0x40) != 0);
          break;
        case 5:
          stream->markEndOfStream();
          break;
        case 6:
          w->p->tickTime += in.byte();
          break;
        default:
          if (!(op & 0x20)) {
            stream->prepareFormats();
            break;
          }
          // What the buffer keeps for seeks inside it: a seek, a step's target, a truncation, the back
          // buffer's length.
          {
            const uint32_t time = uint32_t(u16(in)) * ((op & 0x80) ? 64u : 1u);
            host::CriticalSectionLock hold(stream->playbackBuffer.lock);
            switch ((op >> 3) & 3) {
              case 0:
                if (stream->playbackBuffer.canSeekTo(time)) stream->playbackBuffer.seekTo(time);
                break;
              case 1:
                (void)stream->playbackBuffer.findStepTarget(int32_t(int8_t(in.byte())));
                break;
              case 2:
                stream->playbackBuffer.truncateAt(time, (op & 0x40) != 0);
                break;
              default:
                (void)stream->playbackBuffer.backBufferLength();
                break;
            }
          }
          break;
      }
      stream->feedPass();
      stream->postPendingEvents();
      stream->replayCache.trimBefore(stream->streamTimeMs());
    }
    stream->feederRunning = false;
  });
  if (RtmpMessage::totalBytes() != tagsBefore) std::abort();
  return 0;
}
