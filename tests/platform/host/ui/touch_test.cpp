// Touches through the window: the view found at touch-down keeps every phase of its finger, locations and
// previous locations in any view, clock timestamps, and the events' sets.
#include "platform/host/ui/touch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/finger_tracker.h"
#include "platform/host/ui/window.h"

namespace host::ui {
namespace {

struct Delivery {
  std::string call;
  uint64_t finger;
  TouchPhase phase;
  CGPoint location;
  CGPoint previous;
  double timestamp;
  size_t allTouches;
};

class RecordingView : public View {
 public:
  using View::View;
  void touchesBegan(const TouchSet& t, const Event& e) override { record("began", t, e); }
  void touchesMoved(const TouchSet& t, const Event& e) override { record("moved", t, e); }
  void touchesEnded(const TouchSet& t, const Event& e) override { record("ended", t, e); }
  void touchesCancelled(const TouchSet& t, const Event& e) override { record("cancelled", t, e); }
  std::vector<Delivery> got;

 private:
  void record(const char* call, const TouchSet& touches, const Event& event) {
    for (const auto& t : touches) {
      got.push_back({call, t->identity(), t->phase(), t->locationInView(this),
                     t->previousLocationInView(this), t->timestamp(), event.allTouches().size()});
    }
  }
};

struct Screenful {
  ScopedVirtualClock clock{5 * kNanosPerSecond};
  std::shared_ptr<Window> window = std::make_shared<Window>(CGRect::make(0, 0, 320, 480));
  std::shared_ptr<RecordingView> pad = std::make_shared<RecordingView>(CGRect::make(100, 100, 100, 100));
  std::shared_ptr<RecordingView> other = std::make_shared<RecordingView>(CGRect::make(0, 0, 50, 50));
  Screenful() {
    window->makeKeyAndVisible();
    window->addSubview(pad);
    window->addSubview(other);
  }
  void send(std::vector<std::shared_ptr<Touch>> touches) { window->sendEvent(Event(touches, Touch::now())); }
};

TEST(TouchDelivery, AFingerStaysWithTheViewItWentDownInThroughEveryPhase) {
  Screenful s;
  auto finger = std::make_shared<Touch>(s.window.get(), CGPoint{150, 160}, Touch::now());
  EXPECT_DOUBLE_EQ(finger->timestamp(), 5.0) << "seconds of the monotonic clock";
  s.send({finger});

  VirtualClock::advanceBy(16 * kNanosPerMilli);
  // Far outside the view: still its touch.
  finger->update(TouchPhase::moved, {10, 20}, Touch::now());
  s.send({finger});
  VirtualClock::advanceBy(16 * kNanosPerMilli);
  finger->update(TouchPhase::ended, {12, 22}, Touch::now());
  s.send({finger});

  ASSERT_EQ(s.pad->got.size(), 3u);
  EXPECT_TRUE(s.other->got.empty()) << "the move crossed it, but the finger began elsewhere";
  const Delivery& down = s.pad->got[0];
  const Delivery& move = s.pad->got[1];
  const Delivery& up = s.pad->got[2];
  EXPECT_EQ(down.call, "began");
  EXPECT_EQ(down.location, (CGPoint{50, 60}));
  EXPECT_EQ(move.call, "moved");
  EXPECT_EQ(move.phase, TouchPhase::moved);
  EXPECT_EQ(move.location, (CGPoint{-90, -80}));
  EXPECT_EQ(move.previous, (CGPoint{50, 60}));
  EXPECT_DOUBLE_EQ(move.timestamp, 5.016);
  EXPECT_EQ(up.call, "ended");
  EXPECT_EQ(up.previous, (CGPoint{-90, -80}));
  EXPECT_DOUBLE_EQ(up.timestamp, 5.032);
  EXPECT_EQ(down.finger, up.finger);
  EXPECT_EQ(finger->view().get(), s.pad.get());
  EXPECT_EQ(finger->locationInView(nullptr), (CGPoint{12, 22}));
}

TEST(TouchDelivery, EachViewGetsOnlyItsChangedFingersWhileTheEventCarriesAll) {
  Screenful s;
  auto first = std::make_shared<Touch>(s.window.get(), CGPoint{150, 150}, Touch::now());
  s.send({first});
  auto second = std::make_shared<Touch>(s.window.get(), CGPoint{10, 10}, Touch::now(), 2);
  first->update(TouchPhase::stationary, {150, 150}, Touch::now());
  s.send({first, second});
  first->update(TouchPhase::cancelled, {150, 150}, Touch::now());
  second->update(TouchPhase::moved, {11, 11}, Touch::now());
  s.send({first, second});

  ASSERT_EQ(s.pad->got.size(), 2u) << "the stationary phase is not delivered";
  EXPECT_EQ(s.pad->got[1].call, "cancelled");
  EXPECT_EQ(s.pad->got[1].allTouches, 2u);
  ASSERT_EQ(s.other->got.size(), 2u);
  EXPECT_EQ(s.other->got[0].call, "began");
  EXPECT_EQ(s.other->got[0].allTouches, 2u);
  EXPECT_EQ(s.other->got[1].call, "moved");
  EXPECT_NE(s.other->got[0].finger, s.pad->got[0].finger);
  EXPECT_EQ(second->tapCount(), 2);

  // A touch outside every subview belongs to the window; a view that is gone gets nothing more.
  auto stray = std::make_shared<Touch>(s.window.get(), CGPoint{300, 400}, Touch::now());
  s.send({stray});
  EXPECT_EQ(stray->view().get(), s.window.get());
  s.other->removeFromSuperview();
  std::weak_ptr<RecordingView> gone = s.other;
  s.other.reset();
  EXPECT_TRUE(gone.expired());
  second->update(TouchPhase::ended, {11, 11}, Touch::now());
  s.send({second});
  EXPECT_EQ(second->view(), nullptr);
}

TEST(FingerTracker, FingersBecomeOneTouchEachWithTheOthersStationaryInEveryEvent) {
  Screenful s;
  FingerTracker input;
  using C = FingerTracker::FingerChange;
  auto at = [](double seconds) { return 5.0 + seconds; };
  input.deliver({C{1, TouchPhase::began, {150, 150}, at(0), 1}}, s.window.get());
  input.deliver({C{2, TouchPhase::began, {160, 170}, at(0.1), 2}}, s.window.get());
  input.deliver({C{7, TouchPhase::moved, {0, 0}, at(0.15)}}, s.window.get());  // never went down
  input.deliver({C{1, TouchPhase::moved, {155, 150}, at(0.2)}}, s.window.get());
  EXPECT_EQ(input.fingersDown(), 2u);
  std::shared_ptr<Touch> second = input.touchFor(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->phase(), TouchPhase::stationary);
  input.deliver(
      {C{1, TouchPhase::ended, {155, 150}, at(0.3)}, C{2, TouchPhase::ended, {160, 170}, at(0.3), 0}},
      s.window.get());
  EXPECT_EQ(input.fingersDown(), 0u);

  std::vector<std::string> calls;
  for (const Delivery& d : s.pad->got) {
    calls.push_back(d.call + " " + std::to_string(d.finger == s.pad->got[0].finger ? 1 : 2) + " of " +
                    std::to_string(d.allTouches));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"began 1 of 1", "began 2 of 2", "moved 1 of 2", "ended 1 of 2",
                                             "ended 2 of 2"}));
  EXPECT_EQ(s.pad->got[2].location, (CGPoint{55, 50}));
  EXPECT_EQ(s.pad->got[2].previous, (CGPoint{50, 50}));
  EXPECT_DOUBLE_EQ(s.pad->got[2].timestamp, at(0.2));
  EXPECT_EQ(second->tapCount(), 2) << "the touch-down's count stays";
}

