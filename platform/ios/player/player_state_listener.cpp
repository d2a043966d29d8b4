#include "platform/ios/player/player_state_listener.h"

#include <string>

#include "diag/telemetry.h"
#include "platform/ios/player/ct_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_globals.h"
#include "render/soft/window.h"

namespace ios {

namespace {

void invalidateStage(CTPlayer& player) {
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player.mainDisplayList.get());
  if (coreplayer::Window* window = list ? list->window() : nullptr) window->invalidateWholeStage();
}

}  // namespace

void PlayerStateListener::logLine(const char* what, const char* tail) {
  player_.writeLifeEvent(std::string("Player ") + what + " [" + player_.movieNameForLog() + "]" + tail +
                         "\r\n");
}

void PlayerStateListener::setTelemetry(const char* metric, int value) {
  reportMetric(player_.telemetryObject(), metric, int64_t{value});
}

void PlayerStateListener::applyPause() {
  if (player_.isForcedPause() || player_.isInBackground()) {
    if (player_.paused) return;
    player_.setMediaPaused(false);
    player_.pause();
    return;
  }
  // Offscreen and idle: nothing keeps the player alive.
  if (player_.isOffscreen() && !player_.paused && player_.videoActivity <= 0 && player_.soundActivity <= 0)
    player_.pause();
}

void PlayerStateListener::applyResume() {
  if (player_.isForcedPause() || player_.isInBackground() || !player_.paused) return;
  player_.setMediaPaused(true);
  player_.resume();
}

void PlayerStateListener::background() {
  if (!player_.isInBackground()) {
    setTelemetry(".foreground", 0);
    logLine("in background");
    player_.setInBackground(true);
    player_.suspendAllStreams();
    applyPause();
    invalidateStage(player_);
  }
  player_.globals->updateActivityState();
}

void PlayerStateListener::foreground() {
  if (player_.isInBackground()) {
    setTelemetry(".foreground", 1);
    logLine("in foreground");
    player_.setInBackground(false);
    applyResume();
    player_.unsuspendAllStreams();
  }
  player_.globals->updateActivityState();
}

void PlayerStateListener::offscreen() {
  if (!player_.isOffscreen()) {
    setTelemetry(".visible", 0);
    logLine("offscreen");
    player_.setOffscreen(true);
    // A sound keeps an offscreen player at its pace unless the sound was muted.
    if (player_.soundActivity < 1 || player_.soundMuted()) player_.throttle();
    player_.setMediaPaused(false);
  }
  player_.globals->updateActivityState();
}

void PlayerStateListener::backOnscreen() {
  if (player_.isOffscreen()) {
    setTelemetry(".visible", 1);
    logLine("back onscreen");
    player_.setOffscreen(false);
    player_.unthrottle();
    player_.setMediaPaused(true);
  }
  player_.globals->updateActivityState();
}

void PlayerStateListener::forcedPause() {
  if (!player_.isForcedPause()) {
    logLine("forced to pause");
    player_.setForcedPause(true);
    applyPause();
    invalidateStage(player_);
  }
  player_.globals->updateActivityState();
}

void PlayerStateListener::forcedResume() {
  if (player_.isForcedPause()) {
    logLine("forced to resume");
    player_.setForcedPause(false);
    applyResume();
  }
  player_.globals->updateActivityState();
}

void PlayerStateListener::pauseEvent() {
  if (!player_.paused) {
    logLine("kEventPlayerPause event");
    player_.setMediaPaused(false);
    player_.pause();
    invalidateStage(player_);
  }
  player_.globals->updateActivityState();
}

void PlayerStateListener::resumeEvent() {
  if (player_.paused) {
    logLine("kEventPlayerResume event", " non selective ");
    applyResume();
  }
  player_.globals->updateActivityState();
}

}  // namespace ios
