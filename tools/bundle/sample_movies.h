// The movies of the sample bundle and of the end-to-end fixtures, written with the project's tag writers.
// Every colour and place is a constant here, so that a test can look for it in the frames.
#pragma once

#include <cstdint>
#include <vector>

namespace tarro::samples {

// The sample: a 480 x 320-pixel stage at 24 frames a second over 48 frames, a background, an orange square
// moving right and a teal square moving down, and a legacy button in the middle.
inline constexpr int32_t kSampleWidth = 480, kSampleHeight = 320;
inline constexpr uint32_t kSampleBackground = 0x1E2A3A;
inline constexpr uint32_t kSampleOrange = 0xF08020, kSampleTeal = 0x20B0A0;
std::vector<uint8_t> sampleMovie(uint8_t version = 10);

// The button's colours (0xRRGGBB): green up (and hit area), blue over, red down.
inline constexpr uint32_t kButtonUpColour = 0x20A040, kButtonOverColour = 0x2040E0,
                          kButtonDownColour = 0xE02020;
// The sample's button: kSampleButtonSize pixels square, its corner at (kSampleButtonX, kSampleButtonY).
inline constexpr int32_t kSampleButtonX = 190, kSampleButtonY = 110, kSampleButtonSize = 100;

// A 200 x 150-pixel white stage at 60 frames a second (one frame per display refresh) with one black
// kMovingSize-pixel square, drawn at x = kMovingStep * k pixels (y = kMovingY) in frame k (0-based) of
// kMovingFrames.
inline constexpr int32_t kMovingWidth = 200, kMovingHeight = 150;
inline constexpr int32_t kMovingSize = 20, kMovingStep = 10, kMovingY = 60, kMovingFrames = 12;
std::vector<uint8_t> movingSquareMovie(uint8_t version = 10);

// A 200 x 150-pixel stage at 12 frames a second covered by one legacy button (green up, blue over, red
// down), so that a press anywhere on the stage presses it.
inline constexpr int32_t kButtonStageWidth = 200, kButtonStageHeight = 150;
std::vector<uint8_t> stageButtonMovie(uint8_t version = 10);

}  // namespace tarro::samples
