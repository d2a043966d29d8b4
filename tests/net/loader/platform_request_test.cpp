// What the loader puts into the platform's request, on a recording request: the header order, the
// content-type defaults, the Referer rule by sandbox policy, the cache switch of conditional requests, the
// time-out by API version; and the multipart check of posted bodies.
#include "net/loader/platform_request.h"

#include "tests/net/loader/loader_world.h"

namespace coreplayer::testing {
namespace {

class RecordingRequest : public PlatformRequest {
 public:
  void setMethod(const std::string& method) override { calls.push_back("method " + method); }
  void setHeader(const std::string& name, const std::string& value) override {
    calls.push_back("set " + name + ": " + value);
  }
  void addHeader(const std::string& name, const std::string& value) override {
    calls.push_back("add " + name + ": " + value);
  }
  void setCachePolicy(CachePolicy policy) override {
    calls.push_back(policy == kProtocolDefault ? "cache default" : "cache ignore");
  }
  void setBody(const uint8_t*, size_t length) override { calls.push_back("body " + std::to_string(length)); }
  void setTimeoutSeconds(double seconds) override {
    calls.push_back("timeout " + std::to_string(int(seconds)));
  }
  void setHandlesCookies(bool on) override { calls.push_back(on ? "cookies on" : "cookies off"); }
  std::vector<std::string> calls;
};

class PlatformRequestTest : public LoaderWorld {
 protected:
  std::vector<std::string> built(URLStreamProvider& p) {
    RecordingRequest r;
    buildPlatformRequest(p, &r);
    return r.calls;
  }
  const std::string version =
      std::string("set x-vexil-version: ") + versionHeaderValue(RuntimeVersion::current());
};

TEST_F(PlatformRequestTest, HeadersGoInTheirOrderAndTheCustomLinesAreAdded) {
  SecurityContext* requester = movieContext("http://a.example/m.swf", 9);
  RecordingProvider& p = makeProvider();
  p.setRequest(request("http://a.example/x", "POST", "a=1", 3,
                       "text/xml\r\nX-A: 1\r\n\r\nX-A:   2\nbad line\n", requester));
  p.userAgent = "UA/1";
  p.options.useCache = true;
  EXPECT_EQ(built(p), (std::vector<std::string>{"set Content-Type: text/xml", "add X-A: 1", "add X-A: 2",
                                                "set User-Agent: UA/1", "set Referer: http://a.example/m.swf",
                                                version, "cache default"}));
  const RuntimeVersion v = RuntimeVersion::current();
  EXPECT_EQ(versionHeaderValue({1, 2, 3, 4}), "1,2,3,4");
  EXPECT_EQ(defaultUserAgent(),
            "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) QuarnelTARRO/" +
                std::to_string(v.major) + "." + std::to_string(v.minor));
}

TEST_F(PlatformRequestTest, TheContentTypeLineNeedsABodyOrAGivenTypeAndABodyAloneIsLabelled) {
  const struct Case {
    const char* headers;
    bool body;
    bool typeGiven;
    uint32_t loadKind;
    const char* first;  // the first call
  } cases[] = {
      {"text/xml", false, false, 0, nullptr},
      {"text/xml", false, true, 0, "set Content-Type: text/xml"},
      {nullptr, true, false, 0, "set Content-Type: application/x-www-form-urlencoded"},
      {nullptr, true, false, 0x200, "set Content-Type: application/x-amf"},
      {nullptr, false, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    RecordingProvider& p = makeProvider();
    URLStreamProvider::Request r = request("http://a.example/x", nullptr, c.body ? "a" : nullptr,
                                           c.body ? std::optional<uint32_t>(1) : std::nullopt, c.headers);
    r.loadKind = c.loadKind;
    p.setRequest(std::move(r));
    p.contentTypeGiven = c.typeGiven;
    const std::vector<std::string> calls = built(p);
    SCOPED_TRACE(c.headers ? c.headers : "(none)");
    if (c.first) {
      EXPECT_EQ(calls[0], c.first);
    } else {
      EXPECT_EQ(calls[0].rfind("set User-Agent: Mozilla/5.0", 0), 0u) << calls[0];
    }
  }
}

TEST_F(PlatformRequestTest, TheScriptsRefererIsSentOnlyForPoliciesThatAddIt) {
  SecuritySettings settings;
  makeTable(settings);
  table->setHost(&host);
  SecurityContext* remote = movieContext("http://a.example/m.swf", 9);
  SecurityContext* secure = movieContext("https://s.example/m.swf", 9);
  SecurityContext* application = movieContext("app:/m.swf", 9);
  SecurityContext* local = movieContext("file:///home/u/m.swf", 9);
  ASSERT_EQ(application->getSandboxType(), 5);
  const struct Case {
    SecurityContext* requester;
    const char* target;
    const char* referer;  // null: none sent
  } cases[] = {
      {remote, "http://b.example/x", "http://a.example/m.swf"},
      {application, "http://b.example/x", "http://script.example/page"},
      {secure, "http://b.example/x", nullptr},
      {secure, "https://b.example/x", "https://s.example/m.swf"},
      {local, "http://b.example/x", nullptr},
      {nullptr, "http://b.example/x", nullptr},
  };
  for (const Case& c : cases) {
    RecordingProvider& p = makeProvider();
    p.setRequest(request(c.target, nullptr, nullptr, {}, "text/plain\r\nReferer: http://script.example/page",
                         c.requester));
    std::string sent;
    for (const std::string& call : built(p))
      if (call.rfind("set Referer: ", 0) == 0) sent = call.substr(13);
    SCOPED_TRACE(c.requester ? c.requester->getUrlText() : "(no security)");
    EXPECT_EQ(sent, c.referer ? c.referer : "");
  }
}

TEST_F(PlatformRequestTest, ConditionalAndRangeRequestsTurnTheCacheOff) {
  for (const char* name : {"If-None-Match", "if-modified-since", "If-Match", "If-Range",
                           "If-Unmodified-Since", "Range", "X-Other"}) {
    RecordingProvider& p = makeProvider();
    const std::string headers = std::string("text/plain\r\n") + name + ": x";
    p.setRequest(request("http://a.example/x", nullptr, nullptr, {}, headers.c_str()));
    p.options.useCache = true;
    const std::vector<std::string> calls = built(p);
    SCOPED_TRACE(name);
    EXPECT_EQ(calls[0], std::string("add ") + name + ": x");
    EXPECT_EQ(calls.back(), std::string(name) == "X-Other" ? "cache default" : "cache ignore");
  }
}

TEST_F(PlatformRequestTest, TheTimeOutFollowsTheApiVersion) {
  const struct Case {
    int32_t api;
    double idleMs;
    const char* expected;  // null: the platform's default stays
  } cases[] = {{6, 5000, "timeout 3600"}, {7, 0, "timeout 3600"}, {8, 5000, "timeout 5"},
               {9, 0, nullptr},           {5, 5000, nullptr},     {9, 1500, "timeout 1"}};
  for (const Case& c : cases) {
    RecordingProvider& p = makeProvider(c.api);
    URLStreamProvider::Request r = request("http://a.example/x");
    r.idleTimeoutMs = c.idleMs;
    r.options.manageCookies = true;
    p.setRequest(std::move(r));
    RecordingRequest request;
    configurePlatformRequest(p, &request);
    std::vector<std::string> expected = {"cookies on"};
    if (c.expected) expected.push_back(c.expected);
    EXPECT_EQ(request.calls, expected) << c.api << " " << c.idleMs;
  }
}

TEST_F(PlatformRequestTest, OnlyBodiesDeclaredMultipartGoThroughTheMultipartRule) {
  const std::string good = "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B--\r\n";
  const std::string upload =
      "--B\r\nContent-Disposition: form-data; name=\"a\"; filename=\"f\"\r\n\r\n1\r\n--B--\r\n";
  const struct Case {
    const char* headers;
    const std::string* body;
    bool refused;
  } cases[] = {
      {"multipart/form-data; boundary=B", &good, false},
      {"multipart/form-data; boundary=B", &upload, true},
      {"text/plain", &upload, false},
      {nullptr, &upload, false},
      {"multipart/form-data; boundary=B", nullptr, false},
  };
  for (const Case& c : cases) {
    RecordingProvider& p = makeProvider();
    p.setRequest(request("http://a.example/x", "POST", c.body ? c.body->c_str() : nullptr,
                         c.body ? std::optional<uint32_t>(c.body->size()) : std::nullopt, c.headers));
    EXPECT_EQ(requiresMultipartCheck(p), c.refused) << (c.headers ? c.headers : "(none)");
  }
}

}  // namespace
}  // namespace coreplayer::testing
