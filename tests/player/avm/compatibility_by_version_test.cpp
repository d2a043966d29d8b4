// Content of different versions running in one player: each movie's code sees the compatibility flags of
// its own version, through its code context, in every behaviour the VM reads them for. The callers are the
// compiled initialisers of three movie blocks, which call the package-level functions by name.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "avmtest_block_c/avmtest_block_c_natives.h"
#include "avmtest_block_d/avmtest_block_d_natives.h"
#include "avmtest_block_e/avmtest_block_e_natives.h"
#include "tests/player/avm/script_host_world.h"
#include "vm/core/compatibility_flags.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace tarro::testing {
namespace {

using korvex::Atom;

std::string utf8(korvex::AvmCore* core, Atom value) {
  korvex::StringUtf8Buffer b(core->atomToString(value));
  return std::string(b.c_str(), size_t(b.length()));
}

// What a compiled method does to call a package-level function: the strict lookup of its name, then the
// call on the object found. Each answer (or what was thrown) is logged as "block what = text".
void probePackageFunctions(korvex::MethodEnv* env, const char* block) {
  korvex::AvmCore* core = env->core();
  korvex::Toplevel* toplevel = env->toplevel();
  korvex::MethodFrame frame(core, env);
  auto str = [&](const char* s) { return core->newStringUTF8Cstr(s)->toAtom(); };
  auto log = [&](const std::string& what, const std::string& text) {
    scriptLog().push_back(std::string(block) + " " + what + " = " + text);
  };
  auto attempt = [&](const std::string& what, const std::function<Atom()>& f) {
    korvex::ExceptionFrame handler(core, korvex::ExceptionFrame::kHandle);
    try {
      Atom result = f();
      handler.endTry();
      log(what, utf8(core, result));
    } catch (const korvex::ScriptThrow& thrown) {
      handler.beginCatch();
      log(what, utf8(core, thrown.exception->value()));
    }
  };
  auto name = [&](const char* s) {
    return korvex::Multiname(core->findPublicNamespace(), core->internStringLatin1(s));
  };
  auto callGlobal = [&](const char* function, std::vector<Atom> args) {
    korvex::Multiname m = name(function);
    std::vector<Atom> argv{korvex::aotFindPropStrict(nullptr, &m, env, -1, 0, nullptr)};
    argv.insert(argv.end(), args.begin(), args.end());
    return korvex::aotCallPropertyArgs(&frame, &m, int32_t(argv.size()), argv.data());
  };

  char flags[16];
  std::snprintf(flags, sizeof flags, "%06x", core->currentCompatibilityFlags().bits());
  log("flags", flags);
  attempt("decodeURIComponent", [&] { return callGlobal("decodeURIComponent", {str("%F0%9F%98%80")}); });
  attempt("encodeURIComponent", [&] { return callGlobal("encodeURIComponent", {str("\xF0\x9F\x98\x80")}); });
  for (int32_t bug : {504525, 574600, 661330}) {
    attempt("bugzilla(" + std::to_string(bug) + ")",
            [&] { return callGlobal("bugzilla", {korvex::AvmCore::intToAtom(bug)}); });
  }
  attempt("0.7.toFixed(0)", [&] {
    korvex::Multiname toFixed = name("toFixed");
    Atom argv[2] = {core->doubleToAtom(0.7), korvex::AvmCore::intToAtom(0)};
    return korvex::aotCallPropertyArgs(&frame, &toFixed, 2, argv);
  });
  attempt("vector[\"1.5\"]", [&] {
    korvex::VectorObject* v = korvex::VectorClass::newVector(toplevel, toplevel->intClass(), 2);
    return v->getAtomProperty(str("1.5"));
  });
  attempt("new XML", [&] {
    korvex::Multiname xml = name("XML");
    Atom cls =
        korvex::aotGetProperty(&frame, &xml, korvex::aotFindPropStrict(nullptr, &xml, env, -1, 0, nullptr));
    Atom argv[2] = {cls, str("<p:a xmlns:p='u'>t</a>")};
    return korvex::aotConstruct(&frame, cls, 2, argv);
  });
}

}  // namespace
}  // namespace tarro::testing

void avmtest_block_c::compiled::global_scriptInit(korvex::ScriptObject*, korvex::MethodEnv* env) {
  tarro::testing::probePackageFunctions(env, "c");
}
void avmtest_block_d::compiled::global_scriptInit(korvex::ScriptObject*, korvex::MethodEnv* env) {
  tarro::testing::probePackageFunctions(env, "d");
}
void avmtest_block_e::compiled::global_scriptInit(korvex::ScriptObject*, korvex::MethodEnv* env) {
  tarro::testing::probePackageFunctions(env, "e");
}

