// The toplevel's services over a real core and the real platform library: the SecurityErrors of the
// access and URL checks' result codes, definitions by qualified name (with a movie block of its own), and
// the multi-byte text of the streams (its bounds, its code pages, and a script ByteArray reaching them).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "avmtest_toplevel_movie/avmtest_toplevel_movie_natives.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/url_access.h"
#include "player/movie/timeline/script_player.h"
#include "scripts/core/builtin_library.h"
#include "scripts_core/scripts_core_ids.h"
#include "tests/player/test_player.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/silent_debugger.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/namespace.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/data_stream.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace {

int gFlakyFailures = 0;  // how many more runs of Flaky's class initializer throw
int gFlakyRuns = 0;

}  // namespace

namespace avmtest_toplevel_movie::compiled {

void Flaky_classInit(korvex::ClassClosure*, korvex::MethodEnv* env) {
  gFlakyRuns++;
  if (gFlakyFailures > 0) {
    gFlakyFailures--;
    env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  }
}

}  // namespace avmtest_toplevel_movie::compiled

namespace tarro::testing {
namespace {

using coreplayer::PlayerToplevel;

korvex::CompiledLibraryRecord* const kRecords[] = {&avmtest_toplevel_movie::record};

class ToplevelServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFlakyFailures = gFlakyRuns = 0;
    korvex::setCompiledLibraryList(kRecords, 1);
    player = world.makePlayer();
    root = std::make_unique<QZgc::GCRoot>(world.gc.get(), keep, sizeof keep);
    run([&] {
      coreplayer::ScriptLibraries libraries;
      libraries.builtins = &scripts_core::builtinLibrary();
      player->avmCore = std::make_unique<coreplayer::PlayerAvmCore>(player, false, libraries);
      core = static_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get());
      toplevel = core->toplevel();
      movie = player->rootMovie();
      keep[0] = movie;
      movie->setRootMovie(movie, false);
      movie->actionScript3 = movie->securityContextAS3 = true;
      movie->swfVersion = 10;
      std::vector<uint8_t> stub = tarro::support::stubOf(avmtest_toplevel_movie::record);
      core->loadAbcBlock(stub.data(), int32_t(stub.size()), movie, false);
      domainEnv = core->domainEnvOfMovie(movie);
      // Message texts are written out only while a debugger is attached.
      debugger = std::make_unique<tarro::support::SilentDebugger>(core);
      core->setDebugger(debugger.get());
    });
  }
  void TearDown() override {
    run([&] { core->setDebugger(nullptr); });
    debugger.reset();
    root.reset();
    TestPlayerWorld::destroyPlayer(player);
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  template <class Work>
  void run(Work&& work) {
    player->enter(work);
  }
  std::string text(korvex::Atom a) {
    korvex::StringUtf8Buffer b(core->atomToString(a));
    return std::string(b.c_str(), size_t(b.length()));
  }
  korvex::String* str(const std::string& s) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
  }
  // The value f threw, kEmptyAtom when it threw nothing.
  korvex::Atom thrownValue(const std::function<void()>& f) {
    korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
    try {
      f();
      frame.endTry();
    } catch (const korvex::ScriptThrow& t) {
      frame.beginCatch();
      return t.exception->value();
    }
    return korvex::kEmptyAtom;
  }
  // "Class: text" of the error thrown by f, "none" when nothing was thrown.
  std::string thrownBy(const std::function<void()>& f) {
    korvex::Atom thrown = thrownValue(f);
    return thrown == korvex::kEmptyAtom ? "none" : text(thrown);
  }
  korvex::Atom definition(const std::string& name) {
    return toplevel->getDefinitionByName(domainEnv, str(name));
  }
  // A new script ByteArray of the builtin library, kept in keep[1].
  korvex::Atom newByteArray() {
    korvex::ClassClosure* cls = toplevel->builtinClass(int32_t(scripts_core_ids::kClass_ByteArray));
    korvex::Atom argv[1] = {cls->toAtom()};
    korvex::Atom bytes = cls->construct(0, argv);
    keep[1] = reinterpret_cast<void*>(korvex::atomPointer(bytes));
    return bytes;
  }
  korvex::Multiname publicName(const char* name) {
    return korvex::Multiname(core->findPublicNamespace(), core->internStringLatin1(name));
  }
  // receiver.name(args...) as script code calls it.
  korvex::Atom call(korvex::Atom receiver, const char* name, std::vector<korvex::Atom> args) {
    args.insert(args.begin(), receiver);
    return toplevel->callProperty(receiver, publicName(name), int32_t(args.size() - 1), args.data());
  }
  static korvex::ByteArray& arrayOf(korvex::Atom bytes) {
    return reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(bytes))->array();
  }
  static std::string content(korvex::Atom bytes) {
    korvex::ByteArray& a = arrayOf(bytes);
    return a.length() ? std::string(reinterpret_cast<const char*>(a.bytes()), a.length()) : std::string();
  }

  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  PlayerToplevel* toplevel = nullptr;
  coreplayer::ScriptPlayer* movie = nullptr;
  korvex::DomainEnv* domainEnv = nullptr;
  std::unique_ptr<tarro::support::SilentDebugger> debugger;
  std::unique_ptr<QZgc::GCRoot> root;
  void* keep[4] = {};
};

