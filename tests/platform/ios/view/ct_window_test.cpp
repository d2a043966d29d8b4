// The window glue over the platform player: opening binds the player and the stage view and installs the
// View's client, activation makes the application window key, and closing runs "closing" then "close" once,
// on the next turn of the main run loop (at once during the system's exit sequence) and followed by a full
// collection, never for a window that is gone by then. The window's geometry, its content load and its
// start-up lines; the base's geometry setters. The attachment of a stage view makes the window with its
// View. The stage view is a stand-in of the faces the player and the glue read; the events go to the shell
// trace.
#include "platform/ios/view/ct_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "platform/host/clock.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/globals/log_files.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/player_faces.h"
#include "platform/ios/player/stage_hooks.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/stage_view_client.h"
#include "platform/ios/view/view_attachment.h"
#include "player/core/player/load_movie.h"
#include "vm/gc/gc_callback.h"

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
    window = CTWindow::create(player, std::make_unique<coreplayer::View>(player, list),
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
  CTWindowHandle window;
  int callbacks = 0;
};

// The trace's length at each sweep of the player's collector.
class SweepWatch : public QZgc::GCCallback {
 public:
  SweepWatch(QZgc::GC* gc, std::function<size_t()> traceLength) : GCCallback(gc), traceLength_(traceLength) {}
  void postsweep() override { atSweeps.push_back(traceLength_()); }
  std::vector<size_t> atSweeps;

 private:
  std::function<size_t()> traceLength_;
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

TEST_F(CTWindowTest, TwoCloseRequestsCloseOnceOnTheNextTurnFollowedByAFullCollection) {
  SweepWatch sweeps(player->gc, [this] { return trace().size(); });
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
  ASSERT_FALSE(sweeps.atSweeps.empty());
  EXPECT_EQ(sweeps.atSweeps.back(), 2u) << "the collection runs after the close";
  EXPECT_TRUE(window->mayClose()) << "without a script window nothing can prevent the close";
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

class RecordingLoads : public coreplayer::LoadServices {
 public:
  coreplayer::StreamLoader* createLoader(const coreplayer::StreamLoadRequest& request) override {
    urls.push_back(request.url.url.c_str());
    return nullptr;
  }
  std::vector<std::string> urls;
};

TEST_F(CTWindowTest, BoundsAreTheKeyWindowsAndContentLoadsAsTheRootMovie) {
  auto key = std::make_shared<host::ui::Window>();
  key->setFrame(host::ui::CGRect::make(0, 0, 320.7, 480.2));
  key->makeKeyAndVisible();
  const coreplayer::SRECT b = window->bounds();
  EXPECT_EQ((std::vector<int32_t>{b.xmin, b.xmax, b.ymin, b.ymax}), (std::vector<int32_t>{0, 320, 0, 480}));

  RecordingLoads loads;
  player->setLoadServices(&loads);
  player->autoQuality = true;
  window->loadContent("app:/other.swf");
  EXPECT_EQ(loads.urls, (std::vector<std::string>{"app:/other.swf"}));
  EXPECT_FALSE(player->autoQuality);
  player->setLoadServices(nullptr);
}

TEST_F(CTWindowTest, ARootPlayersWindowWritesTheStartupTimes) {
  window.reset();
  const std::filesystem::path documents = std::filesystem::path(tracePath + "-docs");
  host::CTFileManager files(documents.string());
  host::setCategoryLogFileManager(&files);
  host::setCategoryLogMask(1u << 3);
  setWindowGlueDelegate(
      {nullptr, nullptr, nullptr, [] { return uint64_t{1234}; }, [] { return uint64_t{56}; }});
  ASSERT_TRUE(player->isRootPlayer());
  window = CTWindow::create(player, std::make_unique<coreplayer::View>(player, list));
  host::setCategoryLogMask(0);
  host::setCategoryLogFileManager(nullptr);
  std::ifstream in(documents / "Logs" / "playerinstancemanagement.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "StartupTime1: 1234\nStartupTime2: 56\n");
  std::filesystem::remove_all(documents);
}

// A window whose bounds are its own, for the base's setters.
class FreeWindow final : public NativeWindowBase {
 public:
  explicit FreeWindow(CTPlayer* player) : NativeWindowBase(player, nullptr, 0) {}
  coreplayer::SRECT bounds() const override { return rect; }
  void setBounds(const coreplayer::SRECT& r) override { rect = r; }
  coreplayer::SRECT rect{0, 100, 0, 50};
};

TEST_F(CTWindowTest, GeometrySettersMoveAnEdgeOrTheWholeRectangle) {
  auto* w = QZgc::newRC<FreeWindow>(player->gc, player);
  auto edges = [w] { return std::vector<int32_t>{w->rect.xmin, w->rect.xmax, w->rect.ymin, w->rect.ymax}; };
  w->setX(10);
  EXPECT_EQ(edges(), (std::vector<int32_t>{10, 110, 0, 50}));
  w->setWidth(40);
  EXPECT_EQ(edges(), (std::vector<int32_t>{10, 50, 0, 50}));
  w->setY(-5);
  EXPECT_EQ(edges(), (std::vector<int32_t>{10, 50, -5, 45}));
  w->setHeight(7);
  EXPECT_EQ(edges(), (std::vector<int32_t>{10, 50, -5, 2}));
  delete w;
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

// The attachment asks the player's installed factory for the View and the window over it, with the
// factory's window parameter: a platform factory that replaces them is what the player shows.
TEST_F(CTWindowTest, TheAttachmentShowsTheWindowAndViewTheFactoryMakes) {
  struct Counting final : CTComponentFactory {
    using CTComponentFactory::CTComponentFactory;
    std::unique_ptr<coreplayer::StageView> makeView(coreplayer::CorePlayer* player,
                                                    coreplayer::PlayerDisplayList* displayList) override {
      auto view = CTComponentFactory::makeView(player, displayList);
      madeView = view.get();
      return view;
    }
    QZgc::RCObject* makeWindow(coreplayer::CorePlayer* player, std::unique_ptr<coreplayer::StageView> view,
                               int32_t parameter) override {
      viewGiven = view.get();
      madeWindow = CTComponentFactory::makeWindow(player, std::move(view), parameter);
      return madeWindow;
    }
    coreplayer::StageView* madeView = nullptr;
    coreplayer::StageView* viewGiven = nullptr;
    QZgc::RCObject* madeWindow = nullptr;
  };
  window.reset();
  auto owned = std::make_unique<Counting>(player);
  Counting* factory = owned.get();
  factory->windowParameter = 7;
  player->setComponentFactory(std::move(owned));
  installViewAttachment();
  player->attachStageView(&stage);
  CTWindow* made = windowOf(*player);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<QZgc::RCObject*>(made), factory->madeWindow);
  EXPECT_EQ(factory->viewGiven, factory->madeView) << "the window is made over the factory's View";
  EXPECT_EQ(static_cast<coreplayer::StageView*>(made->view()), factory->madeView);
  EXPECT_EQ(list->view(), made->view());
  EXPECT_EQ(made->value(), 7) << "the factory's window parameter";
  setViewAttachment(nullptr);
  player->attachStageView(nullptr);
  player->setComponentFactory(std::make_unique<CTComponentFactory>(player));
}

}  // namespace
}  // namespace ios