TEST(FingerTracker, ARepeatedTouchDownCancelsTheLostFingerFirstAndNoWindowKeepsNothing) {
  Screenful s;
  FingerTracker input;
  using C = FingerTracker::FingerChange;
  input.deliver({C{1, TouchPhase::began, {150, 150}, 5.0}}, s.window.get());
  std::shared_ptr<Touch> lost = input.touchFor(1);
  input.deliver({C{1, TouchPhase::began, {120, 130}, 5.5}}, s.window.get());
  ASSERT_EQ(s.pad->got.size(), 3u);
  EXPECT_EQ(s.pad->got[1].call, "cancelled");
  EXPECT_EQ(s.pad->got[1].finger, lost->identity());
  EXPECT_EQ(s.pad->got[2].call, "began");
  EXPECT_NE(s.pad->got[2].finger, lost->identity());
  EXPECT_EQ(input.fingersDown(), 1u);

  // The key window is the default; without one nothing is delivered or kept.
  Application::install(nullptr);
  FingerTracker none;
  none.deliver({C{3, TouchPhase::began, {150, 150}, 6.0}});
  EXPECT_EQ(none.fingersDown(), 0u);
  s.window->makeKeyAndVisible();
  none.deliver({C{3, TouchPhase::began, {150, 150}, 6.0}});
  EXPECT_EQ(none.fingersDown(), 1u);
  EXPECT_EQ(s.pad->got.size(), 4u);
}

}  // namespace
}  // namespace host::ui