// ---- security violations

TEST_F(ToplevelServicesTest, EachRefusalCodeRaisesItsSecurityError) {
  const char* caller = "http://a.example/a.swf";
  const char* target = "http://b.example/b.swf";
  struct Case {
    int32_t result;
    const char* target;
    const char* expected;
  };
  const Case cases[] = {
      {0, target, "none"},
      {1, target, "none"},
      {12, target, "none"},
      {-1, target, "none"},
      {2, target,
       "SecurityError: Error #2193: Security sandbox violation: Op.name: http://a.example/a.swf cannot "
       "access "
       "http://b.example/b.swf."},
      {3, target,
       "SecurityError: Error #2122: Security sandbox violation: Op.name: http://a.example/a.swf cannot "
       "access "
       "http://b.example/b.swf. A policy file is required, but the checkPolicyFile flag was not set when "
       "this "
       "media was loaded."},
      {4, target,
       "SecurityError: Error #2123: Security sandbox violation: Op.name: http://a.example/a.swf cannot "
       "access "
       "http://b.example/b.swf. No policy files granted access."},
      {5, "file:///c/d.txt",
       "SecurityError: Error #2148: SWF file http://a.example/a.swf cannot access local resource "
       "file:///c/d.txt. Only local-with-filesystem and trusted local SWF files may access local resources."},
      {6, target,
       "SecurityError: Error #2028: Local-with-filesystem SWF file http://a.example/a.swf cannot access "
       "Internet URL http://b.example/b.swf."},
      {7, "ht%tp:x", "SecurityError: Error #2147: Forbidden protocol in URL ht%tp:x."},
      {8, target,
       "SecurityError: Error #2146: Security sandbox violation: http://a.example/a.swf cannot call Op.name "
       "because the HTML/container parameter allowNetworking has the value none."},
      {10, "javascript:go()",
       "SecurityError: Error #2169: The method Op.name may not be used for browser scripting.  The URL "
       "javascript:go() requested by http://a.example/a.swf is being ignored.  If you intend to call browser "
       "script, use navigateToURL instead."},
      {11, target,
       "SecurityError: Error #2176: Certain actions, such as those that display a pop-up window, may only be "
       "invoked upon user interaction, for example by a mouse click or button press."},
      // A blocked port names the port and the scheme it was asked with; a relative target is the caller's.
      {9, "http://b.example:21/x",
       "SecurityError: Error #2156: Port 21 may not be accessed using protocol http. Calling SWF was "
       "http://a.example/a.swf."},
      {9, "HTTPS://b.example:25/",
       "SecurityError: Error #2156: Port 25 may not be accessed using protocol https. Calling SWF was "
       "http://a.example/a.swf."},
      {9, "ftp://b.example:22/",
       "SecurityError: Error #2156: Port 22 may not be accessed using protocol ftp. Calling SWF was "
       "http://a.example/a.swf."},
      // The port as the URL model reads it: schemes it does not know have no port of their own.
      {9, "rtmp://b.example:23/",
       "SecurityError: Error #2156: Port 23 may not be accessed using protocol <unknown>. Calling SWF was "
       "http://a.example/a.swf."},
      {9, "b.swf",
       "SecurityError: Error #2156: Port 80 may not be accessed using protocol http. Calling SWF was "
       "http://a.example/a.swf."},
  };
  player->networkingMode = 2;
  run([&] {
    for (const Case& c : cases)
      EXPECT_EQ(thrownBy([&] { toplevel->throwSecurityViolation(c.result, "Op.name", caller, c.target); }),
                c.expected)
          << c.result << " " << c.target;
    // Missing texts read as empty ones.
    EXPECT_EQ(thrownBy([&] { toplevel->throwSecurityViolation(7, nullptr, nullptr, nullptr); }),
              "SecurityError: Error #2147: Forbidden protocol in URL .");
  });
}

