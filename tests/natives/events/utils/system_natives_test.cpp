// System's and Security's statics as a movie's code calls them, with security contexts of a real context
// table: the domain grants and their refusals, exactSettings once used, the memory figures, the code-page
// switch, the IME object, the clipboard's user-action rule, the collection request, the legacy-loading
// switch, and exit with and without VEXIL_ENABLE_EXIT (the process ending in a child).
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "player/core/player/url_access.h"
#include "tests/natives/events/utils/utils_world.h"
#include "vm/gc/collection_policy.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"

namespace natives_testing {
namespace {

using coreplayer::SecurityContext;
using coreplayer::SecurityContextTable;

class SystemNativesTest : public UtilsWorld {
 protected:
  void SetUp() override {
    UtilsWorld::SetUp();
    run([&] { table = std::make_unique<SecurityContextTable>(player->gc, coreplayer::SecuritySettings{}); });
  }
  void TearDown() override {
    run([&] {
      for (size_t i = 20; i < kKeepSlots; i++) keep[i] = nullptr;
      table.reset();
    });
    UtilsWorld::TearDown();
  }
  // A movie context of the URL, kept in keep[slot].
  SecurityContext* context(size_t slot, const char* url) {
    coreplayer::UrlResolution u;
    u.set(url, nullptr, false);
    SecurityContext* c = table->findOrCreateContext(u, 10, true, SecurityContextTable::kLocalWithFile,
                                                    nullptr, false, nullptr, 0);
    keep[slot] = c;
    return c;
  }
  // Work run as code of the context.
  template <class Work>
  void as(SecurityContext* securityContext, Work&& work) {
    auto* code = coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie,
                                                       securityContext);
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    work();
  }
  Atom statics(const char* cls) { return classNamed(cls)->toAtom(); }
  Atom security() { return statics("vexil.system.Security"); }
  Atom system() { return statics("vexil.system.System"); }
  bool reaches(SecurityContext* from, SecurityContext* to) {
    return SecurityContext::checkDomainAccess(from, to, false);
  }

  std::unique_ptr<SecurityContextTable> table;
};

// The hosting page as the platform reports it.
class PageContext final : public coreplayer::UrlSecurityContext {
 public:
  explicit PageContext(std::string url) : url_(std::move(url)) {}
  int32_t sandboxType() const override { return 0; }
  std::string url() const override { return url_; }

 private:
  std::string url_;
};

// pageDomain is the page's scheme and host, and null without a page, when the page and the caller disagree
// on HTTPS, or when the page's URL has no host of the web.
TEST_F(SystemNativesTest, ThePageDomainIsThePagesSchemeAndHostWhenBothAgreeOnHttps) {
  struct Case {
    const char* page;  // nullptr: no hosting page
    const char* caller;
    const char* domain;  // nullptr: null
  };
  const Case cases[] = {
      {nullptr, "http://a.example/a.swf", nullptr},
      {"http://www.b.example/page/index.html?x=1", "http://a.example/a.swf", "http://www.b.example/"},
      {"HTTPS://b.example:8443/p.html", " https://a.example/a.swf", "HTTPS://b.example:8443/"},
      {"https://b.example/p.html", "http://a.example/a.swf", nullptr},
      {"http://b.example/p.html", "https://a.example/a.swf", nullptr},
      {"file:///pages/p.html", "file:///movies/a.swf", nullptr},
  };
  run([&] {
    size_t slot = 20;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.page ? c.page : "no page");
      player->page = c.page ? std::make_shared<PageContext>(c.page) : nullptr;
      as(context(slot++, c.caller), [&] {
        Atom domain = get(security(), "pageDomain");
        if (c.domain)
          EXPECT_EQ(text(domain), c.domain);
        else
          EXPECT_TRUE(korvex::isNull(domain)) << text(domain);
      });
    }
    player->page = nullptr;
  });
}

TEST_F(SystemNativesTest, AllowDomainNeedsAnArgumentAndTheStarGrantsEveryDomain) {
  run([&] {
    SecurityContext* caller = context(20, "http://a.example/a.swf");
    SecurityContext* other = context(21, "http://b.example/b.swf");
    as(caller, [&] {
      EXPECT_EQ(errorOf([&] { call(security(), "allowDomain"); }), 2001);
      EXPECT_FALSE(reaches(other, caller));
      EXPECT_EQ(errorOf([&] { call(security(), "allowDomain", {str("*")}); }), -1);
    });
    EXPECT_TRUE(reaches(other, caller));
  });
}

