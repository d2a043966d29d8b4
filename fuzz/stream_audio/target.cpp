// Fuzzes the stream audio player: the input is a list of steps (an op byte, then a message's timestamp,
// length and bytes, its first byte the sound format byte), each feeding a message (empty ones included),
// pulling packets as the speaker would (takePacket, fillPacket, releasePacket) with a capacity from the
// input, resetting, or switching the jitter buffer on. No sink takes the speaker's queue, so every pull is
// the input's. Nothing may crash, hang or read outside the messages.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/byte_input.h"
#include "media/sound/stream_audio_player.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"

using namespace coreplayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool selected = [] {
    host::AudioOutput::select({host::AudioSinkKind::kNone, {}});
    return true;
  }();
  (void)selected;
  host::ScopedVirtualClock clock(0);
  tarro::fuzzing::ByteInput in(data, size);
  StreamAudioPlayer player(nullptr);
  for (int step = 0; step < 256 && !in.empty(); ++step) {
    const uint8_t op = in.byte();
    switch (op % 5) {
      case 0:
      case 1: {
        const uint32_t time = in.u32();
        const uint32_t length = (uint32_t(in.byte()) << 8 | in.byte()) % 20000;
        std::unique_ptr<RtmpMessage> m = RtmpMessage::create(length);
        if (!m) break;
        m->setType(8);
        for (uint32_t i = 0; i < length && !in.empty(); ++i) {
          const uint8_t b = in.byte();
          m->append(&b, 1);
        }
        m->setTimestamp(time);
        m->setStreamId(op & 0x80 ? 0xFFFFFF : 1);
        player.feed(*m);
        host::VirtualClock::advanceBy(int64_t(in.byte()) * host::kNanosPerMilli);
        break;
      }
      case 2: {
        const int32_t capacity = int32_t(uint32_t(in.byte()) << 8 | in.byte());
        StreamAudioPacket* packet = player.takePacket(capacity);
        if (!packet) break;
        const int32_t frames = player.fillPacket(packet);
        if (frames > 0 && packet->length > packet->capacity) __builtin_trap();
        player.releasePacket(packet);
        break;
      }
      case 3:
        player.reset(op & 0x80);
        break;
      default:
        player.setUseJitterBuffer(op & 0x80);
        player.position();
        player.isPlaying();
        break;
    }
  }
  return 0;
}