// The URL check's own result codes reach their errors: each refusal of checkNavigateUrlScheme raises the
// error its code stands for.
class FixedContext : public coreplayer::UrlSecurityContext {
 public:
  FixedContext(int32_t sandbox, const char* url) : sandbox_(sandbox), url_(url) {}
  int32_t sandboxType() const override { return sandbox_; }
  std::string url() const override { return url_; }

 private:
  int32_t sandbox_;
  std::string url_;
};

TEST_F(ToplevelServicesTest, TheUrlChecksRefusalsRaiseTheirErrors) {
  using namespace coreplayer;
  struct Case {
    int32_t sandbox;
    const char* url;
    int32_t networkingMode;
    bool checkPrivilege;
    int32_t result;
    const char* error;  // the start of the error's text
  };
  const Case cases[] = {
      {kSandboxRemote, "http://b.example/x", 0, false, kUrlAllowed, "none"},
      {kSandboxRemote, "file:///c/d.txt", 0, false, kUrlFileAccessRefused, "SecurityError: Error #2148"},
      {kSandboxLocalWithFile, "http://b.example/b.swf", 0, false, kUrlSchemeRefused,
       "SecurityError: Error #2028"},
      {kSandboxRemote, "a%b:x", 0, false, kUrlMalformedScheme, "SecurityError: Error #2147"},
      {kSandboxRemote, "http://b.example/x", 2, false, kUrlNetworkingOff,
       "SecurityError: Error #2146: Security sandbox violation: http://a.example/a.swf cannot call "
       "navigateToURL "
       "because the HTML/container parameter allowNetworking has the value none."},
      {kSandboxRemote, "http://b.example:25/", 0, false, kUrlPortBlocked,
       "SecurityError: Error #2156: Port 25 may not be accessed using protocol http."},
      {kSandboxRemote, "javascript:go()", 0, false, kUrlScriptRefused, "SecurityError: Error #2169"},
      {kSandboxRemote, "http://b.example/x", 0, true, kUrlNotPrivileged, "SecurityError: Error #2176"},
  };
  run([&] {
    for (const Case& c : cases) {
      FixedContext context(c.sandbox,
                           c.sandbox == kSandboxLocalWithFile ? "file:///a/a.swf" : "http://a.example/a.swf");
      UrlAccessHost host;
      host.networkingMode = player->networkingMode = c.networkingMode;
      int32_t result = checkNavigateUrlScheme(host, c.url, &context, kDataRequest, c.checkPrivilege);
      EXPECT_EQ(result, c.result) << c.url;
      std::string thrown = thrownBy(
          [&] { toplevel->throwSecurityViolation(result, "navigateToURL", context.url().c_str(), c.url); });
      EXPECT_EQ(thrown.substr(0, std::strlen(c.error)), c.error) << c.url;
    }
  });
}

// ---- argument checks

TEST_F(ToplevelServicesTest, NullChecksReachTheToplevelThroughAReceiver) {
  run([&] {
    korvex::ScriptObject* self = korvex::ArrayClass::of(toplevel)->newArray();
    EXPECT_EQ(thrownBy([&] { PlayerToplevel::checkNull(self, korvex::kNullObjectAtom, "target"); }),
              "TypeError: Error #2007: Parameter target must be non-null.");
    EXPECT_EQ(thrownBy([&] { PlayerToplevel::checkNull(self, static_cast<const void*>(nullptr), "child"); }),
              "TypeError: Error #2007: Parameter child must be non-null.");
    EXPECT_EQ(thrownBy([&] { PlayerToplevel::checkNull(self, self->toAtom(), "target"); }), "none");
    EXPECT_EQ(thrownBy([&] { PlayerToplevel::checkNull(self, self, "child"); }), "none");
    EXPECT_EQ(thrownBy([&] { toplevel->checkNull(korvex::kNullStringAtom, "type"); }),
              "TypeError: Error #2007: Parameter type must be non-null.");
    EXPECT_EQ(thrownBy([&] { toplevel->checkNonNegative(-3, "index"); }),
              "RangeError: Error #2027: Parameter index must be a non-negative number; got -3.");
    EXPECT_EQ(thrownBy([&] { toplevel->checkNonNegative(0, "index"); }), "none");
  });
}

