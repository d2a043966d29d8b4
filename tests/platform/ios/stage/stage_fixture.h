// The stage view on the real platform player: a key window of the shared application, the process's player
// host with its CTPlayer (on the virtual clock), and a stage view that records what it hands the player —
// mouse emulation, touch and gesture records — before the real player takes it. The application asks for
// the screen's full resolution, so view points are screen-scale (2) stage pixels.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/touch.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/view/ct_stage_view.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/stream/load_state.h"
#include "tests/player/core/playing_movie.h"

namespace ios::testing {

using host::ui::CGPoint;
using host::ui::CGRect;
using host::ui::Touch;
using host::ui::TouchPhase;

constexpr int64_t kMs = host::kNanosPerMilli;

// What reached the stage view's way to the player, in order: "down x y", "move x y", "up x y",
// "double x y", "touch <stage>", "gesture <type> <phase>".
class RecordingStageView : public CTStageView {
 public:
  using CTStageView::CTStageView;

  void mouseDown(const Touch& touch) override {
    note("down", touch);
    CTStageView::mouseDown(touch);
  }
  void mouseMove(const Touch& touch) override {
    note("move", touch);
    CTStageView::mouseMove(touch);
  }
  void mouseUp(const Touch& touch) override {
    note("up", touch);
    CTStageView::mouseUp(touch);
  }
  void doubleClick(const Touch& touch) override {
    note("double", touch);
    CTStageView::doubleClick(touch);
    if (onDoubleClick) onDoubleClick();
  }
  void dispatchTouch(const coreplayer::TouchEventData& touch) override {
    touches.push_back(touch);
    log.push_back("touch " + std::to_string(touch.stage));
    CTStageView::dispatchTouch(touch);
    if (onTouch) onTouch(touch);
  }
  void dispatchGesture(const coreplayer::GestureEventData& gesture) override {
    gestures.push_back(gesture);
    log.push_back(std::string("gesture ") + gesture.type + " " + std::to_string(gesture.phase));
    CTStageView::dispatchGesture(gesture);
  }

  // The log without the moves and the touch records (the mouse presses and the gestures).
  std::vector<std::string> pressesAndGestures() const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      if (line.rfind("move", 0) != 0 && line.rfind("touch", 0) != 0) out.push_back(line);
    }
    return out;
  }
  std::vector<const coreplayer::GestureEventData*> gesturesOfType(const std::string& type) const {
    std::vector<const coreplayer::GestureEventData*> out;
    for (const auto& g : gestures) {
      if (type == g.type) out.push_back(&g);
    }
    return out;
  }

  std::vector<std::string> log;
  std::vector<coreplayer::TouchEventData> touches;
  std::vector<coreplayer::GestureEventData> gestures;
  std::function<void(const coreplayer::TouchEventData&)> onTouch;
  std::function<void()> onDoubleClick;

 private:
  void note(const char* kind, const Touch& touch) {
    const CGPoint p = touchInput().moviePointForTouch(touch);
    log.push_back(std::string(kind) + " " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)));
  }
};

// The loads of the stage view's player: an "app:" movie delivered in one piece on the next run-loop turn,
// through the load road into the root movie.
class OneShotLoadServices : public coreplayer::LoadServices {
 public:
  class Loader : public coreplayer::StreamLoader {
   public:
    Loader(CTPlayer* player, const std::vector<uint8_t>& bytes) : player_(player), bytes_(bytes) {}
    bool start() override {
      host::RunLoop::current().post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.lock() || !coreplayer::PlatformGlobals::isLivePlayer(player_)) return;
        player_->enter([this] {
          coreplayer::MovieLoad load(player_->rootMovie(), player_->loadHost());
          load.responseStarted();
          load.setContentLength(int32_t(bytes_.size()));
          load.receiveData(bytes_.data(), int32_t(bytes_.size()));
          load.endOfContent();
          load.streamDone(true, uint32_t(player_->contentVersion()));
        });
      });
      return true;
    }

   private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    CTPlayer* player_;
    std::vector<uint8_t> bytes_;
  };

  coreplayer::StreamLoader* createLoader(const coreplayer::StreamLoadRequest&) override {
    if (!player || movie.empty()) return nullptr;
    loaders.push_back(std::make_unique<Loader>(player, movie));
    return loaders.back().get();
  }

  CTPlayer* player = nullptr;
  std::vector<uint8_t> movie;
  std::vector<std::unique_ptr<Loader>> loaders;
};

// The view layer's part of attaching a stage view, as far as these tests need it: the core View on the
// player's main display list, through which the player's input entries reach its pointer dispatch.
struct CoreViewBinding : StageViewBinding {
  explicit CoreViewBinding(CTPlayer& player)
      : view(&player, dynamic_cast<coreplayer::PlayerDisplayList*>(player.mainDisplayList.get())) {}
  coreplayer::View view;
};

