// The game as the shell plays it, with a finger and an ear: a platform View over the main window on a
// screen of its own size (made before the movie loads, so the start-up measures that screen), touches at
// stage points through the shell's own input road (the finger's record handed to mapTouchToMouse, so the
// game's listeners get MouseEvents with their stageX and stageY), and the sound starts of the process's
// mixer, looked at after every tick and every touch.
#pragma once

#include <cmath>
#include <cstdint>

#include "natives/events/view/touch_to_mouse.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "player/core/player/mouse_dispatch.h"
#include "tests/game/support/ketto_world.h"
#include "tests/game/support/sound_starts.h"

namespace tarro::testing {

// A device screen of width x height pixels as the platform view's client.
class ScreenClient : public coreplayer::ViewClient {
 public:
  ScreenClient(coreplayer::View* view, int32_t width, int32_t height)
      : ViewClient(view), width_(width), height_(height) {}
  void viewPixelSize(int32_t* word, coreplayer::SRECT* bounds) const override {
    *word = 0;
    *bounds = coreplayer::SRECT{0, width_, 0, height_};
  }
  bool windowConfiguration(coreplayer::SRECT* rect) const override {
    *rect = coreplayer::SRECT{0, width_, 0, height_};
    return false;
  }
  bool canCreateDisplay() const override { return false; }

 private:
  int32_t width_, height_;
};

class TouchWorld : public KettoWorld {
 protected:
  // Five screen pixels a stage pixel: the game's stage (320 x 692.8) fills this screen exactly, so every
  // stage point with coordinates in fifths of a pixel is a whole screen pixel.
  static constexpr int32_t kScreenWidth = 1600, kScreenHeight = 3464;

  // Loads the game on a screen of that size; hides KettoWorld's, whose start-up would see no screen.
  void loadKetto(int32_t screenWidth = kScreenWidth, int32_t screenHeight = kScreenHeight) {
    movie.p->enter([&] {
      coreplayer::ComponentFactory factory;
      std::unique_ptr<coreplayer::StageView> made = factory.makeView(movie.p, window());
      view.reset(dynamic_cast<coreplayer::View*>(made.release()));
      ASSERT_NE(view, nullptr);
      view->setClient(std::make_unique<ScreenClient>(view.get(), screenWidth, screenHeight));
      window()->resizeView(0);
    });
    KettoWorld::loadKetto();
    lookForSounds();
  }

  // A finger lands, moves, lifts at a stage point; a tap lands and lifts at one point.
  void touchDown(double x, double y) { touch(coreplayer::kTouchBegin | coreplayer::kTouchMove, x, y); }
  void touchMove(double x, double y) { touch(coreplayer::kTouchMove, x, y); }
  void touchUp(double x, double y) { touch(coreplayer::kTouchEnd, x, y); }
  void tap(double x, double y) {
    touchDown(x, y);
    touchUp(x, y);
  }
  // A drag from one stage point to another in `steps` moves, a tick of `stepMs` after each.
  void drag(double fromX, double fromY, double toX, double toY, int32_t steps = 4, int32_t stepMs = 17) {
    touchDown(fromX, fromY);
    for (int32_t i = 1; i <= steps; i++) {
      tick(stepMs);
      touchMove(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    }
    touchUp(toX, toY);
  }

  // The finger's record as the platform player builds it (view pixels, the primary point), handed to the
  // mouse emulation inside the player's entry.
  void touch(uint8_t stage, double x, double y) {
    movie.p->enter([&] {
      ASSERT_NE(view, nullptr) << "load the game with TouchWorld::loadKetto";
      float viewX = 0, viewY = 0;
      view->stageToViewMatrix().transformPointFloat(float(x * 20), float(y * 20), &viewX, &viewY);
      coreplayer::TouchEventData finger;
      finger.primaryPoint = true;
      finger.stage = stage;
      finger.x = std::round(viewX);
      finger.y = std::round(viewY);
      coreplayer::mapTouchToMouse(*view, finger);
    });
    lookForSounds();
  }

  // Ticks as GameWorld's, then notes the sounds started meanwhile.
  void tick(int32_t ms) {
    GameWorld::tick(ms);
    lookForSounds();
  }
  void runFor(int32_t ms, int32_t step = 17) {
    for (int32_t spent = 0; spent < ms; spent += step) tick(step);
  }
  // Notes the sounds started since the last look (also after script work run by the test).
  void lookForSounds() {
    movie.p->enter([&] { sounds.look(movie.p, movie.clock); });
  }

  SoundStarts sounds;
};

}  // namespace tarro::testing
