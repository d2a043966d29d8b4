// The movie of the shell's extension tests: one frame of script content, the stub of the probe block and a
// document class of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extprobe_movie/extprobe_movie_natives.h"
#include "tests/support/document_movie.h"

namespace tarro::e2e {

inline std::vector<uint8_t> probeMovie(const std::string& documentClass = "extprobe.ProbeDocument") {
  return support::documentMovie(extprobe_movie::record, documentClass);
}

}  // namespace tarro::e2e
