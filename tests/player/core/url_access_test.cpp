// The URL checks: scheme and sandbox results, script-like schemes, blocked ports, host shortening, data
// access, level targets and the "app:/" mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/player/url_access.h"

namespace coreplayer {
namespace {

class Context : public UrlSecurityContext {
 public:
  Context(int32_t sandbox, std::string url) : sandbox_(sandbox), url_(std::move(url)) {}
  int32_t sandboxType() const override { return sandbox_; }
  std::string url() const override { return url_; }
  bool trusted() const override { return trusted_; }
  bool trusted_ = false;

 private:
  int32_t sandbox_;
  std::string url_;
};

TEST(UrlAccessTest, SchemeAndSandboxResults) {
  const Context remote(kSandboxRemote, "http://www.example.org/movie.swf");
  const Context withFile(kSandboxLocalWithFile, "file:///games/movie.swf");
  const Context withNetwork(kSandboxLocalWithNetwork, "file:///games/movie.swf");
  const Context trusted(kSandboxLocalTrusted, "file:///games/movie.swf");
  const Context app(kSandboxApplication, "app:/movie.swf");
  struct Case {
    const Context* context;
    const char* url;
    int32_t kind;
    int32_t expected;
  };
  const Case cases[] = {
      {&withFile, "telnet://host/", kDataRequest, kUrlSchemeRefused},
      {&withFile, "  TELNET:host", kDataRequest, kUrlSchemeRefused},
      {&remote, "telnet://host/", kDataRequest, kUrlAllowed},
      {&remote, "javascript:alert(1)", kDataRequest, kUrlScriptRefused},
      {&remote, "javascript:alert(1)", kMovieRequest, kUrlScriptRefused},
      {&remote, "javascript:alert(1)", kWindowRequest, kUrlAllowed},
      {&remote, "http://host:25/", kDataRequest, kUrlPortBlocked},
      {&remote, "http://host:21/", kDataRequest, kUrlPortBlocked},
      {&remote, "ftp://host:21/", kDataRequest, kUrlAllowed},
      {&remote, "rtmp://host:25/", kDataRequest, kUrlAllowed},
      {&trusted, "http://host:25/", kDataRequest, kUrlAllowed},
      {&remote, "ht_tp://host/", kDataRequest, kUrlMalformedScheme},
      {&remote, "file:///etc/passwd", kMovieRequest, kUrlFileAccessRefused},
      {&remote, "data.xml", kDataRequest, kUrlAllowed},
      {&withFile, "file:///games/link.URL", kMovieRequest, kUrlSchemeRefused},
      {&withFile, "file:///games/level.swf?x=.url", kMovieRequest, kUrlAllowed},
      {&withFile, "http://host/", kMovieRequest, kUrlSchemeRefused},
      {&withNetwork, "file:///a.txt", kDataRequest, kUrlFileAccessRefused},
      {&withNetwork, "file:///a.swf", kMovieRequest, kUrlAllowed},
      {&withNetwork, "file:///a.swf", 4, kUrlNoContext},
      {&withNetwork, "http://host/", kDataRequest, kUrlAllowed},
      {&app, "http://host:25/", kDataRequest, kUrlAllowed},
      // Not resolvable to a usable URL: refused, never allowed.
      {&remote, "http://", kDataRequest, kUrlSchemeRefused},
      {&remote, "http://host:99999/", kDataRequest, kUrlSchemeRefused},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> reasons;
    UrlAccessHost host;
    host.reportRefusal = [&](const std::string&, const std::string&, int32_t reason) {
      reasons.push_back(reason);
    };
    EXPECT_EQ(checkNavigateUrlScheme(host, c.url, c.context, c.kind, false), c.expected)
        << c.url << " from " << sandboxTypeName(c.context->sandboxType());
    EXPECT_EQ(reasons.size(), c.expected == kUrlAllowed || c.expected == kUrlNoContext ? 0u : 1u) << c.url;
  }
}

TEST(UrlAccessTest, PrivilegeAndNetworkingModeComeFirst) {
  Context remote(kSandboxRemote, "http://www.example.org/movie.swf");
  UrlAccessHost host;
  EXPECT_EQ(checkNavigateUrlScheme(host, "http://h/", &remote, kDataRequest, true), kUrlNotPrivileged);
  host.userInput = true;
  EXPECT_EQ(checkNavigateUrlScheme(host, "http://h/", &remote, kDataRequest, true), kUrlAllowed);
  host.networkingMode = 2;
  EXPECT_EQ(checkNavigateUrlScheme(host, "http://h/", &remote, kDataRequest, false), kUrlNetworkingOff);
  remote.trusted_ = true;
  EXPECT_EQ(checkNavigateUrlScheme(host, "http://h/", &remote, kDataRequest, false), kUrlAllowed);
  EXPECT_EQ(checkNavigateUrlScheme(host, nullptr, &remote, kDataRequest, false), kUrlNoContext);
}

TEST(UrlAccessTest, ScriptLikeSchemes) {
  for (const char* url : {"javascript:alert", "vbscript:x", "blob:javascript:x", " Feed: jar:JScript:x",
                          "data:text/plain", "FSCommand:quit", "java-script:x", "script:x"})
    EXPECT_TRUE(isScriptUrl(url)) << url;
  for (const char* url : {"http://host/script", "mailto:a", "blob:", "nocolon", "", "scripts:x", "scrip:x"})
    EXPECT_FALSE(isScriptUrl(url)) << url;
}

TEST(UrlAccessTest, HostsAndDataAccess) {
  EXPECT_EQ(hostOfUrl("http://www.Example.org/x", false), "example.org");
  EXPECT_EQ(hostOfUrl("http://www.example.org/x", true), "www.example.org");
  EXPECT_EQ(hostOfUrl("http://example.org./x", false), "example.org.");
  EXPECT_EQ(hostOfUrl("http://[0:0::1]:8080/", false), "[::1]");
  EXPECT_EQ(hostOfUrl("xmlsocket://a.b.example.org:2000", false), "b.example.org");
  EXPECT_TRUE(sameHost("http://a.example.org/", "HTTP://B.EXAMPLE.ORG/", false));
  EXPECT_FALSE(sameHost("http://a.example.org/", "http://b.example.org/", true));

  Context remote(kSandboxRemote, "http://a.example.org/movie.swf");
  EXPECT_EQ(checkDataAccess("http://b.example.org/data", &remote, 0), kDataAllowed);
  EXPECT_EQ(checkDataAccess("http://b.example.org/data", &remote, 1), kDataPolicyCheck);
  EXPECT_EQ(checkDataAccess("data.txt", &remote, 1), kDataAllowed);
  EXPECT_EQ(checkDataAccess("https://a.example.org/data", &remote, 1), kDataPolicyCheck);
  EXPECT_EQ(checkDataAccess("file:///etc/passwd", &remote, 1), kDataRefused);
  EXPECT_EQ(checkDataAccess("xmlsocket://a.example.org:99999", &remote, 1), kDataRefused);
  EXPECT_EQ(checkDataAccess("xmlsocket://a.example.org:2000", &remote, 1), kDataPolicyCheck);
  // Not absolute even after resolution: refused.
  Context opaque(kSandboxRemote, "about:blank");
  EXPECT_EQ(checkDataAccess("data.txt", &opaque, 0), kDataRefused);
  Context withNetwork(kSandboxLocalWithNetwork, "file:///g/movie.swf");
  EXPECT_EQ(checkDataAccess("file:///g/data.txt", &withNetwork, 1), kDataAllowed);
  EXPECT_EQ(checkDataAccess("http://g/data.txt", &withNetwork, 1), kDataPolicyCheck);
}

TEST(UrlAccessTest, LevelTargetsAndApplicationPaths) {
  EXPECT_EQ(targetLevel("_level3"), 3);
  EXPECT_EQ(targetLevel("_LEVEL0"), 0);
  EXPECT_EQ(targetLevel("_level3x"), -1);
  EXPECT_EQ(targetLevel("_blank"), -1);
  EXPECT_TRUE(isSameWindowTarget("") && isSameWindowTarget("_Top") && !isSameWindowTarget("_blank"));

  std::string file;
  EXPECT_TRUE(appUrlToFile("/opt/game/", "app:/help/./index.html?x=1", &file));
  EXPECT_EQ(file, "/opt/game/help/index.html");
  EXPECT_TRUE(appUrlToFile("/opt/game", "app:/a/../b%20c.html", &file));
  EXPECT_EQ(file, "/opt/game/b c.html");
  for (const char* escape : {"app:/../etc/passwd", "app:/a/../../x", "app:/%2e%2e/x", "app:/..%2Fx",
                             "app:/..\\x", "app:/a%00b", "APP:/x", "http://x/"})
    EXPECT_FALSE(appUrlToFile("/opt/game", escape, &file)) << escape;
}

TEST(UrlAccessTest, RequestUrlsResolveAgainstTheirContextsUrl) {
  struct Case {
    const char* base;
    const char* url;
    const char* resolved;
    int32_t kind;
    bool usable;
    bool file;
    int32_t port;  // the connection's
  } cases[] = {
      {"http://h/d/a.swf", "x/b.swf", "http://h/d/x/b.swf", UrlResolution::kHttp, true, false, 80},
      {"http://h/d/a.swf", "//o:8080/b.swf", "http://o:8080/b.swf", UrlResolution::kHttp, true, false, 8080},
      // A text with a scheme of its own keeps its own kind, never the base's.
      {"http://h/d/a.swf", "telnet://t/", "telnet://t/", UrlResolution::kLocalFile, true, false, 80},
      {"http://h/d/a.swf", "mailto:x@h", "mailto:x@h", UrlResolution::kLocalFile, true, false, 80},
      {"http://h/d/a.swf", "https://u:pw@h/", "https://u:pw@h/", UrlResolution::kHttp, true, false, 443},
      {"http://h/d/a.swf", "http://u:pw@h:25/", "http://u:pw@h:25/", UrlResolution::kHttp, true, false, 25},
      {"http://h/d/a.swf", "http:///x", "http:///x", UrlResolution::kHttp, false, false, 80},
      {"http://h/d/a.swf", "http://h:70000/", "http://h:70000/", UrlResolution::kHttp, false, false, 70000},
      {"file:///g/a.swf", "b.swf", "file:///g/b.swf", UrlResolution::kLocalFile, true, true, 80},
      {"file:///g/a.swf", "jar:file:///g/b.zip", "jar:file:///g/b.zip", UrlResolution::kLocalFile, true, true,
       80},
      // The application's schemes resolve by segments below their root.
      {"app:/d/a.swf", "b.swf", "app:/d/b.swf", UrlResolution::kApp, true, false, -1},
      {"app:/d/a.swf", "../../b.swf", "app:/b.swf", UrlResolution::kApp, true, false, -1},
      {"app://localhost/d/a.swf", "/b.swf", "app:/b.swf", UrlResolution::kApp, true, false, -1},
      {"app-storage:/s/a.txt", "b.txt", "app-storage:/s/b.txt", UrlResolution::kAppStorage, true, false, -1},
      // Without a base a relative text stays relative, and no load takes it.
      {"", "b.swf", "b.swf", UrlResolution::kLocalFile, false, true, 80},
      {"", "C:\\g\\b.swf", "C:\\g\\b.swf", UrlResolution::kLocalFile, false, true, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.url);
    const UrlResolution r = resolveRequestUrl(c.url, c.base);
    EXPECT_STREQ(r.url.c_str(), c.resolved);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(isUsableUrl(r), c.usable);
    EXPECT_EQ(isFileUrl(r), c.file);
    EXPECT_EQ(connectionPort(r), c.port);
  }
}

}  // namespace
}  // namespace coreplayer

