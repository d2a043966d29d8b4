// PlayerStateListener: the player's activity states. The application's background and foreground, the
// stage going offscreen and back, a forced pause and its resume, and the explicit pause and resume events
// move the core player between running, throttled and paused. Each event is idempotent (repeating it
// without its opposite changes nothing and logs nothing), writes one life-event line per transition with
// the root movie's file name, and ends by asking the platform globals to re-evaluate the activity level.
//
// While forced-paused or in the background the player stays paused whatever else arrives; offscreen it is
// throttled (unless a sound keeps it alive) and paused only when nothing keeps it alive. The background
// suspends the player's streams (their decoders held, their positions kept); the foreground resumes them.
#pragma once

namespace ios {

class CTPlayer;

class PlayerStateListener {
 public:
  explicit PlayerStateListener(CTPlayer& player) : player_(player) {}

  void background();
  void foreground();
  void offscreen();
  void backOnscreen();
  void forcedPause();
  void forcedResume();
  void pauseEvent();
  void resumeEvent();

 private:
  void applyPause();
  void applyResume();
  void logLine(const char* what, const char* tail = "");
  void setTelemetry(const char* metric, int value);

  CTPlayer& player_;
};

}  // namespace ios
