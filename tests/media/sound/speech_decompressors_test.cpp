// The speech decompressors over one descriptor per packet: Nellymoser's blocks and its short data, the
// G.711 ring (a long packet cut to it, packets appended behind unread bytes, the call longer than the
// concealer's history refused) with the concealer's delay and loss frames, and wideband Speex against the
// library's own decoder.
#include "media/sound/speech_decompressors.h"

#include <gtest/gtest.h>

#include <speex/speex.h>

#include <cmath>
#include <vector>

#include "media/sound/sound_formats.h"
#include "platform/host/clock.h"
#include "player/movie/swf/sound_descriptor.h"

namespace coreplayer {
namespace {

SoundDescriptor packet(uint32_t code, const std::vector<uint8_t>& data) {
  SoundDescriptor d;
  d.format = code << 4;
  d.data = data.data();
  d.dataLength = int32_t(data.size());
  return d;
}

TEST(NellymoserDecompressor, DecodesWholeBlocksAndStopsBeforeAShortOne) {
  host::ScopedVirtualClock clock{0, 1.0e12};  // the noise-filled coefficients' signs follow the clock
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 37);
  SoundDescriptor d = packet(kCodecNellymoser8k, data);
  auto decoder = createSoundDecompressor(d.format);
  ASSERT_NE(decoder, nullptr);
  decoder->setup(&d, true, 0);
  std::vector<int16_t> out(512, 1);
  EXPECT_EQ(decoder->decompress(reinterpret_cast<uint8_t*>(out.data()), 200, 0), 200);
  EXPECT_EQ(decoder->decompress(reinterpret_cast<uint8_t*>(out.data() + 200), 56, 0), 56);
  EXPECT_EQ(decoder->decompress(reinterpret_cast<uint8_t*>(out.data() + 256), 10, 0), 0)
      << "the second block has 36 of its 64 bytes";

  // The samples are the codec's own for the first block.
  nellymoser::NellyCodecHandle* codec = nullptr;
  ASSERT_EQ(nellymoser::createDecoder(&codec), nellymoser::kNellyOk);
  std::vector<int16_t> direct(256);
  std::vector<uint8_t> block(data.begin(), data.begin() + 64);
  nellymoser::NellyBlockParams p;
  p.samples = direct.data();
  p.bits = block.data();
  p.size = 64;
  ASSERT_EQ(nellymoser::nellyDecoderEntry(codec, &p), nellymoser::kNellyOk);
  nellymoser::destroyDecoder(&codec);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 256), direct);
  EXPECT_EQ(decoder->concealLoss(reinterpret_cast<uint8_t*>(out.data()), 256), 0);
}

TEST(G711Decompressor, ALongPacketIsCutToTheRingAndLongCallsAreRefused) {
  std::vector<uint8_t> data(2000, 0x55);  // A-law -8
  SoundDescriptor d = packet(kCodecAlaw, data);
  G711Decompressor decoder(true);
  decoder.setup(&d, true, 0);
  std::vector<int16_t> out(2000);
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  EXPECT_EQ(decoder.decompress(bytes, 991, 0), 0) << "more than the concealer's history";
  EXPECT_EQ(decoder.decompress(bytes, 289, 0), 289) << "what is left of the 1280 bytes";
  EXPECT_EQ(decoder.decompress(bytes, 100, 0), 0) << "the rest of the packet was cut";

  decoder.setup(&d, false, 0);
  EXPECT_EQ(decoder.decompress(bytes, 80, 0), 80);
  for (int i = 0; i < 30; i++) EXPECT_EQ(out[size_t(i)], 0) << "the concealer delays by 30 samples";
  for (int i = 30; i < 80; i++) EXPECT_EQ(out[size_t(i)], -8);
}

// Packets of 80 bytes one call each; a missing packet is concealed with the current frame length, and a
// loss frame longer than the caller's room is not written.
TEST(G711Decompressor, AMissingPacketIsConcealedWithinTheCallersRoom) {
  std::vector<uint8_t> data(80);
  for (size_t i = 0; i < data.size(); i++) data[i] = linearToMulaw(int32_t(6000 * ((i / 10) % 2 ? 1 : -1)));
  SoundDescriptor d = packet(kCodecMulaw, data);
  auto decoder = createSoundDecompressor(d.format);
  ASSERT_NE(decoder, nullptr);
  std::vector<int16_t> out(80);
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  for (int i = 0; i < 14; i++) {
    decoder->setup(&d, false, 0);
    ASSERT_EQ(decoder->decompress(bytes, 80, 0), 80);
  }
  EXPECT_EQ(decoder->concealLoss(bytes, 40), 0) << "an 80-sample loss frame does not fit in 40";
  EXPECT_EQ(decoder->concealLoss(bytes, 80), 80);
  int nonZero = 0;
  for (int16_t s : out) nonZero += s != 0;
  EXPECT_GT(nonZero, 60) << "the loss frame continues the signal";
  decoder->setup(&d, false, 0);
  EXPECT_EQ(decoder->concealLoss(bytes, 80), 80) << "a packet that arrived is decoded";
}

