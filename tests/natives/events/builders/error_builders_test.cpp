// The error and status event builders, and the unhandled-event text of an error that nobody listens to, in
// the dispatch world (fakes in the loader seam give the failing movie an uncaughtErrorEvents object): the
// trace lines without and with a debugger, the URL and file suffixes that only the event's text carries, the
// uncaught-error listener that silences a report, the delivery conditions of each builder, the status levels,
// the security and asynchronous errors, and a thrown value that is no object.
#include <memory>
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "player/core/player/core_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/events/dispatch/dispatch_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

class ErrorBuildersTest : public DispatchWorld {
 protected:
  void SetUp() override {
    DispatchWorld::SetUp();
    run([&] {
      // The dispatcher is made by code of the failing movie, whose security context this object stands for.
      securityContext = object(newDispatcher());
      keep[7] = securityContext;
      auto* code = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                         securityContext);
      {
        korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
        d = dispatcherOf(construct(platformClass(ids::kClass_EventDispatcher)));
      }
      keep[8] = d;
      labels[d] = "d";
      hooks.contexts[d] = securityContext;
      hooks.movies[securityContext] = movie;
      // The failing movie's LoaderInfo and its uncaughtErrorEvents, without a listener until a test adds one.
      info = newNamedDispatcher(9, "info");
      infoEvents = newNamedDispatcher(10, "infoEvents");
      loaders.levels = {FakeLoaderPath::Level{movie, info, nullptr, infoEvents, nullptr}};
      loaders.context = securityContext;
    });
  }
  korvex::String* s(const char* t) { return core->newStringLatin1(t); }
  korvex::String* type(const char* t) { return core->internConstantString(t); }
  // A listener "l" on d for `t` that keeps what it saw in keep[20].
  void listen(const char* t) {
    listening(11, "l", d, t);
    actions["l"] = [&](EventObject* e) { keep[20] = e; };
  }
  Atom seen() { return static_cast<EventObject*>(keep[20])->toAtom(); }
  // A debugger attached to the core while it lives: the messages are written out with their texts.
  struct Attached {
    explicit Attached(coreplayer::PlayerAvmCore* c) : core(c), debugger(c) { core->setDebugger(&debugger); }
    ~Attached() { core->setDebugger(nullptr); }
    coreplayer::PlayerAvmCore* core;
    tarro::support::SilentDebugger debugger;
  };
  // Runs `work` once without and once with a debugger; `expect` gets the trace lines of each run.
  void bothWays(const std::function<void()>& work,
                const std::function<void(bool debugger, const std::vector<std::string>&)>& expect) {
    for (bool debugger : {false, true}) {
      SCOPED_TRACE(debugger ? "with a debugger" : "without a debugger");
      std::unique_ptr<Attached> attached;
      if (debugger) attached = std::make_unique<Attached>(core);
      core->lines.clear();
      log.clear();
      work();
      expect(debugger, core->lines);
    }
  }
  Atom newError(const char* message) {
    return construct(toplevel->builtinClass(scripts_core_ids::kClass_Error), {str(message)});
  }

  EventDispatcherObject *d = nullptr, *info = nullptr, *infoEvents = nullptr;
  korvex::ScriptObject* securityContext = nullptr;
};

using Lines = std::vector<std::string>;

// ---- the unhandled-event text

TEST_F(ErrorBuildersTest, AnUnheardStreamErrorWritesOneLineShortWithoutADebuggerAndFullWithOne) {
  run([&] {
    bothWays(
        [&] {
          EXPECT_FALSE(
              d->dispatchIOErrorEvent(type("ioError"), false, false, 2032, s("http://host/file.txt")));
        },
        [&](bool debugger, const Lines& lines) {
          EXPECT_EQ(lines,
                    debugger ? Lines{"Error #2044: Unhandled IOErrorEvent:. text=Error #2032: Stream Error."}
                             : Lines{"Error #2044 text=Error #2032"});
          EXPECT_TRUE(log.empty());
        });

    // With a debugger an operation captures the script stack when it starts: the report ends with it.
    Attached debugger(core);
    {
      korvex::CallStackNode operation(core, core->internConstantString("[load]"));
      d->captureAsyncStackTrace();
    }
    ASSERT_NE(d->asyncStackTrace(), nullptr);
    core->lines.clear();
    d->dispatchIOErrorEvent(type("ioError"), false, false, 2032, nullptr);
    std::string joined;
    for (const std::string& line : core->lines) joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(joined, "Error #2044: Unhandled IOErrorEvent:. text=Error #2032: Stream Error.\n" +
                          text(d->asyncStackTrace()->format(core)->toAtom()));
  });
}

