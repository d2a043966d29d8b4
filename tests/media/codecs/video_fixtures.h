// The video fixtures of the codec tests, written once per test process by data/make_video_fixtures.sh
// (Debian's ffmpeg) into a scratch folder, and the video tags' bodies read back.
#pragma once

#include <string>
#include <vector>

#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"

namespace testvideo {

// The folder of the fixtures; empty when the script failed.
inline const std::string& fixtureDir() {
  static testaudio::ScratchDir dir;
  static const bool made = dir.ok() && testaudio::run(std::string("sh ") + TARRO_TEST_DATA +
                                                      "/data/make_video_fixtures.sh " + dir.file(""));
  static const std::string path = made ? dir.file("") : std::string();
  return path;
}

// The video tag bodies of a fixture (each with its frame-type and codec byte first).
inline std::vector<std::vector<uint8_t>> fixtureVideo(const std::string& name) {
  const std::string& dir = fixtureDir();
  if (dir.empty()) return {};
  return testflv::flvVideoBodies(testaudio::readFile(dir + name));
}

}  // namespace testvideo
