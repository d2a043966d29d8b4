// Fuzzes the engine's audio decoding component: the input is a list of steps (an op byte, then a packet's
// time, length and bytes, its first byte the FLV sound format byte), each opening the component for a
// format, submitting a packet, a format marker, a seek or the end of the input, and reading its PCM with a
// capacity from the input until it gives nothing. Nothing may crash, hang or read outside the packets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/byte_input.h"
#include "media/sound/aac_decompressor.h"
#include "media/sound/sound_formats.h"
#include "media/video/decode/audio_decoder_component.h"

using namespace VexilVideo;

namespace {

AudioDecoderComponent* makeComponent() {
  return new AudioDecoderComponent([](uint32_t code) -> std::unique_ptr<coreplayer::SoundDecompressor> {
    if (code == coreplayer::kCodecAac << 4) return std::make_unique<coreplayer::AacDecompressor>();
    return coreplayer::createSoundDecompressor(code);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarro::fuzzing::ByteInput in(data, size);
  AudioDecoderComponent* component = makeComponent();
  std::vector<uint8_t> pcm(65536);
  for (int step = 0; step < 256 && !in.empty(); ++step) {
    const uint8_t op = in.byte();
    switch (op % 5) {
      case 0: {
        MediaStreamFormat f;
        const uint8_t byte = in.byte();
        f.audioCodec = byte & 0xF0;
        f.audioFormatByte = (op & 0x80) ? -1 : byte;
        MediaOutputInfo info;
        component->open(f, &info);
        break;
      }
      case 1:
      case 2: {
        auto* sample = new MediaSample;
        sample->kind = op % 5 == 1 ? MediaSample::kKindAudio : MediaSample::kKindAudioFormat;
        sample->time = int32_t(in.u32());
        const size_t length = (size_t(in.byte()) << 8 | in.byte()) % 8192;
        for (size_t i = 0; i < length && !in.empty(); ++i) sample->payload.push_back(in.byte());
        sample->size = uint32_t(sample->payload.size());
        sample->codecId = sample->payload.empty() ? int32_t(kNoCodec) : sample->payload[0] & 0xF0;
        if (!component->submitPacket(sample, 1)) sample->release();
        break;
      }
      case 3:
        // The end of the input lets a decoder that reads across packets give what it still holds.
        if (op & 0x80)
          component->endOfInput();
        else
          component->seek(int32_t(in.u32()));
        break;
      default: {
        PcmRequest request;
        request.data = pcm.data();
        request.capacity = int32_t((size_t(in.byte()) << 8 | in.byte()) % pcm.size());
        // A packet gives a bounded amount of PCM (at most a frame for every bit of it): reads without end
        // are a fault.
        int reads = 0;
        while (component->readAudio(&request))
          if (++reads > 1 << 20) std::abort();
        break;
      }
    }
  }
  component->release();
  return 0;
}
