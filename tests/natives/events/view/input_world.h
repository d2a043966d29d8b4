// The View's input world: the display natives' world (tests/natives/display/display_world.h: sprites A > B
// > C with C's 10 x 10 pixel square at (35, 20) in view pixels, D's at (100, 100), placed by the timeline)
// with a View made through the component factory over the main display list, a recording client whose
// view is the movie's 550 x 400 pixels, and a playing player. Listeners are the probe library's; the
// platform's calls arrive through the View's entry points as the platform player makes them.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "natives/events/view/view.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_pointer.h"
#include "tests/natives/display/display_world.h"

namespace natives_testing {

// A client that records the View's requests and answers as the test sets it.
class RecordingClient : public coreplayer::ViewClient {
 public:
  RecordingClient(coreplayer::View* view, std::vector<std::string>& log) : ViewClient(view), log_(log) {}
  ~RecordingClient() override { log_.push_back("destroyed"); }
  void captureMouse() override { log_.push_back("capture"); }
  void releaseMouse() override { log_.push_back("release"); }
  bool hasCursor() const override { return cursor; }
  bool isFullScreen() const override { return fullScreen; }
  bool supportsSoftKeyboard() const override { return softKeyboard; }
  bool showSoftKeyboard(bool) override {
    log_.push_back("show keyboard");
    return true;
  }
  void hideSoftKeyboard() override { log_.push_back("hide keyboard"); }
  void setFullScreen(bool on, bool) override {
    log_.push_back(on ? "full screen on" : "full screen off");
    fullScreen = on;
  }
  std::vector<std::string> supportedOrientations() override {
    log_.push_back("orientations");
    return {"default", "upsideDown"};
  }
  bool hasIMEComposition(bool) const override { return composing; }
  bool setIMEEnabled(bool enabled) override {
    log_.push_back(enabled ? "ime on" : "ime off");
    return true;
  }
  void cancelIMEComposition() override { log_.push_back("cancel composition"); }
  bool commitIMEComposition(bool) override {
    log_.push_back("commit composition");
    return true;
  }
  void viewPixelSize(int32_t* word, coreplayer::SRECT* bounds) const override {
    *word = 0;
    *bounds = coreplayer::SRECT{0, 550, 0, 400};
  }
  bool windowConfiguration(coreplayer::SRECT* rect) const override {
    *rect = coreplayer::SRECT{0, 550, 0, 400};
    return false;
  }
  bool canCreateDisplay() const override { return false; }
  bool cursor = false;
  bool fullScreen = false;
  bool softKeyboard = false;
  bool composing = false;

 private:
  std::vector<std::string>& log_;
};

// A View listener that records its hooks and consumes what the test asks.
class RecordingListener : public coreplayer::View::EventListener {
 public:
  explicit RecordingListener(std::vector<std::string>& log) : log_(log) {}
  bool mouseDown(coreplayer::View*, int32_t, int32_t) override { return note("hook down"); }
  bool mouseMove(coreplayer::View*, int32_t, int32_t) override { return note("hook move"); }
  bool mouseUp(coreplayer::View*, int32_t, int32_t) override { return note("hook up"); }
  bool consume = false;

 private:
  bool note(const char* what) {
    log_.push_back(what);
    return consume;
  }
  std::vector<std::string>& log_;
};

// The main display list's focus-change question answers as the test sets it.
class FocusList : public coreplayer::PlayerDisplayList {
 public:
  using PlayerDisplayList::PlayerDisplayList;
  bool dispatchFocusChange(SObject* owner, const char* type, SObject* related, int32_t keyCode) override {
    if (scriptFocusEvents) return PlayerDisplayList::dispatchFocusChange(owner, type, related, keyCode);
    asked.push_back(type);
    return preventFocusChange;
  }
  // "tabEnabled" and "tabChildren" of the nodes the test names (-1, not set, for the others).
  int legacyFlag(SObject* node, const char* property) override {
    for (const auto& [n, name, value] : flags)
      if (n == node && name == property) return value;
    return -1;
  }
  // The focus-change question goes to the scripts, as without this list (through the View).
  bool scriptFocusEvents = false;
  bool preventFocusChange = false;
  std::vector<std::string> asked;
  std::vector<std::tuple<SObject*, std::string, int>> flags;
};

class FocusParts : public coreplayer::PlayerParts {
 public:
  std::unique_ptr<coreplayer::DisplayListPart> mainDisplayList(coreplayer::CorePlayer* p) override {
    return std::make_unique<FocusList>(p);
  }
};

class InputWorld : public DisplayWorld {
 protected:
  InputWorld() : DisplayWorld(focusParts()) {}
  static FocusParts& focusParts() {
    static FocusParts parts;
    return parts;
  }

  void SetUp() override {
    DisplayWorld::SetUp();
    list = dynamic_cast<FocusList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    run([&] {
      coreplayer::ComponentFactory factory;
      std::unique_ptr<coreplayer::StageView> made = factory.makeView(player, list);
      view.reset(dynamic_cast<coreplayer::View*>(made.release()));
      ASSERT_NE(view, nullptr);
      auto recording = std::make_unique<RecordingClient>(view.get(), calls);
      client = recording.get();
      view->setClient(std::move(recording));
      list->resizeView(0);
    });
    player->playing = true;
    calls.clear();
  }
  void TearDown() override {
    run([&] { view.reset(); });
    DisplayWorld::TearDown();
  }

  // A Listener named `name` for `type` on the node's display object (kept in slot `slot`).
  void listen(SObject* node, const char* type, const char* name, size_t slot) {
    run([&] {
      Atom l = newListener(name);
      keep[slot] = object(l);
      add(atomOf(node), type, handlerOf(l));
    });
  }
  // The event of the last delivery's listener call, read through its script properties.
  double eventNumber(coreplayer::EventObject* event, const char* name) {
    double out = 0;
    withCode([&] { out = number(get(event->toAtom(), name)); });
    return out;
  }
  coreplayer::PointerDispatcher& dispatcher() {
    return dynamic_cast<coreplayer::PlayerPointer*>(player->pointerInput.get())->dispatcher();
  }
  // The pixel centres of C's and D's squares, and a point on nothing.
  static constexpr int32_t kCx = 40, kCy = 25, kDx = 105, kDy = 105, kNoneX = 300, kNoneY = 300;

  FocusList* list = nullptr;
  std::unique_ptr<coreplayer::View> view;
  RecordingClient* client = nullptr;
  std::vector<std::string> calls;
  std::vector<std::string> otherCalls;  // of a second client
};

}  // namespace natives_testing
