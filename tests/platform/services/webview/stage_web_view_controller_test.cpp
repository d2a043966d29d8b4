// The stage web view controller's decisions over a recording web view and a recording platform web view:
// which navigations are allowed, cancelled or asked of scripts, when the complete event comes, which
// failures reach scripts, how server trust is answered, the page's alert, the keyboard's notices, and the
// inert controller after teardown.
#include "platform/ios/view/stage_web_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/alert.h"
#include "platform/host/ui/keyboard.h"
#include "tests/platform/services/webview/fake_web_engine.h"

namespace webview_testing {
namespace {

using host::web::NavigationType;

class RecordingParent final : public ios::StageWebViewParent {
 public:
  bool reportLocationChanging(const std::string& url) override {
    reports.push_back("changing " + url);
    return prevent;
  }
  void reportLocationChanged() override { reports.push_back("changed"); }
  void reportError(const std::string& message) override { reports.push_back("error " + message); }
  void reportComplete() override { reports.push_back("complete"); }
  void reportUnsupportedProtocol(const std::string& url) override { reports.push_back("unsupported " + url); }
  void loadStringContent(const std::optional<std::string>& baseUrl, const std::string& content,
                         const std::string& mimeType) override {
    reports.push_back("string " + baseUrl.value_or("-") + " " + content + " " + mimeType);
  }
  void pointInside(bool inside) override { reports.push_back(inside ? "inside" : "outside"); }
  void keyboardWillShow(double height) override {
    reports.push_back("keyboard " + std::to_string(int(height)));
  }
  void keyboardWillHide() override { reports.push_back("keyboard hidden"); }
  void release() override { releases++; }

  std::vector<std::string> reports;
  bool prevent = false;
  int releases = 0;
};

class StageWebViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller->setParent(&parent);
    view.setNavigationDelegate(controller.get());
    view.setUIDelegate(controller.get());
  }
  void TearDown() override { host::ui::AlertPolicy::reset(); }

  std::shared_ptr<ios::CTStageWebViewController> controller =
      std::make_shared<ios::CTStageWebViewController>();
  RecordingParent parent;
  FakeWebView view{host::web::Configuration{}};
};

TEST_F(StageWebViewControllerTest, TheNavigationPolicyAllowsCancelsOrAsksScripts) {
  struct Case {
    const char* rule;
    std::string lastRequested;
    bool programmatic, prevent;
    std::string url;
    bool allowed;
    std::vector<std::string> reports;
    std::string lastAfter;
  } cases[] = {
      {"an unsupported protocol is cancelled and reported",
       "",
       false,
       false,
       "tel:123",
       false,
       {"unsupported tel:123"},
       "tel:123"},
      {"another unsupported one",
       "",
       true,
       false,
       "app:/x.html",
       false,
       {"unsupported app:/x.html"},
       "app:/x.html"},
      {"the runtime's own load is allowed unasked",
       "",
       true,
       false,
       "http://a.example/",
       true,
       {"changed", "complete"},
       "http://a.example/"},
      {"a change of the fragment alone is allowed unasked",
       "http://a.example/p#one",
       false,
       false,
       "HTTP://a.example/p#two",
       true,
       {"changed", "complete"},
       "HTTP://a.example/p#two"},
      {"another page is asked of scripts",
       "http://a.example/p",
       false,
       false,
       "https://b.example/",
       true,
       {"changing https://b.example/", "changed", "complete"},
       "https://b.example/"},
      {"about: is asked of scripts too",
       "http://a.example/p",
       false,
       false,
       "about:blank",
       true,
       {"changing about:blank", "changed", "complete"},
       "about:blank"},
      {"a prevented change is cancelled and forgets the request",
       "http://a.example/p",
       false,
       true,
       "http://c.example/",
       false,
       {"changing http://c.example/"},
       ""},
      {"file URLs are never the same page",
       "file:///a/b.html",
       false,
       false,
       "file:///a/b.html#x",
       true,
       {"changing file:///a/b.html#x", "changed", "complete"},
       "file:///a/b.html#x"},
  };
  for (const Case& c : cases) {
    auto fresh = std::make_shared<ios::CTStageWebViewController>();
    RecordingParent p;
    fresh->setParent(&p);
    FakeWebView v{host::web::Configuration{}};
    v.setNavigationDelegate(fresh.get());
    fresh->setLastRequestedUrl(c.lastRequested);
    p.programmaticNavigation = c.programmatic;
    p.prevent = c.prevent;
    EXPECT_EQ(v.navigate(c.url), c.allowed) << c.rule;
    EXPECT_EQ(p.reports, c.reports) << c.rule;
    EXPECT_EQ(fresh->lastRequestedUrl().value_or("?"), c.lastAfter) << c.rule;
    EXPECT_EQ(p.programmaticNavigation, c.programmatic && !c.allowed)
        << c.rule << ": an allowed one uses it up";
  }
}

