// CTStageWebViewController: the navigation and UI delegate of a stage web view's web view. It decides which
// navigations the page may make and which become script reports (a location change asked of scripts, an
// unsupported protocol, an error, the complete event when every started navigation has ended), shows the
// page's alert, confirm and prompt panels, keeps the texts loaded from strings so that going back or
// forward shows them again, and follows the soft keyboard for the web view. Its platform web view (the
// `StageWebViewParent`) owns it; once told it is tearing down, every callback does nothing except that a
// failure runs the clean-up, which releases the platform web view once.
//
// A server whose certificate fails the engine's trust evaluation is never accepted: its challenge is
// answered without a credential, so the load fails and reaches scripts as an error.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/ui/geometry.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/web/web_engine.h"

namespace ios {

// What the controller asks of its platform web view, and the three fields it reads and writes there.
class StageWebViewParent {
 public:
  virtual ~StageWebViewParent() = default;
  // True when a script prevented the change (the navigation is then cancelled).
  virtual bool reportLocationChanging(const std::string& url) = 0;
  virtual void reportLocationChanged() = 0;
  virtual void reportError(const std::string& message) = 0;
  virtual void reportComplete() = 0;
  virtual void reportUnsupportedProtocol(const std::string& url) = 0;
  // Shows `content` again over its registered base URL.
  virtual void loadStringContent(const std::optional<std::string>& baseUrl, const std::string& content,
                                 const std::string& mimeType) = 0;
  virtual void pointInside(bool inside) = 0;
  virtual void keyboardWillShow(double keyboardHeight) = 0;
  virtual void keyboardWillHide() = 0;
  // Deletes the platform web view (called once, from the clean-up while tearing down).
  virtual void release() = 0;

  host::ui::CGPoint tapPoint;           // the last touch inside the web view (window points), or (0, 0)
  bool programmaticNavigation = false;  // the next navigation was the runtime's own: allowed unasked
  bool showingString = false;           // content loaded from a string is showing
};

class CTStageWebViewController final : public host::web::NavigationDelegate,
                                       public host::web::UIDelegate,
                                       public std::enable_shared_from_this<CTStageWebViewController> {
 public:
  CTStageWebViewController();
  ~CTStageWebViewController() override;
  CTStageWebViewController(const CTStageWebViewController&) = delete;
  CTStageWebViewController& operator=(const CTStageWebViewController&) = delete;

  void setParent(StageWebViewParent* parent) { parent_ = parent; }
  StageWebViewParent* parent() const { return parent_; }
  bool tearDown() const { return tearDown_; }
  void setTearDown(bool tearDown) { tearDown_ = tearDown; }
  // Only while tearing down: releases the platform web view, once.
  void cleanEverythingUp();

  // Each answers nothing (or does nothing) while tearing down.
  std::optional<std::string> lastRequestedUrl() const;
  void setLastRequestedUrl(const std::string& url);
  void resetRequestsFinishedCount();
  std::optional<std::string> contentForBaseUrl(const std::string& baseUrl) const;
  std::optional<std::string> mimeTypeForBaseUrl(const std::string& baseUrl) const;
  // The first content registered for a base URL stays.
  void addString(const std::string& baseUrl, const std::string& content, const std::string& mimeType);
  // These always answer.
  const std::string& webViewLocation() const { return webViewLocation_; }
  bool locationChangeDispatched() const { return locationChangeDispatched_; }
  bool isSoftKeyboardActiveForWebView() const { return softKeyboardActive_; }
  int32_t requestsCount() const { return requestsCount_; }

  // From the stage view's hit test.
  void pointInsideWebView(bool inside);
  void setTapPoint(host::ui::CGPoint point);

  // ---- NavigationDelegate
  void decidePolicy(host::web::WebView& view, const host::web::NavigationAction& action,
                    const std::function<void(host::web::Policy)>& decide) override;
  void didStartProvisionalNavigation(host::web::WebView& view) override;
  void didFinishNavigation(host::web::WebView& view) override;
  void didFailProvisionalNavigation(host::web::WebView& view,
                                    const host::web::NavigationError& error) override;
  void didFailNavigation(host::web::WebView& view, const host::web::NavigationError& error) override;
  void didReceiveChallenge(host::web::WebView& view, const host::web::TrustChallenge& challenge,
                           const std::function<void(host::web::ChallengeAnswer)>& answer) override;

  // ---- UIDelegate
  void runAlertPanel(host::web::WebView& view, const std::string& message,
                     const std::function<void()>& done) override;
  void runConfirmPanel(host::web::WebView& view, const std::string& message,
                       const std::function<void(bool)>& done) override;
  void runTextInputPanel(host::web::WebView& view, const std::string& prompt, const std::string& defaultText,
                         const std::function<void(std::optional<std::string>)>& done) override;
  host::web::WebView* createWebView(host::web::WebView& view,
                                    const host::web::NavigationAction& action) override;

  // The answer to the page's alert (whose one button is "OK").
  void alertClicked(int buttonIndex);
  bool javaScriptAlertShown() const { return javaScriptAlert_; }

 private:
  void checkWebViewLocationChange(host::web::WebView& view);
  void didFail(host::web::WebView& view, const host::web::NavigationError& error);
  void keyboardWillShowNotice(const host::ui::Notification& notice);
  void keyboardWillHideNotice();

  StageWebViewParent* parent_ = nullptr;
  std::string lastRequestedUrl_;
  std::string webViewLocation_;
  bool tearDown_ = false;
  bool javaScriptAlert_ = false;
  bool softKeyboardActive_ = false;
  bool locationChangeDispatched_ = false;
  int32_t requestsCount_ = 0;
  std::map<std::string, std::string> contentByBaseUrl_;
  std::map<std::string, std::string> mimeTypeByBaseUrl_;
};

}  // namespace ios
