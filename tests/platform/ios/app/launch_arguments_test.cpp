#include "platform/ios/app/launch_arguments.h"
#include "platform/ios/app/root_content.h"

#include <gtest/gtest.h>

#include "platform/host/settings/bundle.h"

using ios::invokeArguments;
using ios::launchArgumentList;

namespace {

using Args = std::vector<std::string>;

host::CTAppDescriptor descriptor() {
  return host::CTAppDescriptor(host::Bundle::withInfo("/b/Sample.app", host::PlistValue::dict()),
                               host::DeviceInfo{});
}

}  // namespace

TEST(LaunchArguments, RegisterForSystemEventsIsDroppedOnlyInSecondPlace) {
  struct Case {
    Args process, queue, expected;
  } cases[] = {
      {{"exe", "-RegisterForSystemEvents"}, {}, {"exe"}},
      {{"exe", "x", "-RegisterForSystemEvents"}, {}, {"exe", "x", "-RegisterForSystemEvents"}},
      {{"exe", "-psn_0_1234", "a"}, {}, {"exe", "-psn_0_1234", "a"}},
      {{"exe", "-RegisterForSystemEvents", "-RegisterForSystemEvents"},
       {},
       {"exe", "-RegisterForSystemEvents"}},
      {{"exe"}, {}, {"exe"}},
      // Queued files replace every process argument after the program.
      {{"exe", "ignored", "too"}, {"/f/one.txt", "/f/two.txt"}, {"exe", "/f/one.txt", "/f/two.txt"}},
      {{"exe"}, {"-RegisterForSystemEvents", "b"}, {"exe", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(launchArgumentList(c.process, c.queue), c.expected);
}

TEST(InvokeArguments, StandardTakesWhatFollowsTheFirstSeparator) {
  struct Case {
    Args args;
    std::vector<std::optional<std::string>> expected;
  } cases[] = {
      {{"exe", "--", "a", "b"}, {"a", "b"}},   {{"exe", "a"}, {}}, {{"exe", "a", "--"}, {}},
      {{"exe", "--", "--", "x"}, {"--", "x"}}, {{}, {}},
  };
  for (const Case& c : cases) {
    auto d = descriptor();
    d.args = c.args;
    const auto invoke = invokeArguments(d, 77);
    EXPECT_EQ(invoke.reason, "standard");
    EXPECT_EQ(invoke.strings, c.expected);
    EXPECT_FALSE(invoke.payload.has_value());
  }
}

TEST(InvokeArguments, OpenedUrlAndNotificationDependOnTheApiVersion) {
  auto d = descriptor();
  d.args = {"exe", "--", "ignored"};
  d.urlToOpen = "sample://open?x=1";
  auto old = invokeArguments(d, 24);
  EXPECT_EQ(old.reason, "standard");
  EXPECT_EQ(old.strings, (std::vector<std::optional<std::string>>{"sample://open?x=1"}));
  auto current = invokeArguments(d, 25);
  EXPECT_EQ(current.reason, "openUrl");
  EXPECT_EQ(current.strings,
            (std::vector<std::optional<std::string>>{"sample://open?x=1", std::nullopt, std::nullopt}));
  d.sourceApp = "com.example.other";
  d.annotation = "note";
  EXPECT_EQ(invokeArguments(d, 25).strings,
            (std::vector<std::optional<std::string>>{"sample://open?x=1", "com.example.other", "note"}));
  EXPECT_EQ(ios::invokeTraceLine(current),
            "event invoke reason=openUrl args=[\"sample://open?x=1\",null,null]");

  auto n = descriptor();
  n.notificationPayload = host::PlistValue::dict(
      {{"alert", host::PlistValue::string("hi")}, {"badge", host::PlistValue::integer(3)}});
  EXPECT_EQ(invokeArguments(n, 24).reason, "standard");
  auto note = invokeArguments(n, 25);
  EXPECT_EQ(note.reason, "notification");
  ASSERT_TRUE(note.payload.has_value());
  EXPECT_EQ(*note.payload,
            (std::vector<std::pair<std::string, std::string>>{{"alert", "hi"}, {"badge", "3"}}));
  EXPECT_EQ(ios::invokeTraceLine(note), "event invoke reason=notification args=[{alert=hi,badge=3}]");
}

TEST(InvokeArguments, TraceLineQuotesEachArgument) {
  auto d = descriptor();
  d.args = {"exe", "--", "a", "b"};
  EXPECT_EQ(ios::invokeTraceLine(invokeArguments(d, 77)), "event invoke reason=standard args=[\"a\",\"b\"]");
  d.args = {"exe", "a"};
  EXPECT_EQ(ios::invokeTraceLine(invokeArguments(d, 77)), "event invoke reason=standard args=[]");
}

TEST(RootContentLocation, AppContentAndTheHttpTestPath) {
  struct Case {
    std::string content, bundle, url, directory;
  } cases[] = {
      {"Sample.swf", "/apps/Sample.app", "app:/Sample.swf", "/apps/Sample.app"},
      {"sub/Game.swf", "/apps/Sample.app", "app:/sub/Game.swf", "/apps/Sample.app"},
      {"http://127.0.0.1/m.swf", "/apps/Sample.app", "http://127.0.0.1/m.swf",
       "/apps/TARRO.app/TestApps/URL/"},
      {"http://127.0.0.1/m.swf", "/apps/Sample.app/", "http://127.0.0.1/m.swf",
       "/apps/TARRO.app/TestApps/URL/"},
      {"http://127.0.0.1/m.swf", "/Sample.app", "http://127.0.0.1/m.swf", "/TARRO.app/TestApps/URL/"},
  };
  for (const Case& c : cases) {
    const ios::RootContentLocation location = ios::rootContentLocation(c.content, c.bundle);
    EXPECT_EQ(location.rootUrl, c.url) << c.content;
    EXPECT_EQ(location.applicationDirectory, c.directory) << c.bundle;
  }
}
