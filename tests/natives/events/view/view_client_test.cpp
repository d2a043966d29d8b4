// The View and its client: the default client's answers, the client's replacement (destroyed once, the
// orientations asked again), the listener list that exists only while it holds a listener, the input
// method's finish while a composition start is dispatched, and the off-screen client.
#include <gtest/gtest.h>

#include "tests/natives/events/view/input_world.h"

namespace natives_testing {
namespace {

using coreplayer::DefaultViewClient;
using coreplayer::OffscreenViewClient;
using coreplayer::SRECT;

class ViewClientTest : public InputWorld {};

TEST_F(ViewClientTest, TheDefaultClientAnswersFalseToEveryQuestionAndMakesNoDisplay) {
  DefaultViewClient c(view.get());
  const std::pair<const char*, bool> answers[] = {
      {"isIMEEnabled", c.isIMEEnabled()},
      {"hasIMEComposition", c.hasIMEComposition(false)},
      {"hasCursor", c.hasCursor()},
      {"supportsSoftKeyboard", c.supportsSoftKeyboard()},
      {"isSoftKeyboardActive", c.isSoftKeyboardActive()},
      {"showSoftKeyboard", c.showSoftKeyboard(true)},
      {"isFullScreen", c.isFullScreen()},
      {"isFullScreenInteractive", c.isFullScreenInteractive()},
      {"autoOrients", c.autoOrients()},
      {"canCreateDisplay", c.canCreateDisplay()},
      {"displayReady", c.displayReady()},
      {"setIMEEnabled", c.setIMEEnabled(true)},
      {"commitIMEComposition", c.commitIMEComposition(true)},
  };
  for (const auto& [name, answer] : answers) EXPECT_FALSE(answer) << name;
  EXPECT_EQ(c.getIMEConversionMode(), "UNKNOWN");
  run([&] {
    view->setClient(nullptr);
    EXPECT_FALSE(view->createDisplay(false));
    EXPECT_EQ(view->displayContext(), nullptr);
  });
}

TEST_F(ViewClientTest, ReplacingTheClientDestroysTheOldOneOnceAndAsksForTheOrientationsAgain) {
  EXPECT_EQ(view->supportedOrientations(), (std::vector<std::string>{"default", "upsideDown"}));
  view->supportedOrientations();
  EXPECT_EQ(calls, (std::vector<std::string>{"orientations"})) << "asked once per client";
  view->setClient(std::make_unique<RecordingClient>(view.get(), otherCalls));
  EXPECT_EQ(calls, (std::vector<std::string>{"orientations", "destroyed"}));
  view->supportedOrientations();
  view->supportedOrientations();
  EXPECT_EQ(otherCalls, (std::vector<std::string>{"orientations"}));
  client = nullptr;
}

TEST_F(ViewClientTest, TheListenerListGoesWithItsLastListenerAndLaterPressesGoOn) {
  RecordingListener first(calls), second(calls);
  view->addListener(&first);
  view->addListener(&second);
  first.consume = false;
  view->handleMouseMove(kNoneX, kNoneY, true);
  EXPECT_EQ(calls, (std::vector<std::string>{"hook move", "hook move"})) << "in insertion order";
  view->removeListener(&first);
  EXPECT_TRUE(view->hasListenerList());
  view->removeListener(&second);
  EXPECT_FALSE(view->hasListenerList());
  calls.clear();
  view->handleMouseDown(kCx, kCy, 1);
  EXPECT_TRUE(player->mousePressed);
  EXPECT_EQ(calls, (std::vector<std::string>{"capture"})) << "the press reached the point tracker";
}

TEST_F(ViewClientTest, ACompositionIsNotFinishedWhileItsStartIsDispatched) {
  client->composing = true;
  view->imeStartPending = true;
  view->finishImeComposition(false);
  EXPECT_TRUE(calls.empty());
  view->imeStartPending = false;
  view->finishImeComposition(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"cancel composition", "commit composition"}));
}

TEST_F(ViewClientTest, TheOffscreenClientHasTheBoundsItWasGivenAndNoDisplayContext) {
  run([&] {
    view->setClient(std::make_unique<OffscreenViewClient>(view.get(), SRECT{0, 64, 0, 48}));
    client = nullptr;
    EXPECT_EQ(view->bounds(), (SRECT{0, 64, 0, 48}));
    EXPECT_FALSE(view->createDisplay(false));
    EXPECT_EQ(view->createCanvas(8, 8, coreplayer::kPixelArgb32, 0), nullptr);
  });
}

}  // namespace
}  // namespace natives_testing