// The script's own dispatchEvent of an error nobody hears names the event's type.
TEST_F(ErrorBuildersTest, AScriptDispatchedErrorNobodyHearsNamesItsType) {
  run([&] {
    bothWays(
        [&] {
          Atom e = construct(
              platformClass(ids::kClass_IOErrorEvent),
              {str("ioError"), korvex::kFalseAtom, korvex::kFalseAtom, str("disk gone"), integer(2038)});
          EXPECT_TRUE(dispatch(d->toAtom(), e));
          Atom status = construct(
              platformClass(ids::kClass_StatusEvent),
              {str("status"), korvex::kFalseAtom, korvex::kFalseAtom, str("Mic.Muted"), str("error")});
          EXPECT_TRUE(dispatch(d->toAtom(), status));
        },
        [&](bool debugger, const Lines& lines) {
          EXPECT_EQ(lines,
                    debugger
                        ? (Lines{"Error #2044: Unhandled ioError:. text=disk gone",
                                 "Error #2044: Unhandled StatusEvent:. level=error, code=Mic.Muted"})
                        : (Lines{"Error #2044 text=disk gone", "Error #2044 level=error, code=Mic.Muted"}));
        });
  });
}

TEST_F(ErrorBuildersTest, TheUrlAndThePathGoIntoTheEventsTextOnlyWithADebugger) {
  run([&] {
    listen("ioError");
    bothWays(
        [&] {
          d->dispatchIOErrorEvent(type("ioError"), false, false, 2032, s("http://host/a"));
          keep[21] = keep[20];
          d->dispatchFileIOErrorEvent(type("ioError"), false, false, 2038, s("/tmp/x"));
        },
        [&](bool debugger, const Lines& lines) {
          EXPECT_EQ(text(get(static_cast<EventObject*>(keep[21])->toAtom(), "text")),
                    debugger ? "Error #2032: Stream Error. URL: http://host/a" : "Error #2032");
          EXPECT_EQ(text(get(seen(), "text")),
                    debugger ? "Error #2038: File I/O Error. file: /tmp/x" : "Error #2038");
          EXPECT_EQ(number(get(seen(), "errorID")), 2038);
          EXPECT_TRUE(lines.empty());
        });
    // An empty URL adds nothing.
    Attached debugger(core);
    d->dispatchIOErrorEvent(type("ioError"), false, false, 2032, s(""));
    EXPECT_EQ(text(get(seen(), "text")), "Error #2032: Stream Error.");
  });
}

TEST_F(ErrorBuildersTest, AnUncaughtErrorListenerThatPreventsTheDefaultSilencesTheReport) {
  run([&] {
    listening(12, "uncaught", infoEvents, "uncaughtError");
    std::string offered;
    actions["uncaught"] = [&](EventObject* e) {
      offered = text(call(get(e->toAtom(), "error"), "toString"));
    };
    core->lines.clear();
    d->dispatchIOErrorEvent(type("ioError"), false, false, 2032, nullptr);
    EXPECT_EQ(offered,
              "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"Error "
              "#2032\" errorID=2032]");
    EXPECT_EQ(core->lines, Lines{"Error #2044 text=Error #2032"}) << "offered, not handled";

    actions["uncaught"] = [](EventObject* e) { e->preventDefault(); };
    core->lines.clear();
    EXPECT_FALSE(d->dispatchIOErrorEvent(type("ioError"), false, false, 2032, nullptr));
    EXPECT_TRUE(core->lines.empty());
  });
}

// A typed builder's error while building (here the constructor's coercion of a quaternion that is no Array)
// is an uncaught error of the raising dispatcher: its movie's uncaught-error listeners get it.
TEST_F(ErrorBuildersTest, AnErrorWhileBuildingIsAnUncaughtErrorOfTheDispatcher) {
  run([&] {
    listen("update");
    listening(12, "uncaught", infoEvents, "uncaughtError");
    std::string offered;
    actions["uncaught"] = [&](EventObject* e) {
      offered = text(call(get(e->toAtom(), "error"), "toString"));
    };
    korvex::ScriptObject* notAnArray = object(newDispatcher());
    keep[14] = notAnArray;
    EXPECT_FALSE(d->dispatchDeviceRotationEvent(type("update"), false, false, notAnArray, 1, 2, 3, 4));
    EXPECT_EQ(names(), std::vector<std::string>{"uncaught"});
    EXPECT_EQ(offered.rfind("TypeError: Error #1034", 0), 0u) << offered;
  });
}

// ---- what each builder delivers and reports