namespace tarro::testing {
namespace {

using Log = std::vector<std::string>;
using korvex::CompatibilityFlags;

class CompatibilityByVersionTest : public ScriptHostWorld {
 protected:
  // Another root movie of script VM content in the same player.
  coreplayer::ScriptPlayer* rootMovieOfVersion(uint32_t version) {
    coreplayer::ScriptPlayer* m = coreplayer::ScriptPlayer::create(player->gc, player);
    m->setRootMovie(m, false);
    m->actionScript3 = m->securityContextAS3 = true;
    m->swfVersion = version;
    return m;
  }
  // What a block logs for content of the given flags.
  static Log expected(const char* block, uint32_t version) {
    CompatibilityFlags f(version);
    char flags[16];
    std::snprintf(flags, sizeof flags, "%06x", f.bits());
    auto bit = [&](int n) { return (f.bits() >> n & 1) != 0; };
    auto line = [&](const std::string& what, const std::string& text) {
      return std::string(block) + " " + what + " = " + text;
    };
    const char* uriError = "URIError: Error #1052";
    return {
        line("flags", flags),
        line("decodeURIComponent", bit(15) ? "\xF0\x9F\x98\x80" : uriError),
        line("encodeURIComponent", bit(15) ? "%F0%9F%98%80" : uriError),
        line("bugzilla(504525)", bit(3) ? "true" : "false"),
        line("bugzilla(574600)", bit(12) ? "true" : "false"),
        line("bugzilla(661330)", bit(17) ? "true" : "false"),
        line("0.7.toFixed(0)", bit(5) ? "0" : "1."),
        line("vector[\"1.5\"]", bit(2) ? "RangeError: Error #1125" : "ReferenceError: Error #1069"),
        line("new XML", bit(14) ? "TypeError: Error #1085" : "t"),
    };
  }
};

TEST_F(CompatibilityByVersionTest, EachMovieSeesTheFlagsOfItsOwnVersion) {
  const uint32_t newest = CompatibilityFlags::kNewestVersion;
  run([&] {
    movie->swfVersion = 9;
    coreplayer::ScriptPlayer* old = rootMovieOfVersion(1);
    coreplayer::ScriptPlayer* latest = rootMovieOfVersion(newest);
    keep[10] = old;
    keep[11] = latest;
    auto c = stubOf(avmtest_block_c::record), d = stubOf(avmtest_block_d::record),
         e = stubOf(avmtest_block_e::record);
    core->loadAbcBlock(c.data(), int32_t(c.size()), old, true);
    core->loadAbcBlock(d.data(), int32_t(d.size()), movie, true);
    core->loadAbcBlock(e.data(), int32_t(e.size()), latest, true);
    // A version changed after the code was loaded does not change its flags: its code context keeps them.
    movie->swfVersion = 1;
    core->executeQueuedScripts();
    Log want = expected("c", 1);
    for (const std::string& l : expected("d", 9)) want.push_back(l);
    for (const std::string& l : expected("e", newest)) want.push_back(l);
    EXPECT_EQ(scriptLog(), want);
    EXPECT_EQ(consoleLines(), Log{});
  });
}

// The code context carries the player's flags of its movie's version as well as the VM's.
TEST_F(CompatibilityByVersionTest, ACodeContextCarriesItsMoviesFlags) {
  run([&] {
    for (uint32_t version : {3u, 9u, 12u}) {
      movie->swfVersion = version;
      auto* context = coreplayer::PlayerCodeContext::create(player->gc, nullptr, movie, nullptr);
      keep[12] = context;
      movie->swfVersion = 0;
      coreplayer::PlayerCompatibilityFlags want =
          coreplayer::PlayerAvmCore::newCompatibilityFlags(int32_t(version));
      coreplayer::PlayerCompatibilityFlags got = context->compatibilityFlags();
      EXPECT_EQ(got.vm.bits(), want.vm.bits()) << version;
      EXPECT_EQ(got.playerMask, want.playerMask) << version;
      EXPECT_EQ(context->compatibility().bits(), want.vm.bits()) << version;
      EXPECT_EQ(context->swfVersion(), version);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      EXPECT_EQ(core->currentCompatibilityFlags().bits(), want.vm.bits()) << version;
      EXPECT_EQ(core->toplevel()->compatibilityBits(), want.vm.bits()) << version;
    }
  });
}

}  // namespace
}  // namespace tarro::testing
