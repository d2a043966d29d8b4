// A root clip with two scenes in the real player: the probe movie's document class over four frames whose
// scene and label data names scene "A" (frames 1 and 2, label "a1" on the first) and scene "B" (frames 3 and
// 4, label "b1" on the first), fed through the load road and ticked on the virtual clock. The scene seeks,
// the label lookup within a scene and their errors, as the movie's code calls them.
#include <string>
#include <vector>

#include "displaytest_movie/displaytest_movie_natives.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/silent_debugger.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {
namespace {

class MovieClipScenesTest : public ProbeMovie {
 protected:
  void SetUp() override {
    ProbeMovie::SetUp();
    ASSERT_TRUE(play(scenesMovie(), [&] { call(root()->toAtom(), "stop"); }));
    clip = root()->toAtom();
  }

  static std::vector<uint8_t> scenesMovie() {
    using namespace tarro::movie_tags;
    SwfWriter w = header(10, 4000, 3000, 30, 4);
    fileAttributes(w, kScriptVmContent);
    // DefineSceneAndFrameLabelData: the scenes' first frames and names, then the labels' frames and names
    // (every number below 128, one byte in its encoding).
    w.beginTag(86, true);
    w.writeByte(2);
    for (auto [offset, name] : {std::pair{0, "A"}, {2, "B"}}) {
      w.writeByte(uint8_t(offset));
      string(w, name);
    }
    w.writeByte(2);
    for (auto [frame, name] : {std::pair{0, "a1"}, {2, "b1"}}) {
      w.writeByte(uint8_t(frame));
      string(w, name);
    }
    w.endTag();
    doAbc(w, tarro::support::stubOf(displaytest_movie::record));
    symbolClass(w, {{0, "displaytest.ProbeMain"}});
    for (int i = 0; i < 4; i++) showFrame(w);
    return finish(w);
  }

  // The movie's own code calls the clip: the error id (-1 for none).
  int32_t asMovie(const char* name, std::initializer_list<Atom> args = {}) {
    int32_t id = -1;
    movie.p->enter([&] {
      coreplayer::ScriptPlayer* m = movie.root();
      auto* context = coreplayer::PlayerCodeContext::create(movie.p->gc, core->domainEnvOfMovie(m), m,
                                                            core->scriptHooks()->securityContextOf(m));
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      id = errorOf([&] { call(clip, name, args); });
    });
    return id;
  }
  // "<scene> <frame in scene> <playing or stopped>".
  std::string where() {
    return text(get(get(clip, "currentScene"), "name")) + " " +
           std::to_string(int32_t(number(get(clip, "currentFrame")))) +
           (get(clip, "isPlaying") == korvex::kTrueAtom ? " playing" : " stopped");
  }

  Atom clip = 0;
};

TEST_F(MovieClipScenesTest, SceneSeeksGoToTheNeighboursFirstFrameAndPlay) {
  EXPECT_EQ(where(), "A 1 stopped");
  EXPECT_EQ(number(get(get(clip, "scenes"), "length")), 2);
  struct Step {
    const char* call;
    const char* expected;
  };
  const Step steps[] = {
      {"nextScene", "B 1 playing"}, {"stop", "B 1 stopped"},      {"nextScene", "B 1 playing"},
      {"prevScene", "A 1 playing"}, {"nextFrame", "A 2 stopped"}, {"prevScene", "A 1 playing"},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(asMovie(s.call), -1) << s.call << ": " << text(thrown);
    EXPECT_EQ(where(), s.expected) << "after " << s.call;
  }
  movie.tick(34);
  EXPECT_EQ(where(), "A 2 playing") << "the seek played on";
}

TEST_F(MovieClipScenesTest, LabelsAreLookedUpInTheirSceneAndUnknownNamesAreRefused) {
  tarro::support::SilentDebugger debugger(core);  // with one attached, messages carry their arguments
  core->setDebugger(&debugger);
  EXPECT_EQ(asMovie("gotoAndStop", {str("b1")}), 2109) << "a label of another scene";
  EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
  EXPECT_EQ(text(get(thrown, "message")), "Error #2109: Frame label b1 not found in scene A.");
  EXPECT_EQ(where(), "A 1 stopped");
  EXPECT_EQ(asMovie("gotoAndStop", {str("b1"), str("B")}), -1);
  EXPECT_EQ(where(), "B 1 stopped");
  EXPECT_EQ(text(get(clip, "currentLabel")), "b1");
  Atom labels = get(clip, "currentLabels");
  ASSERT_EQ(number(get(labels, "length")), 1);
  EXPECT_EQ(text(get(get(labels, "0"), "name")), "b1");
  EXPECT_EQ(number(get(get(labels, "0"), "frame")), 1) << "counted within the scene";
  EXPECT_EQ(asMovie("gotoAndStop", {integer(2), str("A")}), -1);
  EXPECT_EQ(where(), "A 2 stopped");
  EXPECT_EQ(asMovie("gotoAndPlay", {integer(1), str("C")}), 2108) << "an unknown scene";
  EXPECT_EQ(text(get(thrown, "message")), "Error #2108: Scene C was not found.");
  EXPECT_EQ(where(), "A 2 stopped");
  core->setDebugger(nullptr);
}

// A frame script that throws: the error reaches the movie's uncaught-error listeners (that it stops its clip
// is the timeline movie's test).
class FrameScriptErrors : public ProbeMovie {};

TEST_F(FrameScriptErrors, AThrowingFrameScriptIsReportedToTheUncaughtErrorListeners) {
  describe = [this](korvex::ScriptObject* e) {
    return text(get(e->toAtom(), "type")) + " " + text(get(get(e->toAtom(), "error"), "errorID"));
  };
  ASSERT_TRUE(play(probeMovie(13), [&] {
    Atom errors = get(get(root()->toAtom(), "loaderInfo"), "uncaughtErrorEvents");
    call(errors, "addEventListener", {str("uncaughtError"), handler()});
    toplevel->throwArgumentError(2004);
  }));
  EXPECT_EQ(events, std::vector<std::string>{"uncaughtError 2004"});
}

}  // namespace
}  // namespace natives_testing
