// The stream client's rules for the URL a redirect leads to: script-like schemes, parent-directory
// segments in their escaped forms, and the reported URL (the page's query kept, "mhtml:" cut at "!").
#include "net/loader/url_stream_client.h"

#include <gtest/gtest.h>

namespace coreplayer {
namespace {

TEST(UrlStreamClientRules, ScriptLikeUrls) {
  const struct Case {
    const char* url;
    bool scriptLike;
  } cases[] = {
      {"javascript:alert(1)", true},
      {"  JavaScript:x", true},
      {"vb-script:x", true},  // reduced to its letters and digits: "vbscript"
      {"pcast:feed:jascript:x", true},
      {"mhtml:blob:livescript:x", true},
      {"script:x", true},  // six letters, ending with "script"
      {"xscrip:x", false},
      {"data:text/html,x", true},
      {"DATAX:x", true},
      {"fscommand:quit", true},
      {"http://a.example/script:x", false},
      {"https://a.example/", false},
      {"no colon at all", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isScriptLikeUrl(c.url), c.scriptLike) << c.url;
  EXPECT_FALSE(isScriptLikeUrl(nullptr));
}

TEST(UrlStreamClientRules, ParentDirectorySegmentsInEveryForm) {
  const struct Case {
    const char* url;
    bool parent;
  } cases[] = {
      {"http://a.example/x/../y", true},
      {"http://a.example/x/%2e%2e/y", true},
      {"http://a.example/x/%2E./y", true},
      {"http://a.example/x/%u002e%u002E/y", true},
      {"http://a.example/x/%c0%ae%C0%AE/y", true},
      {"http://a.example/x\\..\\y", true},
      {"http://a.example/x/..", true},
      {"http://a.example/x/...y", false},
      {"http://a.example/x/..y/z", false},
      {"http://a.example/x/y?back=/../z", false},  // only before the query
      {"http://a.example/x.y/z", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasParentDirectorySegment(c.url), c.parent) << c.url;
}

TEST(UrlStreamClientRules, TheReportedUrlKeepsThePageQueryAndCutsMhtml) {
  const struct Case {
    const char* text;
    const char* current;
    const char* reported;
  } cases[] = {
      {"http://b.example/new?n=1", "http://a.example/page?q=7", "http://b.example/new?q=7"},
      {"http://b.example/new", "http://a.example/page?q=7", "http://b.example/new?q=7"},
      {"http://b.example/new?n=1", "http://a.example/page", "http://b.example/new?n=1"},
      {"  MHTML:http://b.example/doc.mht!part", "http://a.example/page", "http://b.example/doc.mht"},
  };
  for (const Case& c : cases) EXPECT_EQ(reportedRedirectUrl(c.text, c.current), c.reported) << c.text;
}

TEST(UrlStreamClientRules, ARedirectUnderTheSettingsManagerEndsTheLoadUnlessItsHostAsked) {
  const std::string manager = "http://settings.example/Manager/";
  struct Case {
    const char* to;
    const char* from;
    bool ends;
  } cases[] = {
      {"http://settings.example/Manager/panel.swf", "http://a.example/main.swf", true},
      {"http://SETTINGS.example/manager/x", "http://a.example/main.swf", true},
      {"https://settings.example/Manager/x", "http://a.example/main.swf", true},
      {"http://settings.example/Manager/x", "http://settings.example/main.swf", false},
      {"http://settings.example/other/x", "http://a.example/main.swf", false},
      {"http://b.example/Manager/x", "http://a.example/main.swf", false},
      {"file:///Manager/x", "http://a.example/main.swf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSettingsManagerRedirect(c.to, c.from, manager), c.ends) << c.to;
  EXPECT_FALSE(isSettingsManagerRedirect("http://settings.example/Manager/x", "http://a.example/", ""));
}

}  // namespace
}  // namespace coreplayer