TEST_F(SystemNativesTest, ANulInTheTextIsRefusedByAllowDomainOnly) {
  run([&] {
    SecurityContext* caller = context(20, "http://a.example/a.swf");
    as(caller, [&] {
      Atom text = core->newStringUTF8(reinterpret_cast<const uint8_t*>("b.example\0x"), 11)->toAtom();
      EXPECT_EQ(errorOf([&] { call(security(), "allowDomain", {text}); }), 2052);
      EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown));
      EXPECT_EQ(errorOf([&] { call(security(), "allowInsecureDomain", {text}); }), -1);
    });
  });
}

TEST_F(SystemNativesTest, ApplicationContentMayNotGrantDomains) {
  run([&] {
    SecurityContext* app = context(20, "app:/main.swf");
    ASSERT_EQ(app->getSandboxType(), 5);
    as(app, [&] {
      EXPECT_EQ(errorOf([&] { call(security(), "allowDomain", {str("*")}); }), 3207);
      EXPECT_EQ(errorOf([&] { call(security(), "allowInsecureDomain", {str("b.example")}); }), 3207);
    });
  });
}

TEST_F(SystemNativesTest, ExactSettingsOnceUsedCannotChange) {
  run([&] {
    SecurityContext* caller = context(20, "http://a.example/a.swf");
    as(caller, [&] {
      const Atom before = get(security(), "exactSettings");
      set(security(), "exactSettings", korvex::kFalseAtom);
      EXPECT_EQ(get(security(), "exactSettings"), korvex::kFalseAtom);
      caller->lockExactSettings();
      EXPECT_EQ(errorOf([&] { set(security(), "exactSettings", korvex::kTrueAtom); }), 2054);
      EXPECT_EQ(get(security(), "exactSettings"), korvex::kFalseAtom);
      (void)before;
    });
  });
}

TEST_F(SystemNativesTest, TheCurrentDomainIsOneObjectAndScriptsCannotMakeAnother) {
  run([&] {
    SecurityContext* caller = context(20, "http://a.example/a.swf");
    as(caller, [&] {
      Atom cls = statics("vexil.system.SecurityDomain");
      Atom first = get(cls, "currentDomain");
      EXPECT_TRUE(korvex::isObject(first));
      EXPECT_EQ(get(cls, "currentDomain"), first);
      EXPECT_TRUE(korvex::isNullOrUndefined(get(first, "domainID")));
      EXPECT_EQ(errorOf([&] { construct(classNamed("vexil.system.SecurityDomain")); }), 2012);
    });
  });
}

TEST_F(SystemNativesTest, MemoryFiguresComeFromThePageHeapAndTheResidentPages) {
  asMovie([&] {
    QZgc::GCHeap* heap = player->gc->heap();
    const double total = number(get(system(), "totalMemoryNumber"));
    EXPECT_GT(total, 0);
    EXPECT_EQ(std::fmod(total, 4096), 0);
    EXPECT_LE(total + number(get(system(), "freeMemory")), double(heap->heapSizePages()) * 4096 + 4096 * 64);
    const double resident = number(get(system(), "privateMemory"));
    EXPECT_GT(resident, 0);
    EXPECT_EQ(std::fmod(resident, 4096), 0);
    EXPECT_EQ(number(get(system(), "processCPUUsage")), 0);
    EXPECT_EQ(text(get(system(), "vmVersion")), "2.1 sec brindle");
    EXPECT_TRUE(korvex::isNullOrUndefined(call(system(), "input")));
    EXPECT_EQ(errorOf([&] { call(system(), "disposeXML", {korvex::kNullObjectAtom}); }), -1);
    for (double imminence : {std::nan(""), 0.1, 5.0})
      EXPECT_EQ(errorOf([&] { call(system(), "pauseForGCIfCollectionImminent", {num(imminence)}); }), -1);
  });
}

TEST_F(SystemNativesTest, UseCodePageIsThePlayersSwitch) {
  asMovie([&] {
    EXPECT_EQ(get(system(), "useCodePage"), korvex::kFalseAtom);
    set(system(), "useCodePage", korvex::kTrueAtom);
    EXPECT_TRUE(player->useCodePage);
    EXPECT_EQ(get(system(), "useCodePage"), korvex::kTrueAtom);
  });
}

