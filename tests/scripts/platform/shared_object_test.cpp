// SharedObject's compiled members over a fake native peer (fakes_net): what each operation passes to the
// generic invoke, how flush and connect turn the peer's answers into results and errors, the backup flag
// around a flush, setProperty's change test, and the operation and status constants.
#include <cmath>

#include "tests/scripts/platform/fakes_net/net_fakes.h"
#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {
namespace {

constexpr const char* kSharedObject = "vexil.net::SharedObject";

class SharedObjectTest : public PlatformWorld {
 protected:
  void TearDown() override {
    run([&] { fakes::resetNetFakes(); });
    PlatformWorld::TearDown();
  }
  fakes::SharedObjectPeer& peer() { return fakes::sharedObjectPeer(); }
  Atom newSharedObject() {
    Atom so = construct(classNamed(kSharedObject));
    keep[2] = object(so);
    return so;
  }
  // Every invoke answers value.
  void answer(Atom value) {
    keep[3] = korvex::isObject(value) || korvex::isString(value)
                  ? reinterpret_cast<void*>(korvex::atomPointer(value))
                  : nullptr;
    peer().answer = [value](uint32_t) { return value; };
  }
};

TEST_F(SharedObjectTest, FlushTurnsThePeersAnswerIntoAStatusAndKeepsTheBackupFlag) {
  run([&] {
    Atom so = newSharedObject();
    struct Case {
      const char* name;
      Atom answer;
      bool flip;
      const char* result;  // null: Error 2130
      int reads;           // of the backup flag
      int writes;
    };
    const Case cases[] = {
        {"true", korvex::kTrueAtom, false, "flushed", 2, 0},
        {"true, flag flipped", korvex::kTrueAtom, true, "flushed", 2, 1},
        {"1 equals true", integer(1), false, "flushed", 2, 0},
        {"pending, flag flipped", str("pending"), true, "pending", 1, 0},
        {"false", korvex::kFalseAtom, true, nullptr, 1, 0},
        {"undefined", korvex::kUndefinedAtom, false, nullptr, 1, 0},
        {"other text", str("flushed"), false, nullptr, 1, 0},
    };
    for (const Case& c : cases) {
      fakes::resetNetFakes();
      answer(c.answer);
      peer().preventBackup = true;
      peer().flipDuringFlush = c.flip;
      Atom result = 0;
      int32_t error = errorOf([&] { result = call(so, "flush"); });
      if (c.result) {
        EXPECT_EQ(error, -1) << c.name;
        EXPECT_EQ(text(result), c.result) << c.name;
      } else {
        EXPECT_EQ(error, 2130) << c.name;
      }
      EXPECT_EQ(peer().backupReads, c.reads) << c.name;
      EXPECT_EQ(peer().backupWrites, c.writes) << c.name;
      // A written-back flag is the one before the flush; a refused flush leaves the flipped one.
      if (c.writes) EXPECT_TRUE(peer().preventBackup) << c.name;
      ASSERT_EQ(peer().calls.size(), 1u) << c.name;
      EXPECT_EQ(peer().calls[0].operation, 2u) << c.name;
      EXPECT_EQ(peer().calls[0].args, std::vector<std::string>{"0"}) << c.name;
    }
    answer(korvex::kTrueAtom);
    call(so, "flush", {integer(4096)});
    EXPECT_EQ(peer().calls.back().args, std::vector<std::string>{"4096"});
  });
}

TEST_F(SharedObjectTest, ConnectRefusesEveryAnswerThatIsNotTrue) {
  run([&] {
    Atom so = newSharedObject();
    for (Atom a : {korvex::kFalseAtom, korvex::kUndefinedAtom, integer(0), str("")}) {
      answer(a);
      EXPECT_EQ(errorOf([&] { call(so, "connect", {korvex::kNullObjectAtom}); }), 2139) << text(a);
    }
    EXPECT_EQ(peer().calls[0].operation, 0u);
    EXPECT_EQ(peer().calls[0].args, (std::vector<std::string>{"null", "null"}));
    answer(str("yes"));
    EXPECT_EQ(errorOf([&] { call(so, "connect", {korvex::kNullObjectAtom, str("a=1")}); }), -1);
    EXPECT_EQ(peer().calls.back().args, (std::vector<std::string>{"null", "a=1"}));
  });
}

TEST_F(SharedObjectTest, TheOtherOperationsPassTheirNumberAndArguments) {
  run([&] {
    Atom so = newSharedObject();
    EXPECT_EQ(text(get(so, "size")), "0") << "no peer: undefined gives 0";
    call(so, "close");
    call(so, "clear");
    set(so, "fps", num(12.5));
    call(so, "send");
    call(so, "send", {integer(1), str("a b")});
    struct Expected {
      uint32_t operation;
      bool asArray;
      std::vector<std::string> args;
    };
    const Expected expected[] = {
        {4, false, {}},       {3, false, {}}, {6, false, {}},
        {5, false, {"12.5"}}, {1, true, {}},  {1, true, {"1", "a b"}},
    };
    ASSERT_EQ(peer().calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
      EXPECT_EQ(peer().calls[i].operation, expected[i].operation) << i;
      EXPECT_EQ(peer().calls[i].asArray, expected[i].asArray) << i;
      EXPECT_EQ(peer().calls[i].args, expected[i].args) << i;
    }
    answer(num(7.9));
    EXPECT_EQ(text(get(so, "size")), "7");
    answer(num(-1));
    EXPECT_EQ(text(get(so, "size")), "4294967295");
  });
}

TEST_F(SharedObjectTest, SetPropertyWritesAndMarksOnlyAChangedValue) {
  run([&] {
    Atom so = newSharedObject();
    EXPECT_EQ(errorOf([&] { call(so, "setProperty", {str("x"), integer(1)}); }), 1009) << "null data";
    Atom data = construct(toplevel->objectClass());
    keep[4] = object(data);
    peer().data = object(data);
    set(data, "x", integer(5));
    call(so, "setProperty", {str("x"), integer(5)});
    call(so, "setProperty", {str("x"), str("5")});
    EXPECT_TRUE(peer().dirty.empty());
    EXPECT_EQ(text(get(data, "x")), "5");
    EXPECT_TRUE(korvex::isNumber(get(data, "x"))) << "the number stays";
    call(so, "setProperty", {str("x"), integer(6)});
    EXPECT_EQ(text(get(data, "x")), "6");
    EXPECT_EQ(peer().dirty, std::vector<std::string>{"x"});
    // A null name is the property "null": stored, then the native refuses the null name.
    EXPECT_EQ(errorOf([&] { call(so, "setProperty", {korvex::kNullObjectAtom, integer(3)}); }), 2007);
    EXPECT_EQ(text(get(data, "null")), "3");
    EXPECT_EQ(peer().dirty.size(), 1u);
  });
}

TEST_F(SharedObjectTest, ConstantsAreSlotsAndPropertiesOfTheClass) {
  run([&] {
    korvex::ClassClosure* so = classNamed(kSharedObject);
    const uint32_t names[] = {
        ids::kName_SharedObject_static_private_kConnect, ids::kName_SharedObject_static_private_kSend,
        ids::kName_SharedObject_static_private_kFlush,   ids::kName_SharedObject_static_private_kClose,
        ids::kName_SharedObject_static_private_kGetSize, ids::kName_SharedObject_static_private_kSetFps,
        ids::kName_SharedObject_static_private_kClear};
    for (uint32_t i = 0; i < std::size(names); i++) {
      EXPECT_EQ(text(so->getSlotAtom(ids::kSlot_SharedObject_static_private_kConnect + i)),
                std::to_string(i));
      korvex::Multiname name;
      core->platformPool()->parseMultinameAt(names[i], name);
      EXPECT_EQ(text(toplevel->getProperty(so->toAtom(), name, so->vtable())), std::to_string(i));
    }
    korvex::ClassClosure* status = classNamed("vexil.net::SharedObjectFlushStatus");
    EXPECT_EQ(text(get(status->toAtom(), "FLUSHED")), "flushed");
    EXPECT_EQ(text(get(status->toAtom(), "PENDING")), "pending");
    EXPECT_EQ(text(status->getSlotAtom(ids::kSlot_SharedObjectFlushStatus_static_PENDING)), "pending");
  });
}

TEST_F(SharedObjectTest, PreventBackupIsTheNativeFlagFromItsApiVersionOn) {
  run([&] {
    korvex::ClassClosure* so = classNamed(kSharedObject);
    EXPECT_TRUE(staticVisible(so, "preventBackup", 689));
    EXPECT_FALSE(staticVisible(so, "preventBackup", below(689)));
    korvex::Namespace* ns = asSeenFrom("", 689);
    set(so->toAtom(), "preventBackup", korvex::kTrueAtom, ns);
    EXPECT_TRUE(peer().preventBackup);
    EXPECT_EQ(peer().backupWrites, 1);
    EXPECT_EQ(get(so->toAtom(), "preventBackup", ns), korvex::kTrueAtom);
    EXPECT_EQ(peer().backupReads, 1);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
