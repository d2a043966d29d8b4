// The input sources: the selected choice, the tone and WAV test sources, and the WAV reader.
#include "platform/host/audio/audio_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace host {

namespace {

struct Selection {
  std::mutex mutex;
  AudioInputChoice choice;
};

Selection& selection() {
  static Selection* s = new Selection;  // read by queue threads until the process ends
  return *s;
}

class ToneSource final : public AudioInputSource {
 public:
  ToneSource(double hz, const AudioFormat& format)
      : step_(2 * M_PI * hz / format.sampleRate), format_(format) {}
  void read(int16_t* out, int32_t frames) override {
    for (int32_t i = 0; i < frames; ++i) {
      const auto v = int16_t(std::lround(kToneAmplitude * std::sin(step_ * double(position_++))));
      for (int c = 0; c < format_.channels; ++c) *out++ = v;
    }
  }

 private:
  double step_;
  AudioFormat format_;
  int64_t position_ = 0;
};

// The file's samples at the queue's rate (linear interpolation) and channel count; silence after its end.
class WavSource final : public AudioInputSource {
 public:
  WavSource(std::vector<int16_t> samples, int32_t rate, int32_t channels, const AudioFormat& format)
      : samples_(std::move(samples)), rate_(rate), channels_(channels), format_(format) {}
  void read(int16_t* out, int32_t frames) override {
    const int64_t count = int64_t(samples_.size()) / channels_;
    for (int32_t i = 0; i < frames; ++i, ++position_) {
      const double at = double(position_) * rate_ / format_.sampleRate;
      const auto k = int64_t(at);
      const double f = at - double(k);
      for (int c = 0; c < format_.channels; ++c) {
        const int source = std::min(c, channels_ - 1);
        const auto sample = [&](int64_t n) -> double {
          if (n >= count) return 0;
          if (format_.channels == 1 && channels_ == 2)
            return (samples_[size_t(n * 2)] + samples_[size_t(n * 2 + 1)]) / 2.0;
          return samples_[size_t(n * channels_ + source)];
        };
        *out++ = int16_t(std::lround(sample(k) + f * (sample(k + 1) - sample(k))));
      }
    }
  }

 private:
  std::vector<int16_t> samples_;
  int32_t rate_, channels_;
  AudioFormat format_;
  int64_t position_ = 0;
};

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

bool parseAudioInput(const std::string& text, AudioInputChoice* choice) {
  AudioInputChoice c;
  if (text == "none") {
    c.kind = AudioInputKind::kNone;
  } else if (text == "sdl") {
    c.kind = AudioInputKind::kSdl;
  } else if (text == "tone") {
    c.kind = AudioInputKind::kTone;
  } else if (text.rfind("tone:", 0) == 0) {
    char* end = nullptr;
    const std::string number = text.substr(5);
    const double hz = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0' || !(hz >= 1 && hz <= 20000)) return false;
    c.kind = AudioInputKind::kTone;
    c.toneHz = hz;
  } else if (text.rfind("wav:", 0) == 0 && text.size() > 4) {
    c.kind = AudioInputKind::kWav;
    c.wavPath = text.substr(4);
  } else {
    return false;
  }
  *choice = c;
  return true;
}

void AudioInput::select(const AudioInputChoice& choice) {
  Selection& s = selection();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.choice = choice;
}

AudioInputChoice AudioInput::selected() {
  Selection& s = selection();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.choice;
}

std::unique_ptr<AudioInputSource> AudioInput::makeSource(const AudioInputChoice& choice,
                                                         const AudioFormat& format) {
  switch (choice.kind) {
    case AudioInputKind::kTone:
      return std::make_unique<ToneSource>(choice.toneHz, format);
    case AudioInputKind::kWav: {
      std::vector<int16_t> samples;
      int32_t rate = 0, channels = 0;
      if (!readWav16(choice.wavPath, &samples, &rate, &channels)) return nullptr;
      return std::make_unique<WavSource>(std::move(samples), rate, channels, format);
    }
    case AudioInputKind::kNone:
    case AudioInputKind::kSdl:
      break;
  }
  return nullptr;
}

bool readWav16(const std::string& path, std::vector<int16_t>* samples, int32_t* rate, int32_t* channels) {
  // A test source: files up to 64 MiB.
  constexpr long kLargest = 64L << 20;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && size <= kLargest && std::fseek(f, 0, SEEK_SET) == 0) {
      bytes.resize(size_t(size));
      if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    }
  }
  std::fclose(f);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  int32_t r = 0, ch = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint8_t* chunk = bytes.data() + at;
    const uint32_t length = le32(chunk + 4);
    if (length > bytes.size() - at - 8) return false;
    const uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || le16(body) != 1 || le16(body + 14) != 16) return false;
      ch = le16(body + 2);
      r = int32_t(le32(body + 4));
      if (ch < 1 || ch > 2 || r < 1000 || r > 384000) return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      const size_t count = length / 2 / size_t(ch) * size_t(ch);
      samples->resize(count);
      for (size_t i = 0; i < count; ++i) (*samples)[i] = int16_t(le16(body + 2 * i));
      *rate = r;
      *channels = ch;
      return true;
    }
    at += 8 + length + (length & 1);
  }
  return false;
}

}  // namespace host
