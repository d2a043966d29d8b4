// navigateToURL over the real platform library and the real URL request natives, as code of movies at
// different URLs: what the checks refuse, what waits on the player's URL request queue until the frame runs
// it, and what then reaches the platform's URL opening (recorded here in place of its logging opener).
#include <string>
#include <vector>

#include "platform/host/ui/url_opening.h"
#include "tests/natives/net/net_natives_world.h"
#include "vm/core/definition_lookup.h"

namespace natives_testing {
namespace {

class NavigateToURLTest : public NetNativesWorld {
 public:
  NavigateToURLTest() : NetNativesWorld(realParts()) {}
  static coreplayer::PlayerParts& realParts() {
    static coreplayer::PlayerParts parts;
    return parts;
  }

 protected:
  void SetUp() override {
    NetNativesWorld::SetUp();
    host::ui::setURLOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    host::ui::setURLOpener(nullptr);
    NetNativesWorld::TearDown();
  }
  // navigateToURL(request[, window]) on its script's global object; the error id, -1 for none.
  int32_t navigate(Atom request, const char* window = nullptr) {
    korvex::Namespace* ns = packageNs("vexil.net");
    korvex::Multiname name(ns, this->name("navigateToURL"));
    korvex::MethodEnv* script =
        korvex::DomainLookup::of(core)->findScriptEnvInDomainEnv(core->domainEnvOfMovie(movie), name);
    const int32_t error = errorOf([&] {
      Atom global = core->initializedScriptGlobal(script)->toAtom();
      if (window)
        call(global, "navigateToURL", {request, str(window)}, ns);
      else
        call(global, "navigateToURL", {request}, ns);
    });
    // Nothing opens while the script runs: the request waits for the frame's pass over the queue.
    EXPECT_EQ(opened.size(), openedBefore);
    runQueue();
    openedBefore = opened.size();
    return error;
  }
  // The frame's pass over the player's URL request queue.
  void runQueue() { player->network->processUrlRequests(); }

  size_t openedBefore = 0;

