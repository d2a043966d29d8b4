// URLRequest's natives as a movie's code calls them: application content against web content (the
// transport switches, the method check), the digest's text form, the effective URL and the body a load
// would send, useRedirectedURL over a response URL, and the credentials table of URLRequestDefaults.
#include <memory>
#include <string>

#include "natives/net/url_request_object.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/net/net_natives_world.h"
#include "vm/core/definition_lookup.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::URLRequestObject;

constexpr const char* kApp = "app:/main.swf";
constexpr const char* kWeb = "http://a.example/a.swf";

class URLRequestNativesTest : public NetNativesWorld {
 protected:
  static URLRequestObject* native(Atom r) { return static_cast<URLRequestObject*>(object(r)); }
  // A static of URLRequestDefaults stored as its guarded setter stores it.
  void store(uint32_t slot, Atom value) {
    classNamed("vexil.net.URLRequestDefaults")->coerceAndSetSlot(slot, value);
  }
  // The entry setLoginCredentialsForHost stores: an object with "user" and "pw" under the host name.
  void storeCredentials(Atom table, const char* host, const char* user, const char* password) {
    Atom entry = construct(toplevel->objectClass());
    set(entry, "user", str(user));
    set(entry, "pw", str(password));
    set(table, host, entry);
  }
  std::string effective(Atom r) { return text(native(r)->effectiveURL()->toAtom()); }
  std::string body(Atom r) {
    auto bytes = native(r)->bodyBytes();
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }
};

TEST_F(URLRequestNativesTest, ApplicationContentReadsTheDefaultsOthersOnlyThePlainMembers) {
  as(kApp, [&] {
    Atom r = request("http://h.example/x");
    for (const char* flag : {"followRedirects", "manageCookies", "authenticate", "useCache", "cacheResponse"})
      EXPECT_EQ(get(r, flag), korvex::kTrueAtom) << flag;
    EXPECT_EQ(core->toNumber(get(r, "idleTimeout")), 0);
    EXPECT_EQ(text(get(r, "userAgent")).rfind("Mozilla/5.0 (iOS; U; ", 0), 0u);
    EXPECT_EQ(text(get(r, "method")), "GET");
    EXPECT_EQ(text(get(r, "url")), "http://h.example/x");
  });
  as(kWeb, [&] {
    Atom r = request("http://h.example/x");
    for (const char* flag : {"followRedirects", "manageCookies", "authenticate", "useCache", "cacheResponse",
                             "userAgent", "idleTimeout"}) {
      EXPECT_EQ(errorOf([&] { get(r, flag); }), 3205) << flag;
      EXPECT_EQ(errorOf([&] { set(r, flag, korvex::kFalseAtom); }), 3205) << flag;
    }
    EXPECT_EQ(errorOf([&] {
                set(r, "url", str("http://h.example/y"));
                set(r, "data", str("d"));
                set(r, "method", str("POST"));
                set(r, "contentType", str("text/plain"));
              }),
              -1);
    EXPECT_EQ(text(get(r, "url")), "http://h.example/y");
    EXPECT_EQ(text(get(r, "data")), "d");
    EXPECT_EQ(text(get(r, "method")), "POST");
    EXPECT_EQ(text(get(r, "contentType")), "text/plain");
    EXPECT_TRUE(korvex::isObject(get(r, "requestHeaders")));
  });
}

TEST_F(URLRequestNativesTest, ANewRequestCopiesTheDefaultsOfTheMomentAndNullRestoresTheUserAgent) {
  as(kApp, [&] {
    store(ids::kSlot_URLRequestDefaults_static_private__followRedirects, korvex::kFalseAtom);
    store(ids::kSlot_URLRequestDefaults_static_private__idleTimeout, num(2500));
    store(ids::kSlot_URLRequestDefaults_static_private__userAgent, str("probe/1"));
    Atom r = request("http://h.example/");
    EXPECT_EQ(get(r, "followRedirects"), korvex::kFalseAtom);
    EXPECT_EQ(core->toNumber(get(r, "idleTimeout")), 2500);
    EXPECT_EQ(text(get(r, "userAgent")), "probe/1");
    set(r, "userAgent", korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(r, "userAgent")).rfind("Mozilla/5.0 (iOS; U; ", 0), 0u);
    store(ids::kSlot_URLRequestDefaults_static_private__followRedirects, korvex::kTrueAtom);
    EXPECT_EQ(get(r, "followRedirects"), korvex::kFalseAtom);  // a made request keeps its copy
  });
}

