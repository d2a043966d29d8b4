// The web engine behind a stage web view: a web view is a view of the tree that loads pages (a request, a
// file with read access to a folder, data or an HTML string over a base URL), runs script, keeps a history,
// answers its URL, title and loading state, draws itself into a pixel buffer and reports each navigation to
// its navigation delegate and its page's panels to its UI delegate. This host has no engine: `installed()`
// answers none, and code above it takes the path of a web view that cannot be made. Tests install one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/ui/view.h"

namespace host::web {

// The tag a stage web view gives its web view; the stage view's hit test looks for it.
inline constexpr long kStageWebViewTag = 467798;

enum class NavigationType { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };

struct NavigationAction {
  std::optional<std::string> url;  // none: the action has no request
  NavigationType type = NavigationType::other;
  bool targetsMainFrame = true;  // false: the page asked for a new window
};

enum class Policy { cancel, allow };

inline constexpr const char* kUrlErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kEngineErrorDomain = "WebKitErrorDomain";
inline constexpr int64_t kUrlErrorCancelled = -999;

struct NavigationError {
  std::string domain;
  int64_t code = 0;
  std::string description;  // the localised description
  std::string failingUrl;
};

// A server-trust challenge, with the engine's evaluation of the server's certificate chain.
struct TrustChallenge {
  std::string host;
  int32_t previousFailureCount = 0;
  bool trusted = false;
};

// useCredential: continue with the server's own trust; noCredential: continue without one (the load then
// fails); cancel: cancel the challenge.
enum class ChallengeAnswer { useCredential, noCredential, cancel };

class WebView;

class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;
  // `decide` must be called exactly once.
  virtual void decidePolicy(WebView& view, const NavigationAction& action,
                            const std::function<void(Policy)>& decide) = 0;
  virtual void didStartProvisionalNavigation(WebView& view) = 0;
  virtual void didFinishNavigation(WebView& view) = 0;
  virtual void didFailProvisionalNavigation(WebView& view, const NavigationError& error) = 0;
  virtual void didFailNavigation(WebView& view, const NavigationError& error) = 0;
  // `answer` must be called exactly once.
  virtual void didReceiveChallenge(WebView& view, const TrustChallenge& challenge,
                                   const std::function<void(ChallengeAnswer)>& answer) = 0;
};

class UIDelegate {
 public:
  virtual ~UIDelegate() = default;
  virtual void runAlertPanel(WebView& view, const std::string& message,
                             const std::function<void()>& done) = 0;
  virtual void runConfirmPanel(WebView& view, const std::string& message,
                               const std::function<void(bool)>& done) = 0;
  virtual void runTextInputPanel(WebView& view, const std::string& prompt, const std::string& defaultText,
                                 const std::function<void(std::optional<std::string>)>& done) = 0;
  // A page's request for a new web view; none keeps the page in this one.
  virtual WebView* createWebView(WebView& view, const NavigationAction& action) = 0;
};

// What a web view is made with.
struct Configuration {
  bool inlineMediaPlayback = false;
  bool mediaRequiresUserAction = true;  // every media type waits for the user
  std::string userScriptAtDocumentEnd;  // run in the main frame once its document is parsed
};

// A delegate call may end the view's owner (and release the view): an engine keeps the view alive until the
// call returns.
class WebView : public host::ui::View {
 public:
  using View::View;

  virtual void loadRequest(const std::string& url) = 0;
  virtual void loadFileUrl(const std::string& url, const std::string& readAccessUrl) = 0;
  virtual void loadData(const std::string& data, const std::string& mimeType, const std::string& encodingName,
                        const std::string& baseUrl) = 0;
  virtual void loadHtmlString(const std::string& html, const std::string& baseUrl) = 0;
  virtual void evaluateJavaScript(const std::string& script) = 0;
  virtual void stopLoading() = 0;
  virtual void reload() = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;
  // The page's URL (none before the first load), its title (none without one), and whether it loads.
  virtual std::optional<std::string> url() const = 0;
  virtual std::optional<std::string> title() const = 0;
  virtual bool isLoading() const = 0;
  virtual const Configuration& configuration() const = 0;
  // Draws the page's layer and its view hierarchy into premultiplied 32-bit pixels of `width` x `height`
  // (`rowBytes` apart), `scale` pixels per point; false when it cannot.
  virtual bool drawInto(uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes, double scale) = 0;

  // Neither delegate is owned; clear them before the delegate goes.
  NavigationDelegate* navigationDelegate() const { return navigationDelegate_; }
  void setNavigationDelegate(NavigationDelegate* delegate) { navigationDelegate_ = delegate; }
  UIDelegate* uiDelegate() const { return uiDelegate_; }
  void setUIDelegate(UIDelegate* delegate) { uiDelegate_ = delegate; }

 private:
  NavigationDelegate* navigationDelegate_ = nullptr;
  UIDelegate* uiDelegate_ = nullptr;
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  // None when the view cannot be made.
  virtual std::shared_ptr<WebView> createWebView(const host::ui::CGRect& frame,
                                                 const Configuration& configuration) = 0;

  // The host's engine: none here unless a test installed one (not owned; uninstall with null).
  static WebEngine* installed();
  static void install(WebEngine* engine);
};

}  // namespace host::web
