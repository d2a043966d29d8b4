// The window driver under SDL's dummy video driver: pushed mouse, finger and key events reach the handlers as
// the fingers they stand for, Ctrl-drag adds the mirrored finger, SDL_QUIT and SIGTERM end the run, and a
// post from another thread wakes the wait for window events; while a window is open the general pasteboard is
// its clipboard.
#include "platform/host/drivers/sdl_driver.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/ui/pasteboard.h"

namespace host::drivers {
namespace {

class SdlDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlWindowOptions options;
    options.title = "driver test";
    options.widthPoints = 200;
    options.heightPoints = 100;
    options.scale = 2;
    std::string error;
    ASSERT_TRUE(driver.open(options, &error)) << error;
    driver.setPointerHandler([this](const std::vector<PointerEvent>& events) { batches.push_back(events); });
    driver.setEndOfRunHandler([this](EndReason reason) {
      ++ends;
      endReason = reason;
    });
    SDL_SetModState(KMOD_NONE);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { SDL_SetModState(KMOD_NONE); }

  // Mouse positions are window pixels: twice the view points here.
  static void pushMouseButton(bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.which = 0;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  static void pushMouseMotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.which = 0;
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  static void pushFinger(uint32_t type, SDL_FingerID id, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = id;
    event.tfinger.x = x;
    event.tfinger.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  static void pushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  static void expectPointer(const PointerEvent& e, int finger, PointerPhase phase, double x, double y) {
    EXPECT_EQ(e.finger, finger);
    EXPECT_EQ(e.phase, phase);
    EXPECT_DOUBLE_EQ(e.x, x);
    EXPECT_DOUBLE_EQ(e.y, y);
  }

  RunLoop loop;
  SdlDriver driver{loop};
  std::vector<std::vector<PointerEvent>> batches;
  int ends = 0;
  EndReason endReason = EndReason::kRequested;
};

TEST_F(SdlDriverTest, TheMouseIsFingerOneAndSdlQuitEndsTheRun) {
  pushMouseMotion(10, 10);  // no button: no touch
  pushMouseButton(true, 20, 40);
  pushMouseMotion(30, 44);
  pushMouseButton(false, 32, 46);
  pushQuit();
  EXPECT_EQ(driver.run(), EndReason::kQuit);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(endReason, EndReason::kQuit);
  std::string error;
  EXPECT_FALSE(driver.open(driver.options(), &error));
  EXPECT_EQ(error, "the window is already open");
  ASSERT_EQ(batches.size(), 3u);
  ASSERT_EQ(batches[0].size(), 1u);
  expectPointer(batches[0][0], 1, PointerPhase::kBegan, 10, 20);
  EXPECT_EQ(batches[0][0].tapCount, 1);
  expectPointer(batches[1][0], 1, PointerPhase::kMoved, 15, 22);
  expectPointer(batches[2][0], 1, PointerPhase::kEnded, 16, 23);
}

TEST_F(SdlDriverTest, TouchFingersAreFurtherFingersFromTwoUp) {
  pushMouseButton(true, 0, 0);
  pushFinger(SDL_FINGERDOWN, 77, 0.5f, 0.25f);
  pushFinger(SDL_FINGERDOWN, 78, 0.25f, 0.5f);
  pushFinger(SDL_FINGERMOTION, 77, 0.75f, 0.25f);
  pushFinger(SDL_FINGERUP, 77, 0.75f, 0.5f);
  pushFinger(SDL_FINGERDOWN, 79, 1.0f, 1.0f);    // takes the number 77 gave back
  pushFinger(SDL_FINGERMOTION, 99, 0.1f, 0.1f);  // never came down: ignored
  pushQuit();
  driver.run();
  ASSERT_EQ(batches.size(), 6u);
  expectPointer(batches[1][0], 2, PointerPhase::kBegan, 100, 25);
  expectPointer(batches[2][0], 3, PointerPhase::kBegan, 50, 50);
  expectPointer(batches[3][0], 2, PointerPhase::kMoved, 150, 25);
  expectPointer(batches[4][0], 2, PointerPhase::kEnded, 150, 50);
  expectPointer(batches[5][0], 2, PointerPhase::kBegan, 200, 100);
}

TEST_F(SdlDriverTest, ControlDragAddsASecondFingerMirroredAboutTheCentre) {
  SDL_SetModState(KMOD_LCTRL);
  pushMouseButton(true, 60, 40);  // (30, 20) points: the mirror is at (170, 80)
  pushMouseMotion(80, 50);
  pushMouseButton(false, 80, 50);
  pushMouseButton(true, 10, 10);  // Ctrl still held: a new mirrored finger
  pushMouseButton(false, 10, 10);
  pushQuit();
  driver.run();
  ASSERT_EQ(batches.size(), 5u);
  ASSERT_EQ(batches[0].size(), 2u);
  expectPointer(batches[0][0], 1, PointerPhase::kBegan, 30, 20);
  expectPointer(batches[0][1], 2, PointerPhase::kBegan, 170, 80);
  ASSERT_EQ(batches[1].size(), 2u);
  expectPointer(batches[1][1], 2, PointerPhase::kMoved, 160, 75);
  ASSERT_EQ(batches[2].size(), 2u);
  expectPointer(batches[2][1], 2, PointerPhase::kEnded, 160, 75);
  EXPECT_EQ(batches[3].size(), 2u);

  // Without Ctrl a press is one finger again.
  batches.clear();
  SDL_SetModState(KMOD_NONE);
  RunLoop again;
  SdlDriver plain(again);
  std::string error;
  ASSERT_TRUE(plain.open(driver.options(), &error)) << error;
  plain.setPointerHandler([this](const std::vector<PointerEvent>& events) { batches.push_back(events); });
  pushMouseButton(true, 60, 40);
  pushMouseButton(false, 60, 40);
  pushQuit();
  plain.run();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].size(), 1u);
}

TEST_F(SdlDriverTest, KeysAreKeptByScancodeAndRepeatsIgnored) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_A;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  key.key.repeat = 1;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  key.type = SDL_KEYUP;
  key.key.repeat = 0;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  pushQuit();
  std::vector<KeyEvent> handled;
  driver.setKeyHandler([&](const KeyEvent& k) { handled.push_back(k); });
  driver.run();
  ASSERT_EQ(driver.keys().size(), 2u);
  EXPECT_TRUE(driver.keys()[0].down);
  EXPECT_EQ(driver.keys()[0].code, 4);  // the HID usage of A
  EXPECT_FALSE(driver.keys()[1].down);
  EXPECT_EQ(handled.size(), 2u);
}