// A 320 x 240 pixel stage of `frames` frames at 60 per second showing one square.
inline std::vector<uint8_t> stageMovie(uint16_t frames = 60) {
  using namespace tarro::testing::movie_tags;
  coreplayer::SwfWriter w = header(10, 320 * 20, 240 * 20, 60, frames);
  square(w, 1, 400, 0xff0000);
  place(w, 1, 1, 0, 0);
  for (int f = 0; f < frames; f++) showFrame(w);
  return finish(w);
}

class StageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application asks for the full resolution of a scale-2 screen. The process keeps one active
    // descriptor; this test's stands in for it until the test ends.
    host::PlistValue info = host::PlistValue::dict();
    info.set("CTRequestedDisplayResolution", host::PlistValue::string("high"));
    savedDescriptor_.emplace(host::CTAppDescriptor::activeDescriptor());
    host::CTAppDescriptor::activeDescriptor() = host::CTAppDescriptor(
        host::Bundle::withInfo(host::Bundle::main().path(), std::move(info)), host::deviceInfo());
    host::ui::DeviceProfile::reset();
    host::ui::DeviceProfile profile = host::ui::DeviceProfile::current();
    profile.scale = 2;
    host::ui::DeviceProfile::setCurrent(profile);
    CTUtilities::resetCaches();
    ASSERT_EQ(CTUtilities::scale(), 2.0);

    host::ui::Application::install(std::make_unique<host::ui::Application>());
    window = std::make_shared<host::ui::Window>(CGRect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();

    setViewAttachment([](CTPlayer& p, PlayerStageView&) { return std::make_unique<CoreViewBinding>(p); });
    host_ = SWFPlayer::instance(false);
    ASSERT_NE(host_, nullptr);
    player = host_->player();
    ASSERT_NE(player, nullptr);
    services.player = player;
    player->setLoadServices(&services);
  }
  void TearDown() override {
    view.reset();
    window.reset();
    services.loaders.clear();
    SWFPlayer::destroyInstance();
    setViewAttachment(nullptr);
    host::ui::DeviceProfile::reset();
    if (savedDescriptor_) host::CTAppDescriptor::activeDescriptor() = *savedDescriptor_;
    CTUtilities::resetCaches();
  }

  // A stage view of `frame` in the window, showing the player, with its content as large as its bounds.
  RecordingStageView& makeView(const CGRect& frame = CGRect::make(0, 0, 320, 240)) {
    view = std::make_shared<RecordingStageView>(frame, nullptr);
    window->addSubview(view);
    view->setContentSize(frame.size);
    view->setPlayer(player);
    player->attachStageView(view.get());
    return *view;
  }
  void runFor(int64_t ms) { host::RunLoop::current().runFor(ms * kMs); }
  // The stage movie loaded through the view and playing (input reaches only a playing player).
  void loadAndPlay() {
    services.movie = stageMovie();
    ASSERT_TRUE(view->loadMovieWithURLString("app:/Stage.swf"));
    for (int i = 0; i < 100 && !player->playing; i++) runFor(1);
    ASSERT_TRUE(player->playing);
  }
  // The core View the player's input goes through.
  coreplayer::View* coreView() const {
    auto* stage = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    return stage ? dynamic_cast<coreplayer::View*>(stage->view()) : nullptr;
  }

  // A finger down at a window point now, and its later phases.
  std::shared_ptr<Touch> down(double x, double y, int tapCount = 1) {
    return std::make_shared<Touch>(window.get(), CGPoint{x, y}, Touch::now(), tapCount);
  }
  static void to(const std::shared_ptr<Touch>& touch, TouchPhase phase, double x, double y) {
    touch->update(phase, CGPoint{x, y}, Touch::now());
  }
  void began(const host::ui::TouchSet& touches) {
    view->touchesBegan(touches, host::ui::Event(touches, Touch::now()));
  }
  void moved(const host::ui::TouchSet& touches) {
    view->touchesMoved(touches, host::ui::Event(touches, Touch::now()));
  }
  void ended(const host::ui::TouchSet& touches) {
    view->touchesEnded(touches, host::ui::Event(touches, Touch::now()));
  }
  void cancelled(const host::ui::TouchSet& touches) {
    view->touchesCancelled(touches, host::ui::Event(touches, Touch::now()));
  }

  host::ScopedVirtualClock clock_{1000 * kMs};
  SWFPlayer* host_ = nullptr;
  CTPlayer* player = nullptr;
  OneShotLoadServices services;
  std::shared_ptr<host::ui::Window> window;
  std::shared_ptr<RecordingStageView> view;

 private:
  std::optional<host::CTAppDescriptor> savedDescriptor_;
};

}  // namespace ios::testing
