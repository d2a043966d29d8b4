// The platform player's answers to what depends on the device: capabilities, screen density and language,
// fscommand, opening URLs, alerts, the remote-debugger wait, background execution, notifications, gestures
// and touch points, the stack limit, the GPU display configuration and Stage3D, and the device-font cache
// with the one kept character format.
#include <sys/resource.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "media/video/ios/texture/ios_video_texture.h"
#include "natives/events/view/view.h"
#include "platform/host/log.h"
#include "platform/host/net/interface_address.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/ui/alert.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/capability_profile.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/screen.h"
#include "platform/host/ui/url_opening.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/languages.h"
#include "platform/ios/view/remote_debugging_alerts.h"
#include "platform/ios/view/system_version.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/settings_manager.h"
#include "player/movie/timeline/script_player.h"
#include "render/gl/device/stage3d_screen_layer.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/model/char_format.h"

namespace ios {

namespace {

// The system log's subsystem and category of the screen-resolution lines.
constexpr const char* kLogPrefix = "com.tessick.tarro [screen resolution]";
constexpr uintptr_t kFallbackStackBytes = 524288;

bool isPad() {
  return host::ui::DeviceProfile::current().idiom == host::ui::UserInterfaceIdiom::pad;
}

const ClientStageView* clientViewOf(const CTPlayer& player) {
  return dynamic_cast<const ClientStageView*>(player.getStageView());
}

// A window's bounds in device pixels (truncated); the main screen's before a window exists.
void pixelSizeOf(const host::ui::Window* window, uint64_t* width, uint64_t* height) {
  const double scale = CTUtilities::scale();
  const host::ui::CGRect bounds = window ? window->bounds() : host::ui::Screen::mainScreen().bounds();
  *width = static_cast<uint64_t>(bounds.size.width * scale);
  *height = static_cast<uint64_t>(bounds.size.height * scale);
}

// fscommand's arguments read as true: a non-zero number, or "true" or "yes" in any case.
bool argumentsAreTrue(const char* text) {
  if (!text) return false;
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  if (end != text && number != 0) return true;
  return strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0;
}

}  // namespace

std::string CTPlayer::machine() {
  return host::ui::DeviceProfile::current().machine;
}

int32_t CTPlayer::screenDPI() {
  return host::ui::screenDpiOf(host::ui::DeviceProfile::current(), CTUtilities::scale(),
                               host::ui::Screen::mainScreen().scale());
}

std::string CTPlayer::languageCodeOf(const char* firstLanguage) {
  const LocaleId locale(firstLanguage);
  return host::ui::playerLanguageCode(locale.languageTag('-').c_str());
}

const std::string& CTPlayer::languageCode() {
  if (languageCode_.empty()) {
    const coreplayer::VexilString list = preferredLanguages();
    languageCode_ = languageCodeOf(std::string(list.c_str(), std::strcspn(list.c_str(), ";")).c_str());
  }
  return languageCode_;
}

coreplayer::DeviceDescription CTPlayer::getCapabilities(int32_t swfVersion) {
  const host::ui::DeviceProfile device = host::ui::DeviceProfile::current();
  const host::ui::Application* application = host::ui::Application::sharedApplication();
  uint64_t width = 0, height = 0;
  pixelSizeOf(application ? application->keyWindow() : nullptr, &width, &height);
  coreplayer::DeviceDescription d;
  d.manufacturer = swfVersion > 8 ? "Quarnel iOS" : "Halvorn iOS";
  d.screenWidth = static_cast<int32_t>(width);
  d.screenHeight = static_cast<int32_t>(height);
  d.screenColor = "color";
  d.pixelAspectRatio = 1;
  for (const std::string& part : {device.systemName == "iOS" ? std::string("iPhone OS") : device.systemName,
                                  device.systemVersion, device.machine}) {
    if (part.empty()) continue;
    if (!d.os.empty()) d.os += ' ';
    d.os += part;
  }
  d.cpuArchitecture = "ARM";
  d.cpuAddressSize = 64;
  d.language = languageCode();
  d.hasIME = false;
  d.supports32BitProcesses = std::atoi(device.systemVersion.c_str()) < 11;
  d.supports64BitProcesses = true;
  d.screenDPI = screenDPI();
  d.languages = preferredLanguages().c_str();
  host::logf(2, "%s hres value is %lu", kLogPrefix, static_cast<unsigned long>(width));
  host::logf(2, "%s vres value is %lu", kLogPrefix, static_cast<unsigned long>(height));
  // The second pair measures the application's own window.
  const host::ui::Window* own = nullptr;
  if (application && application->delegate()) {
    if (const auto* controller = dynamic_cast<const CTAppController*>(application->delegate()))
      own = controller->window();
  }
  pixelSizeOf(own, &width, &height);
  host::logf(2, "%s hres1 value is %lu", kLogPrefix, static_cast<unsigned long>(width));
  host::logf(2, "%s vres1 value is %lu", kLogPrefix, static_cast<unsigned long>(height));
  return d;
}

coreplayer::VexilString CTPlayer::capabilitiesServerString(int32_t swfVersion) {
  return coreplayer::deviceCapabilitiesPart(getCapabilities(swfVersion));
}

void CTPlayer::getViewPixelSize(int32_t* width, int32_t* height) const {
  double w = 0, h = 0;
  if (const ClientStageView* view = clientViewOf(*this)) view->boundsSize(&w, &h);
  *width = static_cast<int32_t>(w * CTUtilities::scale());
  *height = static_cast<int32_t>(h * CTUtilities::scale());
}

bool CTPlayer::isFullScreen() const {
  const ClientStageView* view = clientViewOf(*this);
  return view && view->isFullScreen();
}

coreplayer::SRECT CTPlayer::stageContentRect() const {
  double w = 0, h = 0;
  if (const ClientStageView* view = clientViewOf(*this)) view->contentSize(&w, &h);
  return coreplayer::SRECT{0, static_cast<int32_t>(w), 0, static_cast<int32_t>(h)};
}

bool CTPlayer::handleFSCommand(const char* command, const char* arguments) {
  static constexpr char kPrefix[] = "FSCommand:";
  if (!command) return false;
  while (std::isspace(static_cast<unsigned char>(*command))) command++;
  if (strncasecmp(command, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* name = command + sizeof kPrefix - 1;
  auto* stage = dynamic_cast<coreplayer::PlayerDisplayList*>(mainDisplayList.get());
  if (strcasecmp(name, "quit") == 0 || strcasecmp(name, "exec") == 0) return false;
  if (strcasecmp(name, "fullscreen") == 0) {
    // Nothing changes on this platform; "toggle" only reads the stage view's state.
    if (arguments && strcasecmp(arguments, "toggle") == 0) (void)isFullScreen();
    return true;
  }
  if (strcasecmp(name, "allowscale") == 0) {
    if (stage) {
      stage->setScaleMode(argumentsAreTrue(arguments) ? 0 : 3);
      stage->resizeView(2);
    }
    return true;
  }
  if (strcasecmp(name, "showmenu") == 0) {
    if (stage) stage->showMenu = argumentsAreTrue(arguments);
    return true;
  }
  return true;
}

bool CTPlayer::openURL(const std::string& url, const std::string& variables) {
  size_t start = 0;
  while (start < url.size() &&
         (url[start] == '\t' || url[start] == '\n' || url[start] == '\r' || url[start] == ' '))
    start++;
  std::string text = url.substr(start);
  if (!variables.empty() && (text.size() < variables.size() ||
                             text.compare(text.size() - variables.size(), variables.size(), variables) != 0))
    text += "?" + variables;
  const coreplayer::ScriptPlayer* root = rootMovie();
  const bool newerRules = root && root->getSwfVersion() > 14;
  return host::ui::openURL(text, newerRules);
}

void CTPlayer::showAlert(const std::string& title, const std::string& message) {
  const host::ui::AlertView alert(title, message, nullptr, " Cancel ? ", {" OK ? "});
  alert.show();
}

std::optional<std::string> CTPlayer::promptForDebuggerHost() {
  std::optional<std::string> host = ios::AlertController().getIPAddress();
  if (!host || host->empty()) return std::nullopt;
  if (settings) {
    settings->setString("debuggerMachine", host->c_str());
    settings->setBool("debuggerLocalhost", false);
  }
  return host;
}

int32_t CTPlayer::acceptDebuggerConnection(const std::string& address, int32_t port) {
  debuggingAlertShown = true;
  const int32_t accepted = ios::RemoteDebuggingAlert(address, port).acceptConnectionOrTimeOut();
  debuggingAlertShown = false;
  return accepted;
}

bool CTPlayer::hasApplicationObject() {
  ios::TARRORuntime* runtime = ios::liveApplicationRuntime();
  return avmCore && runtime && runtime->player() == this && runtime->application();
}

bool CTPlayer::exitApplication(int32_t code) {
  host::logf(1, "exit(%d) refused: the application keeps running\n", code);
  return false;
}

std::string CTPlayer::getDeviceAddress() {
  return host::net::firstNonLoopbackIPv4Address();
}

bool CTPlayer::mayRunInBackground() {
  if (!backgroundModes_) {
    backgroundModes_ = false;
    const host::PlistValue* modes = host::Bundle::main().infoValue("UIBackgroundModes");
    if (const host::PlistValue::Array* list = modes ? modes->asArray() : nullptr) {
      for (const host::PlistValue& mode : *list) {
        const std::string* name = mode.asString();
        if (name && (*name == "audio" || *name == "location")) backgroundModes_ = true;
      }
    }
  }
  return *backgroundModes_ || backgroundTasksEnabled;
}

void CTPlayer::setBackgroundTasksEnabled(bool enabled) {
  backgroundTasksEnabled = enabled;
  if (enabled) return;
  PlayerAppDelegate* delegate = PlayerAppDelegate::shared();
  if (delegate && delegate->isBackgroundTaskRunning()) delegate->endBackgroundTask();
}

void CTPlayer::reportStatistics(int32_t kind) {
  if (kind == 1 || kind == 2) writeLog(frameStatisticsLine());
}

int32_t CTPlayer::maxTouchPoints() {
  return isPad() ? 11 : 5;
}

std::vector<const char*> CTPlayer::supportedGestures() {
  if ((supportedInputModes() & 2) && gestures_.empty())
    gestures_ = {"gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap", "gestureSwipe"};
  return gestures_;
}

const std::vector<std::string>& CTPlayer::supportedNotificationStyles() {
  if (notificationStyles_.empty()) notificationStyles_ = {"alert", "sound", "badge"};
  return notificationStyles_;
}

int32_t CTPlayer::subscribeNotifications(const std::vector<std::string>* styles) {
  int32_t types = 7;
  if (styles && !styles->empty()) {
    types = 0;
    for (const std::string& style : *styles) {
      if (style == "alert")
        types |= 4;
      else if (style == "sound")
        types |= 2;
      else if (style == "badge")
        types |= 1;
      else
        return -1;
    }
  }
  // Registration with the system is inert here.
  registeredNotificationTypes = types;
  host::logf(2, "notifications: registered for types %d", types);
  return types;
}

RemoteNotifierRegistry& CTPlayer::remoteNotifiers() {
  if (!remoteNotifiers_) remoteNotifiers_ = std::make_unique<RemoteNotifierRegistry>();
  return *remoteNotifiers_;
}

void CTPlayer::unsubscribeNotifications() {
  registeredNotificationTypes = 0;
  host::logf(2, "notifications: registered for types 0");
}

uintptr_t CTPlayer::stackLimit() {
  volatile char here = 0;
  const auto address = reinterpret_cast<uintptr_t>(&here);
  rlimit limit{};
  uintptr_t size = kFallbackStackBytes;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) size = limit.rlim_cur;
  return address > size ? address - size : 0;
}

bool CTPlayer::getDisplayConfiguration(coreplayer::DisplayConfiguration* record) {
  auto* view = dynamic_cast<ClientStageView*>(stageView);
  if (!view || !record) return false;
  double width = 0, height = 0;
  view->boundsSize(&width, &height);
  const double scale = CTUtilities::scale();
  *record = coreplayer::DisplayConfiguration{};
  record->view = view;
  record->width = int32_t(width * scale);
  record->height = int32_t(height * scale);
  record->visible = 1;
  record->viewClient = 0;
  record->redBits = record->greenBits = record->blueBits = record->alphaBits = 8;
  renderMode();
  record->depthAndStencil = depthAndStencilResult ? 1 : 0;
  const uint8_t gpu = renderMode() == coreplayer::kRenderGpu ? 1 : 0;
  record->gpuMode[0] = record->gpuMode[1] = record->gpuMode[2] = gpu;
  return true;
}

std::shared_ptr<host::gfx::EAGLLayer> CTPlayer::stageGLLayer() {
  auto* view = dynamic_cast<ClientStageView*>(stageView);
  return view ? view->glLayer() : nullptr;
}

double CTPlayer::systemVersion() {
  return systemVersionFloat();
}

namespace {

// The screen layer lives exactly as long as the device over it: a base constructed before the GL device and
// destroyed after it, so the device's last call (detaching itself) still finds the layer.
struct ScreenLayerHolder {
  std::unique_ptr<coreplayer::Stage3DScreenLayer> layer;
};

class IosGlDevice3D final : private ScreenLayerHolder, public coreplayer::GlDevice3D {
 public:
  IosGlDevice3D(std::unique_ptr<coreplayer::Stage3DScreenLayer> screen, int32_t profile, int32_t swfVersion)
      : ScreenLayerHolder{std::move(screen)}, GlDevice3D(layer.get(), profile, swfVersion) {}
  // The platform's video texture, which can also play a URL through the host media player.
  coreplayer::Texture3DBase* createVideoTexture() override {
    auto* t = new VexilVideo::IosGlVideoTexture3D(this);
    addResource(t);
    return t;
  }
};

}  // namespace

coreplayer::Device3D* CTPlayer::createStage3DDevice(void* view, int32_t renderMode, int32_t profile,
                                                    int32_t index, bool* retry) {
  auto* v = static_cast<coreplayer::View*>(view);
  if (!v) {
    if (retry) *retry = true;
    return nullptr;
  }
  if (retry) *retry = false;
  if (renderMode != 0 && renderMode != 2 && renderMode != 4) return nullptr;
  coreplayer::DisplayContext* display = v->displayContext();
  // The view makes its display context on its first present: until then it is not ready.
  if (!display) {
    if (retry) *retry = true;
    return nullptr;
  }
  std::unique_ptr<coreplayer::Stage3DScreenLayer> layer =
      coreplayer::createStage3DScreenLayer(display, renderMode, index);
  if (!layer) return nullptr;
  const int32_t version = rootMovie() ? int32_t(rootMovie()->getSwfVersion()) : maxSwfVersion;
  return new IosGlDevice3D(std::move(layer), profile, version);
}

std::shared_ptr<host::cg::Font> CTPlayer::lookupFont(const std::string& name, int32_t style, double size) {
  return textclassic::CTFontCache::shared().find(name, style, size);
}

void CTPlayer::addFont(std::shared_ptr<host::cg::Font> font, const std::string& name, int32_t style,
                       double size) {
  textclassic::CTFontCache::shared().insert(name, style, size, std::move(font));
}

textclassic::ECharFormat& CTPlayer::charFormatFor(const textclassic::ECharFormat& format) {
  if (!charFormat_)
    charFormat_ = std::make_unique<textclassic::ECharFormat>(format);
  else
    *charFormat_ = format;
  return *charFormat_;
}

}  // namespace ios
