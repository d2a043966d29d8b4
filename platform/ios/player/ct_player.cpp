#include "platform/ios/player/ct_player.h"

#include <algorithm>
#include <utility>

#include "media/sound/aac_decompressor.h"
#include "media/sound/sound_formats.h"
#include "media/video/decode/video_display_decoder.h"
#include "natives/events/view/touch_to_mouse.h"
#include "natives/events/view/view.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_api.h"
#include "platform/host/log.h"
#include "platform/host/settings/player_configuration.h"
#include "platform/host/ui/application.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/player/platform_sockets.h"
#include "platform/ios/player/stage_hooks.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/timeline/script_player.h"
#include "text/classic/model/char_format.h"

namespace ios {

using coreplayer::PlatformGlobals;

// ---- the timer glue

CTPlayerTimerGlue::CTPlayerTimerGlue(CTPlayer* player) : player_(player) {}

CTPlayerTimerGlue::~CTPlayerTimerGlue() {
  stopNetworkTimer();
  stopPlayTimer();
}

void CTPlayerTimerGlue::cancel(host::TimerId* timer, host::RunLoop** loop) {
  if (*timer && *loop) (*loop)->cancelTimer(*timer);
  *timer = 0;
  *loop = nullptr;
}

bool CTPlayerTimerGlue::startNetworkTimer() {
  cancel(&networkTimer_, &networkLoop_);
  networkLoop_ = &host::RunLoop::current();
  networkTimer_ =
      networkLoop_->addPeriodicTimer(host::Period::nanos(kNetworkIntervalNanos), [this] { doNetwork(); });
  return true;
}

bool CTPlayerTimerGlue::startPlayTimerWithMilliseconds(int32_t ms) {
  cancel(&playTimer_, &playLoop_);
  playLoop_ = &host::RunLoop::current();
  playTimer_ = playLoop_->addPeriodicTimer(host::Period::millis(ms > 0 ? ms : 1), [this] { doPlay(); });
  return true;
}

void CTPlayerTimerGlue::stopPlayTimer() {
  cancel(&playTimer_, &playLoop_);
}

void CTPlayerTimerGlue::stopNetworkTimer() {
  cancel(&networkTimer_, &networkLoop_);
}

void CTPlayerTimerGlue::killTimers() {
  killed_ = true;
  stopNetworkTimer();
  stopPlayTimer();
}

void CTPlayerTimerGlue::doPlay() {
  if (killed_) return;
  CTPlayer* player = player_;
  // The step may close the player, and the glue goes with it: nothing of either is touched after the core
  // player's frame unless the player still lives.
  // The delegate's proximity check makes entries of its own, so it runs just before this step's.
  if (PlayerAppDelegate* delegate = PlayerAppDelegate::shared()) delegate->checkProximityState();
  if (!PlatformGlobals::isLivePlayer(player) || killed_) return;
  player->enter([this, player] {
    const int32_t now = player->currentTimeMs();
    player->doPlayTick(true);
    if (!PlatformGlobals::isLivePlayer(player)) return;
    player->playingSeen.store(player->playing, std::memory_order_relaxed);
    if (!player->didLoadSent && player->stageView) {
      player->didLoadSent = true;
      player->stageView->didLoad();
    }
    player->serviceSockets();
    if (lastTickTime_ != 0) {
      totalTickInterval_ += double(now - lastTickTime_);
      tickCount_ += 1;
    }
    lastTickTime_ = now;
  });
}

void CTPlayerTimerGlue::doNetwork() {
  if (!networkTimer_ || killed_) return;
  CTPlayer* player = player_;
  player->enter([player] { player->serviceSockets(); });
}

// ---- the main-thread service

std::unique_ptr<ServiceASyncOnMainThread> ServiceASyncOnMainThread::initWithCorePlayer(
    coreplayer::CorePlayer* player, host::RunLoop& mainLoop) {
  if (!player) return nullptr;
  return std::unique_ptr<ServiceASyncOnMainThread>(new ServiceASyncOnMainThread(player, mainLoop));
}

void ServiceASyncOnMainThread::service() {
  coreplayer::CorePlayer* player = player_;
  mainLoop_.post([player] { doService(player); });
}

void ServiceASyncOnMainThread::doService(coreplayer::CorePlayer* player) {
  // The player may have gone between the post and this turn.
  if (!PlatformGlobals::isLivePlayer(player)) return;
  player->enter([player] { player->processAsyncMessages(kBudgetMs); });
}

// ---- the platform player

CTPlayer::CTPlayer(coreplayer::PlatformGlobalsPtr globals, QZgc::GC* gc, coreplayer::CorePlayer* parent)
    : CorePlayer(globals, gc, parent) {
  setComponentFactory(std::make_unique<CTComponentFactory>(this));
  runLoop = &host::RunLoop::current();
  frameQuality = host::CTPlayerConfiguration::displayQuality();
  timerGlue = std::make_unique<CTPlayerTimerGlue>(this);
  createRenderContext();
  setInputMode(2);
  // DoAction blocks are queued but never run: a debug launch says so once, as for real bytecode.
  beforeActionHook = [](coreplayer::CorePlayer* player) { player->reportUncompiledScript(); };
}

CTPlayer::~CTPlayer() {
  // Connections still open (their script sockets are finalised later, with the collector) forget the player.
  for (SocketConnection* connection : sockets_) connection->ownerGone();
  sockets_.clear();
  // The View and its client go while the display list they are bound to is still there.
  viewBinding_.reset();
  if (offscreenContext) destroyOffscreenContext();
  // The thread keeps its current context alive: the player's contexts go with the player.
  if (mainContext && host::gfx::EAGLContext::currentContext() == mainContext)
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  mainContext.reset();
}

void CTPlayer::applyIdleMode() {
  if (host::ui::Application* application = host::ui::Application::sharedApplication())
    application->setIdleTimerDisabled(idleMode == 1);
}

void CTPlayer::teardown() {
  close();
}

void CTPlayer::close() {
  if (closing_) return;
  closing_ = true;
  if (paused) threads.resumeAll();
  if (timerGlue) timerGlue->killTimers();
  shuttingDown = true;
  enter([this] {
    viewBinding_.reset();
    CorePlayer::teardown();
    if (timerGlue) timerGlue->stopNetworkTimer();
    movieParameters.clear();
    timerGlue.reset();
  });
}

void CTPlayer::attachStageView(PlayerStageView* view) {
  stageView = view;
  // Without a view the binding goes: nothing of the window glue outlives the view it was made for.
  if (!view) {
    if (viewBinding_) enter([this] { viewBinding_.reset(); });
    return;
  }
  if (!viewAttachment()) return;
  enter([this, view] {
    viewBinding_.reset();
    viewBinding_ = viewAttachment()(*this, *view);
  });
}

bool CTPlayer::loadMovie(const std::string& url) {
  return enter([this, &url] {
    if (loadServices_) coreplayer::loadMovie(*this, *loadServices_, url);
    updateContentSize();
    if (timerGlue) timerGlue->startNetworkTimer();
  });
}

bool CTPlayer::uncompiledScriptAlertEnabled() const {
  return globals && globals->host().debugging();
}

void CTPlayer::showUncompiledScriptAlert() {
  ios::showUncompiledScriptAlert();
}

void CTPlayer::writeLog(const std::string& line) {
  if (globals) globals->host().traceOutput().write("%s\n", line.c_str());
}

void CTPlayer::updateContentSize() {
  coreplayer::ScriptPlayer* root = rootMovie();
  if (!stageView || !root) return;
  const coreplayer::SRECT& frame = root->frameRect;
  stageView->setContentSize(int32_t((int64_t(frame.xmax) - frame.xmin) / 20),
                            int32_t((int64_t(frame.ymax) - frame.ymin) / 20));
}

void CTPlayer::setContentSize(int width, int height) {
  if (stageView) stageView->setContentSize(width, height);
}

void CTPlayer::unloadMovie() {
  if (timerGlue) {
    timerGlue->stopPlayTimer();
    timerGlue->stopNetworkTimer();
  }
  // The unload makes a fresh root movie in the collector: it runs inside the entry guard like every other
  // piece of player work.
  enter([this] { unloadMovies(); });
}

// ---- input

coreplayer::View* CTPlayer::installedView() const {
  auto* stage = dynamic_cast<coreplayer::PlayerDisplayList*>(mainDisplayList.get());
  return stage ? dynamic_cast<coreplayer::View*>(stage->view()) : nullptr;
}

// Each entry runs inside the player's own guard, so a pending close closes the player before any handler
// runs; the View's handlers enter again (nested) and gate the input.
void CTPlayer::doubleClick(float x, float y) {
  enter([&] {
    if (coreplayer::View* view = installedView()) view->handleDoubleClick(int32_t(x), int32_t(y), 2);
  });
}

void CTPlayer::emulateMouse(int32_t phase, float x, float y) {
  // The phase as the finger's record gives it: a landing finger begins (and moves), a lift ends.
  static constexpr uint8_t kStages[] = {coreplayer::kTouchBegin | coreplayer::kTouchMove,
                                        coreplayer::kTouchEnd, coreplayer::kTouchMove};
  if (phase < 0 || phase > 2) return;
  enter([&] {
    coreplayer::View* view = installedView();
    if (!view) return;
    coreplayer::TouchEventData finger;
    finger.primaryPoint = true;
    finger.stage = kStages[phase];
    finger.x = x;
    finger.y = y;
    // Only while the player maps touches to the mouse.
    coreplayer::mapTouchToMouse(*view, finger);
  });
}

void CTPlayer::dispatchTouch(const coreplayer::TouchEventData& touch) {
  if (inputMode != 1) return;
  enter([&] {
    if (coreplayer::View* view = installedView()) view->handleTouch(touch);
  });
}

void CTPlayer::dispatchGesture(coreplayer::GestureEventData gesture) {
  if (inputMode != 2) return;
  gesture.continuation = gesture.phase != 2 && gesture.phase != 8;
  enter([&] {
    if (coreplayer::View* view = installedView()) view->handleGesture(gesture);
  });
}

namespace {

// The player's key of a USB HID usage code without modifiers: letters and digits as their characters, the
// keys of the special-key table (the editing keys cut, copy and paste among them) as their numbers; false for
// any other code.
bool keyOfUsage(int32_t usage, coreplayer::VexilKey* key) {
  using namespace coreplayer;
  int32_t code = 0;
  bool special = false;
  if (usage >= 0x04 && usage <= 0x1d) {
    code = 'a' + (usage - 0x04);
  } else if (usage >= 0x1e && usage <= 0x26) {
    code = '1' + (usage - 0x1e);
  } else if (usage == 0x27) {
    code = '0';
  } else {
    struct Special {
      int32_t usage, key;
    };
    static constexpr Special kSpecials[] = {
        {0x28, kKeyEnter}, {0x29, kKeyEscape}, {0x2a, kKeyBackspace}, {0x2b, kKeyTab}, {0x2c, kKeySpace},
        {0x4a, kKeyHome},  {0x4b, kKeyPageUp}, {0x4c, kKeyDelete},    {0x4d, kKeyEnd}, {0x4e, kKeyPageDown},
        {0x4f, kKeyRight}, {0x50, kKeyLeft},   {0x51, kKeyDown},      {0x52, kKeyUp},  {0x49, kKeyInsert},
        {0x7b, kKeyCut},   {0x7c, kKeyCopy},   {0x7d, kKeyPaste}};
    for (const Special& s : kSpecials) {
      if (s.usage == usage) {
        code = s.key;
        special = true;
      }
    }
    if (!special) return false;
  }
  key->init(code, special, false, false, false, false, false, special ? 256 : 0);
  return true;
}

}  // namespace

void CTPlayer::keyEvent(bool down, int32_t usage) {
  coreplayer::VexilKey key;
  if (!keyOfUsage(usage, &key)) return;
  enter([&] {
    coreplayer::View* view = installedView();
    if (!view) return;
    if (!down) {
      view->handleKeyUp(key);
      return;
    }
    view->handleKeyDown(key, nullptr);
    view->handleKeyPress(key, false, nullptr);
  });
}

bool CTPlayer::setInputMode(int32_t mode) {
  if (mode != 0 && (mode & 3) == 0) return false;
  inputMode = mode;
  return true;
}

int32_t CTPlayer::supportedInputModes() {
  return 3;
}

// ---- sound

std::unique_ptr<coreplayer::SoundDecompressor> CTPlayer::platformSoundDecompressor(uint32_t format) {
  if (format != coreplayer::kCodecAac << 4) return nullptr;
  return std::make_unique<coreplayer::AacDecompressor>();
}

// ---- video

void CTPlayer::createEmbeddedVideo(coreplayer::SObject* node) {
  coreplayer::createEmbeddedVideoDecoder(node, this);
}

// ---- frame clock and services

void CTPlayer::displayTick() {
  playingSeen.store(playing, std::memory_order_relaxed);
  if (playing && timerGlue) timerGlue->doPlay();
}

void CTPlayer::serviceSockets() {
  // A poll may end a connection (its owner reacting to the close): each is polled only while registered.
  const std::vector<SocketConnection*> connections = sockets_;
  for (SocketConnection* c : connections)
    if (std::find(sockets_.begin(), sockets_.end(), c) != sockets_.end()) c->poll();
}

void CTPlayer::addSocket(SocketConnection* connection) {
  if (std::find(sockets_.begin(), sockets_.end(), connection) == sockets_.end())
    sockets_.push_back(connection);
}

void CTPlayer::removeSocket(SocketConnection* connection) {
  std::erase(sockets_, connection);
}

void CTPlayer::wakeMainThread() {
  if (playingSeen.load(std::memory_order_relaxed)) {
    if (PlayerAppDelegate* delegate = PlayerAppDelegate::shared()) {
      delegate->notifyASyncMessages();
      return;
    }
  }
  if (auto service = ServiceASyncOnMainThread::initWithCorePlayer(this, *runLoop)) service->service();
}

// ---- GL contexts

bool CTPlayer::createRenderContext() {
  return createRenderContext(host::CTPlayerConfiguration::renderingEngineType());
}

bool CTPlayer::createRenderContext(int32_t engineType) {
  using host::gfx::EAGLContext;
  mainContext.reset();
  if (engineType == kEngineES2 || engineType == kEngineES3) {
    if (engineType == kEngineES3)
      mainContext = EAGLContext::initWithAPI(host::gfx::kEAGLRenderingAPIOpenGLES3);
    if (!mainContext) mainContext = EAGLContext::initWithAPI(host::gfx::kEAGLRenderingAPIOpenGLES2);
    if (mainContext) {
      EAGLContext::setCurrentContext(mainContext);
      renderEngine = engineType;
      renderSurfaceKind = 2;
      return true;
    }
  }
  if (engineType == kEngineES2 || engineType == kEngineES3) {
    host::logf(1, "No OpenGL ES %s context can be made; the stage is drawn through the software surface.\n",
               engineType == kEngineES3 ? "3 or 2" : "2");
    ShellTrace::line("display.fallback reason=context");
  }
  renderEngine = kEngineES1;
  mainContext = EAGLContext::initWithAPI(host::gfx::kEAGLRenderingAPIOpenGLES1);
  if (!mainContext) return false;
  EAGLContext::setCurrentContext(mainContext);
  return true;
}

bool CTPlayer::createOffscreenContext() {
  using host::gfx::EAGLContext;
  using namespace host::gfx;
  if (!mainContext) return false;
  if (renderEngine == kEngineES3)
    offscreenContext = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3, mainContext->sharegroup());
  if (!offscreenContext && (renderEngine == kEngineES3 || renderEngine == kEngineES2))
    offscreenContext = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2, mainContext->sharegroup());
  if (!offscreenContext) return false;
  EAGLContext::setCurrentContext(offscreenContext);
  const GLFunctions& g = gl();
  g.glGenFramebuffers(1, &offscreenFramebuffer);
  g.glBindFramebuffer(GL_FRAMEBUFFER, offscreenFramebuffer);
  g.glGenRenderbuffers(1, &offscreenColourBuffer);
  g.glBindRenderbuffer(GL_RENDERBUFFER, offscreenColourBuffer);
  g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kOffscreenSize, kOffscreenSize);
  g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreenColourBuffer);
  g.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  GLint width = 0, height = 0;
  g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  g.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  g.glGenRenderbuffers(1, &offscreenDepthBuffer);
  g.glBindRenderbuffer(GL_RENDERBUFFER, offscreenDepthBuffer);
  g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, offscreenDepthBuffer);
  g.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  return true;
}

void CTPlayer::destroyOffscreenContext() {
  using namespace host::gfx;
  if (offscreenContext) {
    // The names belong to the offscreen context: it is current while they go.
    EAGLContext::setCurrentContext(offscreenContext);
    const GLFunctions& g = gl();
    g.glDeleteRenderbuffers(1, &offscreenColourBuffer);
    g.glDeleteRenderbuffers(1, &offscreenDepthBuffer);
    g.glDeleteFramebuffers(1, &offscreenFramebuffer);
    offscreenFramebuffer = offscreenColourBuffer = offscreenDepthBuffer = 0;
    offscreenContext.reset();
  }
  EAGLContext::setCurrentContext(nullptr);
}

}  // namespace ios
