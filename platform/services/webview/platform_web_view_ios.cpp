// The stage web view's platform object: loading by URL kind, the page's answers, geometry over the stage,
// drawing, the soft keyboard's pan and the reports that enter the player.
#include "platform/services/webview/platform_web_view_ios.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <vector>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "platform/host/clock.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/view/ct_stage_view.h"
#include "platform/ios/view/stage_view_controller.h"
#include "platform/ios/view/web_view_urls.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "render/soft/bitmap_core.h"
#include "vm/gc/enter_frame.h"

namespace webview {

namespace {

using host::ui::CGRect;

// Adds a viewport of the device's width at scale 1 (the user may zoom) and lets the body's text size adjust.
constexpr const char* kViewportScript =
    "var meta = document.createElement('meta'); meta.setAttribute('name', 'viewport'); "
    "meta.setAttribute('content', 'width = device-width, initial-scale = 1.0, user-scalable = yes'); "
    "document.getElementsByTagName('head')[0].appendChild(meta);var style = "
    "document.createElement('style');style.innerHTML = 'body { -webkit-text-size-adjust:auto; "
    "}';document.getElementsByTagName('head')[0].appendChild(style);";

constexpr const char* kUnsupportedProtocol = "The protocol is not supported.: ";
constexpr uint32_t kUnsupportedProtocolError = 3229;

bool startsWithIgnoringCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// "." and empty parts dropped, ".." takes the part before it away.
std::string standardizedPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = path.empty() || path[0] != '/' ? "" : "/";
  for (size_t i = 0; i < parts.size(); i++) out += (i ? "/" : "") + parts[i];
  return out.empty() ? "/" : out;
}

// The URL without its last path component (a folder URL ends in "/").
std::string folderOf(const std::string& url) {
  std::string trimmed = url;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(0, slash + 1);
}

ios::CTStageViewController* stageControllerOf(host::ui::View* parent) {
  auto* stage = dynamic_cast<ios::CTStageView*>(parent);
  return stage ? dynamic_cast<ios::CTStageViewController*>(stage->controller()) : nullptr;
}

std::atomic<uint32_t> contentLoads{0};

}  // namespace

PlatformWebViewIOS* PlatformWebViewIOS::create(coreplayer::PlayerAvmCore* core,
                                               coreplayer::CoreWebViewClient* client,
                                               bool mediaPlaybackRequiresUserAction) {
  host::web::WebEngine* engine = host::web::WebEngine::installed();
  if (!engine) return nullptr;
  host::web::Configuration configuration;
  configuration.inlineMediaPlayback = true;
  configuration.mediaRequiresUserAction = mediaPlaybackRequiresUserAction;
  configuration.userScriptAtDocumentEnd = kViewportScript;
  std::shared_ptr<host::web::WebView> view =
      engine->createWebView(CGRect::make(0, 0, 256, 256), configuration);
  if (!view) return nullptr;
  view->setFrame(CGRect{});
  auto controller = std::make_shared<ios::CTStageWebViewController>();
  return new PlatformWebViewIOS(core, client, std::move(view), std::move(controller));
}

PlatformWebViewIOS::PlatformWebViewIOS(coreplayer::PlayerAvmCore* core, coreplayer::CoreWebViewClient* client,
                                       std::shared_ptr<host::web::WebView> webView,
                                       std::shared_ptr<ios::CTStageWebViewController> controller)
    : PlatformWebView(core, client), webView_(std::move(webView)), controller_(std::move(controller)) {
  controller_->setParent(this);
  webView_->setNavigationDelegate(controller_.get());
  webView_->setUIDelegate(controller_.get());
  webView_->setTag(host::web::kStageWebViewTag);
}

PlatformWebViewIOS::~PlatformWebViewIOS() {
  *alive_ = false;
  webView_->setNavigationDelegate(nullptr);
  webView_->setUIDelegate(nullptr);
  webView_->removeFromSuperview();
  controller_->setParent(nullptr);
  parentView_ = nullptr;
}