TEST_F(ToplevelServicesTest, FloatArraysAreReadFromArraysOnly) {
  run([&] {
    korvex::Atom values[2] = {core->intToAtom(1), core->doubleToAtom(2.5)};
    korvex::ArrayObject* array = korvex::ArrayClass::of(toplevel)->newArrayFromValues(values, 2);
    float out[3] = {9, 9, 9};
    toplevel->readFloatArray(array->toAtom(), out, 3);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 2.5f, 0})) << "0 past its length";
    korvex::ClassClosure* ofString =
        korvex::VectorClass::getTypedVectorClass(toplevel, toplevel->stringClass());
    korvex::Atom argv[1] = {ofString->toAtom()};
    korvex::Atom vector = ofString->construct(0, argv);
    EXPECT_EQ(thrownBy([&] { toplevel->readFloatArray(vector, out, 3); }),
              "ArgumentError: Error #2005: Parameter 0 is of the incorrect type. Should be type Array.");
  });
}

TEST_F(ToplevelServicesTest, PlatformRequestsGoToTheToplevelsFactoryElseThePlayers) {
  player->componentFactory = std::make_unique<coreplayer::ComponentFactory>();
  coreplayer::ComponentFactory own;
  EXPECT_EQ(toplevel->componentFactory(), player->componentFactory.get());
  toplevel->setComponentFactory(&own);
  EXPECT_EQ(toplevel->componentFactory(), &own);
  toplevel->setComponentFactory(nullptr);
  EXPECT_EQ(toplevel->componentFactory(), player->componentFactory.get());
}

// ---- definitions by qualified name

TEST_F(ToplevelServicesTest, QualifiedNamesSplitAtTheLastColonsElseTheLastDot) {
  struct Case {
    const char* text;
    const char* uri;  // null: the core's public namespace
    const char* local;
  };
  const Case cases[] = {
      {"a.b::C", "a.b", "C"},       {"a.b.C", "a.b", "C"}, {"a::b.C", "a", "b.C"},
      {"a.b::c::D", "a.b::c", "D"}, {"C", nullptr, "C"},   {"::C", "", "C"},
  };
  run([&] {
    for (const Case& c : cases) {
      korvex::Multiname m = toplevel->parseQualifiedName(str(c.text));
      EXPECT_TRUE(m.isQualified()) << c.text;
      EXPECT_FALSE(m.isAttribute()) << c.text;
      EXPECT_EQ(m.name(), core->internStringLatin1(c.local)) << c.text;
      korvex::Namespace* ns = m.namespaceAt(0);
      if (!c.uri) {
        EXPECT_EQ(ns, core->findPublicNamespace()) << c.text;
      } else {
        EXPECT_EQ(ns->uri(), core->internStringLatin1(c.uri)) << c.text;
        EXPECT_EQ(ns, core->internNamespace(ns)) << c.text << ": interned";
      }
    }
  });
}

TEST_F(ToplevelServicesTest, DefinitionsResolveByEitherSeparatorAndVectorNames) {
  run([&] {
    korvex::Atom found = definition("toplevel.pkg::Found");
    ASSERT_TRUE(toplevel->classClass()->isType(found));
    EXPECT_EQ(text(found), "[class toplevel.pkg::Found]");
    EXPECT_EQ(definition("toplevel.pkg.Found"), found);
    EXPECT_EQ(definition("String"), toplevel->stringClass()->toAtom()) << "the public namespace";
    EXPECT_EQ(korvex::AvmCore::toNumber(definition("toplevel.pkg.notAClass")), 7);

    korvex::ClassClosure* foundClass = reinterpret_cast<korvex::ClassClosure*>(korvex::atomPointer(found));
    korvex::ClassClosure* ofString =
        korvex::VectorClass::getTypedVectorClass(toplevel, toplevel->stringClass());
    korvex::ClassClosure* ofFound = korvex::VectorClass::getTypedVectorClass(toplevel, foundClass);
    const std::pair<const char*, korvex::ClassClosure*> vectors[] = {
        {"Vector.<String>", ofString},
        {"__AS3__.vec.Vector.<String>", ofString},  // the base by its name first
        {"__AS3__.vec::Vector.<String>", ofString},
        {"Vector.<toplevel.pkg::Found>", ofFound},
        {"Vector.<Vector.<String>>", korvex::VectorClass::getTypedVectorClass(toplevel, ofString)},
    };
    for (const auto& [name, expected] : vectors) EXPECT_EQ(definition(name), expected->toAtom()) << name;
  });
}