TEST_F(SystemNativesTest, TheImeIsOneObjectOnThePrimaryPlayerAndNoneInAWorker) {
  asMovie([&] {
    const Atom ime = get(system(), "ime");
    ASSERT_TRUE(korvex::isObject(ime));
    EXPECT_TRUE(classNamed("vexil.system.IME")->isType(ime));
    EXPECT_EQ(get(system(), "ime"), ime) << "kept by the toplevel";
    EXPECT_EQ(get(statics("vexil.system.IME"), "enabled"), korvex::kFalseAtom);
    // A worker's player is not its own root.
    coreplayer::CorePlayer* root = player->rootPlayer;
    player->rootPlayer = nullptr;
    EXPECT_TRUE(korvex::isNullOrUndefined(get(system(), "ime")));
    player->rootPlayer = root;
  });
}

// setClipboard needs text, then a user's action unless the caller is application or trusted content; the
// platform keeps nothing of the text.
TEST_F(SystemNativesTest, SetClipboardNeedsTextAndAUserActionForOrdinaryContent) {
  run([&] {
    SecurityContext* remote = context(20, "http://a.example/a.swf");
    SecurityContext* app = context(21, "app:/main.swf");
    as(remote, [&] {
      EXPECT_EQ(errorOf([&] { call(system(), "setClipboard", {korvex::kNullObjectAtom}); }), 2007);
      EXPECT_EQ(errorOf([&] { call(system(), "setClipboard", {str("x")}); }), 2176);
      EXPECT_TRUE(toplevel->builtinClass(korvex::kIllegalOperationErrorClassIndex)->isType(thrown));
      player->userGesture = true;
      EXPECT_EQ(errorOf([&] { call(system(), "setClipboard", {str("x")}); }), -1) << "inside a user event";
      player->userGesture = false;
    });
    as(app, [&] { EXPECT_EQ(errorOf([&] { call(system(), "setClipboard", {str("x")}); }), -1); });
  });
}

TEST_F(SystemNativesTest, GcRequestsAFullCollectionForApplicationContentOnly) {
  run([&] {
    QZgc::CollectionPolicy& policy = player->gc->policy();
    policy.setCollectionRequested(false);
    as(context(20, "http://a.example/a.swf"), [&] { call(system(), "gc"); });
    EXPECT_FALSE(policy.collectionRequested()) << "ordinary content: nothing";
    as(context(21, "app:/main.swf"), [&] { call(system(), "gc"); });
    EXPECT_TRUE(policy.collectionRequested()) << "runs at the collector's next entry";
  });
  run([&] { EXPECT_FALSE(player->gc->policy().collectionRequested()) << "the entry collected"; });
}

// The switch is the player's unless the administrator set one; only code that may script the stage's
// owner in a script-VM root movie may set it.
TEST_F(SystemNativesTest, DisableAVM1LoadingIsSetOnlyByCodeThatMayScriptTheStage) {
  run([&] {
    SecurityContext* owner = context(20, "http://a.example/a.swf");
    SecurityContext* stranger = context(21, "http://b.example/b.swf");
    QZgc::GCObject* saved = movie->securityContext.get();
    movie->securityContext = owner;  // the root movie's: the stage's owner
    movie->actionScript3 = true;
    as(owner, [&] {
      EXPECT_EQ(get(security(), "disableAVM1Loading"), korvex::kFalseAtom);
      EXPECT_EQ(errorOf([&] { set(security(), "disableAVM1Loading", korvex::kTrueAtom); }), -1)
          << text(thrown);
      EXPECT_TRUE(player->disableLegacyLoading);
      EXPECT_EQ(get(security(), "disableAVM1Loading"), korvex::kTrueAtom);
    });
    as(stranger,
       [&] { EXPECT_EQ(errorOf([&] { set(security(), "disableAVM1Loading", korvex::kFalseAtom); }), 2110); });
    EXPECT_TRUE(player->disableLegacyLoading) << "unchanged";
    movie->actionScript3 = false;
    as(owner, [&] {
      EXPECT_EQ(errorOf([&] { set(security(), "disableAVM1Loading", korvex::kFalseAtom); }), 2110)
          << "a legacy root movie";
    });
    movie->actionScript3 = true;
    movie->securityContext = saved;
    player->disableLegacyLoading = false;
  });
}

TEST_F(SystemNativesTest, ExitIsRefusedWithoutTheSwitch) {
  unsetenv("VEXIL_ENABLE_EXIT");
  asMovie([&] {
    EXPECT_EQ(errorOf([&] { call(system(), "exit", {integer(3)}); }), 2018);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown));
  });
}

TEST_F(SystemNativesTest, ExitWithTheSwitchSetEndsTheProcessWithTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("VEXIL_ENABLE_EXIT", "", 1);
        asMovie([&] { call(system(), "exit", {integer(3)}); });
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace natives_testing
