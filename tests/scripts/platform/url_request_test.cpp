// URLRequest's and URLRequestDefaults' compiled members over fake request natives (fakes_url): the
// method token check, the header filter, the idle timeouts' ranges, the constructor's defaults, and the
// defaults' application-sandbox guard, user agent and credentials table.
#include <functional>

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
  fakes::RequestState& state(Atom request) { return fake().requests[object(request)]; }
  Atom header(Atom name, const char* value) {
    return construct(urlClass("URLRequestHeader"), {name, str(value)});
  }
  Atom defaults() { return urlClass("URLRequestDefaults")->toAtom(); }
};

TEST_F(UrlRequestTest, MethodMustBeAToken) {
  run([&] {
    Atom r = newRequest();
    struct Case {
      const char* method;
      int32_t error;  // -1: stored
    };
    const Case cases[] = {{"GET", -1},   {"PROPFIND", -1}, {"M-SEARCH", -1},  {"a_b`c^~", 2004},
                          {"x|y", 2004}, {"GET ", 2004},   {"a b", 2004},     {"a:b", 2004},
                          {"{}", 2004},  {"", 2004},       {"\xC3\xA9", 2004}};
    for (const Case& c : cases) {
      state(r) = {};
      EXPECT_EQ(errorOf([&] { set(r, "method", str(c.method)); }), c.error) << c.method;
      EXPECT_EQ(state(r).setMethodCalls, c.error == -1 ? 1 : 0) << c.method;
      if (c.error == -1) EXPECT_EQ(text(get(r, "method")), c.method);
    }
    // null passes the pattern as "null": the native's own check is the one the caller sees.
    state(r) = {};
    EXPECT_EQ(errorOf([&] { set(r, "method", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(state(r).setMethodCalls, 1);
  });
}

TEST_F(UrlRequestTest, AUserAgentHeaderBecomesTheRequestsUserAgent) {
  run([&] {
    Atom r = newRequest();
    struct Case {
      const char* name;
      const char* sandbox;
      const char* agentName;          // the first header's name (null: a null name)
      std::vector<std::string> kept;  // the names of what setRequestHeaders stores
      const char* userAgent;          // null: never set
    };
    const Case cases[] = {
        {"User-Agent is taken out", "application", "User-Agent", {"X-A"}, "x"},
        {"any case", "application", "USER-agent", {"X-A"}, "x"},
        {"a null name stays", "application", nullptr, {"null", "X-A"}, nullptr},
        {"outside the application sandbox the 3205 is swallowed",
         "remote",
         "User-Agent",
         {"User-Agent", "X-A"},
         nullptr},
    };
    for (const Case& c : cases) {
      state(r) = {};
      fake().sandboxType = c.sandbox;
      Atom list[3] = {header(c.agentName ? str(c.agentName) : korvex::kNullObjectAtom, "x"),
                      header(str("X-A"), "y")};
      Atom given = korvex::ArrayClass::of(toplevel)->newArrayFromValues(list, 2)->toAtom();
      keep[4] = object(given);
      EXPECT_EQ(errorOf([&] { set(r, "requestHeaders", given); }), -1) << c.name << ": " << text(thrown);
      EXPECT_EQ(number(get(given, "length")), 2) << c.name << ": the caller's array keeps both";
      Atom stored = state(r).headers;
      ASSERT_TRUE(stored && stored != given) << c.name;
      std::vector<std::string> names;
      for (uint32_t i = 0; i < uint32_t(number(get(stored, "length"))); i++)
        names.push_back(text(get(object(stored)->getUintProperty(i), "name")));
      EXPECT_EQ(names, c.kept) << c.name;
      if (c.userAgent)
        EXPECT_EQ(text(state(r).userAgent), c.userAgent) << c.name;
      else
        EXPECT_EQ(state(r).userAgent, 0u) << c.name;
    }
    // Elements that are no headers stay; a null list is passed on as it is.
    fake().sandboxType = "application";
    Atom odd[2] = {str("User-Agent"), integer(3)};
    set(r, "requestHeaders", korvex::ArrayClass::of(toplevel)->newArrayFromValues(odd, 2)->toAtom());
    EXPECT_EQ(number(get(state(r).headers, "length")), 2);
    set(r, "requestHeaders", korvex::kNullObjectAtom);
    EXPECT_EQ(state(r).headers, korvex::kNullObjectAtom);
  });
}

TEST_F(UrlRequestTest, ConstructionAndIdleTimeout) {
  run([&] {
    for (Atom url : {korvex::kUndefinedAtom, korvex::kNullObjectAtom}) {
      Atom r = url == korvex::kUndefinedAtom ? newRequest() : newRequest({url});
      EXPECT_EQ(state(r).url, 0u) << "no URL is set";
      ASSERT_NE(state(r).headers, 0u);
      EXPECT_EQ(number(get(state(r).headers, "length")), 0);
    }
    Atom r = newRequest({str("http://127.0.0.1/probe")});
    EXPECT_EQ(text(get(r, "url")), "http://127.0.0.1/probe");
    EXPECT_EQ(errorOf([&] { set(r, "idleTimeout", num(-1)); }), 2006);
    EXPECT_EQ(state(r).idleTimeout, 0);
    set(r, "idleTimeout", num(250));
    EXPECT_EQ(number(get(r, "idleTimeout")), 250);
    fake().sandboxType = "remote";
    EXPECT_EQ(errorOf([&] { set(r, "idleTimeout", num(5)); }), 3205) << "the native's own guard";
  });
}

TEST_F(UrlRequestTest, DefaultsRefuseCodeOutsideTheApplicationSandbox) {
  run([&] {
    Atom d = defaults();
    fake().sandboxType = "remote";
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
    fake().sandboxType = "application";
    EXPECT_EQ(get(d, "followRedirects"), korvex::kTrueAtom) << "the refused setter stored nothing";
  });
}

TEST_F(UrlRequestTest, DefaultsStoreTheirValues) {
  run([&] {
    Atom d = defaults();
    for (const char* flag :
         {"followRedirects", "manageCookies", "authenticate", "useCache", "cacheResponse"}) {
      EXPECT_EQ(get(d, flag), korvex::kTrueAtom) << flag;
      set(d, flag, korvex::kFalseAtom);
      EXPECT_EQ(get(d, flag), korvex::kFalseAtom) << flag;
    }
    EXPECT_EQ(text(get(d, "userAgent")), "TestRuntime/1.0");
    set(d, "userAgent", str("Probe/2"));
    EXPECT_EQ(text(get(d, "userAgent")), "Probe/2");
    set(d, "userAgent", str(""));
    EXPECT_EQ(text(get(d, "userAgent")), "TestRuntime/1.0") << "the empty text reads the default again";

    EXPECT_EQ(number(get(d, "idleTimeout")), 0);
    set(d, "idleTimeout", num(30));
    EXPECT_EQ(errorOf([&] { set(d, "idleTimeout", num(-1)); }), 2006);
    EXPECT_EQ(number(get(d, "idleTimeout")), 30) << "a refused value keeps the old one";

    call(d, "setLoginCredentialsForHost", {str("example.test"), str("ann"), str("first")});
    call(d, "setLoginCredentialsForHost", {str("example.test"), str("bob"), str("second")});
    Atom entry = get(fake().credentials, "example.test");
    EXPECT_EQ(text(get(entry, "user")), "bob");
    EXPECT_EQ(text(get(entry, "pw")), "second");
  });
}

}  // namespace
}  // namespace scripts_platform::testing