TEST_F(StageWebViewControllerTest, GoingBackToAStringShowsItAgainInsteadOfNavigating) {
  controller->addString("http://content.invalid/", "<p>first</p>", "text/html");
  controller->addString("http://content.invalid/", "<p>second</p>", "text/plain");
  EXPECT_FALSE(view.navigate("http://content.invalid/", NavigationType::backForward));
  EXPECT_FALSE(view.navigate("http://content.invalid/", NavigationType::reload));
  EXPECT_EQ(parent.reports,
            (std::vector<std::string>{"string http://content.invalid/ <p>first</p> text/html",
                                      "string http://content.invalid/ <p>first</p> text/html"}))
      << "the first content of a base URL stays";
  parent.reports.clear();
  parent.showingString = true;
  controller->setLastRequestedUrl("<p>first</p>");
  EXPECT_TRUE(view.navigate("http://content.invalid/", NavigationType::linkActivated));
  EXPECT_EQ(controller->lastRequestedUrl(), "<p>first</p>") << "a showing string keeps the last request";
}

TEST_F(StageWebViewControllerTest, CompleteComesWhenEveryStartedNavigationHasEnded) {
  view.currentUrl = "http://a.example/";
  controller->didStartProvisionalNavigation(view);
  controller->didStartProvisionalNavigation(view);
  EXPECT_EQ(controller->requestsCount(), 2);
  controller->didFinishNavigation(view);
  EXPECT_EQ(parent.reports, (std::vector<std::string>{"changed"})) << "the location once, no complete yet";
  controller->didFinishNavigation(view);
  EXPECT_EQ(parent.reports, (std::vector<std::string>{"changed", "complete"}));
  EXPECT_TRUE(controller->locationChangeDispatched());
  EXPECT_EQ(controller->webViewLocation(), "http://a.example/");
}

TEST_F(StageWebViewControllerTest, OnlyFailuresOfTheOwnLoadReachScripts) {
  struct Case {
    const char* rule;
    host::web::NavigationError error;
    std::string pageUrl;
    bool reported;
  } cases[] = {
      {"the engine's interrupted frame load",
       {"webkiterrordomain", 102, "interrupted", ""},
       "http://a.example/",
       false},
      {"a cancellation of another URL",
       {host::web::kUrlErrorDomain, -999, "cancelled", ""},
       "http://other.example/",
       false},
      {"a cancellation of the own load",
       {host::web::kUrlErrorDomain, -999, "cancelled", ""},
       "http://A.example/",
       true},
      {"a server whose certificate failed",
       {host::web::kUrlErrorDomain, -1202, "untrusted", ""},
       "http://other.example/",
       true},
      {"code 102 of another domain",
       {host::web::kUrlErrorDomain, 102, "other", ""},
       "http://a.example/",
       true},
  };
  for (const Case& c : cases) {
    parent.reports.clear();
    controller->setLastRequestedUrl("http://a.example/");
    controller->resetRequestsFinishedCount();
    view.currentUrl = c.pageUrl;
    controller->didFailProvisionalNavigation(view, c.error);
    controller->didFailNavigation(view, c.error);
    const std::vector<std::string> expected =
        c.reported ? std::vector<std::string>{"error " + c.error.description, "error " + c.error.description}
                   : std::vector<std::string>{};
    EXPECT_EQ(parent.reports, expected) << c.rule;
    EXPECT_EQ(controller->requestsCount(), c.reported ? -2 : 0) << c.rule;
  }
}

