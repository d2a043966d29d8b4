// Script blocks and class bindings handed to the VM when a frame is shown, and the scene and label tag.
#include <gtest/gtest.h>

#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::putString;
using tarro::testing::putU16;
using tarro::testing::RecordingHost;

// Records what reaches the VM.
class FakeVm : public ScriptVm {
 public:
  void loadAbcBlock(const uint8_t*, int32_t length, ScriptPlayer*, bool runNow) override {
    calls.push_back("load " + std::to_string(length) + (runNow ? " now" : " lazy"));
  }
  void loadDependentLibraries(ScriptPlayer*) override { calls.push_back("libraries"); }
  bool bindSymbolClass(ScriptPlayer*, const char* name, CharacterDef* def) override {
    std::string call = "bind ";
    call += name;
    if (def) {
      call += ' ';
      call += std::to_string(def->id);
    }
    calls.push_back(call);
    return !failBinding;
  }
  void runQueuedScripts(ScriptPlayer*) override { calls.push_back("run"); }
  std::vector<std::string> calls;
  bool failBinding = false;
};

class VmHost : public RecordingHost {
 public:
  ScriptVm* ensureScriptVm() override { return &vm; }
  bool uncompiledScriptAlertEnabled() const override { return true; }
  void showUncompiledScriptAlert() override { alerts++; }
  FakeVm vm;
  int alerts = 0;
};

class ScriptBlocksTest : public ::testing::Test {
 protected:
  ScriptPlayer* load(const Bytes& file, bool scriptVm = true) {
    ScriptPlayer* m = env.movie(&host);
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    m->setRootMovie(m, false);
    m->actionScript3 = m->securityContextAS3 = scriptVm;
    return m;
  }
  int32_t run(ScriptThread* t) {
    int32_t r = kTagExecuted;
    for (int n = 0; n < 100 && (r = t->doTag()) == kTagExecuted; n++) {
    }
    return r;
  }

  VmHost host;
  tarro::testing::MovieTestEnv env;
};

Bytes shape(uint16_t id) {
  Bytes body;
  putU16(body, id);
  tarro::testing::putBytes(body, tarro::testing::rectRecord(0, 10, 0, 10));
  return body;
}

Bytes scriptMovie() {
  Bytes lazyStub = {1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0x10, 0x20};  // DoABC2: lazy flag, name, version 0
  Bytes symbols;
  putU16(symbols, 2);
  putU16(symbols, 0);
  putString(symbols, "Main");
  putU16(symbols, 4);
  putString(symbols, "Box");
  MovieBuilder b;
  b.tag(2, shape(4)).tag(72, {}).tag(82, lazyStub).tag(72, {0x10, 0, 0x2e, 0}).tag(72, {0x10, 0, 0x2e, 0});
  b.tag(76, symbols).showFrame().tag(72, {}).showFrame().end();
  return b.frameCount(2).plain();
}

TEST_F(ScriptBlocksTest, StubsReachTheVmOnceAndBytecodeRaisesOneAlert) {
  ScriptPlayer* m = load(scriptMovie());
  EXPECT_EQ(run(m), kTagEnded);
  const std::vector<std::string> expected = {"load 0 now", "load 6 lazy", "libraries",
                                             "bind Main",  "bind Box 4",  "run",
                                             "load 0 now", "libraries",   "run"};
  EXPECT_EQ(host.vm.calls, expected);
  EXPECT_EQ(host.alerts, 1) << "the alert is shown once";
  EXPECT_EQ(m->currentFrame, 1);
  EXPECT_EQ(host.count("frame"), 2);
  EXPECT_EQ(m->scriptScanPosition, -1);

  // Replaying the frames hands nothing over twice.
  host.vm.calls.clear();
  m->scriptScanPosition = static_cast<int32_t>(m->firstTagPosition);
  m->processDoAbcTags();
  EXPECT_EQ(host.vm.calls, (std::vector<std::string>{"libraries", "run"}));
}

TEST_F(ScriptBlocksTest, FailedBindingStopsQueuedScriptsAndLegacyMoviesNeverReachTheVm) {
  host.vm.failBinding = true;
  ScriptPlayer* m = load(scriptMovie());
  run(m);
  ASSERT_GE(host.vm.calls.size(), 6u);
  EXPECT_EQ(host.vm.calls[5], "load 0 now") << "no queued scripts run after the failed binding";

  VmHost legacyHost;
  ScriptPlayer* legacy = env.movie(&legacyHost);
  Bytes file = scriptMovie();
  legacy->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  legacy->setRootMovie(legacy, false);
  for (int n = 0; n < 100 && legacy->doTag() == kTagExecuted; n++) {
  }
  EXPECT_TRUE(legacyHost.vm.calls.empty());
  env.destroy(legacy);
}

TEST_F(ScriptBlocksTest, DamagedSymbolClassAbortsThePlayer) {
  Bytes symbols;
  putU16(symbols, 3);
  putU16(symbols, 0);
  putString(symbols, "Main");
  MovieBuilder b;
  b.tag(72, {}).tag(76, symbols).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  EXPECT_EQ(run(m), kTagAborted);
  EXPECT_EQ(host.aborts, 1);
}

Bytes sceneTag(const std::vector<std::pair<uint32_t, const char*>>& scenes, uint32_t sceneCount,
               const std::vector<std::pair<uint32_t, const char*>>& labels) {
  Bytes body{static_cast<uint8_t>(sceneCount)};
  for (auto& [offset, name] : scenes) {
    body.push_back(static_cast<uint8_t>(offset));
    putString(body, name);
  }
  body.push_back(static_cast<uint8_t>(labels.size()));
  for (auto& [frame, name] : labels) {
    body.push_back(static_cast<uint8_t>(frame));
    putString(body, name);
  }
  return body;
}

TEST_F(ScriptBlocksTest, SceneFrameCountsAndTheirBounds) {
  MovieBuilder b;
  b.frameCount(40).tag(86, sceneTag({{0, "A"}, {10, "B"}, {25, "C"}}, 3, {{3, "go"}})).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  run(m);
  ASSERT_NE(m->sceneData, nullptr);
  ASSERT_EQ(m->sceneData->scenes.size(), 3u);
  EXPECT_EQ(m->sceneData->scenes[0].frameCount, 10);
  EXPECT_EQ(m->sceneData->scenes[1].frameCount, 15);
  EXPECT_EQ(m->sceneData->scenes[2].frameCount, 15);
  EXPECT_EQ(m->sceneData->scenes[1].name, "B");
  ASSERT_EQ(m->sceneData->labels.size(), 1u);
  EXPECT_EQ(m->sceneData->labels[0].frame, 3);
  EXPECT_EQ(host.aborts, 0);

  VmHost other;
  ScriptPlayer* bad = env.movie(&other);
  Bytes file = MovieBuilder().tag(86, sceneTag({{0, "A"}}, 60, {})).showFrame().end().plain();
  bad->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  bad->setRootMovie(bad, false);
  for (int n = 0; n < 100 && bad->doTag() == kTagExecuted; n++) {
  }
  EXPECT_EQ(other.aborts, 1) << "a scene count above the bytes left";
  env.destroy(bad);
}

}  // namespace
}  // namespace coreplayer
