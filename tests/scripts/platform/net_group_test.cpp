// NetGroup's compiled members over a recording stand-in of its natives: each member sends its command
// number with its arguments (the fixed mode "allNeighbors", sendToNearest's two trailing nulls), results
// take the member's type, the object ranges refuse an end outside 0..2^53 with 2006 before anything is sent
// (NaN passes), and onStatus dispatches a "status" NetStatusEvent with its value.
#include <cmath>
#include <string>
#include <vector>

#include "tests/scripts/platform/clock_world.h"
#include "tests/scripts/platform/fakes_net/net_fakes.h"
#include "vm/core/method_env.h"

namespace scripts_platform::testing {
namespace {

class NetGroupTest : public ClockWorld {
 protected:
  void SetUp() override {
    ClockWorld::SetUp();
    run([&] { fakes::resetNetFakes(); });
  }
  std::vector<std::string>& calls() { return fakes::groupPeer().calls; }
  Atom group() {
    Atom g = construct(classNamed("vexil.net::NetGroup"), {korvex::kNullObjectAtom, str("G:00")});
    keep[3] = object(g);
    return g;
  }
  Atom logClass() { return movieClass("probe.SocketLog")->toAtom(); }
};

TEST_F(NetGroupTest, EachMemberSendsItsCommand) {
  asMovie([&] {
    Atom g = group();
    EXPECT_EQ(calls(), std::vector<std::string>{"ctor(null,G:00)"});
    Atom m = str("m");
    const struct {
      std::function<void()> run;
      const char* sent;
    } cases[] = {
        {[&] { call(g, "post", {m}); }, "344(m)"},
        {[&] {
           call(g, "sendToNearest", {m, str("ab")});
         },
         "345(m,ab,null,null)"},
        {[&] {
           call(g, "sendToNeighbor", {m, str("nextIncreasing")});
         },
         "346(m,nextIncreasing)"},
        {[&] { call(g, "sendToAllNeighbors", {m}); }, "346(m,allNeighbors)"},
        {[&] { call(g, "addNeighbor", {str("p")}); }, "361(p)"},
        {[&] { call(g, "addMemberHint", {str("q")}); }, "362(q)"},
        {[&] { get(g, "receiveMode"); }, "347()"},
        {[&] { set(g, "receiveMode", str("exact")); }, "348(exact)"},
        {[&] { get(g, "replicationStrategy"); }, "355()"},
        {[&] { set(g, "replicationStrategy", str("lowestFirst")); }, "356(lowestFirst)"},
        {[&] { get(g, "estimatedMemberCount"); }, "349()"},
        {[&] { get(g, "neighborCount"); }, "350()"},
        {[&] {
           call(g, "writeRequestedObject", {integer(3), m});
         },
         "359(3,m)"},
        {[&] { call(g, "denyRequestedObject", {integer(4)}); }, "360(4)"},
        {[&] {
           call(g, "removeHaveObjects", {integer(1), integer(2)});
         },
         "357(false,1,2)"},
        {[&] {
           call(g, "addWantObjects", {integer(5), integer(6)});
         },
         "358(true,5,6)"},
        {[&] {
           call(g, "removeWantObjects", {integer(7), integer(8)});
         },
         "358(false,7,8)"},
        {[&] { call(g, "close"); }, "0()"},
    };
    for (const auto& c : cases) {
      calls().clear();
      c.run();
      EXPECT_EQ(calls(), std::vector<std::string>{c.sent}) << c.sent;
    }
  });
}

TEST_F(NetGroupTest, ResultsTakeTheMembersTypes) {
  asMovie([&] {
    Atom g = group();
    fakes::groupPeer().answer = [&](uint32_t command) -> Atom {
      switch (command) {
        case 344:
          return str("sent");
        case 361:
          return integer(1);
        case 349:
          return str("12");
        case 347:
          return integer(7);
        default:
          return korvex::kNullObjectAtom;
      }
    };
    EXPECT_EQ(text(call(g, "post", {str("m")})), "sent");
    EXPECT_TRUE(korvex::isNullOrUndefined(call(g, "sendToAllNeighbors", {str("m")})));
    EXPECT_EQ(call(g, "addNeighbor", {str("p")}), korvex::kTrueAtom);
    EXPECT_EQ(call(g, "addMemberHint", {str("p")}), korvex::kFalseAtom);
    EXPECT_EQ(number(get(g, "estimatedMemberCount")), 12);
    EXPECT_EQ(text(get(g, "receiveMode")), "7");
  });
}

TEST_F(NetGroupTest, ObjectRangesStayWithinZeroAndTwoToTheFiftyThird) {
  asMovie([&] {
    Atom g = group();
    const double top = 9007199254740992.0;
    const struct {
      double start, end;
      const char* sent;  // null: refused with 2006
    } cases[] = {
        {0, top, "357(true,0,9007199254740992)"},
        {-1, 5, nullptr},
        {1, top + 2, nullptr},
        {top + 2, 1, nullptr},
        {1, -1, nullptr},
        {NAN, 5, "357(true,NaN,5)"},
        {9, 3, "357(true,9,3)"},
    };
    for (const auto& c : cases) {
      calls().clear();
      int32_t error = errorOf([&] { call(g, "addHaveObjects", {num(c.start), num(c.end)}); });
      if (c.sent) {
        EXPECT_EQ(error, -1) << c.start << " " << c.end;
        EXPECT_EQ(calls(), std::vector<std::string>{c.sent});
      } else {
        EXPECT_EQ(error, 2006) << c.start << " " << c.end;
        EXPECT_TRUE(calls().empty()) << "nothing is sent";
      }
    }
  });
}

TEST_F(NetGroupTest, OnStatusDispatchesAStatusEventWithItsValue) {
  asMovie([&] {
    Atom g = group();
    call(logClass(), "listen", {g, str("status")});
    korvex::MethodEnv* onStatus = korvex::toVTable(toplevel, g)->method(ids::kDisp_NetGroup_private_onStatus);
    Atom info = str("NetGroup.Connect.Success");
    Atom argv[2] = {g, info};
    onStatus->coerceEnter(1, argv);
    Atom undefinedArgv[2] = {g, korvex::kUndefinedAtom};
    onStatus->coerceEnter(1, undefinedArgv);
    std::string log = text(get(logClass(), "log"));
    EXPECT_EQ(
        log,
        "[NetStatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 info=\"NetGroup.Connect."
        "Success\"];"
        "[NetStatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 info=null];")
        << log;
  });
}

}  // namespace
}  // namespace scripts_platform::testing