TEST_F(ToplevelServicesTest, LookupErrors) {
  run([&] {
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { toplevel->getDefinitionByName(domainEnv, nullptr); },
         "ArgumentError: Error #1507: Argument name cannot be null."},
        {[&] { definition("toplevel.pkg.Missing"); },
         "ReferenceError: Error #2131: Definition toplevel.pkg.Missing cannot be found."},
        {[&] { definition("Found"); }, "ReferenceError: Error #2131: Definition Found cannot be found."},
        // Nine characters ending in ">" are no vector name; ten are, and name their missing part.
        {[&] { definition("Vector.<>"); },
         "ReferenceError: Error #2131: Definition Vector.<> cannot be found."},
        {[&] { definition("Vector.<X>"); }, "ReferenceError: Error #2131: Definition X cannot be found."},
        {[&] { definition("no.Vector.<String>"); },
         "ReferenceError: Error #2131: Definition no.Vector cannot be found."},
        // A vector of something that is no class is the content's TypeError, not the VM's fatal
        // VerifyError of corrupt code.
        {[&] { definition("Vector.<toplevel.pkg.notAClass>"); },
         "TypeError: Error #1127: Type application attempted on a non-parameterized type."},
        {[&] { definition("Vector.<Vector.<toplevel.pkg::notAClass>>"); },
         "TypeError: Error #1127: Type application attempted on a non-parameterized type."},
        {[&] { toplevel->resolveClassByName(domainEnv, "Vector.<toplevel.pkg.notAClass>"); },
         "TypeError: Error #1127: Type application attempted on a non-parameterized type."},
        {[&] { toplevel->resolveClassByName(domainEnv, "toplevel.pkg.notAClass"); },
         "ReferenceError: Error #1014: Class toplevel.pkg.notAClass could not be found."},
        {[&] { toplevel->resolveClassByName(domainEnv, "toplevel.pkg.Missing"); },
         "ReferenceError: Error #1014: Class toplevel.pkg.Missing could not be found."},
        {[&] { toplevel->resolveClassByName(str("String")); },
         "SecurityError: Error #2000: No active security context."},
        {[&] {
           toplevel->findDefiningScript(toplevel->parseQualifiedName(str("toplevel.pkg.Missing")), domainEnv);
         },
         "ReferenceError: Error #1065: Variable toplevel.pkg::Missing is not defined."},
    };
    for (const auto& [work, expected] : cases) EXPECT_EQ(thrownBy(work), expected);
    EXPECT_EQ(toplevel->resolveClassByName(domainEnv, "toplevel.pkg::Found")->toAtom(),
              definition("toplevel.pkg.Found"));
    EXPECT_TRUE(toplevel->hasDefinition(domainEnv, str("toplevel.pkg.Found")));
    EXPECT_TRUE(toplevel->hasDefinition(domainEnv, str("Vector.<toplevel.pkg.Found>")));
    EXPECT_FALSE(toplevel->hasDefinition(domainEnv, str("toplevel.pkg.Missing")));
    EXPECT_FALSE(toplevel->hasDefinition(domainEnv, str("Vector.<toplevel.pkg.notAClass>")));
    korvex::Atom typeError = thrownValue([&] { definition("Vector.<toplevel.pkg.notAClass>"); });
    EXPECT_TRUE(toplevel->builtinClass(korvex::kTypeErrorClassIndex)->isType(typeError));
    EXPECT_FALSE(toplevel->hasDefinition(domainEnv, nullptr));
  });
}

TEST_F(ToplevelServicesTest, DefinitionNamesListTheDomainsOwnScripts) {
  run([&] {
    korvex::VectorObject* names = toplevel->definitionNames(domainEnv);
    EXPECT_EQ(korvex::VectorClass::getTypedVectorClass(toplevel, toplevel->stringClass())->toAtom(),
              names->vectorClass()->toAtom());
    std::multiset<std::string> got;
    for (uint32_t i = 0; i < names->length(); i++) got.insert(text(names->elementAtom(i)));
    EXPECT_EQ(got, (std::multiset<std::string>{"toplevel.pkg::Flaky", "toplevel.pkg::Found",
                                               "toplevel.pkg::notAClass"}))
        << "not the platform's nor the builtins' definitions";
  });
}

