// The folder of media files that Debian's ffmpeg writes for the file-layer tests (data/make_mp4_fixtures.sh),
// made once per test program; empty when the script failed.
#pragma once

#include <string>

#include "tests/support/audio_fixtures.h"

namespace coreplayer {

inline const std::string& mediaFileFixtures() {
  static testaudio::ScratchDir dir;
  static const bool made = dir.ok() && testaudio::run(std::string("sh ") + TARRO_FILE_TEST_DATA +
                                                      "/data/make_mp4_fixtures.sh " + dir.file(""));
  static const std::string path = made ? dir.file("") : std::string();
  return path;
}

}  // namespace coreplayer