template <class Work>
bool PlatformWebViewIOS::report(Work&& work) {
  if (tornDown_) return true;
  coreplayer::CorePlayer* player = core() ? core()->player() : nullptr;
  if (!player) return true;
  // A report made from inside the player (a load a script started) is answered at once; any other
  // enters it, and is dropped while it closes. Closing the player collects the script side, whose
  // destruction deletes this object: the token says whether it still lives.
  if (QZgc::EnterFrame::current() != nullptr) {
    if (client()) work(*client());
    return true;
  }
  std::shared_ptr<bool> alive = alive_;
  player->enter([&] {
    if (client()) work(*client());
  });
  return *alive;
}

void PlatformWebViewIOS::beginOwnNavigation() {
  stop();
  loadFailed_ = false;
  showingString = false;
  controller_->resetRequestsFinishedCount();
  programmaticNavigation = true;
}

void PlatformWebViewIOS::stop() {
  webView_->stopLoading();
  programmaticNavigation = false;
}

void PlatformWebViewIOS::reload() {
  if (tornDown_) return;
  beginOwnNavigation();
  webView_->reload();
}

void PlatformWebViewIOS::historyBack() {
  if (tornDown_) return;
  beginOwnNavigation();
  webView_->goBack();
}

void PlatformWebViewIOS::historyForward() {
  if (tornDown_) return;
  beginOwnNavigation();
  webView_->goForward();
}

bool PlatformWebViewIOS::isHistoryBackEnabled() const {
  return !tornDown_ && webView_->canGoBack();
}

bool PlatformWebViewIOS::isHistoryForwardEnabled() const {
  return !tornDown_ && webView_->canGoForward();
}

std::optional<std::string> PlatformWebViewIOS::location() const {
  if (tornDown_) return std::nullopt;
  const std::optional<std::string> url = webView_->url();
  std::string out;
  if (showingString) {
    out = controller_->lastRequestedUrl().value_or("");
  } else if (!loadFailed_ && !url) {
    out = "about:blank";
  } else if (loadFailed_ || webView_->isLoading()) {
    const std::string& seen = controller_->webViewLocation();
    out = controller_->locationChangeDispatched() || !seen.empty()
              ? seen
              : controller_->lastRequestedUrl().value_or("");
  } else {
    out = url.value_or("");
  }
  // A synthetic base URL stands for the content loaded over it.
  if (std::optional<std::string> content = controller_->contentForBaseUrl(out)) return content;
  return out;
}

std::optional<std::string> PlatformWebViewIOS::title() const {
  if (tornDown_) return std::nullopt;
  if (loadFailed_ || webView_->isLoading()) return std::string();
  return webView_->title().value_or("");
}

void PlatformWebViewIOS::loadURL(const std::string& url) {
  const ios::WebViewUrlKind kind = ios::webViewUrlKind(url);
  if (!ios::webViewLoadsKind(kind)) {
    controller_->setLastRequestedUrl(url);
    reportUnsupportedProtocol(url);
    return;
  }
  if (tornDown_) return;
  beginOwnNavigation();
  std::string text = url;
  if (kind == ios::kUrlFile) {
    std::string path = startsWithIgnoringCase(text, "file") ? text.substr(text.find(':') + 1) : text;
    text = "file://" + standardizedPath(ios::replacePercentEscapes(path));
  } else if (kind == ios::kUrlJavaScript) {
    webView_->evaluateJavaScript(text);
    programmaticNavigation = false;
    return;
  }
  const std::optional<std::string> made = ios::makeWebViewUrl(text);
  if (!made) {
    controller_->setLastRequestedUrl(url);
    reportUnsupportedProtocol(url);
    return;
  }
  if (kind == ios::kUrlFile)
    webView_->loadFileUrl(*made, folderOf(*made));
  else
    webView_->loadRequest(*made);
}

void PlatformWebViewIOS::loadString(const std::string& text, const std::string& mimeType) {
  if (tornDown_) return;
  beginOwnNavigation();
  loadStringContent(std::nullopt, text, mimeType);
}

