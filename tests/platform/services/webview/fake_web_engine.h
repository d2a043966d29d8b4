// A recording web engine for the stage web view's tests: its web view writes every load and page call into
// `calls`, answers the URL, title, loading state and history the test gives it, and walks a navigation
// through its delegates as the test says (asked, started, finished or failed). `ScopedWebEngine` installs it
// for one test and takes it away again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/web/web_engine.h"

namespace webview_testing {

class FakeWebView final : public host::web::WebView {
 public:
  explicit FakeWebView(const host::web::Configuration& configuration) : configuration_(configuration) {}

  void loadRequest(const std::string& url) override { calls.push_back("request " + url); }
  void loadFileUrl(const std::string& url, const std::string& readAccess) override {
    calls.push_back("file " + url + " access " + readAccess);
  }
  void loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
                const std::string& baseUrl) override {
    calls.push_back("data " + mimeType + " " + encoding + " " + data);
    lastBaseUrl = baseUrl;
  }
  void loadHtmlString(const std::string& html, const std::string& baseUrl) override {
    calls.push_back("html " + html + " base " + baseUrl);
    lastBaseUrl = baseUrl;
    if (failOnHtmlLoad && navigationDelegate()) {
      host::web::NavigationError cancelled{host::web::kUrlErrorDomain, host::web::kUrlErrorCancelled,
                                           "cancelled", ""};
      navigationDelegate()->didFailNavigation(*this, cancelled);
    }
  }
  void evaluateJavaScript(const std::string& script) override { calls.push_back("script " + script); }
  void stopLoading() override { stops++; }
  void reload() override { calls.push_back("reload"); }
  void goBack() override { calls.push_back("back"); }
  void goForward() override { calls.push_back("forward"); }
  bool canGoBack() const override { return backEnabled; }
  bool canGoForward() const override { return forwardEnabled; }
  std::optional<std::string> url() const override { return currentUrl; }
  std::optional<std::string> title() const override { return pageTitle; }
  bool isLoading() const override { return loading; }
  const host::web::Configuration& configuration() const override { return configuration_; }
  bool drawInto(uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes, double) override {
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) pixels[size_t(y) * size_t(rowBytes / 4) + size_t(x)] = paint;
    return true;
  }

  // A navigation the page (or a load) asks for: the policy decision, then, when allowed, started and
  // finished with the URL in place. Answers whether it was allowed.
  bool navigate(const std::string& url,
                host::web::NavigationType type = host::web::NavigationType::linkActivated) {
    std::optional<host::web::Policy> decided;
    navigationDelegate()->decidePolicy(*this, {url, type, true}, [&](host::web::Policy p) {
      EXPECT_FALSE(decided.has_value()) << "decided twice";
      decided = p;
    });
    EXPECT_TRUE(decided.has_value()) << "never decided";
    if (decided != host::web::Policy::allow) return false;
    loading = true;
    currentUrl = url;
    navigationDelegate()->didStartProvisionalNavigation(*this);
    loading = false;
    if (navigationDelegate()) navigationDelegate()->didFinishNavigation(*this);
    return true;
  }

  std::vector<std::string> calls;
  std::string lastBaseUrl;
  std::optional<std::string> currentUrl;
  std::optional<std::string> pageTitle;
  bool loading = false;
  bool backEnabled = false, forwardEnabled = false;
  bool failOnHtmlLoad = false;
  int stops = 0;
  uint32_t paint = 0xFF336699u;

 private:
  host::web::Configuration configuration_;
};

class FakeWebEngine final : public host::web::WebEngine {
 public:
  std::shared_ptr<host::web::WebView> createWebView(const host::ui::CGRect& frame,
                                                    const host::web::Configuration& configuration) override {
    if (refuse) return nullptr;
    auto view = std::make_shared<FakeWebView>(configuration);
    view->setFrame(frame);
    last = view;
    made++;
    return view;
  }
  std::weak_ptr<FakeWebView> last;
  int made = 0;
  bool refuse = false;
};

class ScopedWebEngine {
 public:
  ScopedWebEngine() { host::web::WebEngine::install(&engine); }
  ~ScopedWebEngine() { host::web::WebEngine::install(nullptr); }
  ScopedWebEngine(const ScopedWebEngine&) = delete;
  ScopedWebEngine& operator=(const ScopedWebEngine&) = delete;
  FakeWebView& view() { return *engine.last.lock(); }
  FakeWebEngine engine;
};

}  // namespace webview_testing
