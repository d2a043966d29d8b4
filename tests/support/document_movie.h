// A movie of script content whose one frame carries the stub of a compiled block and names one of the
// block's classes as its document class: what a probe program (the shell's main with the block linked in)
// plays as its root content. A stage size in pixels replaces the builder's default stage; `controlTags`
// ({code, body}) go before the block, after the file attributes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/compiled_stub.h"
#include "tests/support/movie_builder.h"

namespace tarro::support {

inline std::vector<uint8_t> documentMovie(
    const korvex::CompiledLibraryRecord& record, const std::string& documentClass, uint8_t version = 23,
    int32_t stageWidth = 0, int32_t stageHeight = 0,
    const std::vector<std::pair<int, std::vector<uint8_t>>>& controlTags = {}) {
  using Bytes = std::vector<uint8_t>;
  auto putString = [](Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  };
  Bytes doAbc = {0, 0, 0, 0};  // flags: load at once
  putString(doAbc, "");
  const Bytes stub = stubOf(record);
  doAbc.insert(doAbc.end(), stub.begin(), stub.end());
  Bytes symbols = {1, 0, 0, 0};  // one entry: id 0, the document class
  putString(symbols, documentClass);
  testing::MovieBuilder movie;
  if (stageWidth > 0 && stageHeight > 0) movie.frameRect(0, stageWidth * 20, 0, stageHeight * 20);
  movie.version(version).fileAttributes(0x08);
  for (const auto& [code, body] : controlTags) movie.tag(code, body);
  movie.tag(82, doAbc, true).tag(76, symbols).showFrame().end();
  return movie.plain();
}

}  // namespace tarro::support