TEST_F(URLRequestNativesTest, OtherMethodsNeedHttpAllAndTheCaseIsKept) {
  as(kApp, [&] {
    Atom r = request("http://h.example/");
    set(r, "method", str("PUT"));
    EXPECT_EQ(text(get(r, "method")), "PUT");
  });
  as(kWeb, [&] {
    Atom r = request("http://h.example/");
    EXPECT_EQ(errorOf([&] { set(r, "method", str("PUT")); }), 2008);
    EXPECT_EQ(text(get(r, "method")), "GET");
    set(r, "method", str("get"));
    EXPECT_EQ(text(get(r, "method")), "get");
    EXPECT_EQ(errorOf([&] { set(r, "method", korvex::kNullObjectAtom); }), 2007);
  });
}

TEST_F(URLRequestNativesTest, TheDigestIs64HexDigitsReadInUpperCase) {
  const std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  std::string upper = lower;
  for (char& c : upper) c = char(toupper(c));
  as(kApp, [&] {
    Atom r = request("http://h.example/lib.swz");
    EXPECT_TRUE(korvex::isNull(get(r, "digest")));
    set(r, "digest", str(lower.c_str()));
    EXPECT_EQ(text(get(r, "digest")), upper);
    const std::string refused[] = {lower.substr(1), lower + "0", lower.substr(0, 63) + "g",
                                   lower.substr(0, 62) + "\xc3\xa9" + "0"};
    for (const std::string& bad : refused) {
      EXPECT_EQ(errorOf([&] { set(r, "digest", str(bad.c_str())); }), 2034) << bad;
      EXPECT_EQ(text(get(r, "digest")), upper) << "a refused digest keeps the earlier one";
    }
    set(r, "digest", korvex::kNullObjectAtom);
    EXPECT_TRUE(korvex::isNull(get(r, "digest")));
  });
}

TEST_F(URLRequestNativesTest, GetDataJoinsTheUrlAfterAQuestionMarkOrAnAmpersand) {
  as(kWeb, [&] {
    Atom variables = construct(classNamed("vexil.net.URLVariables"), {str("a=1")});
    keep[22] = object(variables);
    Atom r = request("http://h.example/p");
    EXPECT_EQ(effective(r), "http://h.example/p");
    set(r, "data", variables);
    EXPECT_EQ(effective(r), "http://h.example/p?a=1");
    set(r, "url", str("http://h.example/p?q=2"));
    EXPECT_EQ(effective(r), "http://h.example/p?q=2&a=1");
    set(r, "method", str("POST"));
    EXPECT_EQ(effective(r), "http://h.example/p?q=2");
    set(r, "url", korvex::kNullObjectAtom);
    EXPECT_EQ(errorOf([&] { native(r)->effectiveURL(); }), 2007);
  });
}

TEST_F(URLRequestNativesTest, OnlyPostCarriesABodyWithoutHttpAll) {
  as(kWeb, [&] {
    Atom r = request("http://h.example/p");
    EXPECT_EQ(body(r), "<none>");
    set(r, "data", str("x=\xc3\xa9"));
    EXPECT_EQ(body(r), "<none>");  // GET
    set(r, "method", str("POST"));
    EXPECT_EQ(body(r), "x=\xc3\xa9");
    EXPECT_TRUE(native(r)->hasPostData());
    // While System.useCodePage is on, text goes out in the system code page (é is its byte 0xE9).
    player->useCodePage = true;
    EXPECT_EQ(body(r), "x=\xe9");
    player->useCodePage = false;
  });
  as(kApp, [&] {
    Atom r = request("http://h.example/p");
    Atom bytes = construct(classNamed("vexil.utils.ByteArray"));
    keep[22] = object(bytes);
    call(bytes, "writeUTFBytes", {str("raw")});
    set(r, "data", bytes);
    set(r, "method", str("PUT"));
    EXPECT_EQ(body(r), "raw");
    EXPECT_FALSE(native(r)->hasPostData());
  });
}

