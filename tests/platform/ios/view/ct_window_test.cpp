// The window glue over the platform player: opening binds the player and the stage view and installs the
// View's client, activation makes the application window key, and closing runs "closing" then "close" once,
// on the next turn of the main run loop (at once during the system's exit sequence), never for a window that
// is gone by then. The attachment of a stage view makes the window with its View. The stage view is a
// stand-in of the faces the player and the glue read; the events go to the shell trace.
#include "platform/ios/view/ct_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/player_faces.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/stage_view_client.h"
#include "platform/ios/view/view_attachment.h"

namespace ios {
namespace {

constexpr int64_t kMs = host::kNanosPerMilli;

class StandInStageView : public PlayerStageView, public ClientStageView {
 public:
  void didLoad() override {}
  void setContentSize(int32_t, int32_t) override {}
  void boundsSize(double* width, double* height) const override { *width = 320, *height = 480; }
  void contentSize(double* width, double* height) const override { *width = 320, *height = 480; }
  bool isFullScreen() const override { return false; }
  std::shared_ptr<host::gfx::EAGLLayer> glLayer() const override { return nullptr; }
  void setDisplayContext(coreplayer::DisplayContext*) override {}
  void setPlayer(CTPlayer* p) override { player = p; }
  host::ui::Window* window() const override { return uiWindow.get(); }

  CTPlayer* player = nullptr;
  std::shared_ptr<host::ui::Window> uiWindow = std::make_shared<host::ui::Window>();
};

class CTWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ui::Application::install(std::make_unique<host::ui::Application>());
    host_ = SWFPlayer::instance(false);
    ASSERT_NE(host_, nullptr);
    player = host_->player();
    list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    tracePath =
        (std::filesystem::temp_directory_path() / ("tarro-window-" + std::to_string(::getpid()))).string();
    ASSERT_TRUE(ShellTrace::open(tracePath));
    window = std::make_unique<CTWindow>(player, std::make_unique<coreplayer::View>(player, list),
                                        [this](CTWindow*) { callbacks++; });
  }
  void TearDown() override {
    window.reset();
    setWindowGlueDelegate({});
    ShellTrace::close();
    std::filesystem::remove(tracePath);
    if (host_) SWFPlayer::destroyInstance();
  }
  std::vector<std::string> trace() {
    std::ifstream in(tracePath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void nextTurns() { host::RunLoop::current().runFor(10 * kMs); }

  host::ScopedVirtualClock clock_{1000 * kMs};
  SWFPlayer* host_ = nullptr;
  CTPlayer* player = nullptr;
  coreplayer::PlayerDisplayList* list = nullptr;
  StandInStageView stage;
  std::string tracePath;
  std::unique_ptr<CTWindow> window;
  int callbacks = 0;
};

TEST_F(CTWindowTest, OpeningBindsThePlayerAndInstallsTheClientOverTheStageView) {
  int handedOver = 0;
  setWindowGlueDelegate({nullptr, [this] { return static_cast<ClientStageView*>(&stage); },
                         [&] { handedOver++; }, nullptr, nullptr});
  WindowOptions options;
  options.renderMode = "cpu";
  window->open(options);
  EXPECT_EQ(stage.player, player);
  EXPECT_EQ(window->uiWindow(), stage.uiWindow.get());
  EXPECT_EQ(window->options().renderMode, "cpu");
  auto* client = dynamic_cast<StageView*>(window->view()->client());
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->stageView(), &stage);
  EXPECT_EQ(handedOver, 1);
  EXPECT_EQ(list->view(), window->view());
}

TEST_F(CTWindowTest, ActivationMakesTheWindowKeyUnlessItIsClosing) {
  window->open(WindowOptions{}, &stage);
  EXPECT_FALSE(window->isActive());
  window->activate();
  EXPECT_TRUE(window->isActive());
  EXPECT_FALSE(stage.uiWindow->isHidden());

  auto other = std::make_shared<host::ui::Window>();
  other->makeKeyAndVisible();
  window->requestClose();
  window->activate();
  window->orderToFront();
  EXPECT_FALSE(window->isActive()) << "a closing window is not brought back";
}

TEST_F(CTWindowTest, TwoCloseRequestsCloseOnceOnTheNextTurn) {
  window->open(WindowOptions{}, &stage);
  window->requestClose();
  window->requestClose();
  EXPECT_TRUE(window->isClosing());
  EXPECT_FALSE(window->isClosed()) << "the close waits for the next turn of the run loop";
  EXPECT_TRUE(trace().empty());
  nextTurns();
  EXPECT_TRUE(window->isClosed());
  EXPECT_EQ(trace(), (std::vector<std::string>{"event closing", "event close"}));
  EXPECT_EQ(callbacks, 1);
  window->requestClose();
  nextTurns();
  EXPECT_EQ(trace().size(), 2u);
}

TEST_F(CTWindowTest, DuringTheSystemsExitSequenceTheCloseRunsAtOnce) {
  setWindowGlueDelegate({[] { return true; }, nullptr, nullptr, nullptr, nullptr});
  window->open(WindowOptions{}, &stage);
  window->requestClose();
  EXPECT_TRUE(window->isClosed());
  EXPECT_EQ(trace(), (std::vector<std::string>{"event closing", "event close"}));
}

TEST_F(CTWindowTest, APendingCloseFindsNoWindowOnceItIsGone) {
  window->open(WindowOptions{}, &stage);
  window->requestClose();
  window.reset();
  nextTurns();
  EXPECT_TRUE(trace().empty());
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(list->view(), nullptr) << "the View let go of the display list";
}

TEST_F(CTWindowTest, AttachingAStageViewMakesTheWindowWithItsViewUntilThePlayerLetsGo) {
  window.reset();
  installViewAttachment();
  player->attachStageView(&stage);
  CTWindow* made = windowOf(*player);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(list->view(), made->view());
  EXPECT_EQ(player->installedView(), made->view()) << "the player's input entries reach this View";
  EXPECT_NE(dynamic_cast<StageView*>(made->view()->client()), nullptr);
  EXPECT_EQ(stage.player, player);
  // A second attachment replaces the first.
  player->attachStageView(&stage);
  EXPECT_NE(windowOf(*player), nullptr);
  EXPECT_EQ(list->view(), windowOf(*player)->view());
  setViewAttachment(nullptr);
}

}  // namespace
}  // namespace ios
