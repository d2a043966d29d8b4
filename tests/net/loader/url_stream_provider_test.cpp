// The loader core's rules: the method and body of a request as set up, the method rule of a redirect, and
// the access re-check of a redirect (same domain, a check that the load waits for, failure without one).
#include "tests/net/loader/loader_world.h"

namespace coreplayer::testing {
namespace {

using UrlStreamProviderTest = LoaderWorld;

TEST_F(UrlStreamProviderTest, RequestSetupChoosesTheMethodAndBody) {
  const struct Case {
    const char* method;
    const char* body;
    std::optional<uint32_t> length;
    int32_t apiVersion;
    const char* expectedMethod;
    int expectedBodyLength;  // -1: no body
  } cases[] = {
      {nullptr, "abc", 3, 7, "POST", 3},  // a counted body posts, even at API version 7
      {nullptr, "abc", 2, 9, "POST", 2},
      {"POST", "a=1", {}, 7, "GET", 3},  // a C-string body posts only above API version 7
      {"POST", "a=1", {}, 8, "POST", 3},
      {"GET", "a=1", 3, 9, "GET", -1},  // GET has no body and stays GET
      {"get", "a=1", {}, 9, "get", -1},
      {"HEAD", nullptr, {}, 9, "HEAD", -1},
      {"PUT", "x", 1, 9, "PUT", 1},
      {nullptr, nullptr, {}, 9, "GET", -1},
  };
  for (const Case& c : cases) {
    RecordingProvider& p = makeProvider(c.apiVersion);
    p.setRequest(request("http://a.example/x", c.method, c.body, c.length));
    SCOPED_TRACE(std::string(c.method ? c.method : "(none)") + " at " + std::to_string(c.apiVersion));
    EXPECT_EQ(p.method, c.expectedMethod);
    EXPECT_EQ(p.hasBody() ? static_cast<int>(p.postData->size()) : -1, c.expectedBodyLength);
    EXPECT_TRUE(p.idleTimeoutSet);
    EXPECT_STREQ(p.startUrl.url.c_str(), "http://a.example/x");
  }
}

TEST_F(UrlStreamProviderTest, RedirectsTurnPostIntoABodylessGetExceptFor307) {
  const struct Case {
    const char* method;
    int32_t status;
    bool follows;
    const char* after;
    bool bodyKept;
  } cases[] = {
      {"POST", 301, true, "GET", false},  {"POST", 302, true, "GET", false},
      {"POST", 303, true, "GET", false},  {"POST", 307, false, "POST", true},
      {"HEAD", 301, true, "HEAD", false}, {"GET", 307, true, "GET", false},
      {"PUT", 302, false, "PUT", true},
  };
  for (const Case& c : cases) {
    RecordingProvider& p = makeProvider();
    p.setRequest(request("http://a.example/x", c.method, "abc", 3));
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
    EXPECT_EQ(p.redirectMethodRule(c.status), c.follows);
    EXPECT_EQ(p.method, c.after);
    EXPECT_EQ(p.hasBody(), c.bodyKept);
  }
}

TEST_F(UrlStreamProviderTest, ARedirectWithinTheStartDomainContinuesAtOnce) {
  SecurityContext* requester = movieContext("http://a.example/m.swf", 9);
  RecordingProvider& p = makeProvider();
  p.setRequest(request("http://www.a.example/x", nullptr, nullptr, {}, "text/plain\r\nX-A: 1", requester));
  EXPECT_TRUE(p.recheckRedirect("HTTPS://WWW.A.EXAMPLE/y"));
  EXPECT_EQ(p.continued, std::vector<bool>{true});
  EXPECT_STREQ(p.url.url.c_str(), "HTTPS://WWW.A.EXAMPLE/y");
  EXPECT_TRUE(host.held.empty());
  EXPECT_TRUE(isSameDomain(" \thttp://www.a.example/z", "http://www.a.example/x"));
  EXPECT_FALSE(isSameDomain("file:///www.a.example/y", "http://www.a.example/x"));
  EXPECT_FALSE(isSameDomain("http://b.a.example/y", "http://www.a.example/x"));
}

TEST_F(UrlStreamProviderTest, CustomHeadersToAnotherDomainWaitForACheckThatCarriesTheirNames) {
  SecurityContext* requester = movieContext("http://a.example/m.swf", 9);
  RecordingProvider& p = makeProvider();
  p.setRequest(
      request("http://a.example/x", nullptr, nullptr, {}, "text/plain\r\nX-A: 1\r\nX-B: 2", requester));
  EXPECT_TRUE(p.recheckRedirect("http://b.example/y"));
  EXPECT_TRUE(p.continued.empty());  // waits
  ASSERT_EQ(host.held.size(), 1u);
  SecurityCheckRequest* check = host.held[0];
  EXPECT_EQ(check->headerNames, (std::vector<std::string>{"X-A", "X-B"}));
  EXPECT_EQ(check->requestId, p.id);
  EXPECT_TRUE(check->dataAsked);
  EXPECT_STREQ(check->targetUrl().url.c_str(), "http://b.example/y");
  EXPECT_EQ(client.events, std::vector<std::string>{"resolveTarget"});

  host.held.clear();
  check->complete(true);
  EXPECT_EQ(p.continued, std::vector<bool>{true});
  EXPECT_STREQ(p.url.url.c_str(), "http://b.example/y");
}

TEST_F(UrlStreamProviderTest, ARefusedCheckReportsTheRefusalThenFails) {
  SecurityContext* requester = movieContext("http://a.example/m.swf", 9);
  RecordingProvider& p = makeProvider();
  p.setRequest(request("http://a.example/x", nullptr, nullptr, {}, "text/plain\r\nX-A: 1", requester));
  EXPECT_TRUE(p.recheckRedirect("http://b.example/y"));
  ASSERT_EQ(host.held.size(), 1u);
  SecurityCheckRequest* check = host.held[0];
  host.held.clear();
  check->complete(false);
  EXPECT_EQ(p.continued, std::vector<bool>{false});
  EXPECT_EQ(client.events,
            (std::vector<std::string>{"resolveTarget", "reportRefused http://b.example/y", "failed"}));
  EXPECT_STREQ(p.url.url.c_str(), "http://a.example/x");
}

TEST_F(UrlStreamProviderTest, AnAnswerForAGoneLoadDoesNothing) {
  SecurityContext* requester = movieContext("http://a.example/m.swf", 9);
  RecordingProvider& p = makeProvider();
  p.setRequest(request("http://a.example/x", nullptr, nullptr, {}, "text/plain\r\nX-A: 1", requester));
  p.recheckRedirect("http://b.example/y");
  SecurityCheckRequest* check = host.held[0];
  host.held.clear();
  p.cancelAndRelease();
  check->complete(true);
  EXPECT_TRUE(p.continued.empty());
}

TEST_F(UrlStreamProviderTest, AnotherDomainWithoutSecurityOrCustomLinesFails) {
  SecurityContext* requester = movieContext("http://a.example/m.swf", 9);
  const struct Case {
    const char* headers;
    SecurityContext* requester;
  } cases[] = {{"text/plain\r\nX-A: 1", nullptr}, {"text/plain", requester}, {nullptr, requester}};
  for (const Case& c : cases) {
    RecordingProvider& p = makeProvider();
    client.events.clear();
    p.setRequest(request("http://a.example/x", nullptr, nullptr, {}, c.headers, c.requester));
    EXPECT_FALSE(p.recheckRedirect("http://b.example/y"));
    EXPECT_TRUE(p.continued.empty());
    EXPECT_TRUE(host.held.empty());
    ASSERT_FALSE(client.events.empty());
    EXPECT_EQ(client.events[0], "failed");
  }
}

TEST_F(UrlStreamProviderTest, ResponsesKeepTheirHeadersStatusAndFinalUrlAndCloseDetaches) {
  RecordingProvider& p = makeProvider();
  p.setRequest(request("http://a.example/x"));
  p.setResponseHeaders(HttpHeaders("A: 1\r\n", 0), 200);
  EXPECT_EQ(p.status, 200u);
  EXPECT_STREQ(p.responseHeaders->text(), "A: 1\r\n");
  EXPECT_TRUE(p.setFinalUrl("http://a.example/z"));
  EXPECT_EQ(*p.finalUrlText, "http://a.example/z");
  drop();
  EXPECT_EQ(client.events, (std::vector<std::string>{"applyResponseHeaders", "finalUrl http://a.example/z",
                                                     "detach", "destroy"}));
}

}  // namespace
}  // namespace coreplayer::testing
