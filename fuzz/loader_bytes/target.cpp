// Arbitrary bytes through a Loader's byte load: the movie's own code makes a Loader on its root and loads the
// bytes, the real movie loader sniffs, parses and admits them, and the player plays a few frames on its
// virtual clock. Every input ends in a shown movie or image or in the load's own error events, each load
// ends once (at most one init and one complete, never both a complete and an error), an unload lets the
// movie go, and the core's frame chains are as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_loader_movie/fuzz_loader_movie_natives.h"
#include "natives/display/loader_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/support/natives_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/compiled_stub.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace {

using korvex::Atom;
namespace platform = scripts_platform::natives;

struct FuzzLoaderWorld;
FuzzLoaderWorld* world = nullptr;

// What the root's `handle` heard of the current load.
struct Heard {
  int init = 0;
  int complete = 0;
  int errors = 0;
  int other = 0;
};

struct FuzzLoaderWorld {
  FuzzLoaderWorld() {
    world = this;  // frame 1's script finds the world while the constructor plays the movie
    static korvex::CompiledLibraryRecord* const records[] = {&fuzz_loader_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    if (!movie.start()) std::abort();
    using namespace tarro::movie_tags;
    SwfWriter w = header(10, 4000, 3000, 30, 1);
    fileAttributes(w, kScriptVmContent);
    doAbc(w, tarro::support::stubOf(fuzz_loader_movie::record));
    symbolClass(w, {{0, "fuzzloader.LoaderMain"}});
    showFrame(w);
    movie.root()->url = "http://127.0.0.1/main.swf";
    movie.load(finish(w));
    movie.tick();
    if (!root) std::abort();
    keep = static_cast<void**>(movie.p->gc->allocRootMemory(4 * sizeof(void*)));
    keep[0] = root;
  }
  natives_testing::NativesParts parts;
  tarro::testing::PlayingMovie movie{tarro::testing::PlayingMovie::kViewWidth,
                                     tarro::testing::PlayingMovie::kViewHeight, &parts};
  coreplayer::MovieClipObject* root = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
  Heard heard;
};

// Runs `work` as the root movie's own code, inside the player; false when it threw a script value.
template <class Work>
bool asMovieCode(Work&& work) {
  bool ok = true;
  FuzzLoaderWorld& w = *world;
  w.movie.p->enter([&] {
    korvex::AvmCore* core = w.core;
    korvex::MethodFrame* const frames = core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = core->exceptionFrame;
    coreplayer::ScriptPlayer* root = w.movie.root();
    auto* code = coreplayer::PlayerCodeContext::create(w.movie.p->gc, w.core->domainEnvOfMovie(root), root,
                                                       root->securityContext.get());
    {
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      korvex::ExceptionFrame guard(core, korvex::ExceptionFrame::kHandle);
      try {
        work();
        guard.endTry();
      } catch (const korvex::ScriptThrow& thrown) {
        guard.beginCatch();
        if (!thrown.exception->isCatchableByScript()) std::abort();
        ok = false;
      }
    }
    if (core->currentMethodFrame != frames || core->exceptionFrame != tries) std::abort();
  });
  return ok;
}

}  // namespace

namespace fuzz_loader_movie::compiled {

void LoaderMain_frame1(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  world->root = reinterpret_cast<coreplayer::MovieClipObject*>(self);
  world->core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
}

void LoaderMain_handle(korvex::MovieClipObject*, korvex::EventObject* event, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  auto* e = reinterpret_cast<korvex::ScriptObject*>(event);
  korvex::Atom type = e->toplevel()->getPublicProperty(e, env->core()->internStringLatin1("type"));
  korvex::StringUtf8Buffer text(env->core()->atomToString(type));
  const std::string name = text.c_str();
  Heard& h = world->heard;
  if (name == "init")
    h.init++;
  else if (name == "complete")
    h.complete++;
  else if (name == "ioError" || name == "securityError")
    h.errors++;
  else
    h.other++;
}

}  // namespace fuzz_loader_movie::compiled

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  if (!world) new FuzzLoaderWorld();
  FuzzLoaderWorld& w = *world;
  w.heard = Heard{};
  coreplayer::LoaderObject* loader = nullptr;
  const bool loaded = asMovieCode([&] {
    coreplayer::PlayerToplevel* top = w.core->toplevel();
    korvex::ClassClosure* loaders = top->platformClass(scripts_platform_ids::kClass_Loader);
    Atom argv[1] = {loaders->toAtom()};
    loader = reinterpret_cast<coreplayer::LoaderObject*>(korvex::atomPointer(loaders->construct(0, argv)));
    w.keep[1] = loader;
    Atom handle = top->getPublicProperty(w.root, w.core->internStringLatin1("handle"));
    for (const char* type : {"init", "complete", "ioError", "securityError", "unload"}) {
      Atom args[3] = {loader->contentLoaderInfo()->toAtom(), w.core->internStringLatin1(type)->toAtom(),
                      handle};
      top->callProperty(
          args[0],
          korvex::Multiname(w.core->findPublicNamespace(), w.core->internStringLatin1("addEventListener")), 2,
          args);
    }
    platform::DisplayObjectContainer_addChild(w.root, loader);
    korvex::ClassClosure* arrays = top->builtinClass(scripts_core_ids::kClass_ByteArray);
    Atom none[1] = {arrays->toAtom()};
    auto* bytes = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(arrays->construct(0, none)));
    w.keep[2] = bytes;
    bytes->array().write(data, uint32_t(size));
    auto* domains = static_cast<coreplayer::ApplicationDomainClass*>(
        top->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
    platform::Loader_private__loadBytes(loader, bytes, false,
                                        platform::ApplicationDomain_static_get_currentDomain(domains),
                                        nullptr, nullptr, korvex::kNullObjectAtom, 0, true, nullptr);
  });
  if (!loader) std::abort();
  for (int i = 0; i < 4; i++) w.movie.tick(34);
  const Heard h = w.heard;
  if (h.init > 1 || h.complete > 1 || h.errors > 1) std::abort();
  if (h.complete && h.errors) std::abort();
  if (h.init && !loader->content() && loader->loadState() != coreplayer::LoadState::kDecoding) std::abort();
  (void)loaded;
  asMovieCode([&] {
    platform::Loader_private__unload(loader, true, false);
    platform::DisplayObjectContainer_removeChild(w.root, loader);
  });
  if (loader->movie() || loader->content()) std::abort();
  w.keep[1] = nullptr;
  w.keep[2] = nullptr;
  return 0;
}