TEST_F(SdlDriverTest, APostFromAnotherThreadWakesTheWaitForWindowEvents) {
  // Nothing else can end the wait: no timers but a late safety net, and no signal pipe to poll.
  driver.setHandlesSignals(false);
  std::atomic<bool> waiting{false};
  loop.post([&] { waiting = true; });
  bool timedOut = false;
  loop.addTimer(10 * kNanosPerSecond, Period::none(), [&] {
    timedOut = true;
    loop.stop();
  });
  std::thread poster([&] {
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    driver.endRun(EndReason::kTerminate);
  });
  EXPECT_EQ(driver.run(), EndReason::kTerminate);
  poster.join();
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(ends, 1);
}

TEST_F(SdlDriverTest, SigtermEndsAWindowedRun) {
  loop.post([] { ::raise(SIGTERM); });
  loop.addTimer(20 * kNanosPerSecond, Period::none(), [&] { driver.endRun(EndReason::kRequested); });
  EXPECT_EQ(driver.run(), EndReason::kSignal);
  EXPECT_EQ(ends, 1);
}

// The general pasteboard reads and writes SDL's clipboard while a window is open; named pasteboards stay in
// the process; once the window is gone the general one is the process's own again.
TEST(SdlDriverClipboard, TheGeneralPasteboardIsTheWindowsClipboardWhileItIsOpen) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::shared_ptr<ui::Pasteboard> general = ui::Pasteboard::general();
  general->setString("before the window");
  std::shared_ptr<ui::Pasteboard> named = ui::Pasteboard::withUniqueName();
  {
    RunLoop loop;
    SdlDriver driver(loop);
    SdlWindowOptions options;
    options.widthPoints = 20;
    options.heightPoints = 10;
    std::string error;
    ASSERT_TRUE(driver.open(options, &error)) << error;
    general->setString("from the player");
    char* text = SDL_GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "from the player");
    SDL_free(text);
    SDL_SetClipboardText("from the desktop");
    EXPECT_EQ(general->string().value_or("?"), "from the desktop");
    EXPECT_TRUE(general->hasString());
    named->setString("private");
    EXPECT_EQ(general->string().value_or("?"), "from the desktop");
    general->clearContents();
    EXPECT_FALSE(general->hasString()) << "the clipboard emptied";
  }
  EXPECT_EQ(general->string().value_or("?"), "before the window");
  EXPECT_EQ(named->string().value_or("?"), "private");
  ui::Pasteboard::remove(named->name());
}

}  // namespace
}  // namespace host::drivers
