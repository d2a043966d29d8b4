// Audio fixtures made at test time by the command-line encoders (sox, lame, ffmpeg) in a scratch
// directory, and the measures the audio tests compare by: PSNR of 16-bit sample runs, the FLV audio tags
// of a file (through the FLV tag reader, flv_tags.h). Header-only.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/flv_tags.h"

namespace testaudio {

// A scratch directory removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/tarro-audio-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~ScratchDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// Runs a shell command quietly; true when it exited with 0.
inline bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a shell command writes to its standard output (empty when it cannot run).
inline std::string output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The path of an MP3 file that lame makes (with its options) from what sox synthesises at the rate and
// channel count; empty when either tool fails.
inline std::string lameFile(const ScratchDir& dir, const std::string& name, int rate, int channels,
                            const std::string& synth, const std::string& lameOptions) {
  const std::string wav = dir.file(name + ".wav");
  const std::string mp3 = dir.file(name + ".mp3");
  const bool made = run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
                        wav + " synth " + synth) &&
                    run("lame --quiet --noreplaygain " + lameOptions + " " + wav + " " + mp3);
  return made ? mp3 : std::string();
}

// PSNR in dB of b against a over the shorter run; infinite when they agree.
inline double psnr(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  if (sum == 0) return INFINITY;
  return 10 * std::log10(32767.0 * 32767.0 / (sum / static_cast<double>(n)));
}

// The power of one frequency in every stride-th sample from offset (one channel of interleaved frames), by
// Goertzel's recurrence.
inline double tonePower(const std::vector<int16_t>& samples, size_t offset, size_t stride, double rate,
                        double frequency) {
  const double w = 2 * M_PI * frequency / rate;
  const double k = 2 * std::cos(w);
  double s1 = 0;
  double s2 = 0;
  for (size_t i = offset; i < samples.size(); i += stride) {
    const double s0 = samples[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// True when the tone at frequency is at least `ratio` times stronger than at its neighbours +-step Hz.
inline bool toneDominates(const std::vector<int16_t>& samples, size_t offset, size_t stride, double rate,
                          double frequency, double step = 100, double ratio = 20) {
  const double p = tonePower(samples, offset, stride, rate, frequency);
  return p > ratio * tonePower(samples, offset, stride, rate, frequency - step) &&
         p > ratio * tonePower(samples, offset, stride, rate, frequency + step);
}

// The audio tags of an FLV file: each tag's sound format byte and the data after it.
struct FlvAudioPacket {
  uint8_t format = 0;
  std::vector<uint8_t> data;
};

inline std::vector<FlvAudioPacket> flvAudioPackets(const std::vector<uint8_t>& file) {
  std::vector<FlvAudioPacket> packets;
  for (const testflv::FlvTag& tag : testflv::flvTags(file))
    if (tag.type == 8 && tag.body.size() > 1)
      packets.push_back({tag.body[0], std::vector<uint8_t>(tag.body.begin() + 1, tag.body.end())});
  return packets;
}

}  // namespace testaudio