// No server that fails trust is continued to: the load fails with its own error instead.
TEST_F(StageWebViewControllerTest, ServerTrustIsTheEnginesEvaluationAlone) {
  using host::web::ChallengeAnswer;
  auto answerFor = [&](host::web::TrustChallenge challenge) {
    std::vector<ChallengeAnswer> answers;
    controller->didReceiveChallenge(view, challenge, [&](ChallengeAnswer a) { answers.push_back(a); });
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? ChallengeAnswer::cancel : answers[0];
  };
  EXPECT_EQ(answerFor({"good.example", 0, true}), ChallengeAnswer::useCredential);
  EXPECT_EQ(answerFor({"bad.example", 0, false}), ChallengeAnswer::noCredential);
  EXPECT_EQ(answerFor({"bad.example", 0, false}), ChallengeAnswer::noCredential)
      << "asked again, still refused";
  EXPECT_EQ(answerFor({"good.example", 1, true}), ChallengeAnswer::cancel) << "a failed earlier attempt";
  // The page's alert is answered "OK" on a later turn of the run loop; the trust answers do not change.
  host::ScopedVirtualClock clock{host::kNanosPerMilli};
  host::ui::AlertPolicy::scriptButtons({0});  // its one button, "OK"
  int done = 0;
  controller->runAlertPanel(view, "hello", [&] { done++; });
  EXPECT_EQ(done, 1) << "the page goes on at once";
  EXPECT_TRUE(controller->javaScriptAlertShown());
  host::RunLoop::current().runFor(10 * host::kNanosPerMilli);
  EXPECT_FALSE(controller->javaScriptAlertShown());
  EXPECT_EQ(answerFor({"bad.example", 0, false}), ChallengeAnswer::noCredential);
  EXPECT_TRUE(parent.reports.empty());
}

TEST_F(StageWebViewControllerTest, ConfirmAndPromptPanelsAnswerWithTheirButtons) {
  host::ScopedVirtualClock clock{host::kNanosPerMilli};
  view.currentUrl = "https://user@pages.example:8443/a?b";
  host::ui::AlertPolicy::scriptButtons({1, 0, 1});
  std::vector<std::string> answers;
  controller->runConfirmPanel(view, "sure?", [&](bool yes) { answers.push_back(yes ? "yes" : "no"); });
  controller->runConfirmPanel(view, "sure?", [&](bool yes) { answers.push_back(yes ? "yes" : "no"); });
  controller->runTextInputPanel(view, "name?", "preset", [&](std::optional<std::string> text) {
    answers.push_back(text.value_or("-"));
  });
  host::RunLoop::current().runFor(10 * host::kNanosPerMilli);
  EXPECT_EQ(answers, (std::vector<std::string>{"yes", "no", "preset"}));
  // A page asking for a new window gets its page in this one.
  EXPECT_EQ(controller->createWebView(view, {"http://popup.example/", NavigationType::linkActivated, false}),
            nullptr);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"request http://popup.example/"}));
}

TEST_F(StageWebViewControllerTest, TheKeyboardIsFollowedOnlyAfterATapOverIt) {
  host::ui::postKeyboardShow(host::ui::CGRect::make(0, 264, 320, 216));
  EXPECT_TRUE(parent.reports.empty()) << "no tap yet";
  parent.tapPoint = {10, 300};
  host::ui::postKeyboardShow(host::ui::CGRect::make(0, 264, 320, 216));
  parent.tapPoint = {10, 100};
  host::ui::postKeyboardShow(host::ui::CGRect::make(0, 264, 320, 216));
  EXPECT_TRUE(controller->isSoftKeyboardActiveForWebView());
  host::ui::postKeyboardHide(host::ui::CGRect::make(0, 264, 320, 216));
  EXPECT_FALSE(controller->isSoftKeyboardActiveForWebView());
  EXPECT_EQ(parent.reports, (std::vector<std::string>{"keyboard 216", "keyboard hidden"}))
      << "a tap above the keyboard leaves the stage where it is";
  controller->setTapPoint({5, 6});
  controller->pointInsideWebView(true);
  EXPECT_EQ(parent.tapPoint, (host::ui::CGPoint{5, 6}));
}

TEST_F(StageWebViewControllerTest, AfterTeardownOnlyAFailureCleansUpAndOnlyOnce) {
  controller->setLastRequestedUrl("http://a.example/");
  controller->setTearDown(true);
  view.currentUrl = "http://b.example/";
  EXPECT_FALSE(view.navigate("http://b.example/")) << "cancelled";
  controller->didStartProvisionalNavigation(view);
  controller->didFinishNavigation(view);
  controller->setTapPoint({1, 1});
  controller->pointInsideWebView(true);
  controller->addString("http://c.invalid/", "x", "text/html");
  EXPECT_FALSE(controller->contentForBaseUrl("http://c.invalid/").has_value());
  EXPECT_FALSE(controller->lastRequestedUrl().has_value());
  EXPECT_TRUE(parent.reports.empty());
  EXPECT_EQ(parent.releases, 0);
  const host::web::NavigationError error{host::web::kUrlErrorDomain, -1, "gone", ""};
  controller->didFailNavigation(view, error);
  controller->didFailProvisionalNavigation(view, error);
  controller->cleanEverythingUp();
  EXPECT_EQ(parent.releases, 1);
  EXPECT_TRUE(parent.reports.empty());
}

}  // namespace
}  // namespace webview_testing
