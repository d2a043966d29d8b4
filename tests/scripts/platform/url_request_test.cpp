// URLRequest's and URLRequestDefaults' compiled members over the real request natives, as code of an
// application movie or of a remote one (real security contexts): the method token check, the header
// filter, the idle timeouts' ranges, the constructor's defaults, and the defaults' application-sandbox
// guard, user agent and credentials table.
#include <functional>
#include <string>
#include <vector>

#include "net/loader/platform_request.h"
#include "tests/scripts/platform/url_world.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

class UrlRequestTest : public UrlWorld {
 protected:
  Atom newRequest(std::initializer_list<Atom> args = {}) {
    Atom r = construct(urlClass("URLRequest"), args);
    keep[3] = object(r);
    return r;
  }
  Atom header(Atom name, const char* value) {
    return construct(urlClass("URLRequestHeader"), {name, str(value)});
  }
  Atom defaults() { return urlClass("URLRequestDefaults")->toAtom(); }
};

TEST_F(UrlRequestTest, MethodMustBeAToken) {
  as(kApplicationMovie, [&] {
    Atom r = newRequest();
    struct Case {
      const char* method;
      int32_t error;  // -1: stored
    };
    const Case cases[] = {{"GET", -1},   {"PROPFIND", -1}, {"M-SEARCH", -1},  {"a_b`c^~", 2004},
                          {"x|y", 2004}, {"GET ", 2004},   {"a b", 2004},     {"a:b", 2004},
                          {"{}", 2004},  {"", 2004},       {"\xC3\xA9", 2004}};
    for (const Case& c : cases) {
      set(r, "method", str("POST"));
      EXPECT_EQ(errorOf([&] { set(r, "method", str(c.method)); }), c.error) << c.method;
      // A refused token never reaches the native: the method it stored before stays.
      EXPECT_EQ(text(get(r, "method")), c.error == -1 ? c.method : "POST") << c.method;
    }
    // null passes the pattern as "null": the native's own check is the one the caller sees.
    EXPECT_EQ(errorOf([&] { set(r, "method", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(text(get(r, "method")), "POST");
  });
  // Remote content's requests take GET and POST only: the token check passes, the native refuses.
  as(kRemoteMovie, [&] {
    Atom r = newRequest();
    EXPECT_EQ(errorOf([&] { set(r, "method", str("PROPFIND")); }), 2008);
    EXPECT_EQ(text(get(r, "method")), "GET");
  });
}

TEST_F(UrlRequestTest, AUserAgentHeaderBecomesTheRequestsUserAgent) {
  struct Case {
    const char* name;
    const char* maker;              // the URL of the code that makes and fills the request
    const char* agentName;          // the first header's name (null: a null name)
    std::vector<std::string> kept;  // the names of what setRequestHeaders stores
    const char* userAgent;          // null: the default the request was made with
  };
  const Case cases[] = {
      {"User-Agent is taken out", kApplicationMovie, "User-Agent", {"X-A"}, "x"},
      {"any case", kApplicationMovie, "USER-agent", {"X-A"}, "x"},
      {"a null name stays", kApplicationMovie, nullptr, {"null", "X-A"}, nullptr},
      {"outside the application sandbox the 3205 is swallowed",
       kRemoteMovie,
       "User-Agent",
       {"User-Agent", "X-A"},
       nullptr},
  };
  for (const Case& c : cases) {
    as(c.maker, [&] {
      Atom r = newRequest();
      const Atom before = requestOf(r)->userAgent;
      Atom list[3] = {header(c.agentName ? str(c.agentName) : korvex::kNullObjectAtom, "x"),
                      header(str("X-A"), "y")};
      Atom given = korvex::ArrayClass::of(toplevel)->newArrayFromValues(list, 2)->toAtom();
      keep[4] = object(given);
      EXPECT_EQ(errorOf([&] { set(r, "requestHeaders", given); }), -1) << c.name << ": " << text(thrown);
      EXPECT_EQ(number(get(given, "length")), 2) << c.name << ": the caller's array keeps both";
      Atom stored = requestOf(r)->requestHeaders;
      ASSERT_TRUE(korvex::isObject(stored) && stored != given) << c.name;
      std::vector<std::string> names;
      for (uint32_t i = 0; i < uint32_t(number(get(stored, "length"))); i++)
        names.push_back(text(get(object(stored)->getUintProperty(i), "name")));
      EXPECT_EQ(names, c.kept) << c.name;
      if (c.userAgent)
        EXPECT_EQ(text(requestOf(r)->userAgent), c.userAgent) << c.name;
      else
        EXPECT_EQ(requestOf(r)->userAgent, before) << c.name;
    });
  }
  // Elements that are no headers stay; a null list is passed on as it is.
  as(kApplicationMovie, [&] {
    Atom r = newRequest();
    Atom odd[2] = {str("User-Agent"), integer(3)};
    set(r, "requestHeaders", korvex::ArrayClass::of(toplevel)->newArrayFromValues(odd, 2)->toAtom());
    EXPECT_EQ(number(get(requestOf(r)->requestHeaders, "length")), 2);
    set(r, "requestHeaders", korvex::kNullObjectAtom);
    EXPECT_EQ(requestOf(r)->requestHeaders, korvex::kNullObjectAtom);
  });
}

TEST_F(UrlRequestTest, ConstructionAndIdleTimeout) {
  as(kApplicationMovie, [&] {
    for (Atom url : {korvex::kUndefinedAtom, korvex::kNullObjectAtom}) {
      Atom r = url == korvex::kUndefinedAtom ? newRequest() : newRequest({url});
      EXPECT_TRUE(korvex::isNull(get(r, "url"))) << "no URL is set";
      Atom headers = requestOf(r)->requestHeaders;
      ASSERT_TRUE(korvex::isObject(headers) && !korvex::isNull(headers));
      EXPECT_EQ(number(get(headers, "length")), 0);
    }
    Atom r = newRequest({str("http://127.0.0.1/probe")});
    EXPECT_EQ(text(get(r, "url")), "http://127.0.0.1/probe");
    EXPECT_EQ(errorOf([&] { set(r, "idleTimeout", num(-1)); }), 2006);
    EXPECT_EQ(requestOf(r)->idleTimeout, 0);
    set(r, "idleTimeout", num(250));
    EXPECT_EQ(number(get(r, "idleTimeout")), 250);
  });
  as(kRemoteMovie, [&] {
    Atom r = newRequest();
    EXPECT_EQ(errorOf([&] { set(r, "idleTimeout", num(5)); }), 3205) << "the native's own guard";
    EXPECT_EQ(requestOf(r)->idleTimeout, 0);
  });
}

TEST_F(UrlRequestTest, DefaultsRefuseCodeOutsideTheApplicationSandbox) {
  as(kRemoteMovie, [&] {
    Atom d = defaults();
    const std::function<void()> uses[] = {
        [&] { get(d, "followRedirects"); },
        [&] { set(d, "followRedirects", korvex::kFalseAtom); },
        [&] { get(d, "userAgent"); },
        [&] { set(d, "idleTimeout", num(-1)); },
        [&] {
          call(d, "setLoginCredentialsForHost", {str("h"), str("u"), str("p")});
        },
    };
    for (const auto& use : uses) EXPECT_EQ(errorOf(use), 3205);
  });
  as(kApplicationMovie, [&] {
    EXPECT_EQ(get(defaults(), "followRedirects"), korvex::kTrueAtom) << "the refused setter stored nothing";
  });
}

TEST_F(UrlRequestTest, DefaultsStoreTheirValues) {
  as(kApplicationMovie, [&] {
    Atom d = defaults();
    for (const char* flag :
         {"followRedirects", "manageCookies", "authenticate", "useCache", "cacheResponse"}) {
      EXPECT_EQ(get(d, flag), korvex::kTrueAtom) << flag;
      set(d, flag, korvex::kFalseAtom);
      EXPECT_EQ(get(d, flag), korvex::kFalseAtom) << flag;
    }
    const std::string runtimeAgent = coreplayer::defaultUserAgent();
    ASSERT_FALSE(runtimeAgent.empty());
    EXPECT_EQ(text(get(d, "userAgent")), runtimeAgent);
    set(d, "userAgent", str("Probe/2"));
    EXPECT_EQ(text(get(d, "userAgent")), "Probe/2");
    EXPECT_EQ(text(requestOf(newRequest())->userAgent), "Probe/2") << "a new request takes the default";
    set(d, "userAgent", str(""));
    EXPECT_EQ(text(get(d, "userAgent")), runtimeAgent) << "the empty text reads the default again";

    EXPECT_EQ(number(get(d, "idleTimeout")), 0);
    set(d, "idleTimeout", num(30));
    EXPECT_EQ(errorOf([&] { set(d, "idleTimeout", num(-1)); }), 2006);
    EXPECT_EQ(number(get(d, "idleTimeout")), 30) << "a refused value keeps the old one";

    call(d, "setLoginCredentialsForHost", {str("example.test"), str("ann"), str("first")});
    call(d, "setLoginCredentialsForHost", {str("example.test"), str("bob"), str("second")});
    Atom table = object(d)->getSlotAtom(ids::kSlot_URLRequestDefaults_static_private__loginCredentials);
    Atom entry = get(table, "example.test");
    EXPECT_EQ(text(get(entry, "user")), "bob");
    EXPECT_EQ(text(get(entry, "pw")), "second");
  });
}

}  // namespace
}  // namespace scripts_platform::testing