namespace coreplayer {
namespace {

TEST(UrlAccessTest, TheUserSettingDecidesOnlyEligibleRequests) {
  Context remote(kSandboxRemote, "http://a.example.org/movie.swf");
  const std::string url = "https://b.example.org/data";
  // Not eligible: a closing player, another mode, no fallback flag, another host.
  EXPECT_EQ(resolveDataAccessSetting(true, remote, url, 2, true, kSettingAllow, kSettingAllow).result, 0);
  EXPECT_EQ(resolveDataAccessSetting(false, remote, url, 1, true, kSettingAllow, kSettingAllow).result, 0);
  EXPECT_EQ(resolveDataAccessSetting(false, remote, url, 2, false, kSettingAllow, kSettingAllow).result, 0);
  EXPECT_EQ(
      resolveDataAccessSetting(false, remote, "http://other.org/", 2, true, kSettingAllow, kSettingAllow)
          .result,
      0);
  EXPECT_TRUE(resolveDataAccessSetting(false, remote, url, 2, true, kSettingAllow, kSettingDeny).allowed);
  EXPECT_EQ(resolveDataAccessSetting(false, remote, url, 2, true, kSettingDeny, kSettingDeny).result, 0);
  DataAccessVerdict pending =
      resolveDataAccessSetting(false, remote, url, 2, true, kSettingDeny, kSettingPending);
  EXPECT_TRUE(pending.registerPending && !pending.openDialog && pending.result == 1);
  DataAccessVerdict ask = resolveDataAccessSetting(false, remote, url, 2, true, kSettingAsk, kSettingAsk);
  EXPECT_TRUE(ask.openDialog);
  EXPECT_EQ(ask.urlHost, "https:b.example.org");
  EXPECT_EQ(ask.contextHost, "http:a.example.org");
}

}  // namespace
}  // namespace coreplayer
