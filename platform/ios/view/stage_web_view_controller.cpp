// The stage web view controller: the navigation policy, the progress count and its complete event, the
// failures that reach scripts, the page's panels and the soft keyboard's notices.
#include "platform/ios/view/stage_web_view_controller.h"

#include <string_view>

#include "platform/host/ui/alert.h"
#include "platform/host/ui/keyboard.h"
#include "platform/ios/view/web_view_urls.h"

namespace ios {

namespace {

using host::web::NavigationType;
using host::web::Policy;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view beforeFragment(std::string_view url) {
  const size_t hash = url.find('#');
  return hash == std::string_view::npos ? url : url.substr(0, hash);
}

// "scheme://host" of the page's URL, the title of its confirm and prompt panels.
std::string panelTitle(const host::web::WebView& view) {
  const std::string url = view.url().value_or("");
  const size_t mark = url.find("://");
  if (mark == std::string::npos) return "://";
  std::string_view authority = std::string_view(url).substr(mark + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  authority = authority.substr(0, authority.rfind(':'));
  return url.substr(0, mark) + "://" + std::string(authority);
}

// Code 102 of the engine's domain: a load the engine itself broke off (a frame load interrupted).
constexpr int64_t kFrameLoadInterrupted = 102;

}  // namespace

CTStageWebViewController::CTStageWebViewController() {
  auto& center = host::ui::NotificationCenter::defaultCenter();
  center.addObserver(this, host::ui::kKeyboardWillShowNotification,
                     [this](const host::ui::Notification& n) { keyboardWillShowNotice(n); });
  center.addObserver(this, host::ui::kKeyboardWillHideNotification,
                     [this](const host::ui::Notification&) { keyboardWillHideNotice(); });
}

CTStageWebViewController::~CTStageWebViewController() {
  parent_ = nullptr;
  host::ui::NotificationCenter::defaultCenter().removeObserver(this);
}

void CTStageWebViewController::cleanEverythingUp() {
  if (!tearDown_ || !parent_) return;
  // Releasing the platform web view may release this controller too: it lives until the call returns.
  std::shared_ptr<CTStageWebViewController> keep = weak_from_this().lock();
  StageWebViewParent* parent = parent_;
  parent_ = nullptr;
  parent->release();
}

std::optional<std::string> CTStageWebViewController::lastRequestedUrl() const {
  if (tearDown_) return std::nullopt;
  return lastRequestedUrl_;
}

void CTStageWebViewController::setLastRequestedUrl(const std::string& url) {
  if (!tearDown_) lastRequestedUrl_ = url;
}

void CTStageWebViewController::resetRequestsFinishedCount() {
  if (!tearDown_) requestsCount_ = 0;
}

std::optional<std::string> CTStageWebViewController::contentForBaseUrl(const std::string& baseUrl) const {
  if (tearDown_) return std::nullopt;
  auto found = contentByBaseUrl_.find(baseUrl);
  return found == contentByBaseUrl_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::optional<std::string> CTStageWebViewController::mimeTypeForBaseUrl(const std::string& baseUrl) const {
  if (tearDown_) return std::nullopt;
  auto found = mimeTypeByBaseUrl_.find(baseUrl);
  return found == mimeTypeByBaseUrl_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void CTStageWebViewController::addString(const std::string& baseUrl, const std::string& content,
                                         const std::string& mimeType) {
  if (tearDown_ || contentByBaseUrl_.count(baseUrl)) return;
  contentByBaseUrl_[baseUrl] = content;
  mimeTypeByBaseUrl_[baseUrl] = mimeType;
}

void CTStageWebViewController::pointInsideWebView(bool inside) {
  if (!tearDown_ && parent_) parent_->pointInside(inside);
}

void CTStageWebViewController::setTapPoint(host::ui::CGPoint point) {
  if (!tearDown_ && parent_) parent_->tapPoint = point;
}

void CTStageWebViewController::checkWebViewLocationChange(host::web::WebView& view) {
  const std::string url = view.url().value_or("");
  if (url.empty() || equalsIgnoringCase(url, webViewLocation_)) return;
  webViewLocation_ = url;
  locationChangeDispatched_ = true;
  if (parent_) parent_->reportLocationChanged();
}

void CTStageWebViewController::decidePolicy(host::web::WebView& view,
                                            const host::web::NavigationAction& action,
                                            const std::function<void(Policy)>& decide) {
  if (!action.url) return decide(Policy::allow);
  if (tearDown_ || !parent_) return decide(Policy::cancel);
  // A report may end the player and with it the platform web view that owns this controller.
  std::shared_ptr<CTStageWebViewController> keep = weak_from_this().lock();
  if (requestsCount_ == 0) locationChangeDispatched_ = false;
  const std::string& url = *action.url;
  if (action.type == NavigationType::backForward || action.type == NavigationType::reload) {
    auto content = contentByBaseUrl_.find(url);
    if (content != contentByBaseUrl_.end()) {
      parent_->loadStringContent(url, content->second, mimeTypeByBaseUrl_[url]);
      return decide(Policy::cancel);
    }
  }
  const bool same = !lastRequestedUrl_.empty() && webViewUrlKind(url) != kUrlFile &&
                    equalsIgnoringCase(beforeFragment(url), beforeFragment(lastRequestedUrl_));
  if (!parent_->showingString) lastRequestedUrl_ = url;
  if (!webViewLoadsKind(webViewUrlKind(url))) {
    parent_->reportUnsupportedProtocol(url);
    return decide(Policy::cancel);
  }
  if (parent_->programmaticNavigation) {
    parent_->programmaticNavigation = false;
    return decide(Policy::allow);
  }
  if (same) return decide(Policy::allow);
  const bool prevented = parent_->reportLocationChanging(url);
  if (tearDown_ || !parent_) return decide(Policy::cancel);
  if (prevented) {
    lastRequestedUrl_.clear();
    return decide(Policy::cancel);
  }
  checkWebViewLocationChange(view);
  decide(Policy::allow);
}

void CTStageWebViewController::didStartProvisionalNavigation(host::web::WebView& view) {
  if (tearDown_) return;
  std::shared_ptr<CTStageWebViewController> keep = weak_from_this().lock();
  checkWebViewLocationChange(view);
  if (!tearDown_) requestsCount_++;
}

void CTStageWebViewController::didFinishNavigation(host::web::WebView& view) {
  if (tearDown_) return;
  std::shared_ptr<CTStageWebViewController> keep = weak_from_this().lock();
  checkWebViewLocationChange(view);
  if (tearDown_) return;
  if (--requestsCount_ == 0 && parent_) parent_->reportComplete();
}

void CTStageWebViewController::didFailProvisionalNavigation(host::web::WebView& view,
                                                            const host::web::NavigationError& error) {
  didFail(view, error);
}

void CTStageWebViewController::didFailNavigation(host::web::WebView& view,
                                                 const host::web::NavigationError& error) {
  didFail(view, error);
}

void CTStageWebViewController::didFail(host::web::WebView& view, const host::web::NavigationError& error) {
  if (tearDown_) return cleanEverythingUp();
  std::shared_ptr<CTStageWebViewController> keep = weak_from_this().lock();
  if (error.code == kFrameLoadInterrupted && equalsIgnoringCase(error.domain, host::web::kEngineErrorDomain))
    return;
  const bool ownLoad = equalsIgnoringCase(view.url().value_or(""), lastRequestedUrl_);
  if (!ownLoad && error.code == host::web::kUrlErrorCancelled) return;
  requestsCount_--;
  // A server whose certificate failed is reported like any other failure: nothing here lets the user
  // continue to it.
  if (parent_) parent_->reportError(error.description);
}

void CTStageWebViewController::didReceiveChallenge(
    host::web::WebView&, const host::web::TrustChallenge& challenge,
    const std::function<void(host::web::ChallengeAnswer)>& answer) {
  using host::web::ChallengeAnswer;
  if (tearDown_ || challenge.previousFailureCount != 0) return answer(ChallengeAnswer::cancel);
  answer(challenge.trusted ? ChallengeAnswer::useCredential : ChallengeAnswer::noCredential);
}

void CTStageWebViewController::runAlertPanel(host::web::WebView&, const std::string& message,
                                             const std::function<void()>& done) {
  std::weak_ptr<CTStageWebViewController> self = weak_from_this();
  host::ui::AlertView alert("", message,
                            [self](const host::ui::AlertView&, int index) {
                              if (auto controller = self.lock()) controller->alertClicked(index);
                            },
                            "", {"OK"});
  javaScriptAlert_ = true;
  alert.show();
  done();
}

void CTStageWebViewController::alertClicked(int) {
  // The page's alert answers nothing else: the only other alert would be the certificate question, which
  // is never put.
  javaScriptAlert_ = false;
}

void CTStageWebViewController::runConfirmPanel(host::web::WebView& view, const std::string& message,
                                               const std::function<void(bool)>& done) {
  host::ui::AlertView alert(panelTitle(view), message,
                            [done](const host::ui::AlertView&, int index) { done(index == 1); }, "Cancel",
                            {"OK"});
  alert.show();
}

void CTStageWebViewController::runTextInputPanel(
    host::web::WebView& view, const std::string& prompt, const std::string& defaultText,
    const std::function<void(std::optional<std::string>)>& done) {
  // The panel's field starts with the default text, which "OK" answers.
  host::ui::AlertView alert(panelTitle(view), prompt,
                            [done, defaultText](const host::ui::AlertView&, int index) {
                              done(index == 1 ? std::optional<std::string>(defaultText) : std::nullopt);
                            },
                            "Cancel", {"OK"});
  alert.show();
}

host::web::WebView* CTStageWebViewController::createWebView(host::web::WebView& view,
                                                            const host::web::NavigationAction& action) {
  if (!action.targetsMainFrame && action.url) view.loadRequest(*action.url);
  return nullptr;
}

void CTStageWebViewController::keyboardWillShowNotice(const host::ui::Notification& notice) {
  if (!parent_ || (parent_->tapPoint == host::ui::CGPoint{0, 0})) return;
  host::ui::CGRect frame;
  host::ui::keyboardEndFrame(notice, &frame);
  softKeyboardActive_ = true;
  if (frame.contains(parent_->tapPoint)) parent_->keyboardWillShow(frame.size.height);
}

void CTStageWebViewController::keyboardWillHideNotice() {
  softKeyboardActive_ = false;
  if (parent_) parent_->keyboardWillHide();
}

}  // namespace ios
