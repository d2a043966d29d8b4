// The player side of the whole-movie test, in its own translation unit: the timeline's display list and the
// renderer's main display list are both named `DisplayList` and cannot meet in one file. Loads the stage
// movie through the stream reader, plays it to its first frame and shows its button in the up state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer {

class SObject;

class StageMoviePlayer {
 public:
  StageMoviePlayer();
  ~StageMoviePlayer();
  // The movie's root node after its first frame; null when it failed (the reason in *error).
  SObject* load(const std::vector<uint8_t>& file, const char** error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace coreplayer