TEST_F(URLRequestNativesTest, TheHeaderTextChecksNamesAndSendsAnEmptyValueAsTwoQuotes) {
  auto headers = [&](Atom r, std::initializer_list<std::pair<const char*, const char*>> list) {
    Atom array = construct(classNamed("Array"));
    keep[23] = object(array);
    for (const auto& [name, value] : list)
      call(array, "push", {construct(classNamed("vexil.net.URLRequestHeader"), {str(name), str(value)})});
    call(array, "push", {str("not a header")});
    set(r, "requestHeaders", array);
  };
  as(kWeb, [&] {
    Atom r = request("http://h.example/p");
    set(r, "requestHeaders", korvex::kNullObjectAtom);
    EXPECT_FALSE(native(r)->buildHeaderText().has_value());
    headers(r, {{"X_Probe", "1"}, {"X-Empty", ""}, {"X-Probe", "2"}});
    coreplayer::RequestHeaderText t = *native(r)->buildHeaderText();
    EXPECT_EQ(t.text, "application/x-www-form-urlencoded\r\nX-Probe: 2\r\nX-Empty: \"\"\r\n");
    set(r, "contentType", str("text/plain"));
    EXPECT_EQ(native(r)->buildHeaderText()->text.rfind("text/plain\r\n", 0), 0u);
    EXPECT_FALSE(native(r)->buildHeaderText()->contentTypeGiven) << "told to httpAll requests only";
    for (const char* refused : {"Host", "sec-fetch-mode", "Bad Name", "Referer"}) {
      headers(r, {{refused, "v"}});
      EXPECT_EQ(errorOf([&] { native(r)->buildHeaderText(); }), 2096) << refused;
    }
    // "text/plain\r\n" and "X-Long: " with "\r\n" around the value: 8191 characters pass, 8192 do not.
    headers(r, {{"X-Long", std::string(8170, 'a').c_str()}});
    EXPECT_EQ(errorOf([&] { native(r)->buildHeaderText(); }), 2145);
    headers(r, {{"X-Long", std::string(8169, 'a').c_str()}});
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(native(r)->buildHeaderText()->text.size(), 8191u); }), -1);
  });
  as(kApp, [&] {
    Atom r = request("http://h.example/p");
    headers(r, {{"Referer", "http://x.example/"}, {"Content-Type", "text/xml"}});
    coreplayer::RequestHeaderText t = *native(r)->buildHeaderText();
    EXPECT_EQ(t.text, "text/xml\r\nReferer: http://x.example/\r\n");
    EXPECT_TRUE(t.contentTypeGiven);
  });
}

TEST_F(URLRequestNativesTest, UseRedirectedUrlNeedsALoadedSourceAndNullClearsIt) {
  as(kApp, [&] {
    Atom target = request("http://a.example/dir/file.txt?x=1", 21);
    Atom source = request("http://a.example/start", 22);
    EXPECT_EQ(errorOf([&] { call(target, "useRedirectedURL", {source}); }), 2037);
    native(source)->responseURL = "http://b.example:8080/moved/here/index.html";
    call(target, "useRedirectedURL", {source});
    EXPECT_EQ(effective(target), "http://b.example:8080/dir/file.txt?x=1");
    call(target, "useRedirectedURL", {source, korvex::kTrueAtom});
    EXPECT_EQ(effective(target), "http://b.example:8080/moved/here/file.txt?x=1");
    call(target, "useRedirectedURL", {source, korvex::kTrueAtom, str("here"), str("there")});
    EXPECT_EQ(effective(target), "http://b.example:8080/moved/there/file.txt?x=1");
    call(target, "useRedirectedURL", {korvex::kNullObjectAtom});
    EXPECT_EQ(effective(target), "http://a.example/dir/file.txt?x=1");
    set(target, "url", korvex::kNullObjectAtom);
    EXPECT_EQ(errorOf([&] { call(target, "useRedirectedURL", {source}); }), 2007);
  });
}

TEST_F(URLRequestNativesTest, CredentialsOfABareHostServePorts80And443Only) {
  as(kApp, [&] {
    Atom table = classNamed("vexil.net.URLRequestDefaults")
                     ->getSlotAtom(ids::kSlot_URLRequestDefaults_static_private__loginCredentials);
    ASSERT_TRUE(korvex::isObject(table));
    storeCredentials(table, "h.example", "ann", "secret");
    storeCredentials(table, "h.example:8080", "bob", "pw2");
    struct Case {
      int32_t port;
      bool found;
      const char* user;
    } cases[] = {{80, true, "ann"}, {443, true, "ann"}, {8080, true, "bob"}, {8081, false, ""}};
    for (const Case& c : cases) {
      std::string user, password;
      EXPECT_EQ(coreplayer::lookupLoginCredentials(table, "h.example", c.port, &user, &password, core),
                c.found)
          << c.port;
      EXPECT_EQ(user, c.user) << c.port;
    }
    std::string user, password;
    EXPECT_FALSE(coreplayer::lookupLoginCredentials(table, "other.example", 80, &user, &password, core));
  });
}

}  // namespace
}  // namespace natives_testing