TEST_F(ToplevelServicesTest, AFailedInitialiserRunsAgainOnTheNextLookup) {
  run([&] {
    ASSERT_EQ(gFlakyRuns, 0) << "the class's script has not run yet";
    gFlakyFailures = 1;
    EXPECT_EQ(thrownBy([&] { definition("toplevel.pkg.Flaky"); }),
              "TypeError: Error #1009: Cannot access a property or method of a null object reference.");
    EXPECT_EQ(gFlakyRuns, 1);
    korvex::Atom flaky = definition("toplevel.pkg::Flaky");
    EXPECT_EQ(gFlakyRuns, 2);
    EXPECT_EQ(text(flaky), "[class toplevel.pkg::Flaky]");
    EXPECT_EQ(definition("toplevel.pkg.Flaky"), flaky) << "once made, the definition stays";
    EXPECT_EQ(gFlakyRuns, 2);
  });
}

TEST_F(ToplevelServicesTest, ADeeplyNestedVectorNameOverflowsTheStackAsAScriptError) {
  run([&] {
    std::string name;
    const int depth = 200000;
    for (int i = 0; i < depth; i++) name += "Vector.<";
    name += "String";
    name.append(depth, '>');
    std::string thrown = thrownBy([&] { definition(name); });
    EXPECT_NE(thrown.find("Error #1023: Stack overflow occurred."), std::string::npos)
        << thrown.substr(0, 200);
  });
}

// ---- multi-byte text

constexpr const char* kEndOfFile = "EOFError 2030";

TEST_F(ToplevelServicesTest, MultiByteTextReadsWithinTheSource) {
  struct Case {
    int32_t codePage;
    std::string bytes;
    uint32_t length;
    const char* expected;  // the text, or the error
    uint32_t left;         // bytes still available afterwards
  };
  const Case cases[] = {
      {1200, std::string("h\0i\0", 4), 4, "hi", 0},
      {1201, std::string("\0h\0i", 4), 4, "hi", 0},
      {1200, std::string("h\0i\0!", 5), 5, "hi", 1},    // whole units only
      {1200, std::string("h\0\0\0i\0", 6), 6, "h", 0},  // a zero unit ends the text
      {1200, std::string("h", 1), 1, "", 1},
      {65001, "\xC3\xA9t\xC3\xA9", 5, "\xC3\xA9t\xC3\xA9", 0},
      {0, "\x8E", 1, "\xC3\xA9", 0},  // the system code page
      {0, std::string("a\0b", 3), 3, "a", 0},
      {0, "ab", 0, "", 2},
      {0, "", 0, "", 0},
      // A count past the end, also one whose size with its terminator passes 32 bits, allocates and reads
      // nothing.
      {0, "abc", 4, kEndOfFile, 3},
      {0, "abc", 0xFFFFFFFFu, kEndOfFile, 3},
      {1200, "abc", 0xFFFFFFFFu, kEndOfFile, 3},
      {65001, "abc", 0xFFFFFFFEu, kEndOfFile, 3},
  };
  run([&] {
    korvex::ClassClosure* eofError = toplevel->builtinClass(korvex::kEOFErrorClassIndex);
    for (const Case& c : cases) {
      korvex::BytesInput in(toplevel->streams(), reinterpret_cast<const uint8_t*>(c.bytes.data()),
                            uint32_t(c.bytes.size()));
      korvex::String* result = nullptr;
      korvex::Atom error = thrownValue([&] { result = toplevel->readMultiByte(c.codePage, c.length, &in); });
      if (error == korvex::kEmptyAtom) {
        EXPECT_EQ(text(result->toAtom()), c.expected) << c.codePage << " " << c.length;
      } else {
        EXPECT_EQ(kEndOfFile, c.expected) << c.codePage << " " << c.length;
        EXPECT_TRUE(eofError->isType(error)) << text(error);
        EXPECT_NE(text(error).find("Error #2030: End of file was encountered."), std::string::npos);
      }
      EXPECT_EQ(in.available(), c.left) << c.codePage << " " << c.length;
    }
  });
}

