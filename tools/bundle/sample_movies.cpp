// The sample and fixture movies: one timeline each, every frame written out (no script moves anything).
#include "tools/bundle/sample_movies.h"

#include "tools/bundle/movie_tags.h"

namespace tarro::samples {

using namespace tarro::movie_tags;

namespace {

constexpr int32_t kTwips = 20;

// Characters 1..3 are the button's green, blue and red squares of `size` pixels, 4 the button itself.
void defineButton(SwfWriter& w, int32_t width, int32_t height) {
  rectangle(w, 1, width * kTwips, height * kTwips, kButtonUpColour);
  rectangle(w, 2, width * kTwips, height * kTwips, kButtonOverColour);
  rectangle(w, 3, width * kTwips, height * kTwips, kButtonDownColour);
  legacyButton(w, 4, {{kRecordUp | kRecordHitTest, 1}, {kRecordOver, 2}, {kRecordDown, 3}});
}

}  // namespace

std::vector<uint8_t> sampleMovie(uint8_t version) {
  constexpr int32_t kFrames = 48;
  SwfWriter w = header(version, kSampleWidth * kTwips, kSampleHeight * kTwips, 24, kFrames);
  backgroundColour(w, kSampleBackground);
  defineButton(w, kSampleButtonSize, kSampleButtonSize);
  rectangle(w, 5, kSampleWidth * kTwips, kSampleHeight * kTwips, kSampleBackground);
  square(w, 6, 40 * kTwips, kSampleOrange);
  square(w, 7, 30 * kTwips, kSampleTeal);
  place(w, 5, 1, 0, 0);
  place(w, 4, 4, kSampleButtonX * kTwips, kSampleButtonY * kTwips);
  for (int32_t frame = 0; frame < kFrames; frame++) {
    // The orange square crosses the stage along the top, the teal one runs down the left side.
    int32_t x = 20 + frame * (kSampleWidth - 80) / (kFrames - 1);
    int32_t y = 20 + frame * (kSampleHeight - 70) / (kFrames - 1);
    place(w, frame == 0 ? 6 : 0, 2, x * kTwips, 30 * kTwips);
    place(w, frame == 0 ? 7 : 0, 3, 40 * kTwips, y * kTwips);
    showFrame(w);
  }
  return finish(w);
}

std::vector<uint8_t> movingSquareMovie(uint8_t version) {
  SwfWriter w = header(version, kMovingWidth * kTwips, kMovingHeight * kTwips, 60, kMovingFrames);
  backgroundColour(w, 0xFFFFFF);
  square(w, 1, kMovingSize * kTwips, 0x000000);
  for (int32_t frame = 0; frame < kMovingFrames; frame++) {
    place(w, frame == 0 ? 1 : 0, 1, frame * kMovingStep * kTwips, kMovingY * kTwips);
    showFrame(w);
  }
  return finish(w);
}

std::vector<uint8_t> stageButtonMovie(uint8_t version) {
  SwfWriter w = header(version, kButtonStageWidth * kTwips, kButtonStageHeight * kTwips, 12, 1);
  backgroundColour(w, 0xFFFFFF);
  defineButton(w, kButtonStageWidth, kButtonStageHeight);
  place(w, 4, 1, 0, 0);
  showFrame(w);
  return finish(w);
}

}  // namespace tarro::samples
