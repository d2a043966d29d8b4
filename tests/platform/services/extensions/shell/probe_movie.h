// The movie of the shell's extension tests: one frame of script content, the stub of the probe block and a
// document class of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extprobe_movie/extprobe_movie_natives.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/movie_builder.h"

namespace tarro::e2e {

inline std::vector<uint8_t> probeMovie(const std::string& documentClass = "extprobe.ProbeDocument") {
  using Bytes = std::vector<uint8_t>;
  auto putString = [](Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  };
  Bytes doAbc = {0, 0, 0, 0};  // flags: load at once
  putString(doAbc, "");
  const Bytes stub = support::stubOf(extprobe_movie::record);
  doAbc.insert(doAbc.end(), stub.begin(), stub.end());
  Bytes symbols = {1, 0, 0, 0};  // one entry: id 0, the document class
  putString(symbols, documentClass);
  testing::MovieBuilder movie;
  movie.version(23).fileAttributes(0x08).tag(82, doAbc, true).tag(76, symbols).showFrame().end();
  return movie.plain();
}

}  // namespace tarro::e2e
