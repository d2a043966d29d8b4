// The View's present on the real stage of the input world: the stage-video step within the display's frame
// comes first, then the "render" event that a script asked for with invalidate, then the render pass and
// its paint, then the flush.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "tests/natives/events/view/input_world.h"

namespace natives_testing {
namespace {

using coreplayer::SRECT;

// A display over a memory canvas that notes its frame steps.
class NotingDisplay : public coreplayer::DisplayContext {
 public:
  NotingDisplay(coreplayer::View* view, std::vector<std::string>& log, int32_t width, int32_t height)
      : DisplayContext(view),
        log_(log),
        canvas_(std::make_unique<coreplayer::MemoryCanvas>(width, height, coreplayer::kPixelArgb32, false,
                                                           0x4900, view)) {}
  bool targetFits(int32_t width, int32_t height) override {
    return canvas_->width() == width && canvas_->height() == height;
  }
  int32_t targetWidth() const override { return canvas_->width(); }
  int32_t targetHeight() const override { return canvas_->height(); }
  coreplayer::Canvas* stageSurface() override { return canvas_.get(); }
  bool openFrame() override {
    log_.push_back("open frame");
    return true;
  }
  void closeFrame() override { log_.push_back("close frame"); }
  bool paint(int32_t, int32_t, int32_t, int32_t) override {
    log_.push_back("paint");
    return true;
  }
  void present() override { log_.push_back("present"); }

 private:
  std::vector<std::string>& log_;
  std::unique_ptr<coreplayer::MemoryCanvas> canvas_;
};

class DisplayingClient : public RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  bool canCreateDisplay() const override { return true; }
  std::unique_ptr<coreplayer::DisplayContext> createDisplayContext(
      const coreplayer::DisplayRequest& request) override {
    return std::make_unique<NotingDisplay>(view(), log, request.width, request.height);
  }
  std::vector<std::string> log;
};

class ViewPresentTest : public InputWorld {};

TEST_F(ViewPresentTest, TheRenderEventGoesOutAfterTheStageVideoStepAndBeforeThePaint) {
  auto made = std::make_unique<DisplayingClient>(view.get(), calls);
  DisplayingClient* displaying = made.get();
  view->setClient(std::move(made));
  SObject* stageNode = windowRoot();
  actions["render"] = [&](coreplayer::EventObject*) { displaying->log.push_back("script render"); };
  run([&] {
    Atom l = newListener("render");
    keep[4] = object(l);
    withCode([&] {
      dispatcherOf(atomOf(stageNode))
          ->addEventListener(core->internStringLatin1("render"), object(handlerOf(l)), false, 0, false);
    });
  });
  run([&] { list->redraw(); });
  displaying->log.clear();
  run([&] {
    // What Stage.invalidate records: the running code's request.
    withCode([&] {
      auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
      coreplayer::PlayerCodeContext* running = coreplayer::currentCodeContext(playerCore);
      ASSERT_NE(running, nullptr);
      playerCore->stageListeners(object(atomOf(stageNode)))->invalidate(running->securityContext());
    });
    list->window()->invalidateRect(SRECT{0, 40, 0, 40});
    list->redraw();
  });
  EXPECT_EQ(displaying->log, (std::vector<std::string>{"open frame", "close frame", "script render", "paint",
                                                       "open frame", "present", "close frame"}));
  // The request is spent: the next present sends no render event.
  displaying->log.clear();
  run([&] { list->redraw(); });
  EXPECT_EQ(displaying->log,
            (std::vector<std::string>{"open frame", "close frame", "open frame", "present", "close frame"}));
}

}  // namespace
}  // namespace natives_testing