  std::vector<std::string> opened;
};

struct NavigateCase {
  const char* name;
  const char* caller;  // the calling movie's URL
  const char* url;     // the request's; null for a null request
  int32_t error;       // -1: opened
  const char* opened;  // the URL the platform got
};

class NavigateCases : public NavigateToURLTest, public ::testing::WithParamInterface<NavigateCase> {};

TEST_P(NavigateCases, RefusesOrOpens) {
  const NavigateCase& c = GetParam();
  as(c.caller, [&] {
    Atom r = c.url ? request(c.url) : korvex::kNullObjectAtom;
    EXPECT_EQ(navigate(r), c.error) << text(thrown);
  });
  if (c.opened)
    EXPECT_EQ(opened, std::vector<std::string>{c.opened});
  else
    EXPECT_EQ(opened, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, NavigateCases,
    ::testing::Values(NavigateCase{"ApplicationOpensAPage", "app:/main.swf", "https://a.example/page?x=1", -1,
                                   "https://a.example/page?x=1"},
                      NavigateCase{"LeadingBlanksGoAndBlanksAreEscaped", "app:/main.swf",
                                   "  https://a.example/a b", -1, "https://a.example/a%20b"},
                      NavigateCase{"ANullRequest", "app:/main.swf", nullptr, 2007, nullptr},
                      NavigateCase{"AsfunctionIsNoPage", "app:/main.swf", " asfunction:go", 2157, nullptr},
                      // Outside a user event, remote and local content open nothing.
                      NavigateCase{"RemoteContentOutsideAUserEvent", "http://a.example/a.swf",
                                   "https://b.example/", 2193, nullptr},
                      NavigateCase{"LocalContentOutsideAUserEvent", "file:///home/u/a.swf",
                                   "file:///home/u/b.html", 2193, nullptr}),
    [](const ::testing::TestParamInfo<NavigateCase>& info) { return std::string(info.param.name); });

// A header that is not a simple one is refused; networking switched off refuses every page.
TEST_F(NavigateToURLTest, OnlySimpleHeadersAndOnlyWithNetworkingOn) {
  as("app:/main.swf", [&] {
    Atom r = request("https://a.example/");
    Atom headers = construct(classNamed("Array"));
    call(headers, "push", {construct(classNamed("vexil.net.URLRequestHeader"), {str("X-Token"), str("1")})});
    set(r, "requestHeaders", headers);
    EXPECT_EQ(navigate(r), 3769) << text(thrown);
    set(r, "requestHeaders", construct(classNamed("Array")));
    player->networkingMode = 1;
    EXPECT_EQ(navigate(r), 2146);
    player->networkingMode = 0;
    EXPECT_EQ(navigate(r), -1) << text(thrown);
  });
  EXPECT_EQ(opened, std::vector<std::string>{"https://a.example/"});
}

// A page request with a custom (simple) header waits for the access check: by the player's own rules a page
// of the caller's own domain may have it, while another domain needs a policy file, which nothing here can
// fetch, so that page never opens. Without the header the other domain's page opens.
TEST_F(NavigateToURLTest, CustomHeadersWaitForTheAccessCheck) {
  as("http://a.example/a.swf", [&] {
    player->userGesture = true;
    auto withHeader = [&](const char* url) {
      Atom r = request(url);
      Atom headers = construct(classNamed("Array"));
      call(headers, "push",
           {construct(classNamed("vexil.net.URLRequestHeader"), {str("Accept-Language"), str("fr")})});
      set(r, "requestHeaders", headers);
      return r;
    };
    EXPECT_EQ(navigate(withHeader("http://a.example/same")), -1) << text(thrown);
    EXPECT_EQ(navigate(withHeader("http://b.example/other")), -1) << text(thrown);
    EXPECT_EQ(navigate(request("http://b.example/plain")), -1) << text(thrown);
    player->userGesture = false;
  });
  EXPECT_EQ(opened, (std::vector<std::string>{"http://a.example/same", "http://b.example/plain"}));
}

// While the player handles a user event (a touch, a click, a key), remote content may open its sandbox's
// schemes, and still nothing else.
TEST_F(NavigateToURLTest, InsideAUserEventRemoteContentOpensItsOwnSchemesOnly) {
  as("http://a.example/a.swf", [&] {
    player->userGesture = true;
    EXPECT_EQ(navigate(request("mailto:someone@a.example")), -1) << text(thrown);
    EXPECT_EQ(navigate(request("file:///home/u/b.html")), 2148) << "remote content reaches no local file";
    player->userGesture = false;
    EXPECT_EQ(navigate(request("mailto:someone@a.example")), 2193) << "after the event";
  });
  EXPECT_EQ(opened, std::vector<std::string>{"mailto:someone@a.example"});
}

// The caller's own window (the empty name, "_self", "_parent", "_top" in any case) is the hosting page's:
// with the page's script access denied (or no hosting page known) it is refused, while the default "_blank"
// and any other window open.
TEST_F(NavigateToURLTest, TheCallersOwnWindowNeedsThePagesScriptAccess) {
  as("http://a.example/a.swf", [&] {
    player->userGesture = true;
    player->scriptAccessMode = 2;  // "never"
    EXPECT_EQ(navigate(request("https://a.example/own"), "_SELF"), 2137) << text(thrown);
    EXPECT_EQ(navigate(request("https://a.example/own"), ""), 2137);
    EXPECT_EQ(navigate(request("https://a.example/blank")), -1) << text(thrown);
    EXPECT_EQ(navigate(request("https://a.example/named"), "results"), -1) << text(thrown);
    player->scriptAccessMode = 0;
    player->userGesture = false;
  });
  // No hosting page is known here: only application content may go on in its own window.
  as("app:/main.swf",
     [&] { EXPECT_EQ(navigate(request("https://a.example/top"), "_top"), -1) << text(thrown); });
  EXPECT_EQ(opened, (std::vector<std::string>{"https://a.example/blank", "https://a.example/named",
                                              "https://a.example/top"}));
}

}  // namespace
}  // namespace natives_testing
