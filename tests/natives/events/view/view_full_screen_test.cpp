// Full screen through the View: the request reaches the client with `changingFullScreen` set only during
// the call, and the platform's notice of a new state reaches the stage's listeners as a FullScreenEvent
// before the legacy Stage listeners.
#include <gtest/gtest.h>

#include "tests/natives/events/view/input_world.h"

namespace natives_testing {
namespace {

// Notes, with each request, whether the View was marked as changing the state.
class ChangeNotingClient : public RecordingClient {
 public:
  ChangeNotingClient(coreplayer::View* view, std::vector<std::string>& log)
      : RecordingClient(view, log), view_(view), notes_(log) {}
  void setFullScreen(bool on, bool interactive) override {
    notes_.push_back(view_->changingFullScreen ? "changing" : "not changing");
    RecordingClient::setFullScreen(on, interactive);
  }

 private:
  coreplayer::View* view_;
  std::vector<std::string>& notes_;
};

class ViewFullScreenTest : public InputWorld {};

TEST_F(ViewFullScreenTest, ARequestIsMarkedAsAChangeOnlyDuringTheCall) {
  run([&] { view->setClient(std::make_unique<ChangeNotingClient>(view.get(), calls)); });
  calls.clear();  // the replaced client's farewell
  view->setFullScreen(true, true);
  EXPECT_FALSE(view->changingFullScreen);
  view->setFullScreen(false, false);
  EXPECT_EQ(calls, (std::vector<std::string>{"changing", "full screen on", "changing", "full screen off"}));
  EXPECT_FALSE(view->changingFullScreen);
}

TEST_F(ViewFullScreenTest, ANoticeGoesToTheStageAsAFullScreenEventThenToTheLegacyListeners) {
  SObject* stageNode = windowRoot();
  ASSERT_NE(stageNode, nullptr);
  std::vector<double> states;
  actions["stage fullScreen"] = [&](coreplayer::EventObject* e) {
    calls.push_back("stage fullScreen");
    states.push_back(eventNumber(e, "fullScreen"));
  };
  // Registered on the dispatcher's own record: Stage's override asks for owner permissions, which
  // this world's stage does not grant yet.
  run([&] {
    Atom l = newListener("stage fullScreen");
    keep[4] = object(l);
    withCode([&] {
      dispatcherOf(atomOf(stageNode))
          ->addEventListener(core->internStringLatin1("fullScreen"), object(handlerOf(l)), false, 0, false);
    });
  });
  player->legacyLog = &calls;
  run([&] {
    view->notifyFullScreen(true, false);
    view->notifyFullScreen(false, false);
  });
  player->legacyLog = nullptr;
  EXPECT_EQ(calls, (std::vector<std::string>{"stage fullScreen", "Stage onFullScreen", "stage fullScreen",
                                             "Stage onFullScreen"}));
  EXPECT_EQ(states, (std::vector<double>{1, 0}));
}

}  // namespace
}  // namespace natives_testing
