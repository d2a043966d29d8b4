// The HTML classes on a platform without an HTML renderer: the loader is unsupported and answers zero,
// false or null whatever is set (its size included), the host's hooks do nothing, and the value classes keep
// what they were made with.
#include <cmath>

#include "tests/scripts/platform/display_world.h"

namespace scripts_platform::testing {
namespace {

class HtmlClassesTest : public DisplayWorld {
 protected:
  Atom made(const char* name, std::initializer_list<Atom> args = {}) {
    Atom out = korvex::kUndefinedAtom;
    // A display object is made only by a movie's code.
    asMovie([&] {
      EXPECT_EQ(errorOf([&] { out = construct(classNamed(name), args); }), -1)
          << name << ": " << text(thrown);
    });
    return out;
  }
};

TEST_F(HtmlClassesTest, TheLoaderIsUnsupportedAndKeepsNothingThatIsSet) {
  run([&] {
    Atom cls = classNamed("vexil.html::HTMLLoader")->toAtom();
    EXPECT_EQ(get(cls, "isSupported"), korvex::kFalseAtom);
    EXPECT_EQ(number(get(cls, "swfCapability")), 3221);
    EXPECT_EQ(number(get(cls, "pdfCapability")), 3201);
    EXPECT_TRUE(korvex::isNull(call(cls, "createRootWindow")));
    Atom loader = made("vexil.html::HTMLLoader");
    keep[3] = object(loader);
    set(loader, "width", integer(800));
    set(loader, "height", integer(600));
    set(loader, "scrollV", integer(5));
    set(loader, "userAgent", str("agent"));
    set(loader, "manageCookies", korvex::kTrueAtom);
    set(loader, "historyPosition", integer(2));
    for (const char* name : {"width", "height", "scrollH", "scrollV", "contentWidth", "contentHeight",
                             "idleTimeout", "historyLength", "historyPosition"})
      EXPECT_EQ(number(get(loader, name)), 0) << name;
    for (const char* name : {"loaded", "manageCookies", "useCache", "cacheResponse", "authenticate",
                             "placeLoadStringContentInApplicationSandbox", "paintsDefaultBackground",
                             "navigateInSystemBrowser", "hasFocusableContent"})
      EXPECT_EQ(get(loader, name), korvex::kFalseAtom) << name;
    for (const char* name : {"location", "userAgent", "textEncodingOverride", "textEncodingFallback",
                             "window", "htmlHost", "runtimeApplicationDomain"})
      EXPECT_TRUE(korvex::isNull(get(loader, name))) << name;
    EXPECT_TRUE(korvex::isNull(call(loader, "getHistoryAt", {integer(0)})));
    EXPECT_EQ(errorOf([&] {
                call(loader, "loadString", {str("<p>page</p>")});
                call(loader, "reload");
                call(loader, "historyGo", {integer(-1)});
              }),
              -1);
  });
}

TEST_F(HtmlClassesTest, TheHostsHooksDoNothingAndItsQuestionsAnswerNull) {
  run([&] {
    Atom host = made("vexil.html::HTMLHost", {korvex::kFalseAtom});
    keep[3] = object(host);
    EXPECT_EQ(errorOf([&] {
                call(host, "windowClose");
                call(host, "updateTitle", {str("t")});
                set(host, "windowRect", korvex::kNullObjectAtom);
              }),
              -1);
    EXPECT_TRUE(korvex::isNull(get(host, "windowRect")));
    EXPECT_TRUE(korvex::isNull(get(host, "htmlLoader")));
    EXPECT_TRUE(korvex::isNull(call(host, "createWindow", {korvex::kNullObjectAtom})));
  });
}

TEST_F(HtmlClassesTest, NewWindowOptionsShowOnlyScrollBarsAndHistoryItemsKeepTheirValues) {
  run([&] {
    Atom options = made("vexil.html::HTMLWindowCreateOptions");
    keep[3] = object(options);
    for (const char* name : {"x", "y", "width", "height"})
      EXPECT_TRUE(std::isnan(number(get(options, name)))) << name;
    for (const char* name : {"menuBarVisible", "statusBarVisible", "toolBarVisible", "locationBarVisible",
                             "scrollBarsVisible", "resizable", "fullscreen"})
      EXPECT_EQ(get(options, name),
                std::string(name) == "scrollBarsVisible" ? korvex::kTrueAtom : korvex::kFalseAtom)
          << name;
    Atom item = made("vexil.html::HTMLHistoryItem",
                     {str("http://a/"), str("http://b/"), korvex::kTrueAtom, str("Title")});
    keep[4] = object(item);
    EXPECT_EQ(text(get(item, "url")), "http://a/");
    EXPECT_EQ(text(get(item, "originalUrl")), "http://b/");
    EXPECT_EQ(get(item, "isPost"), korvex::kTrueAtom);
    EXPECT_EQ(text(get(item, "title")), "Title");
  });
}

}  // namespace
}  // namespace scripts_platform::testing