TEST_F(ToplevelServicesTest, MultiByteTextWritesInTheCodePage) {
  struct Case {
    int32_t codePage;
    std::string text;  // UTF-8
    std::string bytes;
  };
  const std::string withZero("a\0b", 3);
  const Case cases[] = {
      {1200, "h\xC3\xA9", std::string("h\0\xE9\0", 4)},
      {1201, "h\xC3\xA9", std::string("\0h\0\xE9", 4)},
      {1200, "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},  // a pair stays two units
      {65001, "h\xC3\xA9", "h\xC3\xA9"},
      // The system code page: Latin-1 with its own characters at 0x80..0x9F, "?" for the others.
      {0, "h\xC3\xA9\xE2\x82\xAC\xE2\x98\x83", "h\xE9\x80?"},
      {0, "", ""},
      // Eight-bit code pages end at the first zero character; the 16-bit ones write every unit.
      {0, withZero, "a"},
      {65001, withZero, "a"},
      {1200, withZero, std::string("a\0\0\0b\0", 6)},
  };
  run([&] {
    for (const Case& c : cases) {
      korvex::Atom bytes = newByteArray();
      toplevel->writeMultiByte(c.codePage, str(c.text), &arrayOf(bytes));
      EXPECT_EQ(content(bytes), c.bytes) << c.codePage << " " << c.text;
    }
    korvex::Atom bytes = newByteArray();
    toplevel->writeMultiByte(0, nullptr, &arrayOf(bytes));
    EXPECT_EQ(content(bytes), "") << "no string writes nothing";
  });
}

TEST_F(ToplevelServicesTest, AScriptByteArrayReadsAndWritesThroughThePlayersCodePages) {
  run([&] {
    korvex::Atom bytes = newByteArray();
    // A name of a single-byte page other than UTF-8 writes the system code page.
    call(bytes, "writeMultiByte",
         {str("\xE2\x82\xAC"
              "5")
              ->toAtom(),
          str("windows-1252")->toAtom()});
    EXPECT_EQ(content(bytes),
              "\x80"
              "5");
    call(bytes, "writeByte", {core->intToAtom(0x8E)});
    arrayOf(bytes).setPosition(1);
    EXPECT_EQ(text(call(bytes, "readMultiByte", {core->intToAtom(2), str("macintosh")->toAtom()})),
              "5\xC3\xA9");
    EXPECT_EQ(arrayOf(bytes).position(), 3u);

    // A read past the end consumes nothing and throws the stream's EOFError.
    arrayOf(bytes).setPosition(1);
    korvex::Atom error = thrownValue([&] {
      call(bytes, "readMultiByte", {core->intToAtom(3), str("macintosh")->toAtom()});
    });
    EXPECT_TRUE(toplevel->builtinClass(korvex::kEOFErrorClassIndex)->isType(error)) << text(error);
    EXPECT_EQ(arrayOf(bytes).position(), 1u);
    // The vexil.errors classes name their prototypes, while their instances keep Error's name.
    EXPECT_EQ(text(error), "Error: Error #2030: End of file was encountered.");
    korvex::ScriptObject* eof = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(error));
    korvex::ScriptObject* proto = eof->getDelegate();
    EXPECT_EQ(text(toplevel->getProperty(proto->toAtom(), publicName("name"), proto->vtable())), "EOFError");

    // The toplevel finds each name's code page in the character-set table, in any letter case.
    korvex::Atom utf = newByteArray();
    call(utf, "writeMultiByte", {str("\xC3\xA9")->toAtom(), str("UTF-8")->toAtom()});
    EXPECT_EQ(content(utf), "\xC3\xA9");
    call(utf, "writeMultiByte", {str("A")->toAtom(), str("utf-16BE")->toAtom()});
    EXPECT_EQ(content(utf), std::string("\xC3\xA9\0A", 4));
    EXPECT_EQ(toplevel->charsetCodePage(str("no-such-set")), 0) << "an unknown name: 0";
    EXPECT_EQ(toplevel->charsetCodePage(str("Shift_JIS")), 932);

    EXPECT_EQ(thrownBy([&] {
                call(bytes, "readMultiByte", {core->intToAtom(1), korvex::kNullObjectAtom});
              }),
              "TypeError: Error #2007: Parameter charSet must be non-null.");
  });
}

}  // namespace
}  // namespace tarro::testing
