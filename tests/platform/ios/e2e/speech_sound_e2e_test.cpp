// Movie sounds of the speech formats from the shell: a bare movie starts an event sound of each of codes
// 4, 5, 6 (Nellymoser), 7, 8 (G.711) and 11 (Speex) a third of a second apart, and `tarro --headless
// --audio wav:FILE` writes what the mixer played. Each sound is heard for its declared sample count, and two
// runs write the same bytes.
#include <gtest/gtest.h>
#include <speex/speex.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "media/codecs/g711.h"
#include "media/codecs/nellymoser.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::e2e {
namespace {

constexpr int kSamples = 2048;  // of each sound, declared at 11025 Hz
constexpr int kG711Samples = 1200;
constexpr int kFramesApart = 10;  // at 30 frames a second
constexpr double kAmplitude = 8000;

std::vector<int16_t> tone() {
  std::vector<int16_t> t(kSamples);
  for (int i = 0; i < kSamples; i++)
    t[size_t(i)] = int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * 500.0 * i / 11025)));
  return t;
}

std::vector<uint8_t> nellymoser(const std::vector<int16_t>& t) {
  std::vector<uint8_t> out;
  coreplayer::nellymoser::NellyCodecHandle* encoder = nullptr;
  coreplayer::nellymoser::createEncoder(&encoder);
  for (int b = 0; b < kSamples / 256; b++) {
    uint8_t block[64];
    coreplayer::nellymoser::NellyBlockParams p;
    std::vector<int16_t> samples(t.begin() + b * 256, t.begin() + (b + 1) * 256);
    p.samples = samples.data();
    p.bits = block;
    p.size = 64;
    coreplayer::nellymoser::nellyCodecEntry(encoder, &p);
    out.insert(out.end(), block, block + 64);
  }
  coreplayer::nellymoser::destroyEncoder(&encoder);
  return out;
}

// The tone as wideband Speex frames of 320 samples in one bit stream.
std::vector<uint8_t> speex(const std::vector<int16_t>& t) {
  void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
  SpeexBits bits;
  speex_bits_init(&bits);
  for (size_t at = 0; at + 320 <= t.size() + 320; at += 320) {
    std::vector<int16_t> frame(320, 0);
    for (size_t i = 0; i < 320 && at + i < t.size(); ++i) frame[i] = t[at + i];
    speex_encode_int(encoder, frame.data(), &bits);
  }
  std::vector<uint8_t> out(size_t(speex_bits_nbytes(&bits)));
  out.resize(size_t(speex_bits_write(&bits, reinterpret_cast<char*>(out.data()), int(out.size()))));
  speex_bits_destroy(&bits);
  speex_encoder_destroy(encoder);
  return out;
}

struct SpeechSound {
  uint8_t code;
  std::vector<uint8_t> data;
  int32_t declared;
};

std::vector<SpeechSound> speechSounds() {
  const std::vector<int16_t> t = tone();
  std::vector<uint8_t> alaw, mulaw;
  for (int i = 0; i < kG711Samples; i++) {
    alaw.push_back(coreplayer::linearToAlaw(t[size_t(i)]));
    mulaw.push_back(coreplayer::linearToMulaw(t[size_t(i)]));
  }
  const std::vector<uint8_t> nelly = nellymoser(t);
  return {{4, nelly, kSamples},    {5, nelly, kSamples},     {6, nelly, kSamples},
          {7, alaw, kG711Samples}, {8, mulaw, kG711Samples}, {11, speex(t), kSamples}};
}

// Sound k (from 1) is defined on the first frame and started on frame 1 + 10 (k - 1).
std::vector<uint8_t> speechMovie(const std::vector<SpeechSound>& sounds, uint16_t frames) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(10, 4000, 3000, 30, frames);
  for (size_t k = 0; k < sounds.size(); ++k) {
    w.beginTag(14, true);  // DefineSound: 16-bit mono at 11025 Hz
    w.writeU16(uint16_t(k + 1));
    w.writeByte(uint8_t((sounds[k].code << 4) | (1 << 2) | 2));
    w.writeU32(uint32_t(sounds[k].declared));
    for (uint8_t b : sounds[k].data) w.writeByte(b);
    w.endTag();
  }
  for (uint16_t frame = 0; frame < frames; ++frame) {
    if (frame % kFramesApart == 0 && frame / kFramesApart < sounds.size()) {
      w.beginTag(15, false);  // StartSound
      w.writeU16(uint16_t(frame / kFramesApart + 1));
      w.writeByte(0);
      w.endTag();
    }
    showFrame(w);
  }
  return finish(w);
}

// The lengths in frames of the stretches of sound in a 44.1 kHz stereo WAV, apart by 10 ms of silence.
std::vector<size_t> soundLengths(const std::string& wav) {
  std::vector<size_t> lengths;
  if (wav.size() < 44) return lengths;
  const size_t frames = (wav.size() - 44) / 4;
  size_t start = 0, quiet = 0;
  bool inSound = false;
  for (size_t f = 0; f < frames; ++f) {
    int16_t l;
    std::memcpy(&l, wav.data() + 44 + f * 4, 2);
    if (l != 0) {
      if (!inSound) start = f;
      inSound = true;
      quiet = 0;
    } else if (inSound && ++quiet >= 441) {
      lengths.push_back(f + 1 - quiet - start);
      inSound = false;
    }
  }
  if (inSound) lengths.push_back(frames - quiet - start);
  return lengths;
}

class SpeechSoundE2E : public ScratchTest {};

TEST_F(SpeechSoundE2E, EachSpeechFormatSoundsForItsDeclaredCountAlikeInEveryRun) {
  const std::vector<SpeechSound> sounds = speechSounds();
  const uint16_t frames = uint16_t(kFramesApart * sounds.size() + 10);
  const std::vector<uint8_t> movie = speechMovie(sounds, frames);
  std::ofstream(dir / "speech.swf", std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
  std::string written[2];
  for (int i = 0; i < 2; ++i) {
    const std::string wav = (dir / ("run" + std::to_string(i) + ".wav")).string();
    // The shell ticks at 60 Hz: two ticks a movie frame.
    TarroRun r = run({"--headless", "--frames", std::to_string(2 * frames), "--audio", "wav:" + wav,
                      (dir / "speech.swf").string()});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    written[i] = readFile(wav);
  }
  const std::vector<size_t> lengths = soundLengths(written[0]);
  std::string seen;
  for (size_t n : lengths) seen += " " + std::to_string(n);
  ASSERT_EQ(lengths.size(), sounds.size()) << "lengths:" << seen << " of " << written[0].size() << " bytes";
  for (size_t k = 0; k < sounds.size(); ++k) {
    SCOPED_TRACE(int(sounds[k].code));
    // Four output frames a sample at 11025 Hz; the G.711 concealer's delay leaves its first 30 silent, and
    // the Speex decoder's first samples (its delay) are silent too.
    const bool g711 = sounds[k].code == 7 || sounds[k].code == 8;
    const bool speexSound = sounds[k].code == 11;
    const double expected = 4.0 * (g711 ? sounds[k].declared - 30 : sounds[k].declared);
    EXPECT_NEAR(double(lengths[k]), expected, speexSound ? 4.0 * 160 : 4.0 * 2) << lengths[k];
  }
  EXPECT_TRUE(written[0] == written[1]) << "the sound differs between runs";
}

}  // namespace
}  // namespace tarro::e2e