void PlatformWebViewIOS::loadStringContent(const std::optional<std::string>& baseUrl,
                                           const std::string& content, const std::string& mimeType) {
  programmaticNavigation = true;
  showingString = true;
  controller_->setLastRequestedUrl(content);
  std::string base;
  if (baseUrl) {
    base = *baseUrl;
  } else {
    // Never fetched: only unique per load, through the time and a count.
    const int64_t seconds = host::monotonicNanos() / 1000000000;
    base = "http://content-" + std::to_string(seconds) + "-" + std::to_string(contentLoads++) + ".invalid/";
    controller_->addString(base, content, mimeType);
  }
  auto is = [&](std::string_view type) {
    return mimeType.size() == type.size() && startsWithIgnoringCase(mimeType, type);
  };
  if (is("text/html") || is("application/xhtml+xml"))
    webView_->loadData(content, mimeType, "utf-8", base);
  else
    webView_->loadHtmlString(content, base);
}

bool PlatformWebViewIOS::mediaPlaybackRequiresUserAction() const {
  return webView_->configuration().mediaRequiresUserAction;
}

void PlatformWebViewIOS::attach(coreplayer::View* displayHost) {
  coreplayer::ViewClient* client = displayHost ? displayHost->client() : nullptr;
  parentView_ = client ? client->platformView() : nullptr;
  if (parentView_) parentView_->addSubview(webView_);
  updateFrame();
}

void PlatformWebViewIOS::detach() {
  parentView_ = nullptr;
  webView_->removeFromSuperview();
}

CGRect PlatformWebViewIOS::frameInPoints(coreplayer::SRECT device, const coreplayer::SRECT& stage,
                                         bool scaled, const CGRect* parentBounds, double screenScale) {
  if (!stage.isEmpty() && scaled && parentBounds && stage.width() > 0 && stage.height() > 0) {
    const auto pw = int32_t(parentBounds->width()), ph = int32_t(parentBounds->height());
    const int32_t sw = stage.width(), sh = stage.height();
    const double s = std::min(double(pw) / sw, double(ph) / sh);
    const bool placed = device.xmin != coreplayer::SRECT::kEmpty;
    for (int32_t* edge : {&device.xmin, &device.xmax, &device.ymin, &device.ymax}) *edge = int32_t(*edge * s);
    if (placed) {
      const int32_t dx = (pw - int32_t(s * sw)) / 2, dy = (ph - int32_t(s * sh)) / 2;
      device.xmin += dx;
      device.xmax += dx;
      device.ymin += dy;
      device.ymax += dy;
    }
  }
  return CGRect::make(device.xmin / screenScale, device.ymin / screenScale,
                      (device.xmax - device.xmin) / screenScale, (device.ymax - device.ymin) / screenScale);
}

void PlatformWebViewIOS::updateFrame() {
  coreplayer::View* v = view();
  if (!v) return;
  // The viewport lies within +-8192 stage pixels, so its twips fit.
  const coreplayer::SRECT& port = viewPort();
  const coreplayer::SRECT twips{port.xmin * 20, port.xmax * 20, port.ymin * 20, port.ymax * 20};
  const coreplayer::SRECT device = v->stageToViewMatrix().transformRect(twips);
  const CGRect parentBounds = parentView_ ? parentView_->bounds() : CGRect{};
  webView_->setFrame(frameInPoints(device, v->playerStageRect(), v->scalesStage(),
                                   parentView_ ? &parentBounds : nullptr, ios::CTUtilities::scale()));
}

bool PlatformWebViewIOS::drawViewPortToBitmapData(coreplayer::SBitmapCore* bitmap) {
  if (!bitmap) return false;
  bitmap->ensureOwnPixels();
  if (!bitmap->pixels()) return false;
  const int32_t w = bitmap->getWidth(), h = bitmap->getHeight();
  if (w <= 0 || h <= 0) return false;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  if (!webView_->drawInto(pixels.data(), w, h, w * 4, ios::CTUtilities::scale())) return false;
  for (int32_t y = 0; y < h; y++)
    std::copy(pixels.begin() + ptrdiff_t(y) * w, pixels.begin() + ptrdiff_t(y + 1) * w, bitmap->row(y));
  bitmap->changed(coreplayer::SRECT{0, w, 0, h}, true);
  return true;
}

