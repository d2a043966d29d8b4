// The player's table of constant strings: event types and keywords every player native uses. The core
// interns each entry once at construction (PlayerAvmCore::constantString); code names the entries it uses.
#pragma once

#include <cstdint>

namespace coreplayer {

inline constexpr int32_t kPlayerConstantStringCount = 573;
extern const char* const kPlayerConstantStringTexts[kPlayerConstantStringCount];

// The entries the player core itself uses.
enum PlayerConstant : int32_t {
  kConstEmpty = 0,
  kConstActivate = 1,
  kConstAdded = 7,
  kConstAddedToStage = 8,
  kConstCancel = 10,
  kConstClose = 15,
  kConstComplete = 17,
  kConstDeactivate = 20,
  kConstEnterFrame = 22,
  kConstExitFrame = 23,
  kConstFrameConstructed = 27,
  kConstFrameLabel = 28,
  kConstIOError = 33,
  kConstProgress = 76,
  kConstOutputProgress = 77,
  kConstRender = 95,
  kConstResize = 100,
  kConstFullScreen = 145,
  kConstAllComplete = 348,
  kConstExiting = 383,
  kConstThrottle = 502,
  kConstResume = 504,
  kConstSuspend = 534,
  kConstWorkerState = 535,
  kConstChannelMessage = 536,
  kConstChannelState = 537,
  kConstGranted = 560,
  kConstPermissionStatus = 563,
};

}  // namespace coreplayer
