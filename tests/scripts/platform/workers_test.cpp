// Workers and message channels over their natives and the player's isolates: a channel's copies, its
// states and the events that reach the movie's listeners on a later turn (pending messages delivered at
// once to a late listener), the errors of the worker and channel natives, a started worker's state events,
// and the capture flag of both kinds of listener.
#include <unistd.h>

#include <string>

#include "tests/scripts/platform/platform_world.h"
#include "vm/core/avm_core.h"

namespace scripts_platform::testing {
namespace {

using korvex::kFalseAtom;
using korvex::kNullObjectAtom;
using korvex::kTrueAtom;

class WorkersTest : public MovieWorld {
 protected:
  Atom cls(const char* name) { return classNamed(name)->toAtom(); }
  Atom current() { return get(cls("vexil.system::Worker"), "current"); }
  Atom domain() { return get(cls("vexil.system::WorkerDomain"), "current"); }
  Atom recorder() { return movieClass("probe.Recorder")->toAtom(); }
  int32_t delivered() { return korvex::AvmCore::toInt32(get(recorder(), "count")); }
  void listen(Atom d, const char* type, bool capture) {
    call(movieClass("probe.CaptureProbe")->toAtom(), "listen",
         {d, str(type), capture ? kTrueAtom : kFalseAtom});
  }
  void unlisten(Atom d, const char* type, bool capture) {
    call(movieClass("probe.CaptureProbe")->toAtom(), "unlisten",
         {d, str(type), capture ? kTrueAtom : kFalseAtom});
  }
  // The messages posted to the player so far, delivered as its later turns deliver them.
  void drain() { player->drainAsyncMessages(1000); }
  // A new worker of an empty code block, kept in keep[slot].
  Atom newWorker(size_t slot) {
    Atom code = construct(movieClass("vexil.utils.ByteArray"));
    Atom worker = call(domain(), "createWorker", {code});
    keep[slot] = object(worker);
    return worker;
  }
};

TEST_F(WorkersTest, AChannelCarriesCopiesAndItsEventsArriveOnALaterTurn) {
  run([&] {
    Atom self = current();
    Atom channel = call(self, "createMessageChannel", {self});
    keep[3] = object(channel);
    Atom message = construct(toplevel->objectClass());
    set(message, "a", integer(1));
    call(channel, "send", {message});
    call(channel, "send", {str("second")});
    EXPECT_EQ(get(channel, "messageAvailable"), kTrueAtom);
    drain();
    EXPECT_EQ(delivered(), 0) << "nobody listened yet";
    listen(channel, "channelMessage", false);
    EXPECT_EQ(delivered(), 2) << "the two pending messages, one event each, at once";

    Atom received = call(channel, "receive");
    EXPECT_NE(received, message) << "a copy";
    EXPECT_EQ(get(received, "a"), integer(1));
    call(channel, "send", {integer(3)});
    EXPECT_EQ(delivered(), 2) << "not before the player's next turn";
    drain();
    EXPECT_EQ(delivered(), 3);

    listen(channel, "channelState", false);
    call(channel, "close");
    EXPECT_EQ(text(get(channel, "state")), "closing") << "two messages still queued";
    EXPECT_EQ(errorOf([&] { call(channel, "send", {integer(4)}); }), 3738);
    EXPECT_EQ(text(call(channel, "receive")), "second");
    EXPECT_EQ(call(channel, "receive"), integer(3));
    EXPECT_EQ(text(get(channel, "state")), "closed");
    EXPECT_EQ(get(channel, "messageAvailable"), kFalseAtom);
    drain();
    EXPECT_EQ(delivered(), 4) << "one channelState event for the state reached, whatever the steps";
    EXPECT_EQ(errorOf([&] { call(channel, "receive"); }), 3738);
  });
}

TEST_F(WorkersTest, TheWorkerAndChannelNativesRefuseWhatTheyMustNot) {
  run([&] {
    Atom self = current();
    EXPECT_EQ(errorOf([&] { call(domain(), "createWorker", {kNullObjectAtom}); }), 2007);
    EXPECT_EQ(errorOf([&] { call(self, "createMessageChannel", {kNullObjectAtom}); }), 2007);
    EXPECT_EQ(errorOf([&] { call(self, "terminate"); }), 3732) << "the main program's worker";
    EXPECT_EQ(get(cls("vexil.system::Worker"), "isSupported"), kTrueAtom);
    EXPECT_EQ(get(cls("vexil.system::WorkerDomain"), "isSupported"), kTrueAtom);
    player->maxSwfVersion = 48;
    EXPECT_EQ(get(cls("vexil.system::Worker"), "isSupported"), kFalseAtom)
        << "runtime versions above 48 only";
    EXPECT_EQ(call(domain(), "createWorker", {construct(movieClass("vexil.utils.ByteArray"))}),
              kNullObjectAtom);
    player->maxSwfVersion = 78;

    Atom worker = newWorker(3);
    EXPECT_EQ(text(get(worker, "state")), "new");
    EXPECT_EQ(get(worker, "isPrimordial"), kFalseAtom);
    EXPECT_EQ(call(worker, "terminate"), kFalseAtom) << "never started";
    Atom value = construct(toplevel->objectClass());
    set(value, "n", integer(7));
    call(worker, "setSharedProperty", {str("v"), value});
    Atom copy = call(worker, "getSharedProperty", {str("v")});
    EXPECT_NE(copy, value);
    EXPECT_EQ(get(copy, "n"), integer(7));
    call(worker, "setSharedProperty", {str("v"), korvex::kUndefinedAtom});
    EXPECT_EQ(call(worker, "getSharedProperty", {str("v")}), korvex::kUndefinedAtom)
        << "undefined removes it";

    Atom toWorker = call(self, "createMessageChannel", {worker});
    keep[4] = object(toWorker);
    call(toWorker, "send", {integer(1)});
    EXPECT_EQ(errorOf([&] { call(toWorker, "receive"); }), 3737) << "the main program is not the receiver";
    Atom fromWorker = call(worker, "createMessageChannel", {self});
    keep[5] = object(fromWorker);
    EXPECT_EQ(errorOf([&] { call(fromWorker, "send", {integer(1)}); }), 3736);
    EXPECT_EQ(call(fromWorker, "receive"), korvex::kUndefinedAtom) << "nothing waiting";

    // A channel sent to the same toplevel arrives as the same object.
    call(self, "setSharedProperty", {str("c"), toWorker});
    EXPECT_EQ(call(self, "getSharedProperty", {str("c")}), toWorker);
    call(self, "setSharedProperty", {str("w"), worker});
    EXPECT_EQ(call(self, "getSharedProperty", {str("w")}), worker);

    Atom running = call(domain(), "listWorkers");
    EXPECT_EQ(number(get(running, "length")), 1);
    EXPECT_EQ(get(running, "0"), self);
  });
}

TEST_F(WorkersTest, AStartedWorkerTellsItsStateListenersOnALaterTurn) {
  run([&] {
    Atom worker = newWorker(3);
    listen(worker, "workerState", false);
    call(worker, "start");
    EXPECT_EQ(errorOf([&] { call(worker, "start"); }), 1511);
    // Empty code is no movie: the worker's thread ends at once, without a player.
    for (int i = 0; i < 2000 && text(get(worker, "state")) != "terminated"; i++) usleep(1000);
    EXPECT_EQ(text(get(worker, "state")), "terminated");
    for (int i = 0; i < 2000 && delivered() == 0; i++) {
      usleep(1000);
      drain();
    }
    EXPECT_EQ(delivered(), 1);
    EXPECT_EQ(get(get(recorder(), "last"), "target"), worker);
    EXPECT_EQ(call(worker, "terminate"), kFalseAtom) << "already ended";
  });
}

TEST_F(WorkersTest, ACaptureListenerIsRemovedOnlyWithTheCaptureFlag) {
  run([&] {
    Atom self = current();
    Atom channel = call(self, "createMessageChannel", {self});
    keep[3] = object(channel);
    for (Atom target : {self, channel}) {
      for (const char* type : {"workerState", "channelMessage"}) {
        listen(target, type, true);
        unlisten(target, type, false);
        EXPECT_EQ(call(target, "hasEventListener", {str(type)}), kTrueAtom) << type;
        unlisten(target, type, true);
        EXPECT_EQ(call(target, "hasEventListener", {str(type)}), kFalseAtom) << type;
      }
    }
    // The message mark went with the last removal: a message now waits for a listener.
    call(channel, "send", {integer(1)});
    drain();
    EXPECT_EQ(delivered(), 0);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
