// The probe movie's fixture and its frame script.
#include "tests/natives/display/probe_movie.h"

#include "displaytest_movie/displaytest_movie_natives.h"
#include "tests/support/compiled_stub.h"
#include "vm/core/method_env.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace natives_testing {

std::function<void(coreplayer::MovieClipObject*)> ProbeMovie::frame1;
std::function<void(coreplayer::MovieClipObject*)> ProbeMovie::childFrame1;
std::function<korvex::Atom(coreplayer::MovieClipObject*, korvex::Atom)> ProbeMovie::childBridged;
std::function<std::string(korvex::ScriptObject*)> ProbeMovie::describe;
std::vector<std::string> ProbeMovie::events;

void ProbeMovie::SetUp() {
  // The movie's stub names the block's compiled record, which the VM finds in the compiled library list.
  static korvex::CompiledLibraryRecord* const records[] = {&displaytest_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  ASSERT_TRUE(movie.start());
}

void ProbeMovie::TearDown() {
  frame1 = nullptr;
  childFrame1 = nullptr;
  childBridged = nullptr;
  describe = nullptr;
  events.clear();
  movie.stop();
  korvex::setCompiledLibraryList(nullptr, 0);
}

std::vector<uint8_t> ProbeMovie::probeMovie(int32_t version, int32_t widthTwips, int32_t heightTwips,
                                            uint32_t attributes) {
  return documentMovie(displaytest_movie::record, "displaytest.ProbeMain", version, widthTwips, heightTwips,
                       attributes);
}

std::vector<uint8_t> ProbeMovie::documentMovie(const korvex::CompiledLibraryRecord& record,
                                               const char* documentClass, int32_t version, int32_t widthTwips,
                                               int32_t heightTwips, uint32_t attributes) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(version, widthTwips, heightTwips, 30, 1);
  fileAttributes(w, kScriptVmContent | attributes);
  doAbc(w, tarro::support::stubOf(record));
  symbolClass(w, {{0, documentClass}});
  showFrame(w);
  return finish(w);
}

bool ProbeMovie::play(const std::vector<uint8_t>& file, const std::function<void()>& script) {
  bool ran = false;
  frame1 = [&](coreplayer::MovieClipObject* self) {
    root_ = self;
    core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
    toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
    ran = true;
    script();
  };
  movie.load(file);
  movie.tick();
  frame1 = nullptr;
  return ran;
}

bool ProbeMovie::playThrough(const std::vector<uint8_t>& file, const std::function<void()>& script) {
  bool finished = false;
  const bool ran = play(file, [&] {
    script();
    finished = true;
  });
  return ran && finished;
}

}  // namespace natives_testing

namespace displaytest_movie::compiled {

// A compiled method links its frame, so the work runs under the movie's code context as the method's does.
void ProbeMain_frame1(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (natives_testing::ProbeMovie::frame1)
    natives_testing::ProbeMovie::frame1(reinterpret_cast<coreplayer::MovieClipObject*>(self));
}

void ProbeMain_handle(korvex::MovieClipObject* self, korvex::EventObject* event, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  auto* e = reinterpret_cast<korvex::ScriptObject*>(event);
  using natives_testing::ProbeMovie;
  if (ProbeMovie::describe) {
    ProbeMovie::events.push_back(ProbeMovie::describe(e));
    return;
  }
  korvex::Atom type = e->toplevel()->getPublicProperty(e, env->core()->internStringLatin1("type"));
  korvex::StringUtf8Buffer text(env->core()->atomToString(type));
  ProbeMovie::events.push_back(text.c_str());
}

}  // namespace displaytest_movie::compiled
