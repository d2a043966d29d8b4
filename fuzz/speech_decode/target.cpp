// Fuzzes the speech codecs. The first byte picks the codec. G.711: a law and a frame length (any 16-bit
// value, the lengths the concealer refuses included), then packets, each a loss flag and its codes, decoded
// and handed to the concealer as a good frame or concealed as a lost one. Nellymoser: a ring size and
// read position, then blocks decoded from the input's bytes (and the decoded samples encoded again). Speex:
// packets of a length from the input through the wideband decompressor, some of them lost. Nothing may
// crash, hang or touch memory outside the frame, the ring, the packet or the concealer's record.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/byte_input.h"
#include "media/codecs/g711.h"
#include "media/codecs/nellymoser.h"
#include "media/sound/sound_formats.h"
#include "media/sound/speech_decompressors.h"
#include "player/movie/swf/sound_descriptor.h"

namespace {

void g711(tarro::fuzzing::ByteInput& in) {
  const bool alaw = in.byte() & 1;
  const int32_t length = int16_t(in.byte() << 8 | in.byte());
  auto concealer = std::make_unique<coreplayer::G711PacketLossConcealer>();
  coreplayer::init(concealer.get(), length);
  const int32_t n = coreplayer::frameLength(concealer.get());
  std::vector<int16_t> frame(size_t(n > 0 ? n : 0));
  for (int packets = 0; !in.empty() && packets < 64; packets++) {
    if (in.byte() & 1) {
      coreplayer::concealFrame(concealer.get(), frame.data());
      continue;
    }
    for (int16_t& s : frame)
      s = alaw ? coreplayer::alawToLinear(in.byte()) : coreplayer::mulawToLinear(in.byte());
    coreplayer::addToHistory(concealer.get(), frame.data());
    for (int16_t s : frame) coreplayer::linearToAlaw(s), coreplayer::linearToMulaw(s);
  }
}

void nellymoser(tarro::fuzzing::ByteInput& in) {
  using namespace coreplayer::nellymoser;
  NellyCodecHandle* decoder = nullptr;
  NellyCodecHandle* encoder = nullptr;
  if (createDecoder(&decoder) != kNellyOk || createEncoder(&encoder) != kNellyOk) return;
  std::vector<uint8_t> ring(in.byte());
  std::vector<int16_t> samples(kBlockSamples);
  NellyBlockParams p;
  p.samples = samples.data();
  p.bits = ring.data();
  p.size = uint16_t(ring.size());
  p.readByte = in.byte();
  p.readBit = in.byte() & 0xF;
  for (int blocks = 0; !in.empty() && blocks < 16; blocks++) {
    for (uint8_t& b : ring) b = in.byte();
    if (nellyDecoderEntry(decoder, &p) != kNellyOk) break;
    p.writeByte = p.readByte, p.writeBit = p.readBit;
    nellyCodecEntry(encoder, &p);
  }
  destroyDecoder(&decoder);
  destroyEncoder(&encoder);
}

void speex(tarro::fuzzing::ByteInput& in) {
  coreplayer::SpeexDecompressor decoder;
  std::vector<int16_t> out(640);
  for (int packets = 0; !in.empty() && packets < 24; packets++) {
    const uint8_t op = in.byte();
    const int32_t frames = in.byte() << 1;
    if (op & 1) {
      decoder.concealLoss(reinterpret_cast<uint8_t*>(out.data()), frames);
      continue;
    }
    std::vector<uint8_t> packet(in.byte());
    for (uint8_t& b : packet) b = in.byte();
    coreplayer::SoundDescriptor d;
    d.format = coreplayer::kCodecSpeex << 4;
    d.data = packet.empty() ? nullptr : packet.data();
    d.dataLength = int32_t(packet.size());
    decoder.setup(&d, false, 0);
    decoder.decompress(reinterpret_cast<uint8_t*>(out.data()), frames, 0);
    decoder.activityLevel();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarro::fuzzing::ByteInput in(data, size);
  switch (in.byte() % 3) {
    case 0:
      g711(in);
      break;
    case 1:
      nellymoser(in);
      break;
    default:
      speex(in);
  }
  return 0;
}