TEST_F(ErrorBuildersTest, AnErrorEventNeedsATextToBeDeliveredButIsAlwaysReported) {
  run([&] {
    listen("error");
    countAllocations();
    EXPECT_FALSE(d->dispatchErrorEvent(type("error"), false, false, nullptr, 2038));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(constructed(platformClass(ids::kClass_ErrorEvent)), 0);

    EXPECT_FALSE(d->dispatchErrorEvent(type("error"), false, false, s("camera failed"), 7));
    EXPECT_EQ(text(get(seen(), "text")), "camera failed");
    EXPECT_EQ(number(get(seen(), "errorID")), 7);

    EventDispatcherObject* quiet = newNamedDispatcher(13, "quiet");
    bothWays([&] { quiet->dispatchErrorEvent(type("error"), false, false, nullptr, 2038); },
             [&](bool debugger, const Lines& lines) {
               EXPECT_EQ(lines,
                         Lines{debugger ? "Error #2044: Unhandled ErrorEvent:. text=" : "Error #2044 text="});
             });
  });
}

TEST_F(ErrorBuildersTest, AnErrorByIdKeepsItsMessagesPlaceholders) {
  run([&] {
    listen("error");
    bothWays([&] { d->dispatchErrorEventById(type("error"), false, false, 2095); },
             [&](bool debugger, const Lines&) {
               EXPECT_EQ(text(get(seen(), "text")),
                         debugger ? "Error #2095: %1 was unable to invoke callback %2." : "Error #2095");
             });
  });
}

TEST_F(ErrorBuildersTest, StatusEventsAreReportedOnlyAtLevelError) {
  run([&] {
    countAllocations();
    core->lines.clear();
    EXPECT_FALSE(d->dispatchStatusEvent(type("status"), false, false, s("Microphone.Unmuted"), s("status")));
    EXPECT_EQ(constructed(platformClass(ids::kClass_StatusEvent)), 0);
    EXPECT_TRUE(core->lines.empty());
    EXPECT_FALSE(d->dispatchStatusEvent(type("status"), false, false, s("Camera.Muted"), s("error")));
    EXPECT_EQ(core->lines, Lines{"Error #2044 level=error, code=Camera.Muted"});

    listen("status");
    EXPECT_FALSE(d->dispatchStatusEvent(type("status"), false, false, s("Microphone.Unmuted"), s("status")));
    EXPECT_EQ(text(get(seen(), "code")), "Microphone.Unmuted");
    EXPECT_EQ(text(get(seen(), "level")), "status");
  });
}

TEST_F(ErrorBuildersTest, ANetStatusIsReportedOnlyWhenItsInfoSaysLevelErrorAsAString) {
  run([&] {
    auto infoWith = [&](Atom level, Atom code) {
      Atom o = construct(toplevel->builtinClass(scripts_core_ids::kClass_Object));
      if (level != korvex::kEmptyAtom) set(o, "level", level);
      if (code != korvex::kEmptyAtom) set(o, "code", code);
      keep[14] = object(o);
      return object(o);
    };
    struct Case {
      Atom level;
      Atom code;
      Lines lines;
    };
    const Case cases[] = {
        {korvex::kEmptyAtom, str("NetConnection.Connect.Failed"), {}},
        {integer(3), str("NetConnection.Connect.Failed"), {}},
        {str("status"), str("NetConnection.Connect.Success"), {}},
        {str("error"),
         str("NetConnection.Connect.Failed"),
         {"Error #2044 level=error, code=NetConnection.Connect.Failed"}},
        {str("error"), integer(5), {"Error #2044 level=error, code="}},
    };
    for (const Case& k : cases) {
      core->lines.clear();
      countAllocations();
      EXPECT_FALSE(d->dispatchNetStatusEvent(type("netStatus"), false, false, infoWith(k.level, k.code)));
      EXPECT_EQ(core->lines, k.lines);
      EXPECT_EQ(constructed(platformClass(ids::kClass_NetStatusEvent)), k.lines.empty() ? 0 : 1);
    }
    core->lines.clear();
    EXPECT_FALSE(d->dispatchNetStatusEvent(type("netStatus"), false, false, nullptr));
    EXPECT_TRUE(core->lines.empty());

    listen("netStatus");
    korvex::ScriptObject* i = infoWith(str("status"), str("NetStream.Play.Start"));
    d->dispatchNetStatusEvent(type("netStatus"), false, false, i);
    EXPECT_EQ(get(seen(), "info"), i->toAtom());
  });
}