// A packet set up while the ring still holds bytes is appended behind them.
TEST(G711Decompressor, APacketIsAppendedBehindUnreadBytes) {
  std::vector<uint8_t> first(100, linearToAlaw(1000)), second(100, linearToAlaw(-1000));
  SoundDescriptor a = packet(kCodecAlaw, first), b = packet(kCodecAlaw, second);
  G711Decompressor decoder(true);
  std::vector<int16_t> out(200);
  decoder.setup(&a, true, 0);
  ASSERT_EQ(decoder.decompress(reinterpret_cast<uint8_t*>(out.data()), 60, 0), 60);
  decoder.setup(&b, false, 0);
  ASSERT_EQ(decoder.decompress(reinterpret_cast<uint8_t*>(out.data()), 140, 0), 140);
  EXPECT_EQ(decoder.decompress(reinterpret_cast<uint8_t*>(out.data()), 10, 0), 0);
}

// Wideband packets of one frame each from the library's encoder (a 440 Hz tone with a sweep at 16 kHz).
std::vector<std::vector<uint8_t>> speexPackets(int count) {
  void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
  SpeexBits bits;
  speex_bits_init(&bits);
  std::vector<std::vector<uint8_t>> packets;
  for (int f = 0; f < count; f++) {
    int16_t frame[320];
    for (int i = 0; i < 320; i++) {
      const double t = (f * 320 + i) / 16000.0;
      frame[i] = int16_t(8000 * std::sin(2 * M_PI * (440 + 300 * t) * t));
    }
    speex_bits_reset(&bits);
    speex_encode_int(encoder, frame, &bits);
    std::vector<uint8_t> p(size_t(speex_bits_nbytes(&bits)));
    p.resize(size_t(speex_bits_write(&bits, reinterpret_cast<char*>(p.data()), int(p.size()))));
    packets.push_back(p);
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(encoder);
  return packets;
}

TEST(SpeexDecompressor, PacketsDecodeAsTheLibraryDecodesThem) {
  const std::vector<std::vector<uint8_t>> packets = speexPackets(12);
  void* reference = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
  int enhance = 1;
  speex_decoder_ctl(reference, SPEEX_SET_ENH, &enhance);
  SpeexBits bits;
  speex_bits_init(&bits);
  auto decoder = createSoundDecompressor(kCodecSpeex << 4);
  ASSERT_NE(decoder, nullptr);
  int32_t loud = 0;
  for (const std::vector<uint8_t>& p : packets) {
    speex_bits_read_from(&bits, reinterpret_cast<const char*>(p.data()), int(p.size()));
    int16_t expected[320];
    ASSERT_EQ(speex_decode_int(reference, &bits, expected), 0);
    SoundDescriptor d = packet(kCodecSpeex, p);
    decoder->setup(&d, false, 0);
    std::vector<int16_t> out(400, 7);
    ASSERT_EQ(decoder->decompress(reinterpret_cast<uint8_t*>(out.data()), 400, 0), 320)
        << "one frame a packet";
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 320),
              std::vector<int16_t>(expected, expected + 320));
    for (int i = 0; i < 320; i++) loud += std::abs(expected[i]) > 1000;
  }
  EXPECT_GT(loud, 1000);
  speex_bits_destroy(&bits);
  speex_decoder_destroy(reference);
}

TEST(SpeexDecompressor, ALossFrameIsDeliveredAcrossTwoCallsAndShortPacketsGiveNothing) {
  const std::vector<std::vector<uint8_t>> packets = speexPackets(3);
  SpeexDecompressor decoder;
  std::vector<int16_t> out(320);
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  for (const std::vector<uint8_t>& p : packets) {
    SoundDescriptor d = packet(kCodecSpeex, p);
    decoder.setup(&d, false, 0);
    ASSERT_EQ(decoder.decompress(bytes, 320, 0), 320);
  }
  EXPECT_EQ(decoder.concealLoss(bytes, 100), 100);
  const std::vector<uint8_t> none;
  SoundDescriptor empty = packet(kCodecSpeex, none);
  decoder.setup(&empty, false, 0);
  EXPECT_EQ(decoder.decompress(bytes, 320, 0), 220) << "the rest of the loss frame, then no bits";
  const std::vector<uint8_t> tiny = {0xFF, 0xFF};  // 16 bits
  SoundDescriptor shortPacket = packet(kCodecSpeex, tiny);
  decoder.setup(&shortPacket, false, 0);
  EXPECT_EQ(decoder.decompress(bytes, 320, 0), 0);
}

}  // namespace
}  // namespace coreplayer
