// The control and diagnostics tags: script limits, the debugger password by content kind, the movie's debug
// identifier and the telemetry password.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/jpeg_streams.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::RecordingHost;

class ControlTagsTest : public ::testing::Test {
 protected:
  // A movie of the given tags, run to its end; the first one loaded is the player's root movie.
  ScriptPlayer* play(const std::vector<std::pair<int, Bytes>>& tags, bool actionScript3 = true) {
    MovieBuilder b;
    for (auto& [code, body] : tags) b.tag(code, body);
    Bytes file = b.showFrame().end().version(10).plain();
    ScriptPlayer* m = env.movie(&host);
    if (!host.root) host.root = m;
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    m->actionScript3 = actionScript3;
    int n = 0;
    while (m->doTag() == kTagExecuted && n < 100) n++;
    return m;
  }
  static Bytes debuggerTag(const std::string& password) {
    Bytes body = {0, 0};
    body.insert(body.end(), password.begin(), password.end());
    body.push_back(0);
    return body;
  }
  int32_t callValue(const std::string& what) {
    for (auto& c : host.calls)
      if (c.what == what) return c.a;
    return -1;
  }

  RecordingHost host;
  tarro::testing::MovieTestEnv env;
};

TEST_F(ControlTagsTest, ScriptLimitsGiveTheDepthAndTheTimeOutInMilliseconds) {
  play({{65, {0x00, 0x01, 120, 0}}});
  EXPECT_EQ(callValue("depth"), 256);
  EXPECT_EQ(callValue("timeout"), 120000);
}

TEST_F(ControlTagsTest, TheFirstDebuggerTagDecidesWhichContentMayEnableTheDebugger) {
  // A script-VM movie decides for its kind while no debugger is available; a legacy movie's tag is then
  // ignored even once one is.
  play({{64, debuggerTag("first")}});
  EXPECT_EQ(host.debuggerKind, 1);
  EXPECT_TRUE(host.debuggerPasswords.empty());
  host.debuggerBuild = true;
  play({{64, debuggerTag("legacy")}}, false);
  EXPECT_TRUE(host.debuggerPasswords.empty());
  play({{64, debuggerTag("second")}});
  ASSERT_EQ(host.debuggerPasswords.size(), 1u);
  EXPECT_EQ(host.debuggerPasswords[0], "second");
  EXPECT_EQ(host.recorder.numbers.back().first, ".swf.debug");
}

TEST_F(ControlTagsTest, ALegacyDecisionShutsOutScriptVmMovies) {
  host.debuggerBuild = true;
  play({{64, debuggerTag("legacy")}}, false);
  EXPECT_EQ(host.debuggerKind, 0);
  EXPECT_EQ(host.debuggerPasswords.size(), 1u);
  host.debuggerPasswords.clear();
  play({{64, debuggerTag("vm")}});
  EXPECT_TRUE(host.debuggerPasswords.empty());
}

TEST_F(ControlTagsTest, TheFirstReadableJpegTablesStay) {
  std::vector<uint8_t> tables = tarro::testing::jpegTablesStream(50);
  ScriptPlayer* m = play({{8, Bytes{1, 2, 3}}, {8, tables}, {8, tarro::testing::jpegTablesStream(90)}});
  ASSERT_NE(m->jpegTables, nullptr) << "an unreadable tag leaves none, the next one is read";
  JpegDecoder* first = m->jpegTables.get();
  EXPECT_TRUE(first->opened());
  EXPECT_EQ(first->quantTableCount(), 2);
  ScriptPlayer* bad = play({{8, Bytes{0xFF, 0xD8, 0xFF}}});
  EXPECT_EQ(bad->jpegTables, nullptr);
}

TEST_F(ControlTagsTest, TheDebugIdentifierIsCopiedIntoTheRootMovie) {
  Bytes id(16);
  for (int i = 0; i < 16; i++) id[size_t(i)] = uint8_t(0xA0 + i);
  ScriptPlayer* m = play({{63, id}});
  EXPECT_EQ(m->debugId[0], 0xA0);
  EXPECT_EQ(m->debugId[15], 0xAF);
  EXPECT_EQ(callValue("debugId"), 0);
}

TEST_F(ControlTagsTest, TheTelemetryPasswordIsEmptyOrThirtyTwoBytesAndOnlyForTheRootMovie) {
  Bytes digest = {0, 0};
  for (int i = 0; i < 32; i++) digest.push_back(uint8_t('a' + i % 26));
  Bytes shortDigest(digest.begin(), digest.end() - 1);
  play({{93, shortDigest}});
  EXPECT_TRUE(host.recorder.detailedMetrics.empty());
  host.root = nullptr;
  play({{93, digest}});
  ASSERT_EQ(host.recorder.detailedMetrics.size(), 1u);
  EXPECT_EQ(host.recorder.detailedMetrics[0], std::string(digest.begin() + 2, digest.end()));
  play({{93, {0, 0}}});  // a child movie
  ASSERT_EQ(host.recorder.texts.size(), 1u);
  EXPECT_EQ(host.recorder.texts[0].first, ".tlm.detailedMetrics.error");
  EXPECT_EQ(host.recorder.texts[0].second, "EnableTelemetry tag on child SWF was ignored");
  EXPECT_EQ(host.recorder.detailedMetrics.size(), 1u);
}

}  // namespace
}  // namespace coreplayer
