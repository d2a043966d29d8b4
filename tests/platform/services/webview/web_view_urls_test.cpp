// The stage web view's URL rules: the kind table, the making of a loadable URL (as given, or escaped with
// its host in ASCII form), and the host conversion checked against ICU's ToASCII.
#include "platform/ios/view/web_view_urls.h"

#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include <optional>
#include <string>

namespace {

using namespace ios;

// ICU's ASCII form of an internationalised host name, the oracle of the conversion.
std::string icuToAscii(const std::string& host) {
  UErrorCode error = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_USE_STD3_RULES, &error);
  char out[256];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t n =
      uidna_nameToASCII_UTF8(idna, host.data(), int32_t(host.size()), out, sizeof out, &info, &error);
  uidna_close(idna);
  EXPECT_TRUE(U_SUCCESS(error) && info.errors == 0) << host << " " << u_errorName(error);
  return std::string(out, size_t(n));
}

TEST(WebViewUrls, TheKindIsTheSchemeBeforeTheFirstColonInAnyCase) {
  struct Case {
    std::optional<std::string> url;
    int kind;
  } cases[] = {
      {"http://a", kUrlHttp},
      {"HTTPS://a", kUrlHttps},
      {"file:///a", kUrlFile},
      {"/an/absolute/path", kUrlFile},
      {"data:,x", kUrlData},
      {"JavaScript:go()", kUrlJavaScript},
      {"about:blank", kUrlAbout},
      {"tel:1", kUrlTel},
      {"sms:1", kUrlSms},
      {"app:/x", kUrlApp},
      {"app-storage:/x", kUrlAppStorage},
      {"apps:/x", kUrlUnknown},
      {"ftp://a", kUrlUnknown},
      {"no colon", kUrlUnknown},
      {std::nullopt, kUrlUnknown},
      {"relative/path:x", kUrlUnknown},
      {std::string(30, 'a') + ":x", kUrlUnknown},
      {std::string(31, 'h') + ":x", kUrlUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(webViewUrlKind(c.url), c.kind) << c.url.value_or("(null)");
  for (int kind = 0; kind < 10; kind++) EXPECT_EQ(webViewLoadsKind(kind), kind <= kUrlAbout) << kind;
  EXPECT_FALSE(webViewLoadsKind(kUrlUnknown));
}

TEST(WebViewUrls, ATextThatIsNoUrlIsEscapedOverUtf8) {
  struct Case {
    std::string text;
    std::optional<std::string> url;
  } cases[] = {
      {"http://example.com/a/b.html?x=1#top", "http://example.com/a/b.html?x=1#top"},
      {"http://example.com/a b/c d.html", "http://example.com/a%20b/c%20d.html"},
      {"http://example.com/s?q=a b&x=\xC3\xBC", "http://example.com/s?q=a%20b&x=%C3%BC"},
      {"http://example.com/a%20b c", "http://example.com/a%20b%20c"},
      {"http://example.com/100%", "http://example.com/100%25"},
      {"http://example.com/a#b#c", std::nullopt},
      {"http://me@b\xC3\xBC"
       "cher.example:8080/p q",
       "http://me@xn--bcher-kva.example:8080/p%20q"},
      {"http://b\xC2\x85"
       "d.example/p",
       std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(makeWebViewUrl(c.text), c.url) << c.text;
  // A host that cannot be converted stays as it was; the rest is still escaped.
  EXPECT_EQ(escapeUrlText("http://b\xC2\x85"
                          "d.example/a b",
                          "%#"),
            "http://b\xC2\x85"
            "d.example/a%20b");
}

TEST(WebViewUrls, HostsReachTheirAsciiFormAsIcuGivesIt) {
  for (const char* host :
       {"b\xC3\xBC"
        "cher.example",
        "m\xC3\xBCnchen.de", "\xE4\xBE\x8B\xE3\x81\x88.example", "xn--bcher-kva.example", "plain.example"}) {
    const std::optional<std::string> url = makeWebViewUrl(std::string("http://") + host + "/");
    ASSERT_TRUE(url.has_value()) << host;
    EXPECT_EQ(*url, "http://" + icuToAscii(host) + "/") << host;
  }
}

TEST(WebViewUrls, PercentEscapesAreReplacedByTheirBytes) {
  EXPECT_EQ(replacePercentEscapes("/a%20b/%C3%BC"), "/a b/\xC3\xBC");
  EXPECT_EQ(replacePercentEscapes("/100%/%2"), "/100%/%2") << "a \"%\" without two hex digits stays";
}

}  // namespace
