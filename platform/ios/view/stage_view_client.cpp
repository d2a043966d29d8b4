// The shell's view client: the View's questions answered from the stage view, and the factories of its
// display context and canvases.
#include "platform/ios/view/stage_view_client.h"

#include <string>

#include "natives/events/view/view.h"
#include "platform/host/log.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/player_configuration.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/view.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/software_canvas.h"
#include "platform/ios/view/software_display_context.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/timeline/script_player.h"
#include "render/gl/device/eagl_render_interface.h"
#include "render/gl/device/gl_display_context.h"
#include "render/soft/window.h"

namespace ios {

namespace {
// The password mask: U+25CF BLACK CIRCLE.
constexpr char16_t kPasswordMask = 0x25CF;
}  // namespace

StageView::StageView(coreplayer::View* view, ClientStageView* stageView)
    : ViewClient(view),
      stageView_(stageView ? stageView->handle() : std::weak_ptr<ClientStageView>()),
      textEditHost_(view, stageView),
      textEdit_(std::make_unique<softkeyboard::TextEditController>(&textEditHost_)) {
  fullScreenInteractive = true;
  const host::CTAppDescriptor& descriptor = host::CTAppDescriptor::activeDescriptor();
  if (descriptor.wantsPortrait()) {
    setAspectRatioName("portrait");
  } else if (descriptor.wantsLandscape()) {
    setAspectRatioName("landscape");
  } else {
    setAspectRatioName("any");
  }
  if (stageView) stageView->setAutoOrients(descriptor.autoOrients());
}

void StageView::setAspectRatioName(const std::string& name) {
  ClientStageView* const stage = stageView();
  if (!stage) return;
  const coreplayer::ScriptPlayer* root = view()->player()->rootMovie();
  const bool keepsPending = root && root->getSwfVersion() >= 21;
  const int32_t pending = stage->pendingOrientation();
  if (name == "portrait") {
    stage->setAspectRatio(1);
    if (!(keepsPending && pending != 3 && pending != 4)) stage->setOrientation(1);
  } else if (name == "landscape") {
    stage->setAspectRatio(2);
    if (!(keepsPending && pending != 1 && pending != 2)) stage->setOrientation(3);
  } else {
    stage->setAspectRatio(3);
  }
}

host::ui::View* StageView::platformView() const {
  return dynamic_cast<host::ui::View*>(stageView());
}

CTPlayer* StageView::player() const {
  return static_cast<CTPlayer*>(view()->player());
}

bool StageView::isFullScreen() const {
  return stageView() && stageView()->isFullScreen();
}

void StageView::setFullScreen(bool fullScreen, bool interactive) {
  fullScreenInteractive = interactive;
  if (stageView() && fullScreen != isFullScreen()) stageView()->setFullScreen(fullScreen);
}

const char* StageView::interfaceOrientationName(int64_t orientation) {
  switch (orientation) {
    case 0:
      return "unknown";
    case 2:
      return "upsideDown";
    case 3:
      return "rotatedRight";
    case 4:
      return "rotatedLeft";
    default:
      return "default";
  }
}

const char* StageView::deviceOrientationName(int64_t orientation) {
  // Device orientations number the landscape sides the other way round.
  if (orientation == 3) return "rotatedLeft";
  if (orientation == 4) return "rotatedRight";
  return interfaceOrientationName(orientation);
}

std::string StageView::orientation() const {
  return interfaceOrientationName(stageView() ? stageView()->orientation() : 0);
}

void StageView::setOrientation(const std::string& name) {
  int32_t orientation = 0;
  if (name == "default") {
    orientation = 1;
  } else if (name == "rotatedLeft") {
    orientation = 4;
  } else if (name == "rotatedRight") {
    orientation = 3;
  } else if (name == "upsideDown") {
    orientation = 2;
  }
  if (stageView()) stageView()->setOrientation(orientation);
}

std::string StageView::deviceOrientation() const {
  return deviceOrientationName(host::ui::Device::currentDevice().orientation());
}

bool StageView::autoOrients() const {
  return stageView() && stageView()->autoOrients();
}

void StageView::setAutoOrients(bool on) {
  if (stageView()) stageView()->setAutoOrients(on);
}

std::vector<std::string> StageView::supportedOrientations() {
  return {"default", "rotatedLeft", "rotatedRight", "upsideDown"};
}

bool StageView::showSoftKeyboard(bool show) {
  const bool answer = textEdit_->showSoftKeyboard(show);
  ShellTrace::line(std::string("softkeyboard.show show=") + (show ? "1" : "0") +
                   " answer=" + (answer ? "1" : "0"));
  return answer;
}

void StageView::hideSoftKeyboard() {
  textEdit_->showSoftKeyboard(false);
  if (stageView()) stageView()->endEditing(true);
}

void StageView::maskPasswordCharacters(char16_t* characters, int32_t count) {
  for (int32_t i = 0; i < count; i++) characters[i] = kPasswordMask;
}

bool StageView::isPointInSoftKeyboardArea(double x, double y) const {
  return textEdit_->isTouchPointInsideSoftKeyboardViewArea({x, y});
}

void StageView::windowResized() {
  view()->createDisplay(false);
}

void StageView::invalidate() {
  if (stageView()) stageView()->invalidateLayer();
}

bool StageView::once() {
  if (once_) return false;
  once_ = true;
  return true;
}

void StageView::viewPixelSize(int32_t* word, coreplayer::SRECT* bounds) const {
  *word = 0;
  double width = 0;
  double height = 0;
  if (stageView()) stageView()->boundsSize(&width, &height);
  const double scale = CTUtilities::scale();
  *bounds = coreplayer::SRECT{0, int32_t(width * scale), 0, int32_t(height * scale)};
}

bool StageView::windowConfiguration(coreplayer::SRECT* rect) const {
  double width = 0;
  double height = 0;
  if (stageView()) stageView()->contentSize(&width, &height);
  const double scale = CTUtilities::scale();
  *rect = coreplayer::SRECT{0, int32_t(width * scale), 0, int32_t(height * scale)};
  const bool fullScreen = isFullScreen();
  const coreplayer::SRECT& source = view()->player()->fullScreenSourceRect;
  if (fullScreen && !source.isEmpty()) {
    rect->xmax = source.width();
    rect->ymax = source.height();
  }
  return fullScreen;
}

std::unique_ptr<coreplayer::IGPURenderInterface> StageView::createRenderInterface() {
  CTPlayer* p = player();
  if (!p) return nullptr;
  return std::make_unique<coreplayer::EAGLRenderInterface>(p);
}

std::unique_ptr<coreplayer::DisplayContext> StageView::createDisplayContext(
    const coreplayer::DisplayRequest& request) {
  const int32_t width = request.width, height = request.height;
  CTPlayer* p = player();
  const int32_t engine = p->renderEngine;
  std::unique_ptr<coreplayer::DisplayContext> made;
  // A GL display context that fails its set-up gives way to the software surface that the View asks for
  // next, which draws with OpenGL ES 1: the main context is made again at that API first.
  auto setUp = [&](std::unique_ptr<coreplayer::GLDisplayContext> gl, const char* what) -> bool {
    gl->setSoftwareCanvasMaker([this](int32_t w, int32_t h, uint32_t format, int32_t flags) {
      return createCanvas(w, h, format, flags);
    });
    if (gl->initialize() && (gl->kind() != 2 || gl->gpuRenderer())) {
      made = std::move(gl);
      return true;
    }
    const std::string step = gl->failedStep();
    gl.reset();
    host::logf(
        1, "The %s display context cannot be made (%s); the stage is drawn through the software surface.\n",
        what, step.c_str());
    ShellTrace::line("display.fallback reason=" + step);
    p->createRenderContext(CTPlayer::kEngineES1);
    return false;
  };
  if (request.hardware) {
    // Engine 3 draws the display list on the GPU into the GPU display context's stage surface; engine 4
    // presents the stage through the direct display context.
    if (engine != CTPlayer::kEngineES2 && engine != CTPlayer::kEngineES3) return nullptr;
    const bool depthAndStencil = (p->renderMode(), p->depthAndStencilResult);
    if (engine == CTPlayer::kEngineES2) {
      if (!setUp(std::make_unique<coreplayer::GPUDisplayContext>(view(), createRenderInterface(), width,
                                                                 height, depthAndStencil),
                 "GPU"))
        return nullptr;
    } else {
      auto direct = std::make_unique<coreplayer::DirectDisplayContext>(view(), createRenderInterface(), width,
                                                                       height, depthAndStencil);
      direct->setStageAppearance([this](uint32_t* mode, uint32_t* colour) {
        *mode = view()->renderMode();
        coreplayer::PlayerDisplayList* list = view()->displayList();
        if (!list || !list->window()) return false;
        *colour = list->window()->backgroundColor();
        return true;
      });
      if (!setUp(std::move(direct), "direct")) return nullptr;
    }
  } else {
    if (engine != CTPlayer::kEngineES1) p->createRenderContext(CTPlayer::kEngineES1);
    const uint32_t format = uint32_t(host::CTPlayerConfiguration::pixelFormat());
    auto software = std::make_unique<SoftwareDisplayContext>(view(), width, height, format, p->mainContext,
                                                             stageView() ? stageView()->glLayer() : nullptr);
    // The video views below the stage view show through the stage.
    software->setUnderlaySource([stage = stageView_](std::vector<StageUnderlay>* out) {
      if (const std::shared_ptr<ClientStageView> view = stage.lock()) view->underlays(out);
    });
    made = std::move(software);
    if (!made->initialize()) return nullptr;
  }
  // The stage's GL contexts are the host's own over surfaceless EGL, or a GL window's (which they present
  // into).
  const bool window = p->mainContext && p->mainContext->isWindowContext();
  ShellTrace::line("display.create kind=" + std::to_string(made->kind()) + " engine=" +
                   std::to_string(p->renderEngine) + (window ? " gl=window" : " gl=surfaceless"));
  if (stageView()) {
    stageView()->setDisplayContext(made.get());
    handedToStageView_ = made.get();
  }
  return made;
}

void StageView::displayContextDropped(coreplayer::DisplayContext* context) {
  if (context != handedToStageView_) return;
  handedToStageView_ = nullptr;
  if (stageView()) stageView()->setDisplayContext(nullptr);
}

std::unique_ptr<coreplayer::Canvas> StageView::createCanvas(int32_t width, int32_t height, uint32_t format,
                                                            int32_t flags) {
  auto made = std::make_unique<SoftwareCanvas>(view(), width, height, format, flags, nullptr);
  if (!made->initialize()) return nullptr;
  return made;
}

bool StageView::usesGPU() const {
  const int32_t engine = player()->renderEngine;
  return engine == CTPlayer::kEngineES2 || engine == CTPlayer::kEngineES3;
}

}  // namespace ios
