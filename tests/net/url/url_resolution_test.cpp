// UrlResolution: the split of URL texts into kind, host, port and path, relative resolution, local paths as
// file URLs, IP-host canonicalisation, the domain name and the page domain.
#include "net/url/url_resolution.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/player/core/string_heap_fixture.h"

namespace coreplayer {
namespace {

std::string text(const VexilString& s) {
  return s.c_str();
}

struct SplitCase {
  const char* url;
  int32_t kind;
  const char* host;
  int32_t port;
  const char* path;
  const char* serverHost;
  int32_t serverPort;
};

// Every row is set without a base, so a text without a known scheme keeps the cleared kind 2.
const SplitCase kSplitCases[] = {
    // http, https and ftp: the host as a plain split sees it, and the server after any user information.
    {"HTTP://Example.com:8080/a?b", 0, "Example.com", 8080, "/a?b", "Example.com", 8080},
    {"https://user:pw@h/", 0, "user", 0, "pw@h/", "h", -1},
    {"https://h/x", 0, "h", 443, "/x", "h", -1},
    {"ftp://h/x", 1, "h", 80, "/x", "h", -1},
    {"http://h?x=1", 0, "h?x=1", 80, "", "h?x=1", -1},
    {"http://u@h:81/p", 0, "u@h", 81, "/p", "h", 81},
    {"http://h/a@b", 0, "h", 80, "/a@b", "h", -1},  // an '@' after the first '/' is not user information
    {"  http:h/x", 0, "h", 80, "/x", "h", -1},      // white space skipped, slashes optional
    {"http:///x", 0, "", 80, "/x", "", -1},
    {"http://[::1]:8080/x", 0, "[::1]", 8080, "/x", "[::1]", 8080},
    {"http://[::1/x", 0, "", 80, "[::1/x", "", -1},  // no ']': no host, the path from the authority
    // The rtmp family has no default port.
    {"rtmp://h/app", 3, "h", -1, "/app", "", -1},
    {"rtmp://h:1935/app", 3, "h", 1935, "/app", "", -1},
    {"rtmfp://h", 3, "h", -1, "", "", -1},
    // The application's own schemes never keep a host.
    {"app:/x/y.swf", 5, "", -1, "x/y.swf", "", 80},
    {"app://localhost/y", 5, "", -1, "y", "", 80},
    {"app://other/y", 5, "", -1, "other/y", "", 80},
    {"app-storage:/d/f", 6, "", -1, "d/f", "", 80},
    {"ad://h:9/z", 7, "h", 9, "/z", "", 80},
    // Wrappers are stripped before classification ("blob:" also allows the escaped colon).
    {"feed:pcast:http://h/", 0, "h", 80, "/", "h", -1},
    {"jar:mhtml:feed:ftp://h/", 1, "h", 80, "/", "h", -1},
    {"blob:http%3a//h/", 0, "h", 80, "/", "h", -1},
    {"blob:feed:https%3A//h/", 0, "h", 443, "/", "h", -1},
    {"http%3a//h/", 2, "", 80, "http%3a//h/", "", 80},
    // Unknown schemes: the whole text is the path.
    {"mailto:a@b", 2, "", 80, "mailto:a@b", "", 80},
    {"", 2, "", 80, "", "", 80},
    // File URLs: the decoded local path in colon form.
    {"file:///Volumes/HD/a.swf", 2, "", 80, "Volumes:HD:a.swf", "", 80},
    {"file:///C|/dir/a.swf", 2, "", 80, "C::dir:a.swf", "", 80},
    {"file:///C%7C/x", 2, "", 80, "C|:x", "", 80},
    {"file:///a%2", 2, "", 80, "a", "", 80},
    {"file:///a%zz/b", 2, "", 80, "a", "", 80},
    {"file:///a%20b", 2, "", 80, "a b", "", 80},
    {"file://server/share/x", 2, "", 80, "share:x", "", 80},  // the host is not kept
    {"file://C:/x", 2, "", 80, "C::x", "", 80},               // a ':' before the '/': no host
    {"file://[::1]/x", 2, "", 80, "x", "", 80},
    {"file://[::1]x/y", 2, "", 80, "[::1]x:y", "", 80},
    // A path that names a server: dotted names and public addresses; single labels and private ones not.
    {"file://\\\\srv.example.com\\share", 4, "srv.example.com", 80, "\\share", "", 80},
    {"file://\\\\SRV\\share", 2, "", 80, "\\\\SRV\\share", "", 80},
    {"file://\\\\192.168.1.2\\share", 2, "", 80, "\\\\192.168.1.2\\share", "", 80},
    {"file://\\\\8.8.8.8\\share", 4, "8.8.8.8", 80, "\\share", "", 80},
    {"file://\\\\..\\share", 2, "", 80, "\\\\..\\share", "", 80},
    {"\\\\srv.example.com\\share", 4, "srv.example.com", 80, "\\share", "", 80},
    {"//\\\\srv.example.com", 4, "srv.example.com", 80, "", "", 80},
    {"rtmp://h//srv.example.com/x", 4, "srv.example.com", -1, "/x", "", -1},
};

TEST(UrlResolution, SplitsEveryKind) {
  for (const SplitCase& c : kSplitCases) {
    UrlResolution u(c.url, nullptr, false);
    SCOPED_TRACE(c.url);
    EXPECT_EQ(text(u.url), c.url);
    EXPECT_EQ(u.kind, c.kind);
    EXPECT_EQ(text(u.host), c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(text(u.path), c.path);
    EXPECT_EQ(text(u.serverHost), c.serverHost);
    EXPECT_EQ(u.serverPort, c.serverPort);
  }
}

TEST(UrlResolution, ClearedAndCopiedRecords) {
  UrlResolution u;
  EXPECT_EQ(u.kind, 2);
  EXPECT_EQ(u.port, 80);
  EXPECT_EQ(u.serverPort, 80);
  EXPECT_FALSE(u.encodingChanged);
  u.set("https://h:1/x", nullptr, false);
  UrlResolution copy = u;
  u.clear();
  EXPECT_EQ(text(copy.url), "https://h:1/x");
  EXPECT_EQ(copy.port, 1);
  EXPECT_EQ(u.kind, 2);
  EXPECT_TRUE(u.url.isUnset());
  // Re-setting never keeps old parts, also when the new text is the record's own.
  copy.set(copy.path.c_str(), nullptr, false);
  EXPECT_EQ(text(copy.url), "/x");
  EXPECT_EQ(copy.kind, 2);
  EXPECT_EQ(text(copy.host), "");
}

TEST(UrlResolution, ASchemelessTextKeepsTheBasesKind) {
  UrlResolution base("rtmp://h/app/", nullptr, false);
  UrlResolution u("stream", &base, false);
  EXPECT_EQ(u.kind, 3);
  EXPECT_EQ(text(u.path), "stream");
  UrlResolution resolved("stream", &base, true);
  EXPECT_EQ(text(resolved.url), "rtmp://h/app/stream");
  EXPECT_EQ(resolved.kind, 3);
  // A base that is the record itself.
  resolved.set("../other", &resolved, true);
  EXPECT_EQ(text(resolved.url), "rtmp://h/other");
}

TEST(UrlResolution, ResolvesRelativeUrls) {
  struct Case {
    const char* base;
    const char* relative;
    bool hierarchical;
    const char* result;
  } cases[] = {
      {"http://h/d/a.swf", "x/b.swf", true, "http://h/d/x/b.swf"},
      {"http://h/d/a.swf", "../b.swf", true, "http://h/b.swf"},
      {"http://h/d/a.swf", "../../../b.swf", true, "http://h/b.swf"},
      {"http://h/d/a.swf", "/b.swf", true, "http://h/b.swf"},
      {"http://h/d/a.swf", "//o/b.swf", true, "http://o/b.swf"},
      {"http://h/d/?old", "a.swf?q", true, "http://h/d/a.swf?q"},
      {"http://h/d/a.swf", "./b.swf", true, "http://h/d/./b.swf"},  // "./" is not special
      {"http://h", "b.swf", true, "http://h/b.swf"},                // a '/' is added after the authority
      {"http://h/d/a.swf", "ftp://o/b", true, "ftp://o/b"},         // absolute
      {"http://h/d/a.swf", "\\\\srv\\x", true, "http:\\\\srv\\x"},  // backslashes count as slashes
      {"file:///d/a.swf", "\\\\srv\\x", true, "\\\\srv\\x"},
      {"file:///d/a.swf", "//o/b.swf", true, "file:////o/b.swf"},  // no network path for file bases
      {nullptr, "b.swf", true, "b.swf"},
      {"app:/d/a.swf", "b.swf", false, "app:/d/a.swf/b.swf"},
      {"app:/d/", "b.swf", false, "app:/d/b.swf"},
      {"app:/d/a", "", false, "app:/d/a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(resolveRelativeUrl(c.base, c.relative, c.hierarchical)), c.result)
        << (c.base ? c.base : "(none)") << " + " << c.relative;
  }
}

TEST(UrlResolution, HierarchicalBases) {
  struct Case {
    const char* url;
    bool hierarchical;
  } cases[] = {
      {"http://h/x", true},
      {"ftp://h", true},
      {"rtmp://h/a", true},
      {"ad://h/", true},
      {"app:/x", false},
      {"app://localhost/x", false},
      {"mailto:x", false},
      {"file:///x", true},
      {"C:\\x", true},
      {"c|/x", true},
      {"\\\\srv\\x", true},
      {"/var/x", false},
      {"\\\\srv.example.com\\x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlResolution(c.url, nullptr, false).isHierarchical(), c.hierarchical) << c.url;
  }
  // An unknown scheme under a network base clears the host, so it does not resolve by segments.
  UrlResolution base("http://h/", nullptr, false);
  EXPECT_FALSE(UrlResolution("mailto:x", &base, false).isHierarchical());
}

TEST(UrlResolution, LocalPathsBecomeFileUrls) {
  struct Case {
    const char* path;
    int32_t encoding;
    bool keepQuery;
    const char* url;
  } cases[] = {
      {"Macintosh HD:Users:x.swf", 0, false, "file:///Macintosh%20HD/Users/x.swf"},
      {"/var/x", 0, false, "file:///var/x"},
      {"/var/a b?c", 0, false, "file:///var/a b?c"},  // no ':': taken as it stands
      {"HD:a?b=c&d", 0, false, "file:///HD/a%3Fb%3Dc%26d"},
      {"HD:a?b=c&d", 0, true, "file:///HD/a?b=c&d"},
      {"HD:caf\xc3\xa9", 1, false, "file:///HD/caf\xc3\xa9"},
      {"HD:\xe2\x82", 1, false, "file:///HD/\xe2\x82"},  // a sequence cut by the end
      {"\\\\srv\\share", 0, false, "file:///%5Csrv%5Cshare"},
      {"\\\\[::1]\\share", 0, false, "file:///[::1]%5Cshare"},
      {"http://h/x", 0, false, "http://h/x"},
      {"  APP:/x", 0, false, "  APP:/x"},
      {"mk:@MSITStore:a.chm", 0, false, "mk:@MSITStore:a.chm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(UrlResolution::pathToUrl(c.path, c.encoding, c.keepQuery)), c.url) << c.path;
  }
  UrlResolution u;
  u.parse("/var/x", 0, false);
  EXPECT_EQ(text(u.url), "file:///var/x");
  EXPECT_EQ(text(u.path), "var:x");
  EXPECT_EQ(u.kind, 2);
}

TEST(UrlResolution, IpHostsAreMadeCanonical) {
  struct Case {
    const char* url;
    const char* stored;
  } cases[] = {
      {"http://[0:0:0:0:0:0:0:1]:80/x", "http://[::1]:80/x"},
      {"http://127.000.0.1/", "http://127.0.0.1/"},
      {"HTTPS://[2001:DB8::1]/", "HTTPS://[2001:db8:0:0:0:0:0:1]/"},
      {"xmlsocket://010.0.0.1:99999", "xmlsocket://10.0.0.1:99999"},  // a port out of range stays as written
      {"http://[::5]:0099999:80/", "http://[::0.0.0.5]:0099999:80/"},
      {"ftp://1.2.3.4:/", "ftp://1.2.3.4:0/"},
      {"http://::1/x", "http://::1/x"},  // IPv6 must be bracketed
      {"http://h.example/x", "http://h.example/x"},
      {"rtmp://010.0.0.1/x", "rtmp://010.0.0.1/x"},
      {"http://[::1", "http://[::1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(UrlResolution(c.url, nullptr, false).url), c.stored) << c.url;
  }
  // Digits that would overflow the port stay large, never wrapped into a small port.
  UrlResolution overflow("http://01.2.3.4:4294967376/", nullptr, false);
  EXPECT_EQ(text(overflow.url), "http://1.2.3.4:4294967376/");
  EXPECT_EQ(overflow.port, INT32_MAX);
}

TEST(UrlResolution, HostHelpers) {
  VexilString host;
  int32_t port = 7;
  const char* rest = UrlResolution::splitHostPort("h:12ab/x", &host, &port);
  EXPECT_EQ(text(host), "h");
  EXPECT_EQ(port, 12);
  EXPECT_STREQ(rest, "ab/x");
  EXPECT_EQ(UrlResolution::splitHostPort("[::1", &host, &port), nullptr);
  EXPECT_EQ(text(host), "");

  EXPECT_EQ(text(UrlResolution::hostToHttpUrl("h.example")), "http://h.example");
  EXPECT_EQ(text(UrlResolution::hostToHttpUrl("010.0.0.1")), "http://10.0.0.1");
  EXPECT_EQ(text(UrlResolution::hostToHttpUrl("[0::1]")), "http://[::1]");
  EXPECT_EQ(text(UrlResolution::hostToHttpUrl("::1")), "::1");
  EXPECT_TRUE(UrlResolution::hasColonOutsideBrackets("a:b"));
  EXPECT_FALSE(UrlResolution::hasColonOutsideBrackets("[::1]"));
  EXPECT_FALSE(UrlResolution::hasColonOutsideBrackets("ab"));
}

TEST(UrlResolution, DomainNames) {
  struct Case {
    const char* url;
    bool exact;
    const char* domain;
  } cases[] = {
      {"file:///x", false, "local"},
      {"/var/x", true, "local"},
      {"http://www.a.example/x", false, "a.example"},
      {"http://www.a.example/x", true, "www.a.example"},
      {"http://user:pw@www.a.example:81/", false, "a.example"},
      {"http://a.example./", false, "a.example."},
      {"http://1.2.3.4/", false, "1.2.3.4"},
      {"http://[::1]/", false, "[::1]"},
      {"rtmp://w.a.example/app", false, "a.example"},
      {"\\\\www.srv.example\\share", false, "srv.example"},
      {"app:/x.swf", false, "app:/x.swf"},
  };
  for (const Case& c : cases) {
    VexilString out;
    UrlResolution(c.url, nullptr, false).getDomainName(&out, c.exact);
    EXPECT_EQ(text(out), c.domain) << c.url;
  }
  EXPECT_EQ(text(domainOfUrl("xmlsocket://w.a.example:99", false)), "a.example");
  EXPECT_EQ(text(domainOfUrl("http://w.a%2e.example/", false)), "w.a%2e.example");
}

TEST(UrlResolution, PageDomain) {
  UrlResolution page;
  ASSERT_TRUE(UrlResolution("https://a.example:8443/x?y", nullptr, false).extractPageDomain(&page));
  EXPECT_EQ(text(page.url), "https://a.example:8443/");
  EXPECT_EQ(page.port, 8443);
  EXPECT_FALSE(UrlResolution("rtmp://h/x", nullptr, false).extractPageDomain(&page));
  EXPECT_FALSE(UrlResolution("http:/x", nullptr, false).extractPageDomain(&page));
}

TEST(UrlResolution, LocalPathsOfUrls) {
  struct Case {
    const char* url;
    bool lowerCase;
    bool decode;
    const char* path;
  } cases[] = {
      {"file:///Users/A%20b/", false, true, "/Users/A b"},
      {"file:///Users/A%20b/", false, false, "/Users/A%20b"},
      {"FILE://host/x%zz", true, true, "/x%zz"},
      {"Volumes:HD:a.swf", false, false, "/Volumes/HD/a.swf"},
      {"Volumes:HD:A.swf", true, false, "/volumes/hd/a.swf"},
      {"/plain/path/", false, false, "/plain/path"},
  };
  for (const Case& c : cases) {
    VexilString out;
    EXPECT_TRUE(UrlResolution::toLocalPath(c.url, &out, c.lowerCase, c.decode)) << c.url;
    EXPECT_EQ(text(out), c.path) << c.url;
  }
  VexilString out("old");
  EXPECT_FALSE(UrlResolution::toLocalPath("", &out, false, false));
  EXPECT_TRUE(out.isUnset());
}

// The converters run on the fixed allocator, which needs a page heap.
using UrlResolutionEncodings = testing::PageHeapTest;

TEST_F(UrlResolutionEncodings, MoveBetweenTheCodePageAndUtf8) {
  UrlResolution u("http://h/caf\x8e", nullptr, false);  // code-page text: 0x8E is the e with acute
  u.convertToUtf8(true);
  EXPECT_EQ(text(u.url), "http://h/caf\xc3\xa9");
  EXPECT_EQ(text(u.path), "/caf\xc3\xa9");
  EXPECT_EQ(text(u.host), "h");
  EXPECT_TRUE(u.encodingChanged);
  u.convertToSystemCodePage(false);
  EXPECT_NE(text(u.url), "http://h/caf\xc3\xa9");
  UrlResolution ascii("http://h/x", nullptr, false);
  ascii.convertToSystemCodePage(false);
  EXPECT_EQ(text(ascii.url), "http://h/x");
  EXPECT_FALSE(ascii.encodingChanged);
}

TEST(UrlResolution, LongTextsParseWhole) {
  std::string longUrl = "http://h/" + std::string(1 << 20, 'a') + "?q";
  UrlResolution u(longUrl.c_str(), nullptr, false);
  EXPECT_EQ(u.path.length(), (1 << 20) + 3);
  EXPECT_EQ(text(u.host), "h");
  std::string longPort = "http://h:" + std::string(5000, '9') + "/x";
  EXPECT_EQ(UrlResolution(longPort.c_str(), nullptr, false).port, INT32_MAX);
}

}  // namespace
}  // namespace coreplayer