TEST_F(ErrorBuildersTest, ASecurityErrorIsAlwaysAPlainSecurityErrorWithItsArgumentsInTheText) {
  run([&] {
    listen("securityError");
    bothWays([&] { d->dispatchSecurityErrorEvent(2047, s("Loader.load"), s("app:/a.swf"), s("http://b/c")); },
             [&](bool debugger, const Lines&) {
               Atom e = seen();
               EXPECT_EQ(text(get(e, "type")), "securityError");
               EXPECT_EQ(get(e, "bubbles"), korvex::kFalseAtom);
               EXPECT_EQ(get(e, "cancelable"), korvex::kFalseAtom);
               EXPECT_EQ(number(get(e, "errorID")), 2047);
               EXPECT_EQ(
                   text(get(e, "text")),
                   debugger
                       ? "Error #2047: Security sandbox violation: Loader.load: app:/a.swf cannot access "
                         "http://b/c."
                       : "Error #2047");
             });
  });
}

TEST_F(ErrorBuildersTest, AnAsyncErrorNamesTheDispatchersClassAndCarriesTheError) {
  run([&] {
    listen("asyncError");
    Atom error = newError("callback failed");
    keep[15] = object(error);
    korvex::Exception* exception = korvex::Exception::create(core, error);
    EXPECT_FALSE(d->dispatchAsyncErrorEvent(type("asyncError"), false, false, 2095, s("onStatus"), nullptr))
        << "without an exception nothing happens";
    EXPECT_TRUE(log.empty());
    bothWays(
        [&] { d->dispatchAsyncErrorEvent(type("asyncError"), false, false, 2095, s("onStatus"), exception); },
        [&](bool debugger, const Lines& lines) {
          EXPECT_EQ(text(get(seen(), "text")),
                    debugger
                        ? "Error #2095: vexil.events::EventDispatcher was unable to invoke callback onStatus."
                        : "Error #2095");
          EXPECT_EQ(get(seen(), "error"), error);
          EXPECT_TRUE(lines.empty());
        });

    // Nobody listens: the report names the error too.
    EventDispatcherObject* quiet = newNamedDispatcher(13, "quiet");
    core->lines.clear();
    quiet->dispatchAsyncErrorEvent(type("asyncError"), false, false, 2195, s("addChild"), exception);
    EXPECT_EQ(core->lines, Lines{"Error #2044 text=Error #2195 error=Error: callback failed"});
  });
}

// A script may throw a string or a number. That is reported as an uncaught error of the dispatcher with
// the callback's text, and the player goes on; only the compatibility switch stops it.
TEST_F(ErrorBuildersTest, AThrownValueThatIsNoObjectIsAnUncaughtErrorAndThePlayerGoesOn) {
  run([&] {
    listen("asyncError");
    listening(12, "uncaught", infoEvents, "uncaughtError");
    std::string offered;
    actions["uncaught"] = [&](EventObject* e) { offered = text(get(e->toAtom(), "error")); };
    korvex::Exception* thrown = korvex::Exception::create(core, str("oops"));
    Attached debugger(core);
    core->lines.clear();
    countAllocations();
    EXPECT_FALSE(d->dispatchAsyncErrorEvent(type("asyncError"), false, false, 2095, s("onResult"), thrown));
    EXPECT_EQ(constructed(platformClass(ids::kClass_AsyncErrorEvent)), 0);
    const std::string message =
        "Error #2095: vexil.events::EventDispatcher was unable to invoke callback onResult. error=oops";
    EXPECT_EQ(offered, message);
    EXPECT_TRUE(traced(message.c_str()));
    EXPECT_FALSE(player->aborted);
    EXPECT_TRUE(coreplayer::canDispatchEvents(core));
    EXPECT_EQ(names(), std::vector<std::string>{"uncaught"});

    player->abortOnNonObjectAsyncError = true;
    EXPECT_FALSE(d->dispatchAsyncErrorEvent(type("asyncError"), false, false, 2095, s("onResult"), thrown));
    EXPECT_TRUE(player->aborted);
    EXPECT_FALSE(coreplayer::canDispatchEvents(core));
    player->aborted = false;
    player->abortOnNonObjectAsyncError = false;
  });
}

TEST_F(ErrorBuildersTest, AFileErrorNeedsOnlyALivePlayer) {
  run([&] {
    listen("ioError");
    // The collector's sweep and the closing state stop the other builders, not this one.
    player->quitRequested = true;
    EXPECT_FALSE(coreplayer::canDispatchEvents(core));
    EXPECT_FALSE(d->dispatchIOErrorEvent(type("ioError"), false, false, 2038, nullptr));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(d->dispatchFileIOErrorEvent(type("ioError"), false, false, 3230, nullptr));
    EXPECT_EQ(names(), std::vector<std::string>{"l"});
    player->quitRequested = false;
  });
}

}  // namespace
}  // namespace natives_testing