// ---- reports

bool PlatformWebViewIOS::reportLocationChanging(const std::string& url) {
  bool prevented = false;
  // Gone meanwhile: the navigation is cancelled.
  if (!report([&](coreplayer::CoreWebViewClient& c) { prevented = c.locationChanging(url); })) return true;
  return prevented;
}

void PlatformWebViewIOS::reportLocationChanged() {
  (void)report([](coreplayer::CoreWebViewClient& c) { c.locationChanged(); });
}

void PlatformWebViewIOS::reportError(const std::string& message) {
  if (tornDown_) return;
  loadFailed_ = true;
  (void)report([&](coreplayer::CoreWebViewClient& c) { c.loadError(message, 0); });
}

void PlatformWebViewIOS::reportComplete() {
  if (tornDown_) return;
  loadFailed_ = false;
  if (!report([](coreplayer::CoreWebViewClient& c) { c.complete(); }) || tornDown_) return;
  programmaticNavigation = false;
  showingString = false;
}

void PlatformWebViewIOS::reportUnsupportedProtocol(const std::string& url) {
  if (tornDown_) return;
  loadFailed_ = true;
  (void)report([&](coreplayer::CoreWebViewClient& c) {
    c.loadError(kUnsupportedProtocol + url, kUnsupportedProtocolError);
  });
}

void PlatformWebViewIOS::reportFocusIn(int direction) {
  (void)report([&](coreplayer::CoreWebViewClient& c) { c.focusIn(direction); });
}

void PlatformWebViewIOS::reportFocusOut(int direction) {
  (void)report([&](coreplayer::CoreWebViewClient& c) { c.focusOut(direction); });
}

void PlatformWebViewIOS::pointInside(bool inside) {
  if (focused_ && !inside) {
    focused_ = false;
    reportFocusOut(coreplayer::kWebFocusNone);
  } else if (!focused_ && inside) {
    focused_ = true;
    reportFocusIn(coreplayer::kWebFocusNone);
  }
}

void PlatformWebViewIOS::keyboardWillShow(double keyboardHeight) {
  if (tornDown_ || !parentView_) return;
  keyboardHeight_ = keyboardHeight;
  if (keyboardHeight <= 0) return;
  const CGRect parent = parentView_->bounds();
  const double visible = parent.height() - keyboardHeight;
  CGRect frame = webView_->frame();
  frame.size.height = std::min(frame.size.height, visible);
  if (ios::CTStageViewController* stage = stageControllerOf(parentView_)) {
    stage->scrollRectIntoView(frame, CGRect::make(parent.minX(), parent.minY(), parent.width(), visible));
    stage->setStageWebViewScrolled(true);
  }
}

void PlatformWebViewIOS::keyboardWillHide() {
  if (tornDown_ || keyboardHeight_ <= 0) return;
  if (ios::CTStageViewController* stage = parentView_ ? stageControllerOf(parentView_) : nullptr) {
    stage->setStageWebViewScrolled(false);
    stage->scrollRectIntoView(parentView_->bounds(), parentView_->bounds());
  }
  keyboardHeight_ = 0;
}

void PlatformWebViewIOS::teardown() {
  // The blank page ends the old page's media and scripts; the engine may report a failure of the old
  // load meanwhile, whose clean-up deletes this object: only the locals are touched after it.
  std::shared_ptr<ios::CTStageWebViewController> controller = controller_;
  std::shared_ptr<host::web::WebView> view = webView_;
  forgetClient();
  tornDown_ = true;
  stop();
  controller->setTearDown(true);
  view->loadHtmlString("<html><body></body></html>", "about:blank");
  controller->cleanEverythingUp();
}

}  // namespace webview
